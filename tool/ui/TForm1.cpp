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
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QStyleFactory>
#include <QTableWidget>

namespace tool::ui {

namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Form colour 16117990 (blue-green-red 0xF5F0E6) as RGB.
const QColor kFormColour(0xE6, 0xF0, 0xF5);

template <class W>
W* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* w = new W(parent);
  w->setObjectName(name);
  w->setGeometry(left, top, width, height);
  return w;
}

QPushButton* Button(QWidget* p, const char* name, const char* caption, int l, int t, int w,
                    int h = 25) {
  auto* b = Make<QPushButton>(p, name, l, t, w, h);
  b->setText(caption);
  b->setAutoDefault(false);
  return b;
}

QLabel* Label(QWidget* p, const char* name, const char* caption, int l, int t, int w, int h = 17) {
  auto* x = Make<QLabel>(p, name, l, t, w, h);
  x->setText(caption);
  return x;
}

QGroupBox* Box(QWidget* p, const char* name, const char* caption, int l, int t, int w, int h) {
  auto* b = Make<QGroupBox>(p, name, l, t, w, h);
  b->setTitle(caption);
  return b;
}

QFrame* Shape(QWidget* p, const char* name, uint32_t rgb, int l, int t, int w, int h) {
  auto* s = Make<QFrame>(p, name, l, t, w, h);
  s->setFrameShape(QFrame::Box);
  s->setAutoFillBackground(true);
  s->setProperty("shapeColor", static_cast<uint>(rgb));
  QPalette pal = s->palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(rgb));
  s->setPalette(pal);
  return s;
}

QComboBox* Combo(QWidget* p, const char* name, int l, int t, int w) {
  auto* c = Make<QComboBox>(p, name, l, t, w, 22);
  c->setEditable(false);
  return c;
}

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

TForm1::TForm1(platform::ClientChannel& channel, bool channelOpen, platform::Clock& clock,
               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      transaction_(channel, clock, *this),
      persistence_(state_.model, channel, clock, *this),
      logic_(state_, *this, *this,
             MainLogic::Services{channel, clock, persistence_, transaction_}) {
  setObjectName("TForm1");
  setWindowTitle(Q(text::kCaptionAtCreation));
  setFixedSize(648, 736);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kFormColour);
  setPalette(pal);
  // The controls are placed in pixels for an 11-pixel form font; the toolkit's larger default
  // clipped their captions ("Switch on time (s", "Scene 1" for "Scene 10").
  QFont formFont = font();
  formFont.setPixelSize(11);
  setFont(formFont);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  buildControls();
  for (QWidget* w : findChildren<QWidget*>())
    if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
      controls_.insert(w->objectName(), w);
  controls_.insert("TForm1", this);

  const int intervals[5] = {0, 500, 0, 500, 2000};
  for (int i = 0; i < 5; ++i) {
    timers_[static_cast<std::size_t>(i)].setObjectName(QString("Timer%1").arg(i + 1));
    if (intervals[i] > 0) {
      timers_[static_cast<std::size_t>(i)].setInterval(intervals[i]);
      timers_[static_cast<std::size_t>(i)].start();
    }
  }
  connectHandlers();

  logic_.construct();
  logic_.formCreate(channelOpen);
}

TForm1::~TForm1() = default;

void TForm1::buildControls() {
  // Top bar.
  Button(this, "DALI_Plug", "Connect", 8, 4, 92);
  Shape(this, "LedConnect", kRed, 106, 9, 16, 16);
  Label(this, "LabelMode", "Mode : Offline", 128, 8, 96);
  auto* detect = Button(this, "Detect", "Detect", 228, 4, 70);
  auto* reset = Button(this, "Reset", "New Initialization", 302, 4, 120);
  auto* expand = Button(this, "Expand", "System Extension", 426, 4, 120);
  for (QWidget* w :
       {static_cast<QWidget*>(detect), static_cast<QWidget*>(reset), static_cast<QWidget*>(expand)})
    w->hide();
  Label(this, "Label46", "v 1.4.2", 590, 8, 52);

  // Left panel: the tree and its buttons.
  auto* panel1 = Make<QFrame>(this, "Panel1", 4, 32, 266, 392);
  panel1->setFrameShape(QFrame::StyledPanel);
  tree_ = Make<TreeView>(panel1, "TreeView1", 4, 4, 258, 350);
  tree_->setHeaderHidden(true);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setIndentation(19);
  Button(panel1, "AddNode", "Add Node", 4, 360, 82);
  Button(panel1, "AddGroup", "Add Group", 92, 360, 82);
  Button(panel1, "Delete", "Delete", 180, 360, 82);

  // General parameters and the KNX LED.
  auto* general = Box(this, "GrupoParametrosGenerales", "General parameters", 4, 428, 266, 52);
  Label(general, "LabelComboPar6", "Cyclical transmission of feedback", 8, 22, 186);
  Combo(general, "ComboPar6", 194, 20, 64);
  auto* knx = Box(this, "GrupoLocalizaKNX", "KNX Led on/off", 4, 484, 266, 52);
  Shape(knx, "ShapeProgMode", kSilver, 12, 22, 18, 18);
  Button(knx, "On_KNX", "On", 44, 18, 90);
  Button(knx, "Off_KNX", "Off", 142, 18, 90);

  // Log.
  auto* memo = Make<QPlainTextEdit>(this, "Memo1", 4, 540, 266, 120);
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Button(this, "Clear", "Clear log", 4, 664, 80);

  // Item panel.
  auto* editNodo = Make<QFrame>(this, "EditNodo", 272, 32, 372, 500);
  editNodo->hide();
  auto* address = Box(editNodo, "GroupBox2", "Address", 4, 8, 364, 58);
  auto* dirDali = Make<QLineEdit>(address, "DirDali", 10, 24, 60, 22);
  dirDali->setText("0");
  Button(address, "Button4", "Apply", 80, 22, 80);

  auto* params = Box(editNodo, "GroupBox3", "Parameters", 4, 72, 364, 110);
  Label(params, "LabelComboPar1", "Behavior when switching on ", 8, 20, 170);
  Combo(params, "ComboPar1", 180, 18, 86);
  Label(params, "LabelComboPar2", "Allow switching on with new brightness value", 8, 44, 252);
  Combo(params, "ComboPar2", 260, 42, 64);
  Label(params, "LabelComboPar3", "Switch on time (s)", 8, 68, 100);
  Combo(params, "ComboPar3", 110, 66, 50);
  Label(params, "LabelComboPar4", "Switch off time (s)", 174, 68, 110);
  Combo(params, "ComboPar4", 290, 66, 50);
  Label(params, "LabelComboPar5", "Fade time (s)", 8, 88, 100);
  Combo(params, "ComboPar5", 110, 86, 50);
  // Beside the fade time, where the caption has the room it needs.
  Button(params, "ButtonDALIParams", "Device DALI Parameters", 204, 84, 150, 22);

  auto* localize = Box(editNodo, "GroupLocalize", "Localize", 4, 182, 364, 54);
  Button(localize, "Button5", "Maximum Level", 10, 20, 104);
  Button(localize, "Button6", "Off", 124, 20, 104);
  Button(localize, "Button26", "Blink On", 238, 20, 104);

  auto* member = Box(editNodo, "GroupBox5", "Member of Group(s)", 4, 240, 364, 252);
  for (int g = 0; g < 16; ++g) {
    const std::string name = MainLogic::checkBoxName(g);
    auto* cb = Make<QCheckBox>(member, name.c_str(), 8 + (g % 4) * 88, 18 + (g / 4) * 19, 86, 18);
    cb->setText(QString("Group %1").arg(g));
    cb->setProperty("Tag", g);
  }
  for (int s = 0; s < 16; ++s) {
    const int l = 8 + (s % 4) * 88;
    const int t = 98 + (s / 4) * 24;
    Label(member, ("LabelScene" + std::to_string(s)).c_str(), "", l, t + 2, 50)
        ->setText(QString("Scene %1").arg(s));
    auto* e = Make<QLineEdit>(member, MainLogic::sceneEditName(s).c_str(), l + 50, t, 34, 21);
    e->setProperty("Tag", s);
    e->setText("0");
  }
  Button(member, "BotonGrupos", "Recall Groups", 8, 196, 84);
  Button(member, "BotonEnviarGrupos", "Send Groups", 96, 196, 84);
  Button(member, "Button27", "Recall Scenes", 184, 196, 84);
  Button(member, "ButtonEnviaEscenasNodo", "Send Scenes", 272, 196, 84);

  // Installation-wide panels.
  auto* lights = Box(this, "GroupDALILight", "DALI Lights", 272, 72, 372, 300);
  lights->hide();
  Box(lights, "GroupBox1", "Test Installation", 8, 20, 356, 150);
  Button(lights, "ButtonRecallScenes", "Recall Groups and scenes", 8, 180, 172);
  Button(lights, "BotonRecallGruposTodos", "Recall Groups", 8, 210, 172);
  Button(lights, "BotonRecallScenesTodos", "Recall Scenes", 8, 240, 172);
  Button(lights, "ButtonSendGroups", "Send Groups and scenes", 188, 180, 172);

  auto* groups = Box(this, "GroupDALIGroup", "DALI Groups", 272, 28, 372, 640);
  groups->hide();
  auto* grid = Make<QTableWidget>(groups, "GridGrupos", 6, 18, 360, 614);
  grid->setColumnCount(17);
  grid->setRowCount(65);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (int c = 1; c < 17; ++c) grid->setColumnWidth(c, 19);
  for (int r = 0; r < 65; ++r) grid->setRowHeight(r, 9);

  auto* please = Make<QLabel>(this, "PanelConnectPlease", 272, 384, 372, 40);
  please->setText("Please, change to online mode to show DALI parameters");
  please->setAlignment(Qt::AlignCenter);
  please->setFrameShape(QFrame::StyledPanel);
  please->setWordWrap(true);

  // Bottom.
  auto* progress = Make<QProgressBar>(this, "ProgressBar1", 4, 692, 640, 14);
  progress->setTextVisible(false);
  progress->hide();
  auto* ok = Button(this, "Button35", "O.K.", 456, 708, 90);
  ok->setDefault(true);
  Button(this, "Button36", "Cancel", 552, 708, 90);

  // Hidden: the frame header and the developer test buttons.
  Make<QLineEdit>(this, "Edit2", 4, 708, 40, 22)->setText("255");
  Button(this, "Button1", "TEST FlagModificadoScript=1", 50, 708, 60);
  Button(this, "Button2", "TEST CargaScripts", 112, 708, 60);
  Button(this, "Button3", "TEST Añade todo", 174, 708, 60);
  Button(this, "Button17", "TEST Borra todo", 236, 708, 60);
  Button(this, "Button18", "Button18", 298, 708, 60);
  Button(this, "Button19", "Button19", 360, 708, 60);
  for (const char* name :
       {"Edit2", "Button1", "Button2", "Button3", "Button17", "Button18", "Button19"})
    findChild<QWidget*>(name)->hide();

  // Panels that open over the others come last, so they are on top.
  auto* dimmer = Box(this, "Dimmer", "Device DALI Parameters", 4, 32, 640, 500);
  dimmer->hide();
  Label(dimmer, "Label21", "DALI (A0)", 10, 20, 200);
  auto* sg1 = Make<QTableWidget>(dimmer, "StringGrid1", 10, 44, 300, 200);
  sg1->setColumnCount(2);
  sg1->setRowCount(8);
  sg1->horizontalHeader()->hide();
  sg1->verticalHeader()->hide();
  sg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* g12 = Box(dimmer, "group12", "", 10, 252, 300, 90);
  auto* track = Make<QSlider>(g12, "TrackBar1", 10, 24, 200, 24);
  track->setOrientation(Qt::Horizontal);
  track->setTickPosition(QSlider::NoTicks);
  Label(g12, "Label20", "0", 220, 28, 60);
  Button(g12, "Button16", "Send Command", 10, 56, 110);
  Button(dimmer, "Cerrar", "Close", 540, 464, 90);
  Button(dimmer, "BotonEmergencia", "Emergency Parameters", 380, 464, 150)->hide();

  auto* emergencia = Box(this, "Emergencia", "Emergency Parameters", 4, 32, 640, 500);
  emergencia->hide();

  auto* nodeSel = Box(this, "GrupoNodeSelection", "", 198, 240, 200, 112);
  nodeSel->hide();
  Label(nodeSel, "LabelNodeSelection", "Add Node", 10, 8, 120);
  Combo(nodeSel, "ComboBoxNodeSelection", 10, 30, 80);
  auto* type = Combo(nodeSel, "ComboBoxType", 100, 30, 90);
  type->addItem("Balast");
  type->addItem("Emergency");
  type->setCurrentIndex(-1);
  Button(nodeSel, "NodeSel_OK", "OK", 10, 72, 84);
  Button(nodeSel, "NodeSel_Cancel", "Cancel", 106, 72, 84);

  auto* addGroup = Box(this, "GrupoAddGrupo", "", 198, 240, 200, 112);
  addGroup->hide();
  Label(addGroup, "LabelAddGrupo", "Add Group", 10, 8, 120);
  Combo(addGroup, "ComboBoxGrupo", 10, 30, 80);
  Button(addGroup, "GrupoSel_OK", "OK", 10, 72, 84);
  Button(addGroup, "GrupoSel_Cancel", "Cancel", 106, 72, 84);

  // Shown by long operations over the Cancel button.
  auto* cancelOp = Button(this, "ButtonCancelOperation", "Cancel Operation", 532, 708, 110);
  cancelOp->hide();
}

void TForm1::connectHandlers() {
  auto onClick = [this](const char* name, void (MainLogic::*handler)()) {
    auto* b = findChild<QAbstractButton*>(name);
    connect(b, &QAbstractButton::clicked, this, [this, handler] { (logic_.*handler)(); });
  };
  onClick("DALI_Plug", &MainLogic::daliPlugClick);
  onClick("On_KNX", &MainLogic::onKnxClick);
  onClick("Off_KNX", &MainLogic::offKnxClick);
  onClick("Button35", &MainLogic::button35Click);
  onClick("Button36", &MainLogic::button36Click);
  onClick("Clear", &MainLogic::clearClick);
  onClick("ButtonCancelOperation", &MainLogic::buttonCancelOperationClick);
  onClick("Button1", &MainLogic::button1Click);
  onClick("Button2", &MainLogic::button2Click);
  onClick("Button3", &MainLogic::button3Click);
  onClick("Button17", &MainLogic::button17Click);
  onClick("Button18", &MainLogic::button18Click);
  onClick("Button19", &MainLogic::button19Click);
  onClick("AddNode", &MainLogic::addNodeClick);
  onClick("NodeSel_OK", &MainLogic::nodeSelOkClick);
  onClick("NodeSel_Cancel", &MainLogic::nodeSelCancelClick);
  onClick("AddGroup", &MainLogic::addGroupClick);
  onClick("GrupoSel_OK", &MainLogic::grupoSelOkClick);
  onClick("GrupoSel_Cancel", &MainLogic::grupoSelCancelClick);
  onClick("Delete", &MainLogic::deleteClick);
  onClick("ButtonDALIParams", &MainLogic::treeView1DblClick);

  connect(tree_, &QTreeWidget::itemClicked, this, [this] { logic_.treeView1Click(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { logic_.treeView1DblClick(); });
  tree_->onMouseUp = [this] { logic_.treeView1MouseUp(); };
  tree_->onKeyUp = [this](int vk) { logic_.treeView1KeyUp(vk); };

  for (int n = 1; n <= 6; ++n) {
    auto* c = findChild<QComboBox*>(MainLogic::comboParName(n).c_str());
    connect(c, &QComboBox::activated, this,
            [this, n](int index) { logic_.comboParChange(n, index); });
  }
  for (int g = 0; g < 16; ++g) {
    auto* cb = findChild<QCheckBox*>(MainLogic::checkBoxName(g).c_str());
    connect(cb, &QCheckBox::toggled, this, [this, g](bool on) { logic_.checkGrupos(g, on); });
  }
  for (int s = 0; s < 16; ++s) {
    auto* e = findChild<QLineEdit*>(MainLogic::sceneEditName(s).c_str());
    connect(e, &QLineEdit::textChanged, this, [this, s] { logic_.edit3Change(s); });
  }
  connect(findChild<QLineEdit*>("DirDali"), &QLineEdit::textChanged, this,
          [this] { logic_.dirDaliChange(); });

  void (MainLogic::*ticks[5])() = {&MainLogic::timer1Tick, &MainLogic::timer2Tick,
                                   &MainLogic::timer3Tick, &MainLogic::timer4Tick,
                                   &MainLogic::timer5Tick};
  for (std::size_t i = 0; i < 5; ++i) {
    auto tick = ticks[i];
    connect(&timers_[i], &QTimer::timeout, this, [this, tick] { (logic_.*tick)(); });
  }

  // Enter clicks the button that has the focus (the OK of an Add panel, "Add Node" after an add),
  // and O.K., the default button, everywhere else; Cancel answers Esc wherever the focus is.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* sc = new QShortcut(QKeySequence(key), this);
    connect(sc, &QShortcut::activated, this, [this] {
      auto* target = qobject_cast<QPushButton*>(focusWidget());
      if (target == nullptr) target = findChild<QPushButton*>("Button35");
      target->click();
    });
  }
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, this,
          [this] { findChild<QPushButton*>("Button36")->click(); });
}

QWidget* TForm1::control(std::string_view name) const {
  return controls_.value(Q(name), nullptr);
}

bool TForm1::connectClick(std::string_view name, std::function<void()> handler) {
  auto* b = qobject_cast<QAbstractButton*>(control(name));
  if (b == nullptr) return false;
  connect(b, &QAbstractButton::clicked, this, [h = std::move(handler)] { h(); });
  return true;
}

void TForm1::ensureActivated() {
  if (!state_.FlagActivated) logic_.formActivate();
}

bool TForm1::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) logic_.formActivate();
  return QWidget::event(e);
}

void TForm1::closeEvent(QCloseEvent* e) {
  if (logic_.formClose())
    e->accept();
  else
    e->ignore();
}

// ---- Form ------------------------------------------------------------------------------------

void TForm1::setVisible(std::string_view name, bool visible) {
  if (QWidget* w = control(name)) {
    if (w == this) return QWidget::setVisible(visible);
    w->setVisible(visible);
  }
}

void TForm1::setEnabled(std::string_view name, bool enabled) {
  if (QWidget* w = control(name)) w->setEnabled(enabled);
}

void TForm1::setTop(std::string_view name, int top) {
  if (QWidget* w = control(name)) w->move(w->x(), top);
}

void TForm1::setLeft(std::string_view name, int left) {
  if (QWidget* w = control(name)) w->move(left, w->y());
}

void TForm1::setCaption(std::string_view name, std::string_view caption) {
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

void TForm1::setText(std::string_view name, std::string_view t) {
  QWidget* w = control(name);
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(Q(t));
  else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
    m->setPlainText(Q(t));
  else
    setCaption(name, t);
}

std::string TForm1::text(std::string_view name) const {
  QWidget* w = control(name);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
  return {};
}

void TForm1::setColor(std::string_view name, uint32_t rgb) {
  QWidget* w = control(name);
  if (w == nullptr) return;
  w->setProperty("shapeColor", static_cast<uint>(rgb));
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(rgb));
  w->setPalette(pal);
}

void TForm1::setFocus(std::string_view name) {
  if (QWidget* w = control(name)) w->setFocus();
}

void TForm1::clearItems(std::string_view name) {
  if (auto* c = qobject_cast<QComboBox*>(control(name))) c->clear();
}

void TForm1::addItem(std::string_view name, std::string_view item) {
  if (auto* c = qobject_cast<QComboBox*>(control(name))) c->addItem(Q(item));
}

int TForm1::itemCount(std::string_view name) const {
  if (auto* c = qobject_cast<QComboBox*>(control(name))) return c->count();
  return 0;
}

void TForm1::setItemIndex(std::string_view name, int index) {
  if (auto* c = qobject_cast<QComboBox*>(control(name)))
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

int TForm1::itemIndex(std::string_view name) const {
  if (auto* c = qobject_cast<QComboBox*>(control(name))) return c->currentIndex();
  return -1;
}

void TForm1::setChecked(std::string_view name, bool on) {
  if (auto* b = qobject_cast<QAbstractButton*>(control(name))) b->setChecked(on);
}

bool TForm1::checked(std::string_view name) const {
  if (auto* b = qobject_cast<QAbstractButton*>(control(name))) return b->isChecked();
  return false;
}

void TForm1::setGridColumns(std::string_view name, int columns) {
  if (auto* g = qobject_cast<QTableWidget*>(control(name))) g->setColumnCount(columns);
}

void TForm1::setColumnWidth(std::string_view name, int column, int width) {
  if (auto* g = qobject_cast<QTableWidget*>(control(name))) g->setColumnWidth(column, width);
}

void TForm1::setCell(std::string_view name, int column, int row, std::string_view t) {
  auto* g = qobject_cast<QTableWidget*>(control(name));
  if (g == nullptr || column >= g->columnCount() || row >= g->rowCount()) return;
  auto* item = g->item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    g->setItem(row, column, item);
  }
  item->setText(Q(t));
}

void TForm1::repaintControl(std::string_view name) {
  if (QWidget* w = control(name)) w->update();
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

void TForm1::selectTreeItem(TreeItemRef ref) {
  tree_->clearSelection();
  if (QTreeWidgetItem* item = treeItem(ref)) {
    tree_->setCurrentItem(item);
    item->setSelected(true);
  }
}

void TForm1::setWindowCaption(std::string_view caption) {
  setWindowTitle(Q(caption));
}

void TForm1::setWindowEnabled(bool enabled) {
  QWidget::setEnabled(enabled);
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

void TForm1::setTimer(int timer, int intervalMs) {
  if (timer < 1 || timer > 5) return;
  QTimer& t = timers_[static_cast<std::size_t>(timer - 1)];
  if (intervalMs <= 0) {
    t.stop();
  } else {
    t.setInterval(intervalMs);
    t.start();
  }
}

// ---- ToolView --------------------------------------------------------------------------------

void TForm1::log(std::string_view line) {
  if (auto* memo = findChild<QPlainTextEdit*>("Memo1")) memo->appendPlainText(Q(line));
  if (logListener_) logListener_(line);
}

BoxAnswer TForm1::ask(std::string_view t, BoxButtons buttons) {
  bringToFront();
  if (boxResponder_) return boxResponder_(t, buttons);
  QMessageBox::StandardButtons b = QMessageBox::Ok;
  if (buttons == BoxButtons::OkCancel) b = QMessageBox::Ok | QMessageBox::Cancel;
  if (buttons == BoxButtons::YesNo) b = QMessageBox::Yes | QMessageBox::No;
  QMessageBox box(QMessageBox::Warning, "Caution", Q(t), b, this);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return BoxAnswer::Yes;
    case QMessageBox::No:
      return BoxAnswer::No;
    case QMessageBox::Cancel:
      return BoxAnswer::Cancel;
    default:
      break;
  }
  return buttons == BoxButtons::YesNo      ? BoxAnswer::No
         : buttons == BoxButtons::OkCancel ? BoxAnswer::Cancel
                                           : BoxAnswer::Ok;
}

void TForm1::showCancelOperation(bool visible) {
  if (QWidget* w = control("ButtonCancelOperation")) {
    w->setVisible(visible);
    if (visible) w->raise();
  }
}

void TForm1::processEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TForm1::showProgress(bool visible, int position) {
  if (auto* p = qobject_cast<QProgressBar*>(control("ProgressBar1"))) {
    p->setVisible(visible);
    p->setValue(std::clamp(position, p->minimum(), p->maximum()));
  }
}

}  // namespace tool::ui
