#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/FakeEtsDevice.h"
#include "fakes/ProjectBytes.h"
#include "fakes/RunNow.h"
#include "fakes/ScriptedView.h"
#include "fakes/StraightLink.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "plugin/ets/storage/ProjectStorage.h"
#include "plugin/pipe/PipeServer.h"
#include "tool/link/ShortRequest.h"
#include "tool/model/ProjectModel.h"
#include "tool/model/ProjectPersistence.h"

// The tool's model saves records through its real persistence and the plugin's real server into
// the block store; Finish runs the real projection. Both sides read the layout from the one
// definition of the stored configuration, so a record the tool writes lands on the keys of its
// slot. The expected keys are spelled out as numbers here, independent of that definition.

namespace {

using tool::model::Slot;

class NoLink final : public plugin::DeviceLink {
 public:
  void RelayFrame(uint8_t*) override {}
  piping::ConnectResult OpenConnection() override { return piping::ConnectResult::Failed; }
  void CloseConnection() override {}
  bool WriteProgLed(uint8_t) override { return true; }
};

// O.K.'s last request: the plugin ends the dialog on it and answers nothing.
void WriteFinish(platform::ClientChannel& channel) {
  const auto bye = tool::ShortRequest(piping::PipeMessageType::Finish).bytes();
  channel.write(bye.data(), bye.size());
}

class EndRecorder final : public plugin::DialogControl {
 public:
  void StopTimer() override { ++stops; }
  void EndDialog(int result) override { ended = result; }
  int stops = 0;
  int ended = -1;
};

class ToolImageProjectionTest : public ::testing::Test {
 protected:
  ToolImageProjectionTest() {
    host.recording = false;
    host.fillLikeApplication();
    pair.setPump([this] { poll(); });
    pair.setPumpLimit(1000);
    model.ResetTable();
  }
  void poll() {
    clock.advance(10);
    server.Poll();
  }
  // Saves what the model holds, then ends the run as O.K. does.
  void saveAndFinish() {
    model.MarkModified();
    ASSERT_TRUE(fakes::RunNow(persistence.SaveChanges()));
    WriteFinish(pair.client());
    for (int i = 0; i < 100 && dialog.ended < 0; ++i) poll();
    ASSERT_EQ(dialog.ended, 1);
  }
  void put(int slot, uint8_t address, uint8_t kind, uint8_t type) {
    fakes::EditRecord(model, slot, [&](tool::model::NodeRecord& r) {
      r.Address = address;
      r.Kind = kind;
      r.DeviceType = type;
    });
  }
  bool on(int key) {
    const auto& p = host.parameterWithKey(key);
    return p.value.type == plugin::HostValueType::I1 && p.value.number == 1;
  }
  bool off(int key) {
    const auto& p = host.parameterWithKey(key);
    return p.value.type == plugin::HostValueType::I4 && p.value.number == 0 && p.valueWrites > 0;
  }
  std::string objectName(int key) { return host.objectWithKey(key).text; }

  fakes::FakeEtsDevice host;
  platform::FakeClock clock;
  platform::InMemoryChannelPair pair;
  std::unique_ptr<plugin::BlockStore> store = std::make_unique<plugin::BlockStore>();
  plugin::ProjectStorage storage{host, clock, *store};
  NoLink link;
  EndRecorder dialog;
  plugin::PipeServer server{pair.server(), clock, *store, {link, storage, dialog}};
  fakes::ScriptedView view;
  tool::model::ProjectModel model;
  fakes::StraightLink toolLink{pair.client(), clock};
  tool::model::ProjectPersistence persistence{model, toolLink, view, view};
};

TEST_F(ToolImageProjectionTest, RecordsWrittenByTheToolAreProjectedOntoTheKeysOfTheirSlots) {
  put(5, 5, tool::model::kKindDevice, 0);    // a ballast
  put(9, 9, tool::model::kKindDevice, 1);    // an emergency unit
  put(63, 63, tool::model::kKindDevice, 6);  // the last device slot
  ASSERT_TRUE(model.EnsureGroup(3));         // group 3 in slot 67
  saveAndFinish();

  struct Expect {
    const char* what;
    int firstKey, lastKey;
    const char* name;  // nullptr: not named
    bool switchedOn;
  };
  const Expect expects[] = {
      {"ballast 5: its six entries", 31, 36, "Dali Balast 5", true},
      {"ballast 5: its status entry", 1135, 1135, "Dali Balast 5", true},
      {"ballast 5: its emergency entries are cleared", 540, 549, nullptr, false},
      {"emergency 9: its ten entries", 580, 589, "Dali Emergency 9", true},
      {"emergency 9: its six entries", 55, 60, "Dali Emergency 9", true},
      {"emergency 9: its status entry", 1139, 1139, "Dali Emergency 9", true},
      {"device 63: its six entries", 379, 384, "Dali Balast 63", true},
      {"device 63: its status entry", 1193, 1193, "Dali Balast 63", true},
      {"group 3: five of its six entries", 403, 407, "Dali group 3", true},
      {"group 3: its status entry", 1197, 1197, "Dali group 3", true},
      {"empty slot 6: cleared", 37, 42, nullptr, false},
      {"empty group slot 64: cleared", 385, 390, nullptr, false},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.what);
    for (int key = e.firstKey; key <= e.lastKey; ++key) {
      SCOPED_TRACE("key " + std::to_string(key));
      if (e.name != nullptr) {
        EXPECT_EQ(objectName(key), e.name);
      }
      if (e.switchedOn) {
        EXPECT_TRUE(on(key));
      } else {
        EXPECT_TRUE(off(key));
      }
    }
  }
  // The group's sixth entry is named but not switched.
  EXPECT_EQ(objectName(408), "Dali group 3");
  EXPECT_FALSE(on(408));
  EXPECT_EQ(dialog.stops, 1);
}

TEST_F(ToolImageProjectionTest, TheToolsFixedDefaultParamsBecomeTheObjectFlags) {
  put(2, 2, tool::model::kKindDevice, 0);
  saveAndFinish();
  // DefaultParams 0xB7, 0x4F, 0xB7, ...: the six entries of slot 2 (keys 13..18) get one byte
  // each, the status entry (1132) the first. Priority bits and bit 5 do not reach an object.
  const uint8_t want[] = {0xB7, 0x4F, 0xB7, 0x4F, 0xB7, 0x4F};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(host.objectWithKey(13 + i).flagsByte(), want[i] & 0xDC);
  }
  EXPECT_EQ(host.objectWithKey(1132).flagsByte(), 0xB7 & 0xDC);
}

TEST_F(ToolImageProjectionTest, TheToolsFullRebuildFlagReachesTheProjection) {
  // Only the full rebuild clears keys that belong to no slot (486..489).
  struct Case {
    bool fullRebuild;
    bool spareCleared;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.fullRebuild);
    fakes::FakeEtsDevice h;
    h.recording = false;
    h.fillLikeApplication();
    platform::FakeClock clk;
    auto blocks = std::make_unique<plugin::BlockStore>();
    plugin::ProjectStorage s{h, clk, *blocks};
    platform::InMemoryChannelPair p;
    EndRecorder end;
    plugin::PipeServer srv{p.server(), clk, *blocks, {link, s, end}};
    p.setPump([&] {
      clk.advance(10);
      srv.Poll();
    });
    tool::model::ProjectModel m;
    m.ResetTable();
    fakes::EditProject(m, [&](auto& project) { project.fullRebuild = c.fullRebuild; });
    m.MarkModified();
    fakes::StraightLink straight{p.client(), clk};
    tool::model::ProjectPersistence save{m, straight, view, view};
    ASSERT_TRUE(fakes::RunNow(save.SaveChanges()));
    WriteFinish(p.client());
    for (int i = 0; i < 100 && end.ended < 0; ++i) {
      clk.advance(10);
      srv.Poll();
    }
    ASSERT_EQ(end.ended, 1);
    EXPECT_EQ(h.parameterWithKey(487).valueWrites > 0, c.spareCleared);
  }
}

}  // namespace
