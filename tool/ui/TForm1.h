#pragma once

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tool/core/Session.h"
#include "tool/ui/ItemPanel.h"

namespace tool::ui {

// The device tree: reports release of the mouse and of keys after the view has handled them, the
// way the form's OnMouseUp and OnKeyUp run after the selection changed.
class TreeView : public QTreeWidget {
  Q_OBJECT

 public:
  using QTreeWidget::QTreeWidget;
  std::function<void()> onMouseUp;
  std::function<void(int)> onKeyUp;

  // The Windows virtual-key code of a Qt key (only the keys the tree reacts to matter).
  static int VirtualKey(int qtKey);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
};

// The main window of the tool: a thin adapter. Builds the controls from the control table under
// their form names, raises the session's control events for the Qt events, runs the session's
// timers from its event loop, and implements Form and ToolView. It owns no state of the tool.
class TForm1 : public QWidget, public Form, public tool::ToolView {
  Q_OBJECT

 public:
  // Answers a "Caution" box instead of the user (automation); title is always "Caution".
  using BoxResponder = std::function<BoxAnswer(std::string_view text, BoxButtons buttons)>;
  using LogListener = std::function<void(std::string_view line)>;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Connects the controls to the session's events and its timers to this window's event loop.
  // onActivate runs at every activation; onCloseQuery decides whether a close goes ahead.
  void attach(tool::core::Session& session, std::function<void()> onActivate,
              std::function<bool()> onCloseQuery);
  const tool::core::ControlEvents& events() const { return session_->events(); }
  tool::core::Session& session() { return *session_; }

  TreeView* tree() { return tree_; }
  // The parent of the window's own controls (those whose parent in the control table is the
  // window).
  QWidget* surface() const { return surface_; }
  QWidget* control(Control c) const;
  void setBoxResponder(BoxResponder r) { boxResponder_ = std::move(r); }
  void setLogListener(LogListener l) { logListener_ = std::move(l); }
  // Every line of the log is also appended to this file (OSMER_LOG), so that a session can be
  // followed from outside and kept.
  void setLogFile(const QString& path);
  // Runs the activation handler now when the platform has not activated the window yet.
  void ensureActivated();
  // The window has looked at its real frame once, a moment after it first showed, and placed
  // itself again for it where that was due.
  bool placedWithFrame() const { return placedWithFrame_; }

  // Form
  void setVisible(Control name, bool visible) override;
  // The window's own show and hide stay callable beside the controls' (show(), close()).
  using QWidget::setVisible;
  bool controlVisible(Control name) const override;
  void setEnabled(Control name, bool enabled) override;
  void setTop(Control name, int top) override;
  void setLeft(Control name, int left) override;
  void setCaption(Control name, std::string_view caption) override;
  std::string caption(Control name) const override;
  void setText(Control name, std::string_view text) override;
  std::string text(Control name) const override;
  void setColor(Control name, uint32_t rgb) override;
  void setFocus(Control name) override;
  void clearItems(Control name) override;
  void addItem(Control name, std::string_view item) override;
  int itemCount(Control name) const override;
  void setItemIndex(Control name, int index) override;
  int itemIndex(Control name) const override;
  void setChecked(Control name, bool checked) override;
  bool checked(Control name) const override;
  void setGridColumns(Control name, int columns) override;
  void setColumnWidth(Control name, int column, int width) override;
  void setCell(Control name, int column, int row, std::string_view text) override;
  std::string cell(Control name, int column, int row) const override;
  void setCellColor(Control name, int column, int row, uint32_t rgb) override;
  void setRange(Control name, int min, int max) override;
  void setPosition(Control name, int position) override;
  int position(Control name) const override;
  void repaintControl(Control name) override;
  void setCellPainter(Control name, CellPainter painter) override;
  void showTree(const TreeContent& content) override;
  std::vector<TreeItemRef> selectedItems() const override;
  std::optional<TreeItemRef> currentItem() const override;
  void selectTreeItem(TreeItemRef item) override;
  void showBusy(bool busy, std::optional<Control> usable) override;
  void setWindowCaption(std::string_view caption) override;
  void setWindowEnabled(bool enabled) override;
  void bringToFront() override;
  void repaint() override;
  void setBusyCursor(bool busy) override;
  void closeWindow() override;

  // ToolView
  void log(std::string_view line) override;
  BoxAnswer ask(std::string_view text, BoxButtons buttons) override;
  void showCancelOperation(bool visible) override;
  void showProgress(bool visible, int position) override;

  // The tree item of a reference, or null.
  QTreeWidgetItem* treeItem(const TreeItemRef& ref) const;
  std::optional<TreeItemRef> refOf(const QTreeWidgetItem* item) const;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void buildControls();
  void connectEvents();
  // A control at its designed place as the window's size moves it; every anchored control.
  void place(QWidget* w);
  void relayout();
  // Sizes the window to the designed size, or less where the screen's available area (less the
  // window manager's frame) is smaller, and centres it there.
  void placeOnScreen();
  bool outsideScreen() const;
  // The window manager's frame around the window, once it is known.
  QMargins windowFrame() const;

  tool::core::Session* session_ = nullptr;
  std::function<void()> onActivate_;
  std::function<bool()> onCloseQuery_;
  TreeView* tree_ = nullptr;
  // Wakes the event loop for the session's timers.
  QTimer timerPump_;
  // The runner's channel and its next time.
  QSocketNotifier* channelNotifier_ = nullptr;
  QTimer runnerTimer_;
  std::array<QWidget*, tool::core::kControlCount> controls_{};  // by Control::index()
  BoxResponder boxResponder_;
  LogListener logListener_;
  // Enables a control as the tool wants it, unless the window or a running operation holds it.
  void applyEnabled(QWidget* w);

  // The frame assumed before the window manager has framed the window, in screen pixels, and
  // how long after the window shows its real frame is looked at.
  static constexpr int kFrameSide = 4;
  static constexpr int kFrameTitle = 32;
  static constexpr int kFrameSettleMs = 300;

  // Where the core put each control, in the designed window's coordinates.
  struct Placement {
    const tool::core::ControlRow* row;
    tool::core::Geometry designed;
  };
  QHash<QWidget*, Placement> placements_;
  QScrollArea* scroll_ = nullptr;
  QWidget* surface_ = nullptr;  // the parent of the window's own controls
  bool placedWithFrame_ = false;
  QWidget* panelBackdrop_ = nullptr;
  std::unique_ptr<QFile> logFile_;
  bool windowDisabled_ = false;
  bool busy_ = false;                  // a sequence holds the line
  QSet<QWidget*> actingWhileBusy_;     // the controls that act meanwhile
  QPointer<QWidget> focusBeforeBusy_;  // where the keyboard focus was when the line was taken
  QPointer<QWidget> focusWhileBusy_;   // where the window put it when that control was disabled
  bool logFollows_ = true;             // the log was scrolled to its end when last seen
};

// Applies the look of the tool (Fusion with a light, quiet palette on the form colour).
void ApplyToolStyle();

}  // namespace tool::ui
