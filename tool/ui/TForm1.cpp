#include "tool/ui/TForm1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "tool/core/WindowLayout.h"
#include "tool/ui/WindowKeys.h"

namespace tool::ui {

namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Form colour 16117990 (blue-green-red 0xF5F0E6) as RGB.
const QColor kFormColour(0xE6, 0xF0, 0xF5);

// The cells of a grid whose owner draws them: each cell is filled with the colour the owner's
// painter gives it at paint time, then its text is drawn over it. The selection highlight is
// not drawn, so the colour of the selected cell stays readable.
class PaintedCellDelegate final : public QStyledItemDelegate {
 public:
  PaintedCellDelegate(Form::CellPainter cellPainter, QObject* parent)
      : QStyledItemDelegate(parent), cellPainter_(std::move(cellPainter)) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const uint32_t rgb = cellPainter_(index.column(), index.row());
    painter->fillRect(option.rect, QColor::fromRgb(static_cast<QRgb>(rgb)));
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    painter->save();
    painter->setPen(option.palette.color(QPalette::WindowText));
    // A header that does not fit its designed cell ("G15" in 19 pixels) is drawn closer to the
    // edges, then smaller, never cut.
    QRect room = option.rect.adjusted(2, 0, -1, 0);
    QFont font = option.font;
    if (QFontMetrics(font).horizontalAdvance(text) > room.width()) {
      room = option.rect;
      while (font.pixelSize() > 5 && QFontMetrics(font).horizontalAdvance(text) > room.width())
        font.setPixelSize(font.pixelSize() - 1);
      painter->setFont(font);
    }
    painter->drawText(room, Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
  }

 private:
  Form::CellPainter cellPainter_;
};

}  // namespace

// ---- TreeView --------------------------------------------------------------------------------

int TreeView::VirtualKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Delete:
      return 46;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_End:
      return 35;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    default:
      break;
  }
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
    return qtKey;
  return 0;
}

void TreeView::mouseReleaseEvent(QMouseEvent* e) {
  QTreeWidget::mouseReleaseEvent(e);
  if (onMouseUp) onMouseUp();
}

void TreeView::keyReleaseEvent(QKeyEvent* e) {
  QTreeWidget::keyReleaseEvent(e);
  if (e->isAutoRepeat()) return;
  if (onKeyUp) onKeyUp(VirtualKey(e->key()));
}

// ---- style -----------------------------------------------------------------------------------

void ApplyToolStyle() {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QPalette pal;
  pal.setColor(QPalette::Window, kFormColour);
  pal.setColor(QPalette::WindowText, QColor(0x30, 0x30, 0x30));
  pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
  pal.setColor(QPalette::AlternateBase, QColor(0xF2, 0xF6, 0xF8));
  pal.setColor(QPalette::Button, QColor(0xDC, 0xE4, 0xE8));
  pal.setColor(QPalette::ButtonText, QColor(0x30, 0x30, 0x30));
  pal.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
  pal.setColor(QPalette::Highlight, QColor(0x8C, 0xA5, 0xB4));
  pal.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
  pal.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xF0));
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9A, 0x9A, 0x9A));
  pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9A, 0x9A, 0x9A));
  pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9A, 0x9A, 0x9A));
  QApplication::setPalette(pal);
}

// ---- TForm1 ----------------------------------------------------------------------------------

namespace {

using tool::core::ControlKind;
using tool::core::ControlRow;

// One control of the table, as a widget of its kind with its designed properties.
QWidget* MakeControl(const ControlRow& row, QWidget* parent) {
  QWidget* w = nullptr;
  switch (row.kind) {
    case ControlKind::Window:
      return nullptr;
    case ControlKind::Button: {
      auto* b = new QPushButton(parent);
      b->setText(Q(row.caption));
      b->setAutoDefault(false);
      w = b;
      break;
    }
    case ControlKind::CheckBox: {
      auto* c = new QCheckBox(parent);
      c->setText(Q(row.caption));
      w = c;
      break;
    }
    case ControlKind::Label: {
      auto* l = new QLabel(parent);
      l->setText(Q(row.caption));
      w = l;
      break;
    }
    case ControlKind::Edit: {
      auto* e = new QLineEdit(parent);
      e->setText(Q(row.text));
      w = e;
      break;
    }
    case ControlKind::Memo: {
      auto* m = new QPlainTextEdit(parent);
      m->setReadOnly(true);
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      w = m;
      break;
    }
    case ControlKind::ComboBox: {
      auto* c = new QComboBox(parent);
      c->setEditable(false);
      if (!row.text.empty()) {
        c->addItems(Q(row.text).split('\n'));
        c->setCurrentIndex(-1);
      }
      w = c;
      break;
    }
    case ControlKind::GroupBox: {
      auto* g = new QGroupBox(parent);
      g->setTitle(Q(row.caption));
      w = g;
      break;
    }
    case ControlKind::Panel: {
      auto* f = new QFrame(parent);
      f->setFrameShape(QFrame::StyledPanel);
      w = f;
      break;
    }
    case ControlKind::Shape: {
      auto* f = new QFrame(parent);
      f->setFrameShape(QFrame::Box);
      f->setAutoFillBackground(true);
      f->setProperty("shapeColor", static_cast<uint>(row.color));
      QPalette pal = f->palette();
      pal.setColor(QPalette::Window, QColor::fromRgb(row.color));
      f->setPalette(pal);
      w = f;
      break;
    }
    case ControlKind::Tree: {
      auto* t = new TreeView(parent);
      t->setHeaderHidden(true);
      t->setSelectionMode(QAbstractItemView::ExtendedSelection);
      t->setEditTriggers(QAbstractItemView::NoEditTriggers);
      t->setIndentation(19);
      w = t;
      break;
    }
    case ControlKind::Grid: {
      auto* g = new QTableWidget(parent);
      g->setColumnCount(row.columns);
      g->setRowCount(row.rows);
      g->horizontalHeader()->hide();
      g->verticalHeader()->hide();
      g->setEditTriggers(QAbstractItemView::NoEditTriggers);
      w = g;
      break;
    }
    case ControlKind::Slider: {
      auto* sl = new QSlider(parent);
      sl->setOrientation(Qt::Horizontal);
      sl->setTickPosition(QSlider::NoTicks);
      w = sl;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* p = new QProgressBar(parent);
      p->setTextVisible(false);
      w = p;
      break;
    }
  }
  w->setObjectName(Q(row.name()));
  w->setProperty("toolEnabled", true);
  w->setGeometry(row.geometry.left, row.geometry.top, row.geometry.width, row.geometry.height);
  if (!row.visible) w->hide();
  return w;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    // A window that can be resized, maximized and minimized, always on top.
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName(Q(ctl::MainWindow.name()));
  setWindowTitle(Q(text::kCaptionAtCreation));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kFormColour);
  setPalette(pal);
  // The controls are placed in pixels for an 11-pixel form font; the toolkit's larger default
  // clipped their captions ("Switch on time (s", "Scene 1" for "Scene 10").
  QFont formFont = font();
  formFont.setPixelSize(11);
  setFont(formFont);

  // The controls lie on a surface as large as the window, never smaller than the smallest
  // layout: on a screen too small even for that, the surface scrolls instead of leaving the
  // window's bottom off the screen.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  surface_ = new QWidget;
  surface_->setObjectName("Surface");
  surface_->setMinimumSize(tool::core::kSmallestWindow.width, tool::core::kSmallestWindow.height);
  scroll_->setWidget(surface_);
  layout->addWidget(scroll_);

  resize(tool::core::kDesignedWindow.width, tool::core::kDesignedWindow.height);
  buildControls();
  surface_->installEventFilter(this);
  placeOnScreen();
}

TForm1::~TForm1() = default;

void TForm1::buildControls() {
  controls_[ctl::MainWindow.index()] = this;
  for (const ControlRow& row : tool::core::ControlTable()) {
    if (row.kind == ControlKind::Window || !row.parent) continue;
    QWidget* parent = control(*row.parent);
    if (parent == nullptr || parent == this) parent = surface_;
    if (QWidget* w = MakeControl(row, parent)) {
      controls_[row.control.index()] = w;
      placements_.insert(w, {&row, row.geometry});
    }
  }
  tree_ = qobject_cast<TreeView*>(control(ctl::Tree));

  // What the table does not hold: the toolkit's finishing of a few controls.
  if (auto* grid = qobject_cast<QTableWidget*>(control(ctl::GroupMatrix))) {
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The designed cells are 19 by 9 pixels: the headers' minimum sizes and the form font would
    // make them larger, and the 64 rows would no longer fit the box.
    grid->horizontalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->setWordWrap(false);
    grid->setColumnWidth(0, tool::core::kMatrixNodeColumnWidth);
    for (int c = 1; c < grid->columnCount(); ++c)
      grid->setColumnWidth(c, tool::core::kMatrixColumnWidth);
    for (int r = 0; r < grid->rowCount(); ++r) grid->setRowHeight(r, tool::core::kMatrixRowHeight);
  }
  if (auto* please = qobject_cast<QLabel*>(control(ctl::OnlineModeNotice))) {
    please->setAlignment(Qt::AlignCenter);
    please->setFrameShape(QFrame::StyledPanel);
    please->setWordWrap(true);
  }
  if (auto* ok = qobject_cast<QPushButton*>(control(ctl::Ok))) ok->setDefault(true);
  // Boxes and panels lie over one another (the item panel's boxes, the Add panels over the tree,
  // the parameter panels over everything): each paints its own background, so nothing of what
  // lies below shows through.
  for (const ControlRow& row : tool::core::ControlTable())
    if (row.kind == ControlKind::GroupBox || row.kind == ControlKind::Panel)
      control(row.control)->setAutoFillBackground(true);
  // The parameter panels replace the tree, the general parameters, the KNX LED box and the item
  // panel, but are designed narrower than those together: a backdrop under them covers the rest.
  panelBackdrop_ = new QWidget(surface_);
  panelBackdrop_->setObjectName("PanelBackdrop");
  panelBackdrop_->setAutoFillBackground(true);
  panelBackdrop_->hide();
  for (const Control name : {ctl::DeviceParametersPanel, ctl::EmergencyPanel})
    control(name)->installEventFilter(this);
  // The parameter grids show all their rows: eight of 20 pixels, fifteen of 16 with two columns
  // of 180.
  if (auto* grid = qobject_cast<QTableWidget*>(control(ctl::ParameterGrid))) {
    for (int r = 0; r < grid->rowCount(); ++r) grid->setRowHeight(r, 20);
    grid->setColumnWidth(0, 180);
    grid->horizontalHeader()->setStretchLastSection(true);
  }
  if (auto* grid = qobject_cast<QTableWidget*>(control(ctl::EmergencyGrid))) {
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->verticalHeader()->setMinimumSectionSize(16);
    for (int r = 0; r < grid->rowCount(); ++r) grid->setRowHeight(r, 16);
    // The names are long ("Lamp burnign hours in emergency mode"), the values short: the names'
    // column takes what the values leave.
    grid->setColumnWidth(0, 250);
    grid->setColumnWidth(1, 110);
  }
  // The log follows new lines as long as it is scrolled to its end, also while it is hidden
  // behind a panel and when it shows again.
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control(ctl::Log))) {
    // Long lines wrap, so the end of each line is always in view and nothing scrolls sideways.
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* bar = memo->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, memo, bar](int value) {
      if (memo->isVisible()) logFollows_ = value >= bar->maximum();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
      if (logFollows_) bar->setValue(max);
    });
    memo->installEventFilter(this);
  }
  // The broadcast dimming slider sends the level where a drag ends (a click beside the handle or
  // a key sends at once): a level sent for every step of the drag queued behind the exchanges.
  if (auto* dim = qobject_cast<QSlider*>(control(ctl::BroadcastDimmer))) {
    dim->setTracking(false);
    dim->setTickPosition(QSlider::TicksBelow);
    dim->setTickInterval(25);
  }
  for (int g = 0; g < 16; ++g) control(ctl::MemberOfGroup(g))->setProperty("Tag", g);
  for (int n = 0; n < 16; ++n) control(ctl::SceneLevelEdit(n))->setProperty("Tag", n);
}

void TForm1::place(QWidget* w) {
  const auto it = placements_.constFind(w);
  if (it == placements_.constEnd()) return;
  const tool::core::Geometry g =
      tool::core::Placed(*it->row, it->designed, {surface_->width(), surface_->height()});
  w->setGeometry(g.left, g.top, g.width, g.height);
}

void TForm1::relayout() {
  for (auto it = placements_.constBegin(); it != placements_.constEnd(); ++it)
    if (it->row->anchor != tool::core::Anchor::Fixed) place(it.key());
  // The parameter panels replace the tree, the general parameters, the KNX LED box and the item
  // panel, but are narrower than those together: the backdrop under them covers the rest.
  QRect replaced;
  for (const Control name : {ctl::TreePanel, ctl::ItemPanel, ctl::GeneralParameters, ctl::KnxLedBox,
                             ctl::DeviceParametersPanel, ctl::EmergencyPanel})
    replaced |= control(name)->geometry();
  replaced.setLeft(0);
  replaced.setRight(surface_->width() - 1);
  panelBackdrop_->setGeometry(replaced);
}

void TForm1::placeOnScreen() {
  QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // The window manager's frame: known once the window is shown; before, a title bar and thin
  // borders are assumed (drawn in the screen's pixels, whatever the window's scale).
  const qreal ratio = devicePixelRatioF();
  QMargins frame = windowFrame();
  if (frame.isNull()) {
    auto px = [ratio](int pixels) { return static_cast<int>(std::ceil(pixels / ratio)); };
    frame = QMargins(px(kFrameSide), px(kFrameTitle), px(kFrameSide), px(kFrameSide));
  }
  // At a scale factor like 1.5 the screen's area and the frame come rounded to whole units of
  // the window: two units are kept in reserve so that the frame never ends a pixel past the edge.
  const int rounding = ratio == std::floor(ratio) ? 0 : 2;
  const QSize room(available.width() - frame.left() - frame.right() - rounding,
                   available.height() - frame.top() - frame.bottom() - rounding);
  const QSize smallest(tool::core::kSmallestWindow.width, tool::core::kSmallestWindow.height);
  const QSize designed(tool::core::kDesignedWindow.width, tool::core::kDesignedWindow.height);
  // Never larger than the room on the screen: on a screen smaller than the smallest layout the
  // surface scrolls, up and down only where the width allows it.
  setMinimumSize(smallest.boundedTo(room));
  QSize size = designed.boundedTo(room);
  if (room.height() < smallest.height())
    size.setWidth(
        std::min(room.width(), size.width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
  resize(size);
  // Centred in the room, its frame inside it.
  const int outerWidth = size.width() + frame.left() + frame.right();
  const int outerHeight = size.height() + frame.top() + frame.bottom();
  move(available.left() + std::max(0, (available.width() - outerWidth) / 2),
       available.top() + std::max(0, (available.height() - outerHeight) / 2));
}

QMargins TForm1::windowFrame() const {
  const QWindow* handle = windowHandle();
  return handle != nullptr && isVisible() ? handle->frameMargins() : QMargins();
}

bool TForm1::outsideScreen() const {
  const QScreen* screen = this->screen();
  if (screen == nullptr || windowFrame().isNull()) return false;
  return !screen->availableGeometry().contains(frameGeometry());
}

void TForm1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (placedWithFrame_) return;
  // Once the window manager has framed the window its real frame is known: the window is sized
  // and placed again, once, for the room that frame leaves (unless the person has already
  // resized or maximized it).
  const QSize opened = size();
  QTimer::singleShot(kFrameSettleMs, this, [this, opened] {
    if (placedWithFrame_) return;
    placedWithFrame_ = true;
    if (isMaximized() || isFullScreen() || windowFrame().isNull()) return;
    if (size() == opened || outsideScreen()) placeOnScreen();
  });
}

void TForm1::attach(tool::core::Session& session, std::function<void()> onActivate,
                    std::function<bool()> onCloseQuery) {
  session_ = &session;
  onActivate_ = std::move(onActivate);
  onCloseQuery_ = std::move(onCloseQuery);
  connectEvents();
  // The session keeps the timers on its clock; the window's event loop runs those that are due.
  timerPump_.setInterval(10);
  connect(&timerPump_, &QTimer::timeout, this, [this] {
    session_->timers().runDue();
    // A channel without a descriptor to watch is looked at on the same beat.
    if (channelNotifier_ == nullptr) session_->runner().Advance();
  });
  timerPump_.start();
  // The sequence runner goes on when its answer arrives (the channel's descriptor becomes
  // readable) or when its next time comes (a pause's end): the window waits for neither.
  tool::core::SequenceRunner& runner = session.runner();
  if (runner.readableHandle() >= 0) {
    channelNotifier_ = new QSocketNotifier(runner.readableHandle(), QSocketNotifier::Read, this);
    connect(channelNotifier_, &QSocketNotifier::activated, this, [this] {
      session_->runner().Advance();
      // The plugin has gone: there is nothing more to take.
      if (session_->runner().channelFailed()) channelNotifier_->setEnabled(false);
    });
  }
  runnerTimer_.setSingleShot(true);
  // A retry's 50 ms pause is a pause of 50 ms: a coarse timer would stretch it by up to 5 %.
  runnerTimer_.setTimerType(Qt::PreciseTimer);
  connect(&runnerTimer_, &QTimer::timeout, this, [this] { session_->runner().Advance(); });
  runner.setScheduleListener([this] {
    const std::optional<int64_t> due = session_->runner().NextDeadline();
    if (!due) {
      runnerTimer_.stop();
      return;
    }
    const int64_t in = *due - session_->clock().nowMs();
    runnerTimer_.start(static_cast<int>(std::clamp<int64_t>(in, 0, int64_t{24} * 3600 * 1000)));
  });
}

void TForm1::connectEvents() {
  using tool::core::ControlEvent;
  const tool::core::ControlEvents& ev = session_->events();
  for (const ControlRow& row : tool::core::ControlTable()) {
    QWidget* w = control(row.control);
    const Control name = row.control;
    switch (row.kind) {
      case ControlKind::Button:
        connect(qobject_cast<QAbstractButton*>(w), &QAbstractButton::clicked, this,
                [&ev, name] { ev.click(name); });
        break;
      case ControlKind::CheckBox:
        // The box's click runs whenever its state changes, also when the program sets it.
        connect(qobject_cast<QAbstractButton*>(w), &QAbstractButton::toggled, this,
                [&ev, name] { ev.click(name); });
        break;
      case ControlKind::Edit:
        connect(qobject_cast<QLineEdit*>(w), &QLineEdit::textChanged, this,
                [&ev, name] { ev.change(name); });
        break;
      case ControlKind::ComboBox:
        connect(qobject_cast<QComboBox*>(w), &QComboBox::activated, this,
                [&ev, name] { ev.change(name); });
        break;
      case ControlKind::Slider:
        connect(qobject_cast<QSlider*>(w), &QSlider::valueChanged, this,
                [&ev, name] { ev.change(name); });
        break;
      case ControlKind::Grid:
        connect(qobject_cast<QTableWidget*>(w), &QTableWidget::cellClicked, this,
                [&ev, name](int r, int c) { ev.raise(name, ControlEvent::CellClick, c, r); });
        break;
      case ControlKind::Tree: {
        auto* t = qobject_cast<TreeView*>(w);
        connect(t, &QTreeWidget::itemClicked, this, [&ev, name] { ev.click(name); });
        connect(t, &QTreeWidget::itemDoubleClicked, this,
                [&ev, name] { ev.raise(name, ControlEvent::DblClick); });
        t->onMouseUp = [&ev, name] { ev.raise(name, ControlEvent::MouseUp); };
        t->onKeyUp = [&ev, name](int vk) { ev.raise(name, ControlEvent::KeyUp, vk); };
        break;
      }
      default:
        break;
    }
  }
}

void TForm1::keyPressEvent(QKeyEvent* e) {
  // Return and Escape that the focused control left alone (WindowKeys.h says what they do).
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  const bool escape = e->key() == Qt::Key_Escape;
  if ((!enter && !escape) || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return QWidget::keyPressEvent(e);
  std::optional<Control> focused;
  for (QWidget* w = focusWidget(); w != nullptr && w != this && !focused; w = w->parentWidget()) {
    const std::optional<Control> c = tool::core::ControlNamed(w->objectName().toStdString());
    if (c && control(*c) == w) focused = c;
  }
  const std::optional<Control> target =
      WindowKeyTarget(enter ? WindowKey::Return : WindowKey::Escape, focused);
  // A click on a hidden or disabled button does nothing, as the mouse could not give it.
  if (auto* b = target ? qobject_cast<QPushButton*>(control(*target)) : nullptr;
      b != nullptr && b->isVisible())
    b->click();
  e->accept();
}

QWidget* TForm1::control(Control c) const {
  return controls_[c.index()];
}

void TForm1::ensureActivated() {
  if (session_ != nullptr && !session_->state.FlagActivated && onActivate_) onActivate_();
}

bool TForm1::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && onActivate_) onActivate_();
  return QWidget::event(e);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
  if (watched == surface_ && e->type() == QEvent::Resize) {
    relayout();
    return false;
  }
  if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) &&
      (watched == control(ctl::DeviceParametersPanel) || watched == control(ctl::EmergencyPanel))) {
    QWidget* open = nullptr;
    for (const Control name : {ctl::EmergencyPanel, ctl::DeviceParametersPanel})
      if (!control(name)->isHidden()) open = control(name);
    panelBackdrop_->setVisible(open != nullptr);
    if (open != nullptr) panelBackdrop_->stackUnder(open);
    return false;
  }
  if (e->type() == QEvent::Show && watched == control(ctl::Log) && logFollows_) {
    QScrollBar* bar = qobject_cast<QPlainTextEdit*>(control(ctl::Log))->verticalScrollBar();
    QTimer::singleShot(0, bar, [bar] { bar->setValue(bar->maximum()); });
    return false;
  }
  return false;
}

void TForm1::closeEvent(QCloseEvent* e) {
  if (!onCloseQuery_ || onCloseQuery_())
    e->accept();
  else
    e->ignore();
}

// ---- Form ------------------------------------------------------------------------------------

void TForm1::setVisible(Control name, bool visible) {
  if (QWidget* w = control(name)) {
    if (w == this) return QWidget::setVisible(visible);
    w->setVisible(visible);
  }
}

bool TForm1::controlVisible(Control name) const {
  const QWidget* w = control(name);
  return w != nullptr && !w->isHidden();
}

void TForm1::setEnabled(Control name, bool enabled) {
  QWidget* w = control(name);
  if (w == nullptr) return;
  if (w == this) return setWindowEnabled(enabled);
  w->setProperty("toolEnabled", enabled);
  applyEnabled(w);
}

void TForm1::applyEnabled(QWidget* w) {
  // A disabled window still takes "Cancel Operation" (a reconnection inside an operation
  // disables it while the connect waits on a gateway that may be gone).
  const bool windowLocked =
      windowDisabled_ && w->parentWidget() == surface_ && w != control(ctl::CancelOperation);
  // While a sequence holds the line only what puts nothing on it acts.
  const bool busyLocked = busy_ && !actingWhileBusy_.contains(w);
  w->setEnabled(w->property("toolEnabled").toBool() && !windowLocked && !busyLocked);
}

void TForm1::showBusy(bool busy, std::optional<Control> usable) {
  // A disabled control gives up the keyboard focus: the control the user worked with (the
  // button pressed, the group matrix) gets it back when the line is free again, unless the user
  // put the focus elsewhere meanwhile.
  const bool starts = busy && !busy_;
  if (starts) focusBeforeBusy_ = QApplication::focusWidget();
  busy_ = busy;
  actingWhileBusy_.clear();
  if (busy)
    for (const Control c : tool::core::ActingWhileBusy(usable)) actingWhileBusy_.insert(control(c));
  for (QWidget* w : controls_)
    if (w != nullptr && w != this) applyEnabled(w);
  if (starts) focusWhileBusy_ = QApplication::focusWidget();
  if (!busy && focusBeforeBusy_ && QApplication::focusWidget() == focusWhileBusy_ &&
      focusBeforeBusy_->isEnabled() && focusBeforeBusy_->isVisible())
    focusBeforeBusy_->setFocus();
}

// The core places controls in the window's designed coordinates; a window of another size moves
// them by their anchors.
void TForm1::setTop(Control name, int top) {
  QWidget* w = control(name);
  if (auto it = placements_.find(w); it != placements_.end()) {
    it->designed.top = top;
    place(w);
  }
}

void TForm1::setLeft(Control name, int left) {
  QWidget* w = control(name);
  if (auto it = placements_.find(w); it != placements_.end()) {
    it->designed.left = left;
    place(w);
  }
}

void TForm1::setCaption(Control name, std::string_view caption) {
  QWidget* w = control(name);
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(Q(caption));
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(Q(caption));
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(Q(caption));
  else if (w == this)
    setWindowTitle(Q(caption));
}

std::string TForm1::caption(Control name) const {
  QWidget* w = control(name);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
  if (w == this) return windowTitle().toStdString();
  return {};
}

void TForm1::setText(Control name, std::string_view t) {
  QWidget* w = control(name);
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(Q(t));
  else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
    m->setPlainText(Q(t));
  else
    setCaption(name, t);
}

std::string TForm1::text(Control name) const {
  QWidget* w = control(name);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
  return {};
}

void TForm1::setColor(Control name, uint32_t rgb) {
  QWidget* w = control(name);
  if (w == nullptr) return;
  w->setProperty("shapeColor", static_cast<uint>(rgb));
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(rgb));
  w->setPalette(pal);
}

void TForm1::setFocus(Control name) {
  if (QWidget* w = control(name)) w->setFocus();
}

void TForm1::clearItems(Control name) {
  if (auto* c = qobject_cast<QComboBox*>(control(name))) c->clear();
}

void TForm1::addItem(Control name, std::string_view item) {
  if (auto* c = qobject_cast<QComboBox*>(control(name))) c->addItem(Q(item));
}

int TForm1::itemCount(Control name) const {
  if (auto* c = qobject_cast<QComboBox*>(control(name))) return c->count();
  return 0;
}

void TForm1::setItemIndex(Control name, int index) {
  if (auto* c = qobject_cast<QComboBox*>(control(name)))
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

int TForm1::itemIndex(Control name) const {
  if (auto* c = qobject_cast<QComboBox*>(control(name))) return c->currentIndex();
  return -1;
}

void TForm1::setChecked(Control name, bool checked) {
  if (auto* b = qobject_cast<QAbstractButton*>(control(name))) b->setChecked(checked);
}

bool TForm1::checked(Control name) const {
  if (auto* b = qobject_cast<QAbstractButton*>(control(name))) return b->isChecked();
  return false;
}

void TForm1::setGridColumns(Control name, int columns) {
  if (auto* g = qobject_cast<QTableWidget*>(control(name))) g->setColumnCount(columns);
}

void TForm1::setColumnWidth(Control name, int column, int width) {
  if (auto* g = qobject_cast<QTableWidget*>(control(name))) g->setColumnWidth(column, width);
}

void TForm1::setCell(Control name, int column, int row, std::string_view t) {
  auto* g = qobject_cast<QTableWidget*>(control(name));
  if (g == nullptr || column >= g->columnCount() || row >= g->rowCount()) return;
  auto* item = g->item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    g->setItem(row, column, item);
  }
  item->setText(Q(t));
  // A text wider than its column is shown whole in its tooltip.
  const bool cut = g->fontMetrics().horizontalAdvance(item->text()) > g->columnWidth(column) - 6;
  item->setToolTip(cut ? item->text() : QString());
}

std::string TForm1::cell(Control name, int column, int row) const {
  auto* g = qobject_cast<QTableWidget*>(control(name));
  if (g == nullptr) return {};
  const QTableWidgetItem* item = g->item(row, column);
  return item == nullptr ? std::string() : item->text().toStdString();
}

void TForm1::setCellColor(Control name, int column, int row, uint32_t rgb) {
  auto* g = qobject_cast<QTableWidget*>(control(name));
  if (g == nullptr || column >= g->columnCount() || row >= g->rowCount()) return;
  auto* item = g->item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    g->setItem(row, column, item);
  }
  item->setBackground(QColor::fromRgb(rgb));
}

void TForm1::setRange(Control name, int min, int max) {
  if (auto* s = qobject_cast<QSlider*>(control(name))) s->setRange(min, max);
}

void TForm1::setPosition(Control name, int position) {
  if (auto* s = qobject_cast<QSlider*>(control(name))) s->setValue(position);
}

int TForm1::position(Control name) const {
  if (auto* s = qobject_cast<QSlider*>(control(name))) return s->value();
  return 0;
}

void TForm1::repaintControl(Control name) {
  QWidget* w = control(name);
  // A grid draws its cells on its viewport, which the widget's own update does not reach.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
    area->viewport()->update();
  else if (w != nullptr)
    w->update();
}

void TForm1::setCellPainter(Control name, CellPainter painter) {
  auto* g = qobject_cast<QTableWidget*>(control(name));
  if (g == nullptr || !painter) return;
  g->setItemDelegate(new PaintedCellDelegate(std::move(painter), g));
}

void TForm1::showTree(const TreeContent& content) {
  tree_->clear();
  auto* lights = new QTreeWidgetItem(tree_, QStringList{"DALI Lights"});
  for (const auto& l : content.lights) new QTreeWidgetItem(lights, QStringList{Q(l)});
  auto* groups = new QTreeWidgetItem(tree_, QStringList{"DALI Groups"});
  for (const auto& g : content.groups) new QTreeWidgetItem(groups, QStringList{Q(g)});
  tree_->expandAll();
}

QTreeWidgetItem* TForm1::treeItem(const TreeItemRef& ref) const {
  QTreeWidgetItem* root = tree_->topLevelItem(ref.root == TreeRoot::Lights ? 0 : 1);
  if (root == nullptr || ref.isRoot()) return root;
  return ref.position < root->childCount() ? root->child(ref.position) : nullptr;
}

std::optional<TreeItemRef> TForm1::refOf(const QTreeWidgetItem* item) const {
  if (item == nullptr) return std::nullopt;
  if (item->parent() == nullptr) {
    const int i = tree_->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    if (i < 0) return std::nullopt;
    return TreeItemRef{i == 0 ? TreeRoot::Lights : TreeRoot::Groups, -1};
  }
  auto parent = refOf(item->parent());
  if (!parent) return std::nullopt;
  return TreeItemRef{parent->root,
                     item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item))};
}

std::vector<TreeItemRef> TForm1::selectedItems() const {
  std::vector<TreeItemRef> out;
  for (int r = 0; r < tree_->topLevelItemCount(); ++r) {
    QTreeWidgetItem* root = tree_->topLevelItem(r);
    const TreeRoot which = r == 0 ? TreeRoot::Lights : TreeRoot::Groups;
    if (root->isSelected()) out.push_back({which, -1});
    for (int c = 0; c < root->childCount(); ++c)
      if (root->child(c)->isSelected()) out.push_back({which, c});
  }
  return out;
}

std::optional<TreeItemRef> TForm1::currentItem() const {
  QTreeWidgetItem* cur = tree_->currentItem();
  if (cur != nullptr && cur->isSelected()) return refOf(cur);
  const auto sel = tree_->selectedItems();
  if (!sel.isEmpty()) return refOf(sel.front());
  return std::nullopt;
}

void TForm1::selectTreeItem(TreeItemRef item) {
  tree_->clearSelection();
  if (QTreeWidgetItem* entry = treeItem(item)) {
    tree_->setCurrentItem(entry);
    entry->setSelected(true);
  }
}

void TForm1::setWindowCaption(std::string_view caption) {
  setWindowTitle(Q(caption));
}

void TForm1::setWindowEnabled(bool enabled) {
  // Every control of the window but "Cancel Operation", each keeping the state the tool gave it.
  windowDisabled_ = !enabled;
  for (QWidget* w : controls_)
    if (w != nullptr && w != this && w->parentWidget() == surface_) applyEnabled(w);
}

void TForm1::bringToFront() {
  // The offscreen platform has no stacking order to change.
  if (QGuiApplication::platformName() == "offscreen") return;
  raise();
  activateWindow();
}

void TForm1::repaint() {
  update();
}

void TForm1::setBusyCursor(bool busy) {
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TForm1::closeWindow() {
  close();
}

// ---- ToolView --------------------------------------------------------------------------------

void TForm1::setLogFile(const QString& path) {
  logFile_ = std::make_unique<QFile>(path);
  if (!logFile_->open(QIODevice::Append | QIODevice::Text)) {
    qWarning("Osmer: cannot write the log to %s", qPrintable(path));
    logFile_.reset();
  }
}

void TForm1::log(std::string_view line) {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control(ctl::Log))) {
    memo->appendPlainText(Q(line));
    if (logFollows_) memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
  }
  if (logFile_) {
    logFile_->write(line.data(), static_cast<qint64>(line.size()));
    logFile_->write("\n", 1);
    logFile_->flush();
  }
  if (logListener_) logListener_(line);
}

BoxAnswer TForm1::ask(std::string_view t, BoxButtons buttons) {
  bringToFront();
  if (boxResponder_) return boxResponder_(t, buttons);
  // One button per answer the box offers; Return takes the box's default answer, Escape and the
  // box's close button its escape answer (a box with OK alone gives OK however it is closed).
  struct Choice {
    BoxAnswer answer;
    QMessageBox::StandardButton button;
    const char* caption;  // null: the toolkit's own ("Yes", "No", "OK", "Cancel")
  };
  static constexpr Choice kChoices[] = {
      {BoxAnswer::Ok, QMessageBox::Ok, nullptr},
      {BoxAnswer::Yes, QMessageBox::Yes, nullptr},
      {BoxAnswer::YesToAll, QMessageBox::YesToAll, "Yes to all"},
      {BoxAnswer::No, QMessageBox::No, nullptr},
      {BoxAnswer::NoToAll, QMessageBox::NoToAll, "No to all"},
      {BoxAnswer::Cancel, QMessageBox::Cancel, nullptr},
  };
  QMessageBox box(QMessageBox::Warning, "Caution", Q(t), QMessageBox::NoButton, this);
  for (const Choice& c : kChoices) {
    if (!Offers(buttons, c.answer)) continue;
    QPushButton* b = box.addButton(c.button);
    if (c.caption != nullptr) b->setText(c.caption);
    if (c.answer == ReturnAnswer(buttons)) box.setDefaultButton(b);
    if (c.answer == EscapeAnswer(buttons)) box.setEscapeButton(b);
  }
  box.exec();
  const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  for (const Choice& c : kChoices)
    if (c.button == pressed && Offers(buttons, c.answer)) return c.answer;
  // Nothing was pressed (the box was closed from outside): as Escape.
  return EscapeAnswer(buttons);
}

void TForm1::showCancelOperation(bool visible) {
  if (QWidget* w = control(ctl::CancelOperation)) {
    w->setVisible(visible);
    if (visible) w->raise();
  }
}

void TForm1::showProgress(bool visible, int position) {
  if (auto* p = qobject_cast<QProgressBar*>(control(ctl::Progress))) {
    p->setVisible(visible);
    // The bar's own setValue repaints at once, between the answer of a frame and the next
    // request. Painted later instead (the next event processing, which the window runs while
    // the next frame is in flight), it costs the line nothing.
    p->setUpdatesEnabled(false);
    p->setValue(std::clamp(position, p->minimum(), p->maximum()));
    p->setUpdatesEnabled(true);
  }
}

}  // namespace tool::ui
