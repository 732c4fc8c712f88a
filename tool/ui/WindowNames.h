#pragma once

#include "tool/core/Form.h"
#include "tool/core/Session.h"
#include "tool/core/Texts.h"

namespace tool::ui {

// The core's names as the window's units use them.
using tool::core::Control;
using tool::core::Form;
using tool::core::kLime;
using tool::core::kRed;
using tool::core::kSilver;
using tool::core::TreeContent;
using tool::core::TreeItemRef;
using tool::core::TreeRoot;
namespace ctl = tool::ctl;
namespace text = tool::core::text;

}  // namespace tool::ui
