#pragma once

#include <optional>
#include <string>

#include "platform/win/Win.h"

namespace host {

// etshost as the desktop starts it: a double-click on a project runs the desktop entry's
// `etshost --desktop run FILE`, with no terminal to read its messages. Then, and only then (a
// command line or a script never gets a box), a command that fails also shows why in a message
// box on top of the other windows, and the plugin's own boxes of a run are windows too.
// Everything still goes to stderr; a copy of it is kept in a log file the box names.

// The Qt platform a box can be shown on: "" for the one QT_QPA_PLATFORM names, "xcb" for an X
// display that answered, "wayland" for a compositor whose socket took a connection (when Qt's
// plugin for it is installed); nothing when no display can be reached (DISPLAY unset, gone,
// refusing us, or not answering within a few seconds), since Qt ends the process when its
// display fails.
std::optional<std::string> ReachablePlatform();

// Shows `text` in a plain message box titled `title` with an OK button, on top of the other
// windows, and returns once it is closed; false when no display can be reached (nothing shown).
// Uses the process's application object when there is one.
bool ShowNotice(const std::string& title, const std::string& text);

// The plugin's task-modal message boxes as real windows (caption, text, OK).
platform::win::MessageBoxPresenter WindowMessageBoxes();

// Where a start from the desktop keeps everything etshost wrote on stderr:
// $XDG_STATE_HOME/osmer/etshost.log, else ~/.local/state/osmer/etshost.log.
std::string DesktopLogFile();

// Main for a start from the desktop (`--desktop` already taken off the arguments): the command
// runs as host::Main runs it; when it does not end with 0, its own messages (for a run without
// Finish, first that nothing was stored; not the trace) are shown in a box before etshost exits
// with the same code. The application object of the boxes is gone before this returns.
int DesktopMain(int argc, char** argv);

}  // namespace host
