#include "tool/ui/AutomationDriver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace tool::ui {

namespace {

// The named constants are matched on the full value; anything else is cut to its low 24 bits, so
// 0xFF102030 prints as "#102030".
std::string ColourName(uint rgb) {
  switch (rgb) {
    case kRed:
      return "red";
    case kLime:
      return "lime";
    case kSilver:
      return "silver";
    default:
      break;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
  return buf;
}

}  // namespace

AutomationDriver::AutomationDriver(TForm1& form, std::string source)
    : form_(form), source_(std::move(source)) {
  out = [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  onExit = [](int code) { QCoreApplication::exit(code); };
  // Log lines are stored even while no command waits for them, so a later waitlog still finds a
  // line that was written before it started.
  form_.setLogListener([this](std::string_view line) {
    logLines_.emplace_back(line);
    emitLine("LOG " + std::string(line));
  });
  form_.setBoxResponder(
      [this](std::string_view text, BoxButtons buttons) { return answerBox(text, buttons); });
  // Once the application is quitting, runPending takes no further line and an unfinished wait is
  // not reported as a timeout.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { quitting_ = true; });
}

// Both callbacks capture this, so they are taken off the form before the driver goes. The form
// must therefore outlive the driver.
AutomationDriver::~AutomationDriver() {
  form_.setLogListener(nullptr);
  form_.setBoxResponder(nullptr);
}

void AutomationDriver::emitLine(const std::string& line) {
  if (out) out(line);
}

// Good lines go to pending_ and are erased from partial; a bad one stops the loop and stays at the
// front, where the checks below find it. A line of exactly 4096 characters passes, one of 4097
// does not.
bool AutomationDriver::takeLines(std::string& partial, std::size_t& lines) {
  for (std::size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
    if (nl > kMaxLine || partial.find('\0') < nl) break;
    pending_.push_back(partial.substr(0, nl));
    partial.erase(0, nl + 1);
    ++lines;
  }
  // With no newline left this is the length of the unfinished tail, so a line is refused as soon
  // as its beginning is too long, before its end arrives.
  const std::size_t end = std::min(partial.find('\n'), partial.size());
  if (partial.find('\0') < end) {
    readError_ = "line holds a zero byte: not a text line";
  } else if (end > kMaxLine) {
    readError_ = "line longer than " + std::to_string(kMaxLine) + " characters";
  } else {
    return true;
  }
  // lines counts the good lines only: after three of them the bad line is reported as number 4.
  readErrorLine_ = lines + 1;
  return false;
}

// For standard input this only installs the notifier, so true says nothing about the input yet;
// its errors come out later through runPending.
bool AutomationDriver::open() {
  if (source_ == "-") {
    stdinNotifier_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(stdinNotifier_.get(), &QSocketNotifier::activated, this, [this] { readStdin(); });
    return true;
  }
  // Setting failed_ also keeps lines that were already queued from running: a file with a bad line
  // runs none of its commands. onExit is not called here, the caller gets false instead.
  auto refuse = [&](std::size_t line, const std::string& why) {
    emitLine("ERROR " + std::to_string(line) + ": " + why);
    failed_ = true;
    return false;
  };
  const std::string what = "the automation file '" + source_ + "'";
  const int fd = ::open(source_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuse(0, "cannot read " + what + ": " + std::strerror(errno));
  struct stat st {};
  // A folder can be opened for reading and would only fail at the first read, so it is recognised
  // here and gets its own message.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return refuse(1, "cannot read " + what + ": it is a folder");
  }
  // Read in pieces and split as they come: a source that never ends a line (a device) is
  // stopped at its first overlong line instead of filling the memory.
  std::string partial;
  std::size_t lines = 0;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The text is taken before close, which may change errno.
      const std::string why = std::strerror(errno);
      ::close(fd);
      return refuse(lines + 1, "cannot read " + what + ": " + why);
    }
    if (n == 0) break;
    partial.append(buf, static_cast<std::size_t>(n));
    if (!takeLines(partial, lines)) {
      ::close(fd);
      return refuse(readErrorLine_, readError_);
    }
  }
  ::close(fd);
  // A last line without a newline still counts. takeLines has already checked it for length and
  // zero bytes.
  if (!partial.empty()) {
    pending_.push_back(std::move(partial));
    ++lines;
  }
  if (lines == 0) return refuse(1, what + " gives no lines");
  linesRead_ = lines;
  return true;
}

// Does a single read per notification, so the user interface never blocks waiting for more input.
void AutomationDriver::readStdin() {
  if (ended_ || failed_) return;
  char buf[4096];
  const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  // Nothing was consumed, so the notifier fires again and the read is repeated then.
  if (n < 0 && errno == EINTR) return;
  if (n <= 0) {
    stdinEof_ = true;
    // At end of input the descriptor stays readable, and an enabled notifier would fire without
    // pause.
    stdinNotifier_->setEnabled(false);
    // After a read error the unfinished tail is dropped, since it may be half a command; at a
    // normal end it is queued as the last line.
    if (n < 0) {
      readError_ = std::string("cannot read standard input: ") + std::strerror(errno);
      readErrorLine_ = linesRead_ + 1;
    } else if (!stdinPartial_.empty()) {
      pending_.push_back(std::move(stdinPartial_));
      ++linesRead_;
    } else if (linesRead_ == 0) {
      readError_ = "standard input gives no lines";
      readErrorLine_ = 1;
    }
    stdinPartial_.clear();
  } else {
    stdinPartial_.append(buf, static_cast<std::size_t>(n));
    if (!takeLines(stdinPartial_, linesRead_)) {
      stdinEof_ = true;
      stdinNotifier_->setEnabled(false);
      stdinPartial_.clear();
    }
  }
  // While running_ is set, this was called from a nested wait loop, and the loop in runPending
  // finds the new lines by itself. A read error alone also needs a run, because runPending reports
  // it.
  if (!running_ && (!pending_.empty() || !readError_.empty()))
    QTimer::singleShot(0, this, [this] { runPending(); });
}

void AutomationDriver::start() {
  // Remembering that the window was visible separates a closed window from one that was never
  // shown; for the latter windowClosed stays false and the commands run.
  windowShown_ = form_.isVisible();
  QTimer::singleShot(0, this, [this] { runPending(); });
}

bool AutomationDriver::windowClosed() const {
  return windowShown_ && !form_.isVisible();
}

// ended_ makes later calls of runPending and readStdin return at once and lets onExit be called
// only once from here.
void AutomationDriver::endAfterClose() {
  if (ended_) return;
  ended_ = true;
  pending_.clear();
  if (stdinNotifier_) stdinNotifier_->setEnabled(false);
  // The window is gone: nothing is left to act on, and waiting for the event loop to notice
  // would leave the program running with no window (under the plugin, an orphan).
  if (onExit) onExit(failed_ ? 1 : 0);
}

// The queue is tested anew for each line, so lines that arrive during a wait run in the same pass.
// running_ stops a timer fired inside such a wait from starting a second pass and mixing the
// order.
void AutomationDriver::runPending() {
  if (running_ || ended_) return;
  running_ = true;
  while (!pending_.empty() && !failed_ && !quitting_) {
    const std::string line = std::move(pending_.front());
    pending_.pop_front();
    // Blank and comment lines are counted too, so the number in an ERROR line matches the source.
    ++lineNo_;
    ParsedLine p = ParseAutomationLine(line);
    if (!p.error.empty()) {
      fail(p.error);
      break;
    }
    if (p.command) execute(*p.command);
    // Checked after each command, because any of them may have closed the window, not just
    // `close`.
    if (windowClosed()) {
      running_ = false;
      return endAfterClose();
    }
  }
  running_ = false;
  // Reached with an empty queue, so the lines before the unreadable one have had their effect.
  // lineNo_ is then moved to the bad line for the message.
  if (pending_.empty() && !readError_.empty() && !failed_ && !quitting_) {
    lineNo_ = static_cast<int>(readErrorLine_);
    fail(readError_);
    return;
  }
  if (onIdle) onIdle();
}

// Only the first failure is printed; follow-up errors of the same command are swallowed.
void AutomationDriver::fail(const std::string& why) {
  if (failed_) return;
  failed_ = true;
  emitLine("ERROR " + std::to_string(lineNo_) + ": " + why);
  if (onExit) onExit(1);
}

BoxAnswer AutomationDriver::answerBox(std::string_view text, BoxButtons buttons) {
  const std::string t(text);
  if (answers_.empty()) {
    emitLine("BOX Caution: " + t + " -> (none)");
    fail("no answer queued for the box \"" + t + "\"");
    return EscapeAnswer(buttons);
  }
  const BoxAnswer a = answers_.front();
  answers_.pop_front();
  emitLine("BOX Caution: " + t + " -> " + std::string(AnswerName(a)));
  if (!Offers(buttons, a)) {
    fail("answer " + std::string(AnswerName(a)) + " does not fit the box \"" + t + "\"");
    return EscapeAnswer(buttons);
  }
  return a;
}

void AutomationDriver::waitMs(int ms) {
  // A nested loop instead of a sleep: the form keeps repainting, logging and handling its timers
  // during the wait.
  QEventLoop loop;
  // The wait ends early when the window closes (the plugin ended the tool).
  QTimer watch;
  connect(&watch, &QTimer::timeout, &loop, [&] {
    if (windowClosed()) loop.quit();
  });
  watch.start(10);
  // The loop is the receiver, so a timer still pending when the wait ends early is dropped with
  // it.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
  loop.exec();
}

bool AutomationDriver::waitUntil(const std::function<bool()>& done, int ms) {
  // A condition that already holds costs no time and succeeds even with a limit of 0 ms.
  if (done()) return true;
  QEventLoop loop;
  bool found = false;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) {
      found = true;
      loop.quit();
    } else if (windowClosed()) {
      loop.quit();
    }
  });
  poll.start(5);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
  loop.exec();
  // The last test catches a condition that became true between the final poll and the timeout.
  // After a success found skips it, which matters for waitLog: its test moves the cursor, and a
  // second call would look for another match.
  return found || done();
}

bool AutomationDriver::waitLog(const std::string& text, int ms) {
  return waitUntil(
      [&] {
        // The search starts behind the previous match, so each wait needs a newer line. With the
        // log "a", "b", "a", waiting for "b" sets the cursor to 2, and waiting for "a" then
        // matches the last line. A timeout leaves the cursor where it was.
        for (std::size_t i = logCursor_; i < logLines_.size(); ++i) {
          if (logLines_[i].find(text) != std::string::npos) {
            logCursor_ = i + 1;
            return true;
          }
        }
        return false;
      },
      ms);
}

// Looks up every path before touching the selection, so an unknown one leaves it unchanged. False
// comes with an error for an unknown path, but silently for a disabled tree.
bool AutomationDriver::selectPaths(const std::vector<TreeItemRef>& paths) {
  TreeView* tree = form_.tree();
  std::vector<QTreeWidgetItem*> items;
  for (const TreeItemRef& p : paths) {
    QTreeWidgetItem* item = form_.treeItem(p);
    if (item == nullptr) {
      fail("no tree entry " + FormatTreePath(p));
      return false;
    }
    items.push_back(item);
  }
  // A disabled tree takes no clicks.
  if (!tree->isEnabled()) return false;
  tree->clearSelection();
  for (QTreeWidgetItem* item : items) item->setSelected(true);
  // The last path becomes the current item. NoUpdate keeps the selection just made, which
  // setCurrentItem could otherwise replace.
  tree->setCurrentItem(items.back(), 0, QItemSelectionModel::NoUpdate);
  return true;
}

std::string AutomationDriver::dumpOf(const std::string& name, QWidget* w) const {
  const bool isWindow = w == &form_;
  // For a child this is its own hidden flag, independent of whether its parent is shown.
  const bool visible = isWindow ? w->isVisible() : !w->isHidden();
  // Set only when the control itself was disabled, so one greyed through its parent dumps
  // enabled=1, though execute, which asks isEnabled, will not act on it.
  const bool enabled = !w->testAttribute(Qt::WA_ForceDisabled);
  QString caption, text;
  if (isWindow) caption = w->windowTitle();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    caption = b->text();
    if (b->isCheckable()) text = b->isChecked() ? "1" : "0";
  }
  if (auto* l = qobject_cast<QLabel*>(w)) caption = l->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) caption = g->title();
  if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) text = c->currentText();
  // Line breaks are written as \n so that the dump stays on one line.
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) text = m->toPlainText().replace('\n', "\\n");
  if (auto* p = qobject_cast<QProgressBar*>(w)) text = QString::number(p->value());
  if (auto* s = qobject_cast<QSlider*>(w)) text = QString::number(s->value());
  if (auto* t = qobject_cast<QTreeWidget*>(w); t && t->currentItem())
    text = t->currentItem()->text(0);
  if (auto* g = qobject_cast<QTableWidget*>(w))
    text = QString("%1,%2").arg(g->currentColumn()).arg(g->currentRow());
  // A control with this property dumps its colour in place of any text found above.
  const QVariant colour = w->property("shapeColor");
  if (colour.isValid()) text = QString::fromStdString(ColourName(colour.toUInt()));
  // Positions are relative to the parent. The window itself gives 0, so the output does not depend
  // on where it stands on the screen.
  return "DUMP " + name + " visible=" + (visible ? "1" : "0") +
         " enabled=" + (enabled ? "1" : "0") + " caption=" + caption.toStdString() +
         " text=" + text.toStdString() + " top=" + std::to_string(isWindow ? 0 : w->y()) +
         " left=" + std::to_string(isWindow ? 0 : w->x());
}

bool AutomationDriver::actsAtOnce(const AutomationCommand& c) {
  using V = AutomationCommand::Verb;
  switch (c.verb) {
    case V::Answer:
    case V::Wait:
    case V::WaitLog:
    case V::WaitLoad:
      return true;
    case V::Click:
      // What acts while a sequence holds the line ("Cancel Operation", "Clear log").
      if (const std::optional<Control> named = tool::core::ControlNamed(c.name))
        return tool::core::ActsWhileBusy(*named, std::nullopt);
      return false;
    default:
      return false;
  }
}

void AutomationDriver::execute(const AutomationCommand& c) {
  using V = AutomationCommand::Verb;
  using tool::core::ControlEvent;
  // A user acts on the window as the last action left it: a command waits until no sequence
  // holds the line (the operation a click started has ended, its questions answered), except the
  // waits, the answers and what acts meanwhile ("Cancel Operation").
  if (!actsAtOnce(c) && form_.session().runner().busy()) {
    waitUntil([this] { return !form_.session().runner().busy(); }, kNoLimitMs);
    if (windowClosed() || quitting_) return;
  }
  const tool::core::ControlEvents& events = form_.events();
  QWidget* w = nullptr;
  if (c.verb == V::Click || c.verb == V::Key || c.verb == V::Set || c.verb == V::Check ||
      c.verb == V::Cell || c.verb == V::Dump) {
    // The script names a control as the window does, by its form name.
    const std::optional<Control> named = tool::core::ControlNamed(c.name);
    w = named ? form_.control(*named) : nullptr;
    if (w == nullptr) return fail("no control '" + c.name + "'");
  }
  switch (c.verb) {
    case V::Click:
      if (w == form_.tree()) {
        if (w->isEnabled()) events.click(ctl::Tree);
      } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->click();  // does nothing while the button (or a parent) is disabled
      } else if (auto* g = qobject_cast<QTableWidget*>(w)) {
        if (g->isEnabled()) Q_EMIT g->cellClicked(g->currentRow(), g->currentColumn());
      } else {
        fail("'" + c.name + "' cannot be clicked");
      }
      break;
    case V::DblClick:
      if (!selectPaths(c.paths)) break;
      events.click(ctl::Tree);
      events.raise(ctl::Tree, ControlEvent::MouseUp);
      Q_EMIT form_.tree()->itemDoubleClicked(form_.tree()->currentItem(), 0);
      break;
    case V::Select:
      if (!selectPaths(c.paths)) break;
      events.click(ctl::Tree);
      events.raise(ctl::Tree, ControlEvent::MouseUp);
      break;
    case V::Key:
      if (!w->isEnabled()) break;
      if (w == form_.tree()) {
        events.raise(ctl::Tree, ControlEvent::KeyUp, c.a);
      } else {
        QKeyEvent e(QEvent::KeyRelease, c.a == 46 ? Qt::Key_Delete : c.a, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
      }
      break;
    case V::Set: {
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->isEnabled()) e->setText(QString::fromStdString(c.value));
        break;
      }
      bool ok = false;
      const int v = QString::fromStdString(c.value).toInt(&ok);
      if (!ok) return fail("'" + c.value + "' is not a number");
      if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (v < 0 || v >= cb->count()) return fail("no item " + c.value + " in '" + c.name + "'");
        if (!cb->isEnabled()) break;
        cb->setCurrentIndex(v);
        Q_EMIT cb->activated(v);
      } else if (auto* s = qobject_cast<QSlider*>(w)) {
        if (s->isEnabled()) s->setValue(v);
      } else if (auto* g = qobject_cast<QTableWidget*>(w)) {
        if (v < 0 || v >= g->rowCount()) return fail("no row " + c.value + " in '" + c.name + "'");
        if (!g->isEnabled()) break;
        const int col = std::max(0, g->currentColumn());
        g->setCurrentCell(v, col);
        Q_EMIT g->cellClicked(v, col);
      } else {
        fail("'" + c.name + "' takes no value");
      }
      break;
    }
    case V::Check:
      if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
        if (b->isEnabled()) b->setChecked(c.a != 0);
      } else {
        fail("'" + c.name + "' is not a check box");
      }
      break;
    case V::Cell:
      if (auto* g = qobject_cast<QTableWidget*>(w)) {
        if (c.a < 0 || c.a >= g->columnCount() || c.b < 0 || c.b >= g->rowCount())
          return fail("no cell " + std::to_string(c.a) + "," + std::to_string(c.b));
        if (!g->isEnabled()) break;
        g->setCurrentCell(c.b, c.a);
        Q_EMIT g->cellClicked(c.b, c.a);
      } else {
        fail("'" + c.name + "' is not a grid");
      }
      break;
    case V::Answer:
      answers_.push_back(c.answer);
      break;
    case V::Wait:
      waitMs(c.a);
      break;
    case V::WaitLog:
      if (!waitLog(c.name, c.a) && !quitting_ && !windowClosed())
        fail("no log line with '" + c.name + "' in time");
      break;
    case V::WaitLoad:
      // The window loads the project once, a second after its first activation; loading logs
      // nothing, so the session's flag says when it has happened.
      if (!waitUntil([this] { return form_.session().state.FlagLoaded; }, c.a) && !quitting_ &&
          !windowClosed())
        fail("the project was not loaded in time");
      break;
    case V::Dump:
      emitLine(dumpOf(c.name, w));
      break;
    case V::Tree: {
      for (TreeRoot root : {TreeRoot::Lights, TreeRoot::Groups}) {
        QTreeWidgetItem* r = form_.treeItem(TreeItemRef{root, -1});
        if (r == nullptr) continue;
        for (int i = 0; i < r->childCount(); ++i)
          emitLine("TREE " + FormatTreePath(TreeItemRef{root, i}) + " " +
                   r->child(i)->text(0).toStdString());
      }
      break;
    }
    case V::Frames: {
      const uint64_t now = form_.session().transaction().Exchanges();
      emitLine("FRAMES " + (c.name.empty() ? std::string() : c.name + ": ") +
               std::to_string(now - framesCounted_));
      framesCounted_ = now;
      break;
    }
    case V::Close:
      form_.close();
      break;
  }
}

}  // namespace tool::ui
