#pragma once

#include "common/image/ProjectImage.h"

// How a loaded configuration image reads, for the tool after its load and for the host's report
// of the same image: the two show the installation alike.

namespace display {

// Item indexes the parameter selectors ComboPar1..ComboPar5 show for a slot.
struct ShownParameters {
  int powerOnLevel;      // ComboPar1
  int switchOnNewValue;  // ComboPar2
  int switchOnTime;      // ComboPar3, low nibble of OnFadeTimes
  int switchOffTime;     // ComboPar4
  int fadeTime;          // ComboPar5, high nibble of OnFadeTimes
};

// All 6378 bytes 0, then every slot empty.
void ResetTable(stored::ProjectImage& image);
// An image whose bytes 0 and 73 are both 0 was never written and becomes an empty table. True
// when the table was reset.
bool ApplyBlankImageTest(stored::ProjectImage& image);
// FeedbackCyclic 0xFF reads as 0 ("Yes").
void FixFeedbackCyclic(stored::ProjectImage& image);
// Out-of-range SwitchOnNewValue and SwitchOffTime are shown and stored back as 0; returns the item
// indexes to show.
ShownParameters NormaliseForDisplay(stored::NodeRecord& record);

}  // namespace display
