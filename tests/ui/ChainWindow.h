#pragma once

// The real window, offscreen, on the whole chain: the plugin's real channel server and live
// device bridge, the host's live connection and the simulated gateway of a line, all on one
// FakeClock that the window's event loop moves 10 ms a beat (each frame's latency spent on the
// clock inside the poll). Every box the window shows is handed to `answerBox`, as a person would
// answer it; the frames the gateway carried out are in `frames`.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "chain/WholeChain.h"
#include "tool/ui/OsmerTool.h"
#include "tool/ui/TForm1.h"

namespace uitest {

// A frame as the gateway carried it out: code, first and second byte.
struct Frame {
  int c, d1, d2;
  bool operator==(const Frame&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Frame& f) {
  return os << "{" << f.c << "," << f.d1 << "," << f.d2 << "}";
}

class ChainWindow : public ::testing::Test {
 public:
  // The window shown and loaded (an empty project) over the line; not yet connected.
  void start(const sim::LineDescription& line) {
    link_ = std::make_shared<chain::ClockedGatewayLink>(clock, line);
    connection_ = host::NewDeviceConnection(link_);
    hostWindow_ = host::CreateHostWindow(connection_);
    dialogWindow_ = platform::win::CreateWindow(platform::win::WS_CHILD, hostWindow_, nullptr);
    bridge_ = std::make_unique<plugin::LiveDeviceBridge>(
        clock, [this] { return static_cast<IDevice*>(&device_); },
        [this] { return dialogWindow_; });
    server_ = std::make_unique<plugin::PipeServer>(
        pair.server(), clock, *store_, plugin::PluginServices{*bridge_, storage_, storage_});
    tool = std::make_unique<tool::ui::OsmerTool>(pair.client(), true, clock);
    form = &tool->window();
    timePump_.setInterval(10);
    QObject::connect(&timePump_, &QTimer::timeout, [this] {
      clock.advance(10);
      server_->Poll();
    });
    timePump_.start();
    boxWatch_.setInterval(5);
    QObject::connect(&boxWatch_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) return;
      box->setProperty("answered", true);
      answerBox(box);
    });
    boxWatch_.start();

    form->show();
    QCoreApplication::processEvents();
    form->ensureActivated();
    clock.advance(1000);
    ASSERT_TRUE(waitIdle());
    link_->gateway.setWindowMonitor([this](uint8_t, uint8_t c, uint8_t d1, uint8_t d2) {
      frames.push_back({c, d1, d2});
      if (onFrame) onFrame();
    });
  }
  void TearDown() override {
    if (link_) link_->gateway.setWindowMonitor(nullptr);
    boxWatch_.stop();
    timePump_.stop();
    if (tool) tool->logic().close.endRun();
    form = nullptr;
    tool.reset();
    server_.reset();
    bridge_.reset();
    if (dialogWindow_ != nullptr) platform::win::DestroyWindow(dialogWindow_);
    if (hostWindow_ != nullptr) platform::win::DestroyWindow(hostWindow_);
    if (connection_ != nullptr) connection_->Release();
  }

  // "Connect" clicked with the mouse; true once the tool is online and idle.
  bool connect() {
    QTest::mouseClick(w(ctl::Connect), Qt::LeftButton);
    return QTest::qWaitFor([this] { return session().state.FlagOnline; }, 5000) && waitIdle();
  }

  tool::core::Session& session() { return tool->session(); }
  sim::Gateway& gateway() { return link_->gateway; }
  QWidget* w(tool::core::Control c) { return form->control(c); }
  bool waitIdle(int ms = 20000) {
    return QTest::qWaitFor([this] { return !session().runner().busy(); }, ms);
  }
  QPoint itemCentre(tool::core::TreeItemRef ref) {
    return form->tree()->visualItemRect(form->treeItem(ref)).center();
  }
  void clickTree(tool::core::TreeItemRef ref) {
    QTest::mouseClick(form->tree()->viewport(), Qt::LeftButton, Qt::NoModifier, itemCentre(ref));
  }
  void doubleClickTree(tool::core::TreeItemRef ref) {
    QTest::mouseDClick(form->tree()->viewport(), Qt::LeftButton, Qt::NoModifier, itemCentre(ref));
  }

  platform::InMemoryChannelPair pair;
  platform::FakeClock clock{10000};
  std::unique_ptr<tool::ui::OsmerTool> tool;
  tool::ui::TForm1* form = nullptr;
  std::vector<Frame> frames;
  std::function<void()> onFrame;

 protected:
  // A box the window shows, once; the fixture's answer. By default: Escape.
  virtual void answerBox(QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }

 private:
  std::shared_ptr<chain::ClockedGatewayLink> link_;
  DeviceConnection* connection_ = nullptr;
  platform::win::HWND hostWindow_ = nullptr;
  platform::win::HWND dialogWindow_ = nullptr;
  // On the heap: sixteen block slots of 65000 bytes would make the fixture a megabyte.
  std::unique_ptr<plugin::BlockStore> store_ = std::make_unique<plugin::BlockStore>();
  fakes::RecordingPluginServices storage_;
  fakes::FakeDevice device_;
  std::unique_ptr<plugin::LiveDeviceBridge> bridge_;
  std::unique_ptr<plugin::PipeServer> server_;
  QTimer timePump_;
  QTimer boxWatch_;
};

}  // namespace uitest
