#include "tool/ui/AutomationDriver.h"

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
#include <cstdio>
#include <fstream>
#include <iostream>

namespace tool::ui {

namespace {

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

bool Fits(BoxAnswer a, BoxButtons b) {
  switch (b) {
    case BoxButtons::Ok:
      return a == BoxAnswer::Ok;
    case BoxButtons::OkCancel:
      return a == BoxAnswer::Ok || a == BoxAnswer::Cancel;
    case BoxButtons::YesNo:
      return a == BoxAnswer::Yes || a == BoxAnswer::No;
  }
  return false;
}

// The answer that leaves things as they are, for a box nobody answered.
BoxAnswer SafeAnswer(BoxButtons b) {
  return b == BoxButtons::YesNo      ? BoxAnswer::No
         : b == BoxButtons::OkCancel ? BoxAnswer::Cancel
                                     : BoxAnswer::Ok;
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
  form_.setLogListener([this](std::string_view line) {
    logLines_.emplace_back(line);
    emitLine("LOG " + std::string(line));
  });
  form_.setBoxResponder(
      [this](std::string_view text, BoxButtons buttons) { return answerBox(text, buttons); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { quitting_ = true; });
}

AutomationDriver::~AutomationDriver() {
  form_.setLogListener(nullptr);
  form_.setBoxResponder(nullptr);
}

void AutomationDriver::emitLine(const std::string& line) {
  if (out) out(line);
}

bool AutomationDriver::open() {
  if (source_ == "-") {
    stdinNotifier_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(stdinNotifier_.get(), &QSocketNotifier::activated, this, [this] { readStdin(); });
    return true;
  }
  std::ifstream in(source_);
  if (!in) {
    emitLine("ERROR 0: cannot read the automation file '" + source_ + "'");
    failed_ = true;
    return false;
  }
  for (std::string line; std::getline(in, line);) pending_.push_back(line);
  return true;
}

void AutomationDriver::readStdin() {
  char buf[4096];
  const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  if (n <= 0) {
    stdinEof_ = true;
    stdinNotifier_->setEnabled(false);
    if (!stdinPartial_.empty()) pending_.push_back(std::move(stdinPartial_));
    stdinPartial_.clear();
  } else {
    stdinPartial_.append(buf, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = stdinPartial_.find('\n')) != std::string::npos;) {
      pending_.push_back(stdinPartial_.substr(0, nl));
      stdinPartial_.erase(0, nl + 1);
    }
  }
  if (!running_ && !pending_.empty()) QTimer::singleShot(0, this, [this] { runPending(); });
}

void AutomationDriver::start() {
  QTimer::singleShot(0, this, [this] { runPending(); });
}

void AutomationDriver::runPending() {
  if (running_) return;
  running_ = true;
  while (!pending_.empty() && !failed_ && !quitting_) {
    const std::string line = std::move(pending_.front());
    pending_.pop_front();
    ++lineNo_;
    ParsedLine p = ParseAutomationLine(line);
    if (!p.error.empty()) {
      fail(p.error);
      break;
    }
    if (p.command) execute(*p.command);
  }
  running_ = false;
  if (onIdle) onIdle();
}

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
    return SafeAnswer(buttons);
  }
  const BoxAnswer a = answers_.front();
  answers_.pop_front();
  emitLine("BOX Caution: " + t + " -> " + std::string(AnswerName(a)));
  if (!Fits(a, buttons)) {
    fail("answer " + std::string(AnswerName(a)) + " does not fit the box \"" + t + "\"");
    return SafeAnswer(buttons);
  }
  return a;
}

void AutomationDriver::waitMs(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
  loop.exec();
}

bool AutomationDriver::waitLog(const std::string& text, int ms) {
  auto find = [&]() {
    for (std::size_t i = logCursor_; i < logLines_.size(); ++i) {
      if (logLines_[i].find(text) != std::string::npos) {
        logCursor_ = i + 1;
        return true;
      }
    }
    return false;
  };
  if (find()) return true;
  QEventLoop loop;
  bool found = false;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (find()) {
      found = true;
      loop.quit();
    }
  });
  poll.start(5);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
  loop.exec();
  return found || find();
}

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
  tree->setCurrentItem(items.back(), 0, QItemSelectionModel::NoUpdate);
  return true;
}

std::string AutomationDriver::dumpOf(const std::string& name, QWidget* w) const {
  const bool isWindow = w == &form_;
  const bool visible = isWindow ? w->isVisible() : !w->isHidden();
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
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) text = m->toPlainText().replace('\n', "\\n");
  if (auto* p = qobject_cast<QProgressBar*>(w)) text = QString::number(p->value());
  if (auto* s = qobject_cast<QSlider*>(w)) text = QString::number(s->value());
  if (auto* t = qobject_cast<QTreeWidget*>(w); t && t->currentItem())
    text = t->currentItem()->text(0);
  if (auto* g = qobject_cast<QTableWidget*>(w))
    text = QString("%1,%2").arg(g->currentColumn()).arg(g->currentRow());
  const QVariant colour = w->property("shapeColor");
  if (colour.isValid()) text = QString::fromStdString(ColourName(colour.toUInt()));
  return "DUMP " + name + " visible=" + (visible ? "1" : "0") +
         " enabled=" + (enabled ? "1" : "0") + " caption=" + caption.toStdString() +
         " text=" + text.toStdString() + " top=" + std::to_string(isWindow ? 0 : w->y()) +
         " left=" + std::to_string(isWindow ? 0 : w->x());
}

void AutomationDriver::execute(const AutomationCommand& c) {
  using V = AutomationCommand::Verb;
  using tool::core::ControlEvent;
  const tool::core::ControlEvents& events = form_.events();
  QWidget* w = nullptr;
  if (c.verb == V::Click || c.verb == V::Key || c.verb == V::Set || c.verb == V::Check ||
      c.verb == V::Cell || c.verb == V::Dump) {
    w = form_.control(c.name);
    if (w == nullptr) return fail("no control '" + c.name + "'");
  }
  switch (c.verb) {
    case V::Click:
      if (w == form_.tree()) {
        if (w->isEnabled()) events.click("TreeView1");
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
      events.click("TreeView1");
      events.raise("TreeView1", ControlEvent::MouseUp);
      Q_EMIT form_.tree()->itemDoubleClicked(form_.tree()->currentItem(), 0);
      break;
    case V::Select:
      if (!selectPaths(c.paths)) break;
      events.click("TreeView1");
      events.raise("TreeView1", ControlEvent::MouseUp);
      break;
    case V::Key:
      if (!w->isEnabled()) break;
      if (w == form_.tree()) {
        events.raise("TreeView1", ControlEvent::KeyUp, c.a);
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
      if (!waitLog(c.name, c.a) && !quitting_) fail("no log line with '" + c.name + "' in time");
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
    case V::Close:
      form_.close();
      break;
  }
}

}  // namespace tool::ui
