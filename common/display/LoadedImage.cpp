/*
 * Repairs a loaded image in place, so that blank or out-of-range bytes become values the display
 * can select.
 */
#include "common/display/LoadedImage.h"

#include <algorithm>

namespace display {

using stored::kEmptyAddress;
using stored::kRecordSize;
using stored::Slot;

void ResetTable(stored::ProjectImage& image) {
  std::ranges::fill(image.bytes(), uint8_t{0});
  for (Slot s : Slot::all()) image.Nodes[s].Address = kEmptyAddress;
}

bool ApplyBlankImageTest(stored::ProjectImage& image) {
  const auto bytes = image.bytes();
  // Byte 73 is slot 1's Address, 1 in use and 0xFF when empty, so 0 there marks an unwritten
  // table.
  if (bytes[0] != 0 || bytes[kRecordSize] != 0) return false;
  ResetTable(image);
  return true;
}

void FixFeedbackCyclic(stored::ProjectImage& image) {
  if (image.FeedbackCyclic() == 0xFF) image.FeedbackCyclic() = 0;
}

ShownParameters NormaliseForDisplay(stored::NodeRecord& r) {
  if (r.SwitchOnNewValue > 1) r.SwitchOnNewValue = 0;
  if (r.SwitchOffTime > 15) r.SwitchOffTime = 0;
  // OnFadeTimes 0x53 gives switch-on time 3 and fade time 5.
  return ShownParameters{r.PowerOnLevel, r.SwitchOnNewValue, r.OnFadeTimes & 0x0F, r.SwitchOffTime,
                         r.OnFadeTimes >> 4};
}

}  // namespace display
