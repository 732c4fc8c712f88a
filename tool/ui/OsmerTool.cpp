/*
 * Brings the tool up to a wired but not yet activated window; the project loads later, from a
 * timer the first activation sets.
 */
#include "tool/ui/OsmerTool.h"

#include "tool/commissioning/Commissioning.h"
#include "tool/operations/Operations.h"

namespace tool::ui {

OsmerTool::OsmerTool(platform::ClientChannel& channel, bool channelOpen, platform::Clock& clock)
    : session_(channel, clock, window_, window_), logic_(session_) {
  tool::commissioning::Wire(session_);
  tool::operations::Wire(session_);
  // Both callbacks reach logic_ through this, so they must not run once logic_ is gone.
  window_.attach(
      session_, [this] { logic_.start.formActivate(); },
      [this] { return logic_.close.formClose(); });
  logic_.start.construct();
  logic_.start.formCreate(channelOpen);
}

}  // namespace tool::ui
