#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain/WholeChain.h"
#include "common/pipe/PipeMessage.h"
#include "fakes/ProjectBytes.h"
#include "tool/core/Texts.h"
#include "tool/link/DaliCommands.h"

namespace opstest {

namespace dali = tool::dali;
using tool::model::Slot;

// One gateway request as the tool wrote it (C, D1, D2 of a DaliFrame message).
struct Request {
  int c, d1, d2;
  bool operator==(const Request&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Request& r) {
  return os << "{" << r.c << ", " << r.d1 << ", " << r.d2 << "}";
}

// The whole chain with a device table in the tool, and the requests the tool sends from the
// moment a test starts looking (clearRequests) read back from the channel.
class DeviceChain : public ::testing::Test, public chain::Chain {
 protected:
  // The chain has let Timer1 load the project, so the table the test builds is not replaced by
  // the loaded one half-way through.
  explicit DeviceChain(const sim::LineDescription& line) : Chain(line) {
    if (!session.state.FlagLoaded) throw std::logic_error("the project was not loaded");
  }

  // The tool's table holds the devices and groups the test names, and the tree shows them.
  void addDevice(int a, uint8_t type = 0) {
    fakes::PutDevice(session.model(), a, type);
    session.RebuildTree();
  }
  void addGroup(int g) {
    fakes::PutGroup(session.model(), g);
    session.RebuildTree();
  }
  // Selects the entry as a click in the tree does.
  void select(tool::core::TreeRoot root, int position) {
    form.select({{root, position}});
    click(ctl::Tree);
  }
  void selectLight(int position) { select(tool::core::TreeRoot::Lights, position); }
  void selectGroup(int position) { select(tool::core::TreeRoot::Groups, position); }
  // A double click on an entry: the tree's click, then its double click; the reading it starts
  // runs to its end.
  void dblClick(tool::core::TreeRoot root, int position) {
    select(root, position);
    session.events().raise(ctl::Tree, tool::core::ControlEvent::DblClick);
    settle();
  }
  void dblClickLight(int position) { dblClick(tool::core::TreeRoot::Lights, position); }

  // A slider moved or a list item chosen by the user: the change handler runs, and the sequence
  // it starts runs to its end.
  void setPosition(tool::core::Control slider, int position) {
    form.setPosition(slider, position);
    settle();
  }
  void choose(tool::core::Control list, int index) {
    form.setItemIndex(list, index);
    session.events().change(list);
    settle();
  }

  // Lets ms of clock time pass, however long the exchanges on the way take.
  void elapseClock(int64_t ms) {
    const int64_t end = clock.nowMs() + ms;
    while (clock.nowMs() < end) elapse(kPollMs);
  }

  void clearRequests() { pair.clearLogs(); }
  std::vector<Request> requests() const {
    std::vector<Request> out;
    for (const auto& m : pair.clientWrites()) {
      if (m.size() < 13 || m[0] != static_cast<uint8_t>(piping::PipeMessageType::DaliFrame))
        continue;
      out.push_back({m[10], m[11], m[12]});
    }
    return out;
  }

  sim::ControlGear& gear(int a) {
    sim::ControlGear* g = gateway().line().findByShortAddress(static_cast<uint8_t>(a));
    if (g == nullptr) throw std::logic_error("no gear " + std::to_string(a) + " on the line");
    return *g;
  }

  // After a gateway lost during a panel's reading: its line, offline, no DALI panel over the
  // offline mode, the main panel and the log that say what happened.
  void expectLostWithTheMainPanelShown() {
    EXPECT_TRUE(view.logged(std::string(tool::core::text::kGatewayLost)));
    EXPECT_FALSE(session.state.FlagOnline);
    EXPECT_FALSE(form.visible(ctl::EmergencyPanel));
    EXPECT_FALSE(form.visible(ctl::DeviceParametersPanel));
    EXPECT_TRUE(form.visible(ctl::TreePanel));
    EXPECT_TRUE(form.visible(ctl::Log));
  }

  std::vector<std::string> questionTexts() const {
    std::vector<std::string> q;
    for (const auto& x : view.questions) q.push_back(x.text);
    return q;
  }
  std::string cell(tool::core::Control grid, int column, int row) const {
    return form.cell(grid, column, row);
  }
};

}  // namespace opstest
