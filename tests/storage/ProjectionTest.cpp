#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeEtsDevice.h"
#include "platform/clock/Clock.h"
#include "plugin/ets/storage/ImageText.h"
#include "plugin/ets/storage/ProjectStorage.h"

namespace {

using plugin::HostValueType;

constexpr std::size_t kRecord = 73;
// Flag bytes that differ in every written bit, so that a flag byte given to the wrong object shows.
constexpr uint8_t kDp[6] = {0xB7, 0x4F, 0x1C, 0xC4, 0x58, 0x88};
// The part of a flags byte that reaches the object (priority and bit 5 are not written).
constexpr uint8_t Written(uint8_t b) {
  return static_cast<uint8_t>(b & 0xDC);
}

// A configuration image as the tool saves it: every slot empty, the fixed texts, flag bytes.
struct Image {
  std::array<uint8_t, plugin::kImageSize> bytes{};

  Image() {
    for (std::size_t s = 0; s < 80; ++s) bytes[s * kRecord] = 0xFF;
    std::memcpy(&bytes[6192], "Dali Balast ", 12);
    std::memcpy(&bytes[6207], "Dali group ", 11);
    std::memcpy(&bytes[6222], "Dali Emergency ", 15);
    std::memcpy(&bytes[6372], kDp, 6);
  }
  void node(std::size_t slot, uint8_t address, uint8_t kind, uint8_t type = 0) {
    bytes[slot * kRecord] = address;
    bytes[slot * kRecord + 1] = kind;
    bytes[slot * kRecord + 14] = type;
  }
  // Writes the image as "%2x" text into the eight image blocks, 2048 characters each.
  void writeTo(plugin::BlockStore& store) const {
    std::vector<char> text(plugin::kImageBlocks * plugin::kImageBlockChars + 1, 0);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      std::snprintf(&text[2 * k], 3, "%2x", bytes[k]);
    }
    for (std::size_t b = 0; b < plugin::kImageBlocks; ++b) {
      auto& slot =
          store.slots[static_cast<std::size_t>(piping::BlockSlotOfId(plugin::kImageBlockIds[b]))];
      slot.fill(0);
      std::memcpy(slot.data(), &text[b * plugin::kImageBlockChars], plugin::kImageBlockChars);
    }
  }
};

class ProjectionTest : public ::testing::Test {
 protected:
  ProjectionTest() { host.fillLikeApplication(); }

  void runWithImage(const Image& image) {
    image.writeTo(*store);
    store->BlocksWritten = store->ImageBlocksWritten = true;
    host.clearLog();
    storage.Projection();
  }
  // Key -> index of the fake's parameters whose value was written, in call order.
  std::vector<int32_t> textValueWrites() const {
    std::vector<int32_t> keys;
    for (const std::string& c : host.calls) {
      if (c.find(".writeTextValue") != std::string::npos)
        keys.push_back(1222 - std::stoi(c.substr(1)));
    }
    return keys;
  }

  fakes::FakeEtsDevice host;
  platform::FakeClock clock;
  std::unique_ptr<plugin::BlockStore> store = std::make_unique<plugin::BlockStore>();
  fakes::StorageOnly storage{host, clock, *store};
};

TEST_F(ProjectionTest, WithoutAnyBlockWriteItMakesNoHostCall) {
  host.clearLog();
  storage.Projection();
  EXPECT_EQ(host.hostCalls, 0u);
  EXPECT_EQ(clock.nowMs(), 0);
}

TEST_F(ProjectionTest, OnlyTheScriptSavedStoresItsBlocksAndNothingElse) {
  for (uint16_t id : plugin::kScriptBlockIds) {
    std::snprintf(reinterpret_cast<char*>(
                      store->slots[static_cast<std::size_t>(piping::BlockSlotOfId(id))].data()),
                  32, "script %u", id);
  }
  store->BlocksWritten = store->ScriptBlocksWritten = true;
  host.clearLog();
  storage.Projection();

  const std::vector<int32_t> order(plugin::kScriptBlockIds.begin(), plugin::kScriptBlockIds.end());
  EXPECT_EQ(textValueWrites(), order);
  for (uint16_t id : plugin::kScriptBlockIds) {
    EXPECT_EQ(host.parameterWithKey(id).value.text, "script " + std::to_string(id));
  }
  int valueWrites = 0;
  for (const auto& p : host.parameters) valueWrites += p.valueWrites + p.textWrites;
  EXPECT_EQ(valueWrites, 8);
  for (const auto& o : host.objects) {
    EXPECT_EQ(o.textWrites + o.flagWrites, 0) << o.index;
  }
  EXPECT_EQ(clock.nowMs(), 0);  // the script blocks go without pauses
}

TEST_F(ProjectionTest, ImageBlocksAreStoredInOrderWithPausesBetween) {
  runWithImage(Image{});
  const std::vector<int32_t> order(plugin::kImageBlockIds.begin(), plugin::kImageBlockIds.end());
  EXPECT_EQ(textValueWrites(), order);
  EXPECT_EQ(host.parameterWithKey(482).value.text.substr(0, 6), "ff 0 0");
  EXPECT_EQ(host.parameterWithKey(482).value.text.size(), 2048u);
  EXPECT_EQ(clock.nowMs(), 7);
  EXPECT_EQ(storage.image()[0], 0xFF);
  EXPECT_EQ(storage.image()[6372], 0xB7);
}

// ---------------------------------------------------------------------------------------------
// What each kind of slot does to its keys

enum class Check { On, Off, Untouched, Named, Unnamed, Flags, NoFlags };

struct Expect {
  Check check;
  int32_t first;
  int32_t last;
  std::string text = {};
  uint8_t flags = 0;
};

struct SlotCase {
  const char* name;
  std::function<void(Image&)> setup;
  std::vector<Expect> expects;
};

std::vector<Expect> FlagsOfSix(int32_t first, int count) {
  std::vector<Expect> e;
  for (int i = 0; i < count; ++i) e.push_back({Check::Flags, first + i, first + i, {}, kDp[i]});
  return e;
}

std::vector<SlotCase> SlotCases() {
  std::vector<SlotCase> cases;
  {
    SlotCase c{"ballast at slot 5",
               [](Image& im) { im.node(5, 5, 0, 0); },
               {{Check::Named, 31, 36, "Dali Balast 5"},
                {Check::Named, 1135, 1135, "Dali Balast 5"},
                {Check::On, 31, 36},
                {Check::On, 1135, 1135},
                {Check::Off, 540, 549},
                {Check::Unnamed, 540, 549},
                {Check::NoFlags, 540, 549},
                {Check::Flags, 1135, 1135, {}, kDp[0]}}};
    for (const Expect& e : FlagsOfSix(31, 6)) c.expects.push_back(e);
    cases.push_back(std::move(c));
  }
  {
    SlotCase c{"emergency unit at slot 2",
               [](Image& im) { im.node(2, 2, 0, 1); },
               {{Check::Named, 510, 519, "Dali Emergency 2"},
                {Check::Named, 13, 18, "Dali Emergency 2"},
                {Check::Named, 1132, 1132, "Dali Emergency 2"},
                {Check::On, 510, 519},
                {Check::On, 1132, 1132},
                {Check::On, 13, 18},
                {Check::Flags, 510, 517, {}, kDp[1]},
                {Check::Flags, 518, 519, {}, kDp[0]},
                {Check::Flags, 1132, 1132, {}, kDp[0]}}};
    for (const Expect& e : FlagsOfSix(13, 6)) c.expects.push_back(e);
    cases.push_back(std::move(c));
  }
  {
    SlotCase c{"group 3",
               [](Image& im) { im.node(67, 3, 1); },
               {{Check::Named, 403, 408, "Dali group 3"},
                {Check::Named, 1197, 1197, "Dali group 3"},
                {Check::On, 403, 407},
                {Check::On, 1197, 1197},
                {Check::Untouched, 408, 408},
                {Check::NoFlags, 408, 408},
                {Check::Flags, 1197, 1197, {}, kDp[0]}}};
    for (const Expect& e : FlagsOfSix(403, 5)) c.expects.push_back(e);
    cases.push_back(std::move(c));
  }
  cases.push_back({"empty group slot 70",
                   [](Image&) {},
                   {{Check::Off, 421, 426},
                    {Check::Off, 1200, 1200},
                    {Check::Unnamed, 421, 426},
                    {Check::Unnamed, 1200, 1200},
                    {Check::NoFlags, 421, 426},
                    {Check::NoFlags, 1200, 1200}}});
  cases.push_back({"empty device slot 0",
                   [](Image&) {},
                   {{Check::Off, 1, 6},
                    {Check::Off, 490, 499},
                    {Check::Off, 1130, 1130},
                    {Check::Unnamed, 1, 6},
                    {Check::Unnamed, 490, 499},
                    {Check::NoFlags, 1, 6}}});
  cases.push_back({"scene entry",
                   [](Image&) {},
                   {{Check::On, 481, 481},
                    {Check::Named, 481, 481, "Scene"},
                    {Check::NoFlags, 481, 481},
                    {Check::Untouched, 486, 489}}});
  cases.push_back({"device slot of kind 1 is left alone",
                   [](Image& im) { im.node(10, 10, 1); },
                   {{Check::Untouched, 61, 66},
                    {Check::Untouched, 590, 599},
                    {Check::Untouched, 1140, 1140},
                    {Check::Unnamed, 61, 66},
                    {Check::Unnamed, 1140, 1140},
                    {Check::NoFlags, 61, 66}}});
  cases.push_back({"group slot of kind 0 is left alone",
                   [](Image& im) { im.node(66, 2, 0); },
                   {{Check::Untouched, 397, 402},
                    {Check::Untouched, 1196, 1196},
                    {Check::Unnamed, 397, 402},
                    {Check::NoFlags, 397, 402}}});
  cases.push_back({"prefix without terminator ends with its field",
                   [](Image& im) {
                     std::memset(&im.bytes[6192], 'B', 15);
                     im.node(5, 5, 0, 7);
                   },
                   {{Check::Named, 31, 36, "BBBBBBBBBBBBBBB5"}}});
  cases.push_back({"damaged address names only keys that exist",
                   [](Image& im) { im.node(3, 200, 0, 1); },
                   {{Check::Named, 1201, 1206, "Dali Emergency 200"},
                    {Check::Unnamed, 520, 529},
                    {Check::On, 520, 529},
                    {Check::Flags, 520, 527, {}, kDp[1]}}});
  return cases;
}

TEST_F(ProjectionTest, EachSlotKindProjectsOntoItsKeys) {
  for (const SlotCase& c : SlotCases()) {
    SCOPED_TRACE(c.name);
    fakes::FakeEtsDevice h;
    h.recording = false;
    h.fillLikeApplication();
    platform::FakeClock clk;
    fakes::StorageOnly s{h, clk, *store};
    Image image;
    c.setup(image);
    image.writeTo(*store);
    store->BlocksWritten = store->ImageBlocksWritten = true;
    store->ScriptBlocksWritten = false;
    s.Projection();

    for (const Expect& e : c.expects) {
      for (int32_t key = e.first; key <= e.last; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        const auto& p = h.parameterWithKey(key);
        const auto& o = h.objectWithKey(key);
        switch (e.check) {
          case Check::On:
            EXPECT_EQ(p.value.type, HostValueType::I1);
            EXPECT_EQ(p.value.number, 1);
            break;
          case Check::Off:
            EXPECT_EQ(p.value.type, HostValueType::I4);
            EXPECT_EQ(p.value.number, 0);
            EXPECT_GE(p.valueWrites, 1);
            break;
          case Check::Untouched:
            EXPECT_EQ(p.valueWrites, 0);
            break;
          case Check::Named:
            EXPECT_EQ(o.text, e.text);
            EXPECT_EQ(o.textWrites, 2);
            break;
          case Check::Unnamed:
            EXPECT_EQ(o.textWrites, 0);
            break;
          case Check::Flags:
            EXPECT_EQ(o.flagWrites, 5);
            EXPECT_EQ(o.flagsByte(), Written(e.flags));
            break;
          case Check::NoFlags:
            EXPECT_EQ(o.flagWrites, 0);
            break;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Full rebuild

struct RebuildCase {
  const char* name;
  uint8_t fullRebuild;
  int64_t waitedMs;
  bool spareKeysCleared;  // keys 486..489 belong to no slot: only the full rebuild clears them
};

TEST_F(ProjectionTest, FullRebuildClearsEveryKeyButTheTextBlocks) {
  const RebuildCase cases[] = {
      {"full rebuild", 1, 7 + 2032, true},
      {"no full rebuild", 0, 7, false},
      {"other value", 2, 7, false},
  };
  for (const RebuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeEtsDevice h;
    h.recording = false;
    h.fillLikeApplication();
    platform::FakeClock clk;
    fakes::StorageOnly s{h, clk, *store};
    Image image;
    image.bytes[2] = c.fullRebuild;
    image.node(5, 5, 0, 0);
    image.writeTo(*store);
    store->BlocksWritten = store->ImageBlocksWritten = true;
    s.Projection();

    EXPECT_EQ(clk.nowMs(), c.waitedMs);
    for (int32_t key = 486; key <= 489; ++key) {
      EXPECT_EQ(h.parameterWithKey(key).valueWrites, c.spareKeysCleared ? 1 : 0) << key;
    }
    // The scene entry is cleared twice by the rebuild and then switched on.
    EXPECT_EQ(h.parameterWithKey(481).value.type, HostValueType::I1);
    EXPECT_EQ(h.parameterWithKey(481).valueWrites, c.fullRebuild == 1 ? 3 : 1);
    // A present device is cleared first and switched on after.
    EXPECT_EQ(h.parameterWithKey(31).value.type, HostValueType::I1);
    EXPECT_EQ(h.parameterWithKey(31).valueWrites, c.fullRebuild == 1 ? 2 : 1);
    for (uint16_t id : piping::kBlockIdOfSlot) {
      const auto& p = h.parameterWithKey(id);
      EXPECT_EQ(p.value.type, HostValueType::Text) << id;
      const bool imageBlock =
          std::find(plugin::kImageBlockIds.begin(), plugin::kImageBlockIds.end(), id) !=
          plugin::kImageBlockIds.end();
      EXPECT_EQ(p.valueWrites, imageBlock ? 1 : 0) << id;
    }
  }
}

TEST_F(ProjectionTest, ARunRepeatsWithTheFlagsLeftSet) {
  Image image;
  image.node(5, 5, 0, 0);
  runWithImage(image);
  Image changed;
  changed.writeTo(*store);
  host.clearLog();
  storage.Projection();
  EXPECT_GT(host.hostCalls, 0u);
  EXPECT_EQ(host.parameterWithKey(31).value.type, HostValueType::I4);
  EXPECT_EQ(host.parameterWithKey(31).value.number, 0);
}

TEST_F(ProjectionTest, AHostWithoutCollectionsIsLeftInPeace) {
  host.parameterCollection = false;
  host.objectCollection = false;
  Image image;
  image.node(5, 5, 0, 0);
  runWithImage(image);
  for (const auto& p : host.parameters) EXPECT_EQ(p.valueWrites, 0);
  for (const auto& o : host.objects) EXPECT_EQ(o.textWrites + o.flagWrites, 0);
}

}  // namespace
