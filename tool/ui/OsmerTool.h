#pragma once

#include "platform/channel/Channel.h"
#include "platform/clock/Clock.h"
#include "tool/core/Session.h"
#include "tool/ui/MainLogic.h"
#include "tool/ui/TForm1.h"

namespace tool::ui {

// The tool as the program runs it, composed outside the widget: the window, the session over
// it, the window's own handlers, then the commissioning and the device operations wired to the
// session's events, and finally the window attached to the session.
class OsmerTool {
 public:
  // channel: the tool's end of the channel (a PipeClient in the program); channelOpen: whether it
  // could be opened at creation (when not, every exchange through it fails).
  OsmerTool(platform::ClientChannel& channel, bool channelOpen, platform::Clock& clock);

  TForm1& window() { return window_; }
  tool::core::Session& session() { return session_; }
  MainLogic& logic() { return logic_; }

 private:
  TForm1 window_;
  tool::core::Session session_;
  MainLogic logic_;
};

}  // namespace tool::ui
