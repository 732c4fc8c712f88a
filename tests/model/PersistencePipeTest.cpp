#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "fakes/ProjectBytes.h"
#include "fakes/RunNow.h"
#include "fakes/ScriptedView.h"
#include "fakes/StraightLink.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "plugin/pipe/PipeServer.h"
#include "tool/model/HexText.h"
#include "tool/model/ProjectPersistence.h"

namespace {

using namespace tool::model;

// Nothing behind the messages: only the blocks matter here.
class IdleServices : public plugin::DeviceLink,
                     public plugin::ProjectStore,
                     public plugin::DialogControl {
 public:
  void RelayFrame(uint8_t*) override {}
  piping::ConnectResult OpenConnection() override {
    return piping::ConnectResult::NoConnectionObject;
  }
  void CloseConnection() override {}
  bool WriteProgLed(uint8_t) override { return true; }
  void SetParameterZero(uint8_t) override {}
  void SetParameterOne(uint8_t) override {}
  void WriteTestBlob() override {}
  void ReadTestBlob() override {}
  bool ReadParameterValue(uint16_t, int32_t&) override { return false; }
  void WriteParameterValue(uint16_t, int32_t) override {}
  void ReadParameterText(uint16_t, char* out, std::size_t cap) override {
    if (cap > 0) out[0] = '\0';
  }
  void WriteParameterText(uint16_t, const char*, std::size_t) override {}
  bool ReadObjectText(uint16_t, char*, std::size_t) override { return false; }
  void WriteObjectText(uint16_t, const char*, std::size_t) override {}
  uint16_t BuildParameterTable(uint8_t*, std::size_t) override { return 0; }
  uint16_t BuildObjectTable(uint8_t*, std::size_t) override { return 0; }
  void ReadAllObjectFlags(uint8_t*, std::size_t) override {}
  void WriteAllObjectFlags(const uint8_t*, std::size_t) override {}
  uint8_t ReadObjectFlags(uint8_t) override { return 0; }
  void WriteObjectFlags(uint8_t, uint8_t) override {}
  void Projection() override {}
  void StopTimer() override {}
  void EndDialog(int) override {}
};

// Tool model and plugin server on one thread: every blocking read of the tool runs 10 ms polls.
class PersistencePipeTest : public ::testing::Test {
 protected:
  PersistencePipeTest() {
    pair.setPump([this] {
      // Time moves before the poll, so a wait measured on the fake clock makes progress in each
      // round.
      clock.advance(10);
      server.Poll();
    });
    pair.setPumpLimit(1000);
    model.ResetTable();
  }
  // The plugin goes on polling after the writes, which have no answer.
  void drain() {
    // At most 100 rounds, one second of fake time, so a server that stops reading leads to failed
    // checks and not to an endless loop.
    for (int i = 0; i < 100 && pair.pendingToServer() > 0; ++i) {
      clock.advance(10);
      server.Poll();
    }
  }
  // The id must be that of a block, since its slot number serves directly as the index.
  std::span<const char> slotText(uint16_t id) const {
    const auto& slot = store->slots[static_cast<std::size_t>(piping::BlockSlotOfId(id))];
    return {reinterpret_cast<const char*>(slot.data()), kTextBlockSize};
  }

  platform::FakeClock clock;
  platform::InMemoryChannelPair pair;
  std::unique_ptr<plugin::BlockStore> store = std::make_unique<plugin::BlockStore>();
  IdleServices services;
  plugin::PipeServer server{pair.server(), clock, *store, services};
  fakes::ScriptedView view;
  ProjectModel model;
  fakes::StraightLink link{pair.client(), clock};
  ProjectPersistence persistence{model, link, view, view};
};

TEST_F(PersistencePipeTest, ANewProjectLoadsEmptyWithoutFailures) {
  fakes::RunNow(persistence.LoadProject());
  EXPECT_TRUE(view.lines.empty());
  EXPECT_EQ(model.CountDevices(), 0);
  EXPECT_EQ(view.rebuilds, 1);
}

TEST_F(PersistencePipeTest, SaveThenLoadThroughThePluginGivesBackTheSameImage) {
  std::mt19937 rng(21);
  fakes::EditProject(model, [&rng](auto& p) {
    for (auto& b : p.image.bytes()) b = static_cast<uint8_t>(rng());
    p.image.Nodes[Slot::at<0>()].Address = 0;
    p.image.Nodes[Slot::at<1>()].Address = 1;
    p.image.FeedbackCyclic() = 1;
    for (Slot s : Slot::all()) p.image.Nodes[s].Changed = 0;
    p.modified = true;
  });

  ASSERT_TRUE(fakes::RunNow(persistence.SaveChanges()));
  drain();
  EXPECT_TRUE(store->BlocksWritten);
  EXPECT_TRUE(store->ImageBlocksWritten);
  EXPECT_FALSE(store->ScriptBlocksWritten);
  const ProjectImage saved = model.Image();
  EXPECT_EQ(slotText(1219)[0], '\0');  // beyond the text's 12756 characters

  ProjectModel fresh;
  fresh.ResetTable();
  ProjectPersistence loader(fresh, link, view, view);
  fakes::RunNow(loader.LoadProject());
  EXPECT_TRUE(std::ranges::equal(fresh.Image().bytes(), saved.bytes()));
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Saving data..."}));
}

TEST_F(PersistencePipeTest, TheScriptTravelsUnderItsOwnIds) {
  std::mt19937 rng(22);
  ScriptImage script;
  for (auto& b : script) b = static_cast<uint8_t>(rng());
  model.ReplaceScript(script);
  const ScriptImage saved = model.Script();

  ASSERT_TRUE(fakes::RunNow(persistence.SaveChanges()));
  drain();
  EXPECT_TRUE(store->ScriptBlocksWritten);
  EXPECT_FALSE(store->ImageBlocksWritten);
  std::vector<char> text(kTextAreaSize, 0);
  ASSERT_TRUE(EncodeHex(saved, text));
  for (std::size_t b = 0; b < kTextBlockCount; ++b)
    EXPECT_TRUE(
        std::ranges::equal(slotText(kScriptBlockIds[b]),
                           std::span<const char>(text).subspan(b * kTextBlockSize, kTextBlockSize)))
        << kScriptBlockIds[b];

  model.ReplaceScript({});
  fakes::RunNow(persistence.CargaScripts());
  EXPECT_EQ(model.Script(), saved);
}

}  // namespace
