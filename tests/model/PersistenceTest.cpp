#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "fakes/ProjectBytes.h"
#include "fakes/RunNow.h"
#include "fakes/ScriptedView.h"
#include "fakes/StraightLink.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "tool/model/HexText.h"
#include "tool/model/ProjectPersistence.h"

namespace {

using namespace tool::model;

// Just enough of the plugin's block handling: BlockRead answers 2058 bytes from a slot,
// BlockWrite stores bytes 8.. into a slot. Ids in `silent` answer an empty message; ids in
// `unanswered` get no answer at all; ids in `cut` get only the first bytes of their answer.
class FakeBlockServer {
 public:
  FakeBlockServer() : slots(piping::kBlockSlots, std::vector<uint8_t>(piping::kBlockSlotSize, 0)) {}

  void poll(platform::ServerChannel& ch) {
    std::vector<uint8_t> msg(piping::kBulkSize, 0);
    const ssize_t n = ch.tryRead(msg.data(), msg.size());
    if (n <= 0) return;
    const uint16_t id = piping::GetLe16(msg.data(), piping::kIdOffset);
    const int slot = piping::BlockSlotOfId(id);
    if (msg[0] == static_cast<uint8_t>(piping::PipeMessageType::BlockRead)) {
      if (silent.count(id)) {
        // An empty message still ends the tool's read, with size 0, unlike the case below in which
        // the read finds nothing at all.
        ch.write(nullptr, 0);
        return;
      }
      if (unanswered.count(id)) return;
      // The answer is 2058 bytes: a header of six, then bytes from the slot, starting where the
      // request had its id. That is 2052 bytes, four more than the 2048 characters of a block. A
      // write carries its text from offset 8 instead.
      std::vector<uint8_t> answer(msg.begin(), msg.begin() + piping::kBlockAnswerSize);
      answer[0] = 1;
      if (slot >= 0) std::memcpy(answer.data() + 6, slots[slot].data(), answer.size() - 6);
      const auto c = cut.find(id);
      // A cut of n sends the first n bytes, header included, so 7 leaves one character of text.
      ch.write(answer.data(), c == cut.end() ? answer.size() : c->second);
    } else if (msg[0] == static_cast<uint8_t>(piping::PipeMessageType::BlockWrite) && slot >= 0) {
      // The whole rest of the message is copied, so zeros after the text replace what the slot
      // held before.
      std::memcpy(slots[slot].data(), msg.data() + 8, piping::kBulkSize - 8);
    }
  }

  // Stores an image as the tool's save would leave it in the slots of `ids`.
  void store(std::span<const uint8_t> image, const std::array<uint16_t, 8>& ids) {
    std::vector<char> text(kTextAreaSize, 0);
    ASSERT_TRUE(EncodeHex(image, text));
    for (std::size_t b = 0; b < 8; ++b)
      std::memcpy(slots[piping::BlockSlotOfId(ids[b])].data(), text.data() + b * 2048, 2048);
  }
  // The image that the slots of `ids` decode to.
  std::vector<uint8_t> image(std::size_t size, const std::array<uint16_t, 8>& ids) const {
    std::vector<char> text(kTextAreaSize, 0);
    for (std::size_t b = 0; b < 8; ++b)
      std::memcpy(text.data() + b * 2048, slots[piping::BlockSlotOfId(ids[b])].data(), 2048);
    std::vector<uint8_t> out(size);
    DecodeHex(text, out);
    return out;
  }

  std::vector<std::vector<uint8_t>> slots;
  std::set<uint16_t> silent, unanswered;
  std::map<uint16_t, std::size_t> cut;
};

// Notes the clock at every write, and can refuse writes from the n-th on.
class RecordingChannel : public platform::ClientChannel {
 public:
  RecordingChannel(platform::ClientChannel& inner, platform::Clock& clock)
      : inner_(inner), clock_(clock) {}
  bool write(const uint8_t* buf, std::size_t size) override {
    // Noted before the refusal, so a refused attempt has a time as well. With failFrom 3 the
    // fourth attempt is the first to fail, and it never reaches the inner channel.
    writeTimes.push_back(clock_.nowMs());
    if (failFrom >= 0 && static_cast<int>(writeTimes.size()) > failFrom) return false;
    return inner_.write(buf, size);
  }
  ssize_t read(uint8_t* buf, std::size_t cap) override {
    const ssize_t n = inner_.read(buf, cap);
    return n > 0 ? n + overReport : n;
  }

  std::vector<int64_t> writeTimes;
  int failFrom = -1;       // writes after this many succeed no more
  ssize_t overReport = 0;  // added to the size of every message read

 private:
  platform::ClientChannel& inner_;
  platform::Clock& clock_;
};

// A random image that a load gives back unchanged: slots 0 and 1 in use, FeedbackCyclic valid,
// no Changed marks.
ProjectImage RandomImage(unsigned seed) {
  std::mt19937 rng(seed);
  ProjectImage img;
  for (auto& b : img.bytes()) b = static_cast<uint8_t>(rng());
  img.Nodes[Slot::at<0>()].Address = 0;
  img.Nodes[Slot::at<1>()].Address = 1;
  img.FeedbackCyclic() = 1;
  for (Slot s : Slot::all()) img.Nodes[s].Changed = 0;
  return img;
}

std::vector<uint16_t> IdsOf(const std::vector<std::vector<uint8_t>>& msgs) {
  std::vector<uint16_t> ids;
  // The id is at offset 6 with its low byte first: 0xBE, 0x04 reads as 1214.
  for (const auto& m : msgs) ids.push_back(piping::GetLe16(m.data(), 6));
  return ids;
}

std::vector<uint16_t> Ids(const std::array<uint16_t, 8>& a) {
  return {a.begin(), a.end()};
}

class PersistenceTest : public ::testing::Test {
 protected:
  PersistenceTest() {
    pair.setPump([this] {
      clock.advance(10);
      server.poll(pair.server());
    });
    // The limit bounds the rounds of a read to 20, or 200 ms of fake time, so that an unanswered
    // request comes to an end.
    pair.setPumpLimit(20);
    model.ResetTable();  // first activation
  }

  // The plugin goes on polling after writes that have no answer.
  void drain() {
    while (pair.pendingToServer() > 0) server.poll(pair.server());
  }

  int count(std::string_view line) const {
    return static_cast<int>(std::ranges::count(view.lines, std::string(line)));
  }

  platform::FakeClock clock;
  platform::InMemoryChannelPair pair;
  FakeBlockServer server;
  RecordingChannel channel{pair.client(), clock};
  fakes::ScriptedView view;
  ProjectModel model;
  fakes::StraightLink link{channel, clock};
  ProjectPersistence persistence{model, link, view, view};
};

TEST_F(PersistenceTest, LoadAsksForTheProjectBlocksInOrderWithShortRequests) {
  fakes::RunNow(persistence.LoadProject());
  const auto& sent = pair.clientWrites();
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(IdsOf(sent), (std::vector<uint16_t>{482, 483, 1210, 1211, 1214, 1215, 1218, 1219}));
  for (const auto& m : sent) {
    ASSERT_EQ(m.size(), 30u);
    EXPECT_EQ(m[0], 33);
    for (std::size_t i = 1; i < 30; ++i) {
      if (i != 6 && i != 7) {
        EXPECT_EQ(m[i], 0) << "byte " << i;
      }
    }
  }
  EXPECT_EQ(sent[4][6], 0xBE);  // 1214
  EXPECT_EQ(sent[4][7], 0x04);
  EXPECT_EQ(view.rebuilds, 1);
  EXPECT_TRUE(view.lines.empty());
}

TEST_F(PersistenceTest, LoadDecodesTheStoredImageAndTidiesIt) {
  ProjectImage stored = RandomImage(7);
  stored.FeedbackCyclic() = 0xFF;
  stored.Nodes[Slot::at<30>()].Changed = 1;
  server.store(stored.bytes(), kProjectBlockIds);

  fakes::RunNow(persistence.LoadProject());

  ProjectImage expected = stored;
  expected.FeedbackCyclic() = 0;
  expected.Nodes[Slot::at<30>()].Changed = 0;
  EXPECT_TRUE(std::ranges::equal(model.Image().bytes(), expected.bytes()));
  EXPECT_FALSE(model.FlagModificado());
}

TEST_F(PersistenceTest, ANeverWrittenProjectLoadsAsAnEmptyTable) {
  fakes::RunNow(persistence.LoadProject());  // every block answers 2048 zero characters
  EXPECT_EQ(model.CountDevices(), 0);
  EXPECT_EQ(model.CountGroups(), 0);
  EXPECT_FALSE(model.SlotOfLight(0));
}

// Both ways a read can return nothing.
class FailingReadTest : public PersistenceTest, public ::testing::WithParamInterface<bool> {
 protected:
  void failBlock(uint16_t id) { (GetParam() ? server.silent : server.unanswered).insert(id); }
};

TEST_P(FailingReadTest, LogsOnceAndLeavesItsPartOfTheTextArea) {
  const ProjectImage first = RandomImage(1);
  server.store(first.bytes(), kProjectBlockIds);
  fakes::RunNow(persistence.LoadProject());
  const std::vector<char> before(persistence.textArea().begin(), persistence.textArea().end());

  server.store(RandomImage(2).bytes(), kProjectBlockIds);
  failBlock(1214);  // block 4, characters 8192..10239
  fakes::RunNow(persistence.LoadProject());

  EXPECT_EQ(count(kBlockReadFailLine), 1);
  const auto area = persistence.textArea();
  EXPECT_TRUE(std::equal(area.begin() + 8192, area.begin() + 10240, before.begin() + 8192));
  EXPECT_FALSE(std::equal(area.begin(), area.begin() + 8192, before.begin()));
  // The image bytes of that block decode from what the earlier read left.
  EXPECT_TRUE(std::equal(model.Image().bytes().begin() + 4096, model.Image().bytes().begin() + 5120,
                         first.bytes().begin() + 4096));
}

TEST_P(FailingReadTest, LosingBlock482EmptiesTheTable) {
  server.store(RandomImage(3).bytes(), kProjectBlockIds);
  failBlock(482);
  fakes::RunNow(persistence.LoadProject());
  EXPECT_EQ(count(kBlockReadFailLine), 1);
  EXPECT_EQ(model.CountDevices(), 0);  // slots 0 and 1 decode as address 0: blank image
}

TEST_P(FailingReadTest, AllThreeOddBlocksFailingLeaveTheTableAsItWas) {
  server.store(RandomImage(4).bytes(), kProjectBlockIds);
  for (uint16_t id : {1211, 1215, 1219}) failBlock(id);
  fakes::RunNow(persistence.LoadProject());
  EXPECT_EQ(count(kBlockReadFailLine), 3);
  EXPECT_EQ(view.rebuilds, 1);
  ProjectModel empty;
  empty.ResetTable();
  EXPECT_TRUE(std::ranges::equal(model.Image().bytes(), empty.Image().bytes()));
}

TEST_P(FailingReadTest, TheLastSuccessfulOddBlockDecodeStands) {
  const ProjectImage stored = RandomImage(5);
  server.store(stored.bytes(), kProjectBlockIds);
  failBlock(1219);
  fakes::RunNow(persistence.LoadProject());
  // The decode after 1215 took blocks 0..5 (image bytes 0..6143) and zero characters beyond.
  const auto img = model.Image().bytes();
  EXPECT_TRUE(std::equal(img.begin(), img.begin() + 6144, stored.bytes().begin()));
  // Block 6 (1218) arrived after the decode and is not decoded: its bytes stay as reset.
  EXPECT_TRUE(std::all_of(img.begin() + 6144, img.end(), [](uint8_t b) { return b == 0; }));
}

TEST_P(FailingReadTest, ScriptLoadDecodesAfterItsOwnOddBlocksOnly) {
  std::mt19937 rng(8);
  ScriptImage stored;
  for (auto& b : stored) b = static_cast<uint8_t>(rng());
  server.store(stored, kScriptBlockIds);
  failBlock(1217);
  failBlock(1221);
  fakes::EditProject(model, [](auto& p) { p.script.fill(0xEE); });

  fakes::RunNow(persistence.CargaScripts());

  EXPECT_EQ(count(kBlockReadFailLine), 2);
  EXPECT_EQ(view.rebuilds, 1);
  EXPECT_FALSE(model.FlagModificadoScript());
  // The decode after 1213 took blocks 0..3 (script bytes 0..4095) and zero characters beyond;
  // 1216 came in after it and is in the text area but not decoded.
  EXPECT_TRUE(std::equal(model.Script().begin(), model.Script().begin() + 4096, stored.begin()));
  EXPECT_TRUE(std::all_of(model.Script().begin() + 4096, model.Script().end(),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_NE(persistence.textArea()[8192], '\0');
}

INSTANTIATE_TEST_SUITE_P(EmptyAnswerOrNone, FailingReadTest, ::testing::Bool());

// A block answer shorter than 2058 bytes still counts as read: the characters it carries are
// taken and the rest of the block reads as zero characters, never as an earlier answer's.
class ShortAnswerTest : public PersistenceTest,
                        public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ShortAnswerTest, TakesWhatCameAndZeroesTheRest) {
  server.store(RandomImage(12).bytes(), kProjectBlockIds);
  fakes::RunNow(persistence.LoadProject());
  const ProjectImage second = RandomImage(13);
  server.store(second.bytes(), kProjectBlockIds);
  const std::size_t size = GetParam();
  server.cut[1210] = size;  // block 2, characters 4096..6143

  fakes::RunNow(persistence.LoadProject());

  EXPECT_EQ(count(kBlockReadFailLine), 0);
  std::vector<char> text(kTextAreaSize, 0);
  ASSERT_TRUE(EncodeHex(second.bytes(), text));
  const std::size_t carried = std::min<std::size_t>(size > 6 ? size - 6 : 0, 2048);
  const auto area = persistence.textArea();
  EXPECT_TRUE(std::equal(area.begin() + 4096, area.begin() + 4096 + carried, text.begin() + 4096));
  EXPECT_TRUE(std::all_of(area.begin() + 4096 + carried, area.begin() + 6144,
                          [](char c) { return c == '\0'; }));
  EXPECT_TRUE(std::equal(area.begin() + 6144, area.end(), text.begin() + 6144));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShortAnswerTest,
                         ::testing::Values(std::size_t{1}, std::size_t{6}, std::size_t{7},
                                           std::size_t{1030}, std::size_t{2053}, std::size_t{2054},
                                           std::size_t{2058}));

TEST_F(PersistenceTest, AnAnswerSizeBeyondTheBufferIsCutToIt) {
  const ProjectImage stored = RandomImage(14);
  server.store(stored.bytes(), kProjectBlockIds);
  channel.overReport = 100;  // a channel that reports the full length of a longer message
  fakes::RunNow(persistence.LoadProject());
  EXPECT_TRUE(view.lines.empty());
  EXPECT_TRUE(std::ranges::equal(model.Image().bytes(), stored.bytes()));
}

TEST_F(PersistenceTest, ARefusedReadRequestCountsAsAFailedBlock) {
  channel.failFrom = 0;
  fakes::RunNow(persistence.LoadProject());
  EXPECT_EQ(count(kBlockReadFailLine), 8);
  EXPECT_EQ(pair.clientWrites().size(), 0u);
  EXPECT_EQ(view.rebuilds, 1);
}

TEST_F(PersistenceTest, SaveWritesEightBulkBlocksWithOnePauseAfterTheFirst) {
  fakes::EditProject(model, [](auto& p) { p.image = RandomImage(9); });
  model.MarkModified();
  ASSERT_TRUE(fakes::RunNow(persistence.SaveProject()));
  EXPECT_FALSE(model.FlagModificado());

  const auto& sent = pair.clientWrites();
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(IdsOf(sent), Ids(kProjectBlockIds));
  std::vector<char> text(kTextAreaSize, 0);
  ASSERT_TRUE(EncodeHex(model.Image().bytes(), text));
  for (std::size_t b = 0; b < 8; ++b) {
    const auto& m = sent[b];
    ASSERT_EQ(m.size(), 65006u);
    EXPECT_EQ(m[0], 34);
    for (std::size_t i : {1, 2, 3, 4, 5}) EXPECT_EQ(m[i], 0);
    EXPECT_TRUE(std::equal(m.begin() + 8, m.begin() + 2056,
                           reinterpret_cast<const uint8_t*>(text.data()) + b * 2048));
    EXPECT_TRUE(std::all_of(m.begin() + 2056, m.end(), [](uint8_t x) { return x == 0; }));
  }
  EXPECT_EQ(sent[6][8 + 12756 - 12288], 0);  // the terminator
  EXPECT_EQ(sent[4][6], 0xBE);
  EXPECT_EQ(sent[4][7], 0x04);
  EXPECT_EQ(channel.writeTimes, (std::vector<int64_t>{0, 3, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(clock.nowMs(), 3);
}

TEST_F(PersistenceTest, ASaveSendsZeroCharactersAfterTheTerminatorWhateverALoadLeft) {
  server.store(RandomImage(15).bytes(), kProjectBlockIds);
  // Texts stored under the last two ids that run on past the image's 12756 characters.
  for (uint16_t id : {1218, 1219}) {
    auto& slot = server.slots[piping::BlockSlotOfId(id)];
    std::fill(slot.begin(), slot.begin() + 2048, uint8_t{'x'});
  }
  fakes::RunNow(persistence.LoadProject());
  ASSERT_EQ(persistence.textArea()[16383], 'x');

  ASSERT_TRUE(fakes::RunNow(persistence.SaveProject()));
  const auto& sent = pair.clientWrites();
  ASSERT_EQ(sent.size(), 16u);
  const auto& block6 = sent[8 + 6];
  const auto& block7 = sent[8 + 7];
  EXPECT_TRUE(std::all_of(block6.begin() + 8 + (12756 - 12288), block6.end(),
                          [](uint8_t c) { return c == 0; }));
  EXPECT_TRUE(std::all_of(block7.begin() + 8, block7.end(), [](uint8_t c) { return c == 0; }));
}

TEST_F(PersistenceTest, ScriptBlocksGoUnderTheIdsTheyAreReadFromWithTheirPauses) {
  model.ReplaceScript(model.Script());
  ASSERT_TRUE(fakes::RunNow(persistence.SaveScript()));
  EXPECT_FALSE(model.FlagModificadoScript());
  EXPECT_EQ(IdsOf(pair.clientWrites()),
            (std::vector<uint16_t>{484, 485, 1212, 1213, 1216, 1217, 1220, 1221}));
  EXPECT_EQ(channel.writeTimes, (std::vector<int64_t>{0, 3, 6, 9, 9, 12, 12, 15}));
  EXPECT_EQ(clock.nowMs(), 15);

  pair.clearLogs();
  fakes::RunNow(persistence.CargaScripts());
  EXPECT_EQ(IdsOf(pair.clientWrites()), Ids(kScriptBlockIds));
}

TEST_F(PersistenceTest, SavingOnlyTheScriptSendsNoProjectBlocks) {
  model.ReplaceScript(model.Script());
  ASSERT_TRUE(fakes::RunNow(persistence.SaveChanges()));
  EXPECT_EQ(IdsOf(pair.clientWrites()), Ids(kScriptBlockIds));
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Saving script..."}));
}

TEST_F(PersistenceTest, OkSavesProjectThenScript) {
  model.MarkModified();
  model.ReplaceScript(model.Script());
  ASSERT_TRUE(fakes::RunNow(persistence.SaveChanges()));
  const auto ids = IdsOf(pair.clientWrites());
  ASSERT_EQ(ids.size(), 16u);
  EXPECT_EQ(std::vector<uint16_t>(ids.begin(), ids.begin() + 8), Ids(kProjectBlockIds));
  EXPECT_EQ(std::vector<uint16_t>(ids.begin() + 8, ids.end()), Ids(kScriptBlockIds));
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Saving data...", "Saving script..."}));
  EXPECT_FALSE(model.FlagModificado());
  EXPECT_FALSE(model.FlagModificadoScript());

  pair.clearLogs();
  EXPECT_TRUE(fakes::RunNow(persistence.SaveChanges()));  // nothing modified: nothing sent
  EXPECT_TRUE(pair.clientWrites().empty());
}

TEST_F(PersistenceTest, SaveThenLoadGivesBackTheSameImage) {
  fakes::EditProject(model, [](auto& p) { p.image = RandomImage(11); });
  fakes::EditProject(model, [](auto& p) { p.fullRebuild = true; });
  ASSERT_TRUE(fakes::RunNow(persistence.SaveProject()));
  const ProjectImage saved = model.Image();
  ASSERT_EQ(saved.FullRebuild(), 1);

  ProjectModel fresh;
  fresh.ResetTable();
  ProjectPersistence loader(fresh, link, view, view);
  fakes::RunNow(loader.LoadProject());
  EXPECT_TRUE(std::ranges::equal(fresh.Image().bytes(), saved.bytes()));
}

TEST_F(PersistenceTest, ScriptSaveThenLoadGivesBackTheSameBytesWithoutABlankTest) {
  std::mt19937 rng(5);
  ScriptImage script;
  for (auto& b : script) b = static_cast<uint8_t>(rng());
  script[0] = 0;
  script[73] = 0;  // would be a blank image, but scripts are taken as they are
  model.ReplaceScript(script);
  const ScriptImage saved = model.Script();
  ASSERT_TRUE(fakes::RunNow(persistence.SaveScript()));
  model.ReplaceScript({});
  fakes::RunNow(persistence.CargaScripts());
  EXPECT_EQ(model.Script(), saved);
  EXPECT_EQ(view.rebuilds, 1);
}

TEST_F(PersistenceTest, ASavedImageCarriesFixedTextsFullRebuildAndFfAddresses) {
  fakes::RunNow(persistence.LoadProject());  // empty table, loaded without any texts
  fakes::EditProject(model, [](auto& p) { p.fullRebuild = true; });
  ASSERT_TRUE(fakes::RunNow(persistence.SaveProject()));
  drain();

  const auto stored = server.image(kImageSize, kProjectBlockIds);
  ProjectModel reference;
  reference.ResetTable();
  reference.WriteFixedTexts();
  fakes::EditProject(reference, [](auto& p) { p.image.FullRebuild() = 1; });
  EXPECT_TRUE(std::ranges::equal(stored, reference.Image().bytes()));
  // Every Address travels as "ff".
  for (int s = 0; s < 80; ++s) {
    const std::size_t at = std::size_t{2} * 73 * static_cast<std::size_t>(s);
    const auto& slot = server.slots[piping::BlockSlotOfId(kProjectBlockIds[at / 2048])];
    EXPECT_EQ(slot[at % 2048], 'f');
    EXPECT_EQ(slot[at % 2048 + 1], 'f');
  }

  fakes::EditProject(model, [](auto& p) { p.fullRebuild = false; });
  ASSERT_TRUE(fakes::RunNow(persistence.SaveProject()));
  drain();
  EXPECT_EQ(server.image(kImageSize, kProjectBlockIds)[2], 0);
}

TEST_F(PersistenceTest, ARefusedWriteKeepsTheFlagAndIsReported) {
  model.MarkModified();
  channel.failFrom = 3;  // 482, 483 and 1210 go out, 1211 is refused
  EXPECT_FALSE(fakes::RunNow(persistence.SaveChanges()));
  EXPECT_TRUE(model.FlagModificado());
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Saving data...",
                                                  std::string(kBlockWriteFailLine) + "1211"}));
  EXPECT_EQ(pair.clientWrites().size(), 3u);  // nothing after the refused block

  channel.failFrom = -1;  // the window's retry
  EXPECT_TRUE(fakes::RunNow(persistence.SaveChanges()));
  EXPECT_FALSE(model.FlagModificado());
}

TEST_F(PersistenceTest, ALostChannelFailsBothSavesAndKeepsBothFlags) {
  model.MarkModified();
  model.ReplaceScript(model.Script());
  pair.closeClient();
  EXPECT_FALSE(fakes::RunNow(persistence.SaveChanges()));
  EXPECT_TRUE(model.FlagModificado());
  EXPECT_TRUE(model.FlagModificadoScript());
  EXPECT_EQ(count(std::string(kBlockWriteFailLine) + "482"), 1);
  EXPECT_EQ(count(std::string(kBlockWriteFailLine) + "484"), 1);
}

}  // namespace
