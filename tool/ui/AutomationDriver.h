#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tool/ui/AutomationScript.h"
#include "tool/ui/TForm1.h"

namespace tool::ui {

// Runs the commands of an automation file as user actions on the real window: every command goes
// through the handler a click, a key or a typed text would run, while the event loop keeps running.
// Writes LOG, BOX, DUMP, TREE and ERROR lines to standard output.
class AutomationDriver : public QObject {
  Q_OBJECT

 public:
  // source: a file name, or "-" for standard input.
  AutomationDriver(TForm1& form, std::string source);
  ~AutomationDriver() override;

  // Opens the source; false (with an ERROR line) when it cannot be read.
  bool open();
  // Schedules the commands to run once the event loop runs.
  void start();
  bool failed() const { return failed_; }

  // Output sink (standard output by default); tests collect the lines.
  std::function<void(const std::string&)> out;
  // Ends the program after a failed command (QCoreApplication::exit by default).
  std::function<void(int)> onExit;
  // Runs whenever every command read so far has run (at the end of a file, or while standard input
  // has no further line yet).
  std::function<void()> onIdle;

 private:
  void runPending();
  void readStdin();
  void execute(const AutomationCommand& c);
  void fail(const std::string& why);
  BoxAnswer answerBox(std::string_view text, BoxButtons buttons);
  void emitLine(const std::string& line);
  void waitMs(int ms);
  bool waitLog(const std::string& text, int ms);
  std::string dumpOf(const std::string& name, QWidget* w) const;
  bool selectPaths(const std::vector<TreeItemRef>& paths);

  TForm1& form_;
  std::string source_;
  std::deque<std::string> pending_;
  std::unique_ptr<QSocketNotifier> stdinNotifier_;
  std::string stdinPartial_;
  bool stdinEof_ = false;
  bool running_ = false;
  bool failed_ = false;
  bool quitting_ = false;
  int lineNo_ = 0;
  std::deque<BoxAnswer> answers_;
  std::vector<std::string> logLines_;
  std::size_t logCursor_ = 0;
};

}  // namespace tool::ui
