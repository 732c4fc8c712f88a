#pragma once

#include <string>

#include "platform/win/Win.h"

namespace host {

// etshost as the desktop starts it: a double-click on a project runs `etshost run FILE` with no
// terminal to read its messages. Refusals and failures are then shown in a window as well.

// Started without a terminal on a desktop: neither stdin nor stderr is a terminal and a display
// is set (the desktop entry has Terminal=false).
bool StartedFromDesktop();

// Shows `text` in a plain message box titled `title` with an OK button (a QApplication is made
// for it when the process has none) and returns once it is closed. Nothing is shown when no
// display can be reached.
void ShowNotice(const std::string& title, const std::string& text);

// The plugin's task-modal message boxes as real windows (caption, text, OK).
platform::win::MessageBoxPresenter WindowMessageBoxes();

// Main for a start from the desktop: what the command writes on stderr still goes there and is
// kept; when the command does not end with 0, that text (and, for a run without Finish, that
// nothing was stored) is shown in a box before etshost exits with the same code.
int DesktopMain(int argc, char** argv);

}  // namespace host
