/*
 * Runs the projection of stored configuration blocks onto a fake ETS device and checks what it
 * leaves in parameters and objects, in which order and at what time. An image is built as bytes,
 * written as text into the block store, and marked as written; Projection() then stores the blocks
 * and turns each slot into names, switches and flags. The marks decide what a run does, so they
 * have to be set before it. Order and time are read from the device's call log, end states from
 * the write counters of each parameter and object. Time passes on a fake clock, which makes the
 * pauses countable.
 */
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

// Bytes per slot. The 80 slots fill the first 5840 bytes of the image, and the fixed texts and
// flag bytes lie behind them.
constexpr std::size_t kRecord = 73;
// Flag bytes that differ in every written bit, so that a flag byte given to the wrong object shows.
constexpr uint8_t kDp[6] = {0xB7, 0x4F, 0x1C, 0xC4, 0x58, 0x88};
// The part of a flags byte that reaches the object (priority and bit 5 are not written).
constexpr uint8_t Written(uint8_t b) {
  // Keeps bits 7, 6, 4, 3 and 2, one for each of the five flag writes an object gets. 0xB7 becomes
  // 0x94 and 0x4F becomes 0x4C.
  return static_cast<uint8_t>(b & 0xDC);
}

// A configuration image as the tool saves it: every slot empty, the fixed texts, flag bytes.
struct Image {
  std::array<uint8_t, plugin::kImageSize> bytes{};

  Image() {
    // 0xFF in the address byte marks a slot as empty. With the 0 of the initialiser each slot
    // would count as a device with address 0.
    for (std::size_t s = 0; s < 80; ++s) bytes[s * kRecord] = 0xFF;
    // The texts are copied without a terminator; the zeros around them end the shorter ones. The
    // fields are 15 bytes apart, so "Dali Emergency " fills its field to the last byte.
    std::memcpy(&bytes[6192], "Dali Balast ", 12);
    std::memcpy(&bytes[6207], "Dali group ", 11);
    std::memcpy(&bytes[6222], "Dali Emergency ", 15);
    std::memcpy(&bytes[6372], kDp, 6);
  }
  // Fills in a slot: the address in byte 0, the kind in byte 1 (0 for a device, 1 for a group) and
  // the device type in byte 14, where 1 is an emergency unit. Devices stand at the slot of their
  // address and group n at slot 64 + n, so group 3 goes to slot 67.
  void node(std::size_t slot, uint8_t address, uint8_t kind, uint8_t type = 0) {
    bytes[slot * kRecord] = address;
    bytes[slot * kRecord + 1] = kind;
    bytes[slot * kRecord + 14] = type;
  }
  // Writes the image as "%2x" text into the eight image blocks, 2048 characters each.
  void writeTo(plugin::BlockStore& store) const {
    // Two characters per byte plus one for the terminator that snprintf writes after the last
    // pair.
    std::vector<char> text(plugin::kImageBlocks * plugin::kImageBlockChars + 1, 0);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      // Pads with a blank and not a zero, so 0 becomes " 0". Each call also writes a terminator
      // where the next pair begins, and the next call overwrites it; the loop therefore has to run
      // upwards.
      std::snprintf(&text[2 * k], 3, "%2x", bytes[k]);
    }
    for (std::size_t b = 0; b < plugin::kImageBlocks; ++b) {
      // The place in the store is looked up from the block's id, since the store has its own order
      // of slots.
      auto& slot =
          store.slots[static_cast<std::size_t>(piping::BlockSlotOfId(plugin::kImageBlockIds[b]))];
      // Clears what an earlier image or a script text left there and ends the text after its 2048
      // characters.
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
    // Two marks are needed: one that anything was written at all and one for the kind of block.
    // The script mark is left as it is, so script blocks are not stored by this run.
    store->BlocksWritten = store->ImageBlocksWritten = true;
    // Drops the calls made while the device was filled, so that the log holds the run alone.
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
  // Built from the three members above it, so it has to be declared after them.
  fakes::StorageOnly storage{host, clock, *store};
};

TEST_F(ProjectionTest, WithoutAnyBlockWriteItMakesNoHostCall) {
  host.clearLog();
  storage.Projection();
  EXPECT_EQ(host.hostCalls, 0u);
  // Nor does such a run wait: the pauses belong to storing image blocks.
  EXPECT_EQ(clock.nowMs(), 0);
}

TEST_F(ProjectionTest, OnlyTheScriptSavedStoresItsBlocksAndNothingElse) {
  // Each block gets a text with its own id, so a block stored under the wrong key shows.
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
  // One write for each of the eight script blocks. A ninth anywhere would mean that the run had
  // also touched slots or the scene entry.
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
  // The first three bytes of an image with an empty slot 0 are FF, 00, 00, which shows the blank
  // padding in the stored text.
  EXPECT_EQ(host.parameterWithKey(482).value.text.substr(0, 6), "ff 0 0");
  EXPECT_EQ(host.parameterWithKey(482).value.text.size(), 2048u);
  // Eight blocks with 1 ms between them make seven pauses; there is none after the last.
  EXPECT_EQ(clock.nowMs(), 7);
  EXPECT_EQ(storage.image()[0], 0xFF);
  // Byte 6372 lies in the seventh block, as each block holds 1024 bytes. So the image was put
  // together from later blocks too and not from the first alone.
  EXPECT_EQ(storage.image()[6372], 0xB7);
}

// ---------------------------------------------------------------------------------------------
// Order and time of the writes

// A write of a run, by key: "store k", "on k", "off k", "name k" (its two writes count once),
// "flags k" (its five switches count once), with the time it was made.
struct Op {
  std::string what;
  int64_t at;
};

// Keys of the fake application (fillLikeApplication): parameter index i has key 1222 - i, object
// index i has key 1210 - i.
std::vector<Op> WritesByKey(const fakes::FakeEtsDevice& h) {
  std::vector<Op> ops;
  for (std::size_t n = 0; n < h.calls.size(); ++n) {
    const std::string& c = h.calls[n];
    // Lets through only calls on a parameter or object with an index, such as "P740." or "O12.";
    // the length is checked before the second character is read.
    if (c.size() < 2 || (c[0] != 'P' && c[0] != 'O') || c[1] < '0' || c[1] > '9') continue;
    const std::size_t dot = c.find('.');
    const int32_t index = std::stoi(c.substr(1, dot - 1));
    const std::string call = c.substr(dot + 1);
    std::string what;
    if (c[0] == 'P') {
      // Has to be asked before the general "write" further down, which would match it as well and
      // turn a stored block into "other".
      if (call.rfind("writeTextValue", 0) == 0) {
        what = "store ";
      } else if (call == "writeInteger I1 1") {
        what = "on ";
      } else if (call == "writeInteger I4 0") {
        what = "off ";
      } else if (call.rfind("write", 0) == 0) {
        // Any further kind of write gets a name of its own instead of being dropped, so that the
        // order test can insist that there is none.
        what = "other ";
      } else {
        continue;
      }
      what += std::to_string(1222 - index);
    } else {
      // The communication switch stands for all five flags of the object; the other four fall
      // through and are passed over.
      if (call.rfind("writeFlag communication", 0) == 0) {
        what = "flags ";
      } else if (call.rfind("writeText", 0) == 0) {
        // A name is written twice in a row. The entry is skipped only if the one right before it
        // is the same, so a name written again later would still be counted.
        if (n > 0 && h.calls[n - 1] == c) continue;  // the second write of the same name
        what = "name ";
      } else {
        continue;
      }
      what += std::to_string(1210 - index);
    }
    // Pairs the call with the time at the same position of the device's log; a missing time would
    // throw here.
    ops.push_back({what, h.callTimes.at(n)});
  }
  return ops;
}

std::vector<std::string> Keys(const char* what, int32_t first, int32_t last) {
  std::vector<std::string> v;
  // Both ends are included: "name" from 31 to 36 gives six entries.
  for (int32_t k = first; k <= last; ++k) v.push_back(std::string(what) + " " + std::to_string(k));
  return v;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

struct OrderCase {
  const char* name;
  std::vector<int32_t> keys;  // the slot's keys: the writes to these are compared
  std::vector<std::string> expected;
};

// Compares each slot's own writes as one sequence, then the place of the slots within the whole
// run. All three marks are set, so that image blocks, slots and script blocks occur in one run.
TEST_F(ProjectionTest, EachSlotWritesInTheDescribedOrder) {
  Image image;
  image.node(2, 2, 0, 1);  // emergency unit
  image.node(5, 5, 0, 0);  // ballast
  image.node(67, 3, 1);    // group 3
  image.writeTo(*store);
  store->BlocksWritten = store->ImageBlocksWritten = store->ScriptBlocksWritten = true;
  // Gives the device the clock that the storage waits on, so that each logged call carries the
  // time it was made.
  host.clock = &clock;
  host.clearLog();
  storage.Projection();
  const std::vector<Op> ops = WritesByKey(host);

  // The keys of a slot: six from 1 + 6 s, ten from 490 + 10 s for devices, and one at 1130 + s.
  // Slot 5 has 31 to 36, 540 to 549 and 1135. The ten of slot 63 end at 1129, right before the
  // last range, so a group slot has none; computed for one, they would be keys of other slots.
  auto keysOf = [](int32_t s, bool ten) {
    std::vector<int32_t> k;
    for (int32_t i = 0; i < 6; ++i) k.push_back(1 + 6 * s + i);
    if (ten) {
      for (int32_t i = 0; i < 10; ++i) k.push_back(490 + 10 * s + i);
    }
    k.push_back(1130 + s);
    return k;
  };
  // The orders differ by kind. A ballast has its six keys switched on before its ten are switched
  // off, an emergency unit starts with its ten. A group names six objects but switches on and
  // flags only five, so key 408 gets a name and nothing else.
  const OrderCase cases[] = {
      {"ballast at slot 5", keysOf(5, true),
       Join({Keys("name", 31, 36),
             {"name 1135"},
             Keys("on", 31, 36),
             {"on 1135"},
             Keys("off", 540, 549),
             Keys("flags", 31, 36),
             {"flags 1135"}})},
      {"emergency unit at slot 2", keysOf(2, true),
       Join({Keys("name", 510, 519),
             Keys("name", 13, 18),
             {"name 1132"},
             Keys("on", 510, 519),
             {"on 1132"},
             Keys("on", 13, 18),
             Keys("flags", 13, 18),
             Keys("flags", 510, 519),
             {"flags 1132"}})},
      {"group 3 at slot 67", keysOf(67, false),
       Join({Keys("name", 403, 408),
             {"name 1197"},
             Keys("on", 403, 407),
             {"on 1197"},
             Keys("flags", 403, 407),
             {"flags 1197"}})},
      {"empty device slot 0", keysOf(0, true),
       Join({Keys("off", 1, 6), Keys("off", 490, 499), {"off 1130"}})},
      {"empty group slot 70", keysOf(70, false), Join({Keys("off", 421, 426), {"off 1200"}})},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const Op& op : ops) {
      const int32_t key = std::stoi(op.what.substr(op.what.find(' ') + 1));
      // Keeps every write to one of the slot's keys, of whatever kind, so that an unexpected extra
      // write breaks the comparison too.
      if (std::find(c.keys.begin(), c.keys.end(), key) != c.keys.end()) got.push_back(op.what);
    }
    EXPECT_EQ(got, c.expected);
  }

  // The image blocks first, 1 ms apart; the scene entry; the slots; the script blocks last, with
  // no pause anywhere after the image blocks.
  ASSERT_GT(ops.size(), 26u);
  for (std::size_t b = 0; b < 8; ++b) {
    EXPECT_EQ(ops[b].what, "store " + std::to_string(plugin::kImageBlockIds[b]));
    // Block b is stored at b ms, so the last one goes out at 7 ms.
    EXPECT_EQ(ops[b].at, static_cast<int64_t>(b));
  }
  EXPECT_EQ(ops[8].what, "on 481");
  EXPECT_EQ(ops[9].what, "name 481");
  EXPECT_EQ(ops[10].what, "off 1");  // slot 0 comes first
  for (std::size_t b = 0; b < 8; ++b) {
    EXPECT_EQ(ops[ops.size() - 8 + b].what, "store " + std::to_string(plugin::kScriptBlockIds[b]));
  }
  for (std::size_t n = 8; n < ops.size(); ++n) {
    // From the scene entry on, everything happens at 7 ms: no more waiting once the image is
    // stored.
    ASSERT_EQ(ops[n].at, 7) << ops[n].what;
    ASSERT_NE(ops[n].what.rfind("other", 0), 0u) << ops[n].what;
  }
}

TEST_F(ProjectionTest, FullRebuildClearsOneKeyPerMillisecond) {
  Image image;
  // A 1 in byte 2 of the image asks for the full rebuild. The byte lies within the record of slot
  // 0, which stays empty here.
  image.bytes[2] = 1;
  image.writeTo(*store);
  store->BlocksWritten = store->ImageBlocksWritten = true;
  host.clock = &clock;
  host.clearLog();
  storage.Projection();
  const std::vector<Op> ops = WritesByKey(host);

  // The sweep starts once the blocks are stored (t = 7) and waits after each key, the text-block
  // keys being passed over without a wait.
  const struct {
    // Key k is cleared at 6 + k ms up to 481, at 487 ms. Keys 482 to 485 hold text blocks and cost
    // no time, so 486 follows at 488 ms, and 1209 comes 723 keys later at 1211 ms.
    const char* what;
    int64_t at;
  } cases[] = {{"off 1", 7}, {"off 2", 8}, {"off 481", 487}, {"off 486", 488}, {"off 1209", 1211}};
  for (const auto& c : cases) {
    const auto it =
        std::find_if(ops.begin(), ops.end(), [&](const Op& o) { return o.what == c.what; });
    // Fatal, because the iterator is dereferenced on the next line.
    ASSERT_NE(it, ops.end()) << c.what;
    EXPECT_EQ(it->at, c.at) << c.what;
  }
  // 2032 keys later: the scene entry once more, then the steps without pauses.
  std::vector<std::string> after;
  for (const Op& op : ops) {
    // The sweep waits after its last key as well, so none of its own writes carry this time; what
    // does carry it is the work that follows. The waits also count keys that the application does
    // not have, as its own end at 1222.
    if (op.at == 7 + 2032) after.push_back(op.what);
  }
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[0], "off 481");
  EXPECT_EQ(after[1], "on 481");
  EXPECT_EQ(after[2], "name 481");
  EXPECT_EQ(clock.nowMs(), 7 + 2032);
}

// ---------------------------------------------------------------------------------------------
// What each kind of slot does to its keys

enum class Check { On, Off, Untouched, Named, Unnamed, Flags, NoFlags };

// A check on a range of keys, both ends included. `text` is read for Named alone and `flags` for
// Flags alone; the latter is the image's byte before the bits that are not written are taken off.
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
  // Object i of the range gets flag byte i. A group passes 5 as the count, since its sixth object
  // has no flags; more than 6 would run past the table.
  for (int i = 0; i < count; ++i) e.push_back({Check::Flags, first + i, first + i, {}, kDp[i]});
  return e;
}

std::vector<SlotCase> SlotCases() {
  std::vector<SlotCase> cases;
  {
    // The ten keys have to be off and neither named nor flagged, as they are of use to emergency
    // units only. The object at 1135 takes the first flag byte, the same as key 31.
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
    // Here the ten objects are in use. The first eight share the second flag byte and the last two
    // take the first, as does the single object 1132.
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
  // Slot 70 counted from the start of the keys: 1 + 6 * 70 is 421 and 1130 + 70 is 1200. An empty
  // slot is written to, with its parameters set to 0, and its objects are left alone.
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
  // Present in each run whatever the slots hold. Keys 486 to 489 lie between the blocks and the
  // first ten of slot 0 and belong to no slot, so a normal run must not touch them.
  cases.push_back({"scene entry",
                   [](Image&) {},
                   {{Check::On, 481, 481},
                    {Check::Named, 481, 481, "Scene"},
                    {Check::NoFlags, 481, 481},
                    {Check::Untouched, 486, 489}}});
  // Neither empty nor a device: the kind does not fit the range of the slot. Unlike an empty slot
  // it is not switched off, so the write counts have to be 0.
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
  // Fills all 15 bytes, so the next byte is already the "D" of the group text. The name has to end
  // there and go on with the address. Type 7 also shows that a type other than 1 is named as a
  // ballast.
  cases.push_back({"prefix without terminator ends with its field",
                   [](Image& im) {
                     std::memset(&im.bytes[6192], 'B', 15);
                     im.node(5, 5, 0, 7);
                   },
                   {{Check::Named, 31, 36, "BBBBBBBBBBBBBBB5"}}});
  // Names go by the address in the record, switches and flags by the slot. Address 200 gives 1 + 6
  // * 200, keys 1201 to 1206, which exist; its ten and its single key would be 2490 and 1330,
  // which do not. The parameters of slot 3 from 520 on are switched as usual.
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
    // A new device, clock and storage for each case, so that the counters start at 0. The block
    // store is shared, which is why image and marks are set again each time.
    fakes::FakeEtsDevice h;
    // The checks read counters and values, not the log, so the calls need not be recorded.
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
        // No default branch, so a compiler that warns about unhandled enumerators can point to a
        // new kind of check that is missing here.
        switch (e.check) {
          case Check::On:
            // The type tells on from off as well as the number does: on is written as I1 with 1,
            // off as I4 with 0.
            EXPECT_EQ(p.value.type, HostValueType::I1);
            EXPECT_EQ(p.value.number, 1);
            break;
          case Check::Off:
            EXPECT_EQ(p.value.type, HostValueType::I4);
            EXPECT_EQ(p.value.number, 0);
            // The value alone could be 0 without any write, so at least one is asked for.
            EXPECT_GE(p.valueWrites, 1);
            break;
          case Check::Untouched:
            EXPECT_EQ(p.valueWrites, 0);
            break;
          case Check::Named:
            EXPECT_EQ(o.text, e.text);
            // Each name is written twice by the projection, so two writes mean that the object was
            // named exactly once.
            EXPECT_EQ(o.textWrites, 2);
            break;
          case Check::Unnamed:
            EXPECT_EQ(o.textWrites, 0);
            break;
          case Check::Flags:
            // Five separate switches make up the flags; with fewer the comparison of the byte
            // could still pass by chance.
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
  // Only the value 1 asks for the rebuild. The row with 2 shows that it is not enough to be
  // nonzero.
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
      // Cleared once by the sweep; nothing after it writes to them.
      EXPECT_EQ(h.parameterWithKey(key).valueWrites, c.spareKeysCleared ? 1 : 0) << key;
    }
    // The scene entry is cleared twice by the rebuild and then switched on.
    EXPECT_EQ(h.parameterWithKey(481).value.type, HostValueType::I1);
    // With the rebuild the sweep clears the entry, it is cleared once more afterwards and then
    // switched on, which makes three writes. Without it there is the switching on alone.
    EXPECT_EQ(h.parameterWithKey(481).valueWrites, c.fullRebuild == 1 ? 3 : 1);
    // A present device is cleared first and switched on after.
    EXPECT_EQ(h.parameterWithKey(31).value.type, HostValueType::I1);
    // One clearing write from the sweep and one that switches the key on. The slot's own work does
    // not clear it a second time.
    EXPECT_EQ(h.parameterWithKey(31).valueWrites, c.fullRebuild == 1 ? 2 : 1);
    for (uint16_t id : piping::kBlockIdOfSlot) {
      const auto& p = h.parameterWithKey(id);
      // The sweep must pass over the block keys: clearing one would turn the stored text into a
      // number and lose the configuration.
      EXPECT_EQ(p.value.type, HostValueType::Text) << id;
      const bool imageBlock =
          std::find(plugin::kImageBlockIds.begin(), plugin::kImageBlockIds.end(), id) !=
          plugin::kImageBlockIds.end();
      // The script mark is not set in this test, so the script keys see no write at all, neither
      // from storing nor from the sweep.
      EXPECT_EQ(p.valueWrites, imageBlock ? 1 : 0) << id;
    }
  }
}

// The marks are set once, for the first run. The second run works again without setting them and
// takes the new image: the ballast of slot 5 is gone, so key 31 changes from on to off.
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
  // Switched off after the device was filled, so parameters and objects are there to be counted
  // but the host hands out no collection to reach them by. The run has to end without a single
  // write.
  host.parameterCollection = false;
  host.objectCollection = false;
  Image image;
  image.node(5, 5, 0, 0);
  runWithImage(image);
  for (const auto& p : host.parameters) EXPECT_EQ(p.valueWrites, 0);
  for (const auto& o : host.objects) EXPECT_EQ(o.textWrites + o.flagWrites, 0);
}

}  // namespace
