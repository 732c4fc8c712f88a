#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <deque>
#include <functional>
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

  // Opens the source and, for a file, reads its lines; false (with an ERROR line and the line's
  // number) when it cannot be read, gives no lines (empty, a directory) or gives a line that is
  // not one (a zero byte, or longer than kMaxLine: `/dev/zero` never ends its first line).
  bool open();
  static constexpr std::size_t kMaxLine = 4096;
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
  // Splits off the complete lines of `partial`; false (and readError_ set) at a line that is
  // not one.
  bool takeLines(std::string& partial, std::size_t& lines);
  // The window was shown and is closed now: the rest of the commands are not run.
  bool windowClosed() const;
  void endAfterClose();
  void execute(const AutomationCommand& c);
  // Whether the command acts while a sequence holds the line (else it waits for the end).
  static bool actsAtOnce(const AutomationCommand& c);
  static constexpr int kNoLimitMs = 0x7FFFFFFF;
  void fail(const std::string& why);
  BoxAnswer answerBox(std::string_view text, BoxButtons buttons);
  void emitLine(const std::string& line);
  void waitMs(int ms);
  bool waitLog(const std::string& text, int ms);
  // Runs the event loop until `done` holds (true), the window closes or MS pass (false).
  bool waitUntil(const std::function<bool()>& done, int ms);
  std::string dumpOf(const std::string& name, QWidget* w) const;
  bool selectPaths(const std::vector<TreeItemRef>& paths);

  TForm1& form_;
  std::string source_;
  std::deque<std::string> pending_;
  std::unique_ptr<QSocketNotifier> stdinNotifier_;
  std::string stdinPartial_;
  bool stdinEof_ = false;
  std::size_t linesRead_ = 0;
  // Why the source stopped giving lines (with the line's number); reported once the lines
  // before it have run.
  std::string readError_;
  std::size_t readErrorLine_ = 0;
  bool windowShown_ = false;
  bool ended_ = false;
  bool running_ = false;
  bool failed_ = false;
  bool quitting_ = false;
  int lineNo_ = 0;
  uint64_t framesCounted_ = 0;  // the tool's exchanges at the last `frames`
  std::deque<BoxAnswer> answers_;
  std::vector<std::string> logLines_;
  std::size_t logCursor_ = 0;
};

}  // namespace tool::ui
