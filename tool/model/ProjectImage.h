#pragma once

#include "common/image/ProjectImage.h"

// The tool works on the stored configuration as it is defined for every program that reads it;
// these are its names inside the tool's model.

namespace tool::model {

using stored::ChangedMoved;
using stored::ChangedShared;
using stored::IsChangedMoved;
using stored::IsChangedShared;
using stored::kChangedEdited;
using stored::kChangedReplaced;
using stored::kDeviceSlots;
using stored::kEmptyAddress;
using stored::kFeedbackCyclicOffset;
using stored::kFixedTextsOffset;
using stored::kFullRebuildOffset;
using stored::kGroupSlots;
using stored::kImageSize;
using stored::kKindDevice;
using stored::kKindGroup;
using stored::kParameterBlockOffset;
using stored::kParameterBlockSize;
using stored::kRecordSize;
using stored::kScriptSize;
using stored::kSlotCount;
using stored::kSpareTexts;
using stored::kTableSize;
using stored::kTypeEmergency;
using stored::NodeRecord;
using stored::NodeTable;
using stored::ProjectImage;
using stored::ScriptImage;
using stored::Slot;

}  // namespace tool::model
