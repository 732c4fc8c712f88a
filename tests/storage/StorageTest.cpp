/*
 * Checks how plugin::ProjectStorage moves parameter and object texts, values, flags, text blocks
 * and a test blob between a fake host and its own buffers, and how the hex text in those blocks
 * becomes the project image. A storage test arranges the fake host, calls the storage, then
 * compares its buffers, the host's state, or the host's log of calls, traces and message boxes.
 * Texts are first copied into fixed-size table entries, and the index is then built from the
 * number that leads each entry, so the table must be built before its index. The block store is
 * owned by the fixture and passed in by reference, which lets tests fill slots directly and look
 * at them afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeEtsDevice.h"
#include "platform/clock/Clock.h"
#include "plugin/ets/storage/ImageText.h"
#include "plugin/ets/storage/ProjectStorage.h"
#include "tool/model/HexText.h"
#include "tool/model/ProjectImage.h"
#include "tool/model/ProjectPersistence.h"

namespace {

using plugin::HostText;
using plugin::HostValue;
using plugin::HostValueType;

// The length search is bounded by the entry size, so an entry without a zero byte would give a
// full-length string instead of a read past its end.
std::string EntryText(const plugin::ProjectStorage::Entry& e) {
  return std::string(e.data(), strnlen(e.data(), e.size()));
}

// Member order matters here: storage is built from host, clock and *store, and C++ initialises
// members in declaration order, so it has to stay last. The store lives on the heap because its
// slots hold 65000 bytes each, and sixteen of them come to about a megabyte.
class StorageTest : public ::testing::Test {
 protected:
  fakes::FakeEtsDevice host;
  platform::FakeClock clock;
  std::unique_ptr<plugin::BlockStore> store = std::make_unique<plugin::BlockStore>();
  fakes::StorageOnly storage{host, clock, *store};

  // Gives the slot's text up to its first zero, or all of its bytes when there is none, as a
  // completely filled slot has no terminator.
  std::string slotText(std::size_t slot) const {
    const auto& s = store->slots[slot];
    return std::string(reinterpret_cast<const char*>(s.data()),
                       strnlen(reinterpret_cast<const char*>(s.data()), s.size()));
  }
};

// ---------------------------------------------------------------------------------------------
// Keys and indexes

struct KeyCase {
  const char* text;
  // 0 when the text has no leading number, -1 when the number lies outside 0 to 2048.
  int32_t key;
};

// Leading white space and a sign are accepted and parsing ends at the first other character, so "
// 17x" gives 17 and "Alpha 12" gives 0. Unlike plain atoi, a number outside the key range gives
// -1: 2048 is the last good key and 2049 is already too large. "-0" is still 0, while "-3" is
// refused.
TEST(KeyOf, ParsesTheLeadingNumberLikeAtoi) {
  const KeyCase cases[] = {
      {"482 Text block", 482},
      {"Alpha 12", 0},
      {"   17x", 17},
      {"+5 plus", 5},
      {"-0", 0},
      {"-3 minus", -1},
      {"2048", 2048},
      {"2049", -1},
      {"99999999999999999999", -1},
      {"", 0},
      {"\t9", 9},
      {"0012-Dali", 12},
  };
  for (const KeyCase& c : cases) {
    // The entry starts zeroed and at most size - 1 characters are copied, so the last byte stays a
    // terminator. The twenty nines fit whole, which makes that case test an overflowing number and
    // not a cut text.
    plugin::ProjectStorage::Entry e{};
    std::strncpy(e.data(), c.text, e.size() - 1);
    EXPECT_EQ(plugin::ProjectStorage::KeyOf(e), c.key) << '"' << c.text << '"';
  }
}

// Host indexes start at 1, so 0 is free to mean that no parameter has the key. The five texts get
// indexes 1 to 5; key 30 is claimed by 4 and 5, and the later one overwrites the earlier.
TEST_F(StorageTest, ParameterIndexFollowsTheKeyOfEachText) {
  host.addParameter("1 First");
  const int32_t block = host.addParameter("482 Block text");
  const int32_t letter = host.addParameter("Anything 17");
  const int32_t first = host.addParameter("30 older");
  const int32_t second = host.addParameter("30 newer");
  storage.BuildParameterTable();
  storage.BuildParameterIndex();

  EXPECT_EQ(storage.parameterIndexOf(482), block);
  EXPECT_EQ(storage.parameterIndexOf(1), 1);
  // A text that starts with a letter has key 0 and no key leads to it.
  for (int32_t key = 1; key <= plugin::kHighestKey; ++key) {
    EXPECT_NE(storage.parameterIndexOf(key), letter) << key;
  }
  // The same number twice: the higher index wins.
  EXPECT_EQ(storage.parameterIndexOf(30), second);
  // Makes sure the two entries really have different indexes; otherwise the check for the higher
  // one would prove nothing.
  EXPECT_NE(first, second);
  // The 17 in "Anything 17" is not at the start, so it is no key. The two lookups after this one
  // lie just outside the key range and must answer 0 as well.
  EXPECT_EQ(storage.parameterIndexOf(17), 0);
  EXPECT_EQ(storage.parameterIndexOf(-1), 0);
  EXPECT_EQ(storage.parameterIndexOf(plugin::kHighestKey + 1), 0);
}

// Rebuilding the index adds and overwrites keys but does not clear old ones. Entry 2 changes from
// key 6 to key 9, and afterwards both keys lead to 2, so a hit does not prove that the entry still
// carries that key.
TEST_F(StorageTest, KeysOfEntriesThatNoLongerExistKeepTheirIndex) {
  host.addParameter("5 five");
  host.addParameter("6 six");
  storage.BuildParameterTable();
  storage.BuildParameterIndex();
  host.parameters[2].text = "9 nine";
  storage.BuildParameterTable();
  storage.BuildParameterIndex();
  EXPECT_EQ(storage.parameterIndexOf(9), 2);
  EXPECT_EQ(storage.parameterIndexOf(6), 2);
}

// An object entry is the host's number plus one, a dash and the name, so number 0 becomes "1-Word"
// with key 1. Number -1 becomes 0, which no lookup uses. Number -2 becomes -1, is printed unsigned
// as 4294967295, and is then too large to be a key.
TEST_F(StorageTest, ObjectNumberZeroGivesEntryOneAndKeyOne) {
  const int32_t i = host.addObject(0, "Word");
  host.addObject(-1, "Minus");
  host.addObject(41, "Forty-two");
  host.addObject(-2, "Unsigned");  // "%u" of -1
  EXPECT_EQ(storage.BuildObjectTable(), 0);
  storage.BuildObjectIndex();
  EXPECT_EQ(EntryText(storage.objectEntry(static_cast<std::size_t>(i))), "1-Word");
  EXPECT_EQ(storage.objectIndexOf(1), i);
  EXPECT_EQ(EntryText(storage.objectEntry(2)), "0-Minus");
  EXPECT_EQ(EntryText(storage.objectEntry(3)), "42-Forty-two");
  EXPECT_EQ(storage.objectIndexOf(42), 3);
  EXPECT_EQ(EntryText(storage.objectEntry(4)), "4294967295-Unsigned");
  EXPECT_EQ(plugin::ProjectStorage::KeyOf(storage.objectEntry(4)), -1);
  EXPECT_EQ(storage.objectCount(), 4);
}

// BuildObjectTable returns 0 after a full pass and 1 when it meets a missing item. A null text
// does not end the pass, it only puts "EMPTY" in the entry. Object 3 has a new text that must not
// show up, because the pass ended at object 2.
TEST_F(StorageTest, ObjectWithNoTextOrAMissingItemStopsOrEmpties) {
  host.addObject(3, "Three");
  host.addObject(4, "Four");
  host.addObject(5, "Five");
  ASSERT_EQ(storage.BuildObjectTable(), 0);
  host.objects[1].textState = HostText::Null;
  host.objects[2].present = false;
  host.objects[3].text = "Changed";
  EXPECT_EQ(storage.BuildObjectTable(), 1);
  EXPECT_EQ(EntryText(storage.objectEntry(1)), "EMPTY");
  // The build stopped at the missing item: the entries after it are the earlier ones.
  EXPECT_EQ(EntryText(storage.objectEntry(2)), "5-Four");
  EXPECT_EQ(EntryText(storage.objectEntry(3)), "6-Five");
}

// A text that fails to read and a missing item both leave the earlier entry in place; only a null
// text replaces it, with "EMPTY". The failure at item 1 does not end the pass, since entry 2 is
// still updated. The changed text "99 changed" must not appear, as its read fails.
TEST_F(StorageTest, ParameterTableKeepsEntriesItCannotRead) {
  host.addParameter("10 ten");
  host.addParameter("11 eleven");
  host.addParameter("12 twelve");
  storage.BuildParameterTable();
  host.parameters[1].textState = HostText::Failed;
  host.parameters[2].textState = HostText::Null;
  host.parameters[3].present = false;
  host.parameters[1].text = "99 changed";
  storage.BuildParameterTable();
  EXPECT_EQ(EntryText(storage.parameterEntry(1)), "10 ten");
  EXPECT_EQ(EntryText(storage.parameterEntry(2)), "EMPTY");
  EXPECT_EQ(EntryText(storage.parameterEntry(3)), "12 twelve");
  EXPECT_EQ(storage.parameterCount(), 3);
}

struct CutCase {
  const char* name;
  std::string text;
  std::string entry;  // what the 25-byte entry holds
  int32_t key;        // -1: no key leads to the parameter
};

// An entry holds 24 characters and a zero. Normally the tail is cut, but when leading blanks or
// zeros would push the number over the cut they are dropped first. With 21 blanks before "1215" a
// plain cut would keep only "121" and file the parameter under a wrong key. With 22 blanks before
// "12345" it would leave 12, a valid key, where the number must stay too large. Texts without a
// number, or with only zeros, are cut as they are.
TEST_F(StorageTest, LongTextsAreCutAndKeepTheirKey) {
  const CutCase cases[] = {
      {"tail cut", "1215 " + std::string(60, 'x'), "1215 " + std::string(19, 'x'), 1215},
      {"24 characters fit", "482 " + std::string(20, 'b'), "482 " + std::string(20, 'b'), 482},
      {"25 characters", "482 " + std::string(21, 'b'), "482 " + std::string(20, 'b'), 482},
      // White space or zeros in front of the number would leave no key, or a shorter one.
      {"blanks fill the entry", std::string(30, ' ') + "482 Block", "482 Block", 482},
      {"number across the cut", std::string(21, ' ') + "1215 Text", "1215 Text", 1215},
      {"zeros fill the entry", std::string(24, '0') + "1219 Block", "1219 Block", 1219},
      {"sign and zeros", "+" + std::string(30, '0') + "7 seven", "+7 seven", 7},
      {"all zeros keep key 0", std::string(30, '0') + " z", std::string(24, '0'), 0},
      {"too large stays too large", std::string(22, ' ') + "12345 x", "12345 x", -1},
      {"tabs are white space too", std::string(26, '\t') + "33 tab", "33 tab", 33},
      {"no number", std::string(30, ' ') + "Alpha", std::string(24, ' '), 0},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case puts its parameter alone at the first index, so no key from an
    // earlier case can answer the lookup.
    fakes::FakeEtsDevice h;
    h.recording = false;
    const int32_t p = h.addParameter(c.text);
    fakes::StorageOnly s{h, clock, *store};
    s.BuildParameterTable();
    s.BuildParameterIndex();
    const auto& e = s.parameterEntry(static_cast<std::size_t>(p));
    EXPECT_EQ(e.back(), '\0');
    EXPECT_EQ(EntryText(e), c.entry);
    EXPECT_EQ(plugin::ProjectStorage::KeyOf(e), c.key);
    // Keys 0 and -1 cannot be looked up, so the index is checked only for positive ones.
    if (c.key > 0) {
      EXPECT_EQ(s.parameterIndexOf(c.key), p);
    }
  }
  // Objects lead with their number: the tail is what goes.
  host.addObject(1208, std::string(40, 'y'));
  ASSERT_EQ(storage.BuildObjectTable(), 0);
  storage.BuildObjectIndex();
  EXPECT_EQ(EntryText(storage.objectEntry(1)), "1209-" + std::string(19, 'y'));
  EXPECT_EQ(storage.objectIndexOf(1209), 1);
}

// The tables end at index 2047, whatever the host offers. Both kinds get 2100 items, so a loop
// bounded by the host's count alone would ask for item 2048 and show in the log.
TEST_F(StorageTest, ItemsBeyondTheLastEntryAreNeverAskedFor) {
  host.recording = false;
  for (int i = 1; i <= 2100; ++i) host.addParameter(std::to_string(i) + " p");
  for (int i = 1; i <= 2100; ++i) host.addObject(static_cast<int16_t>(i), "o");
  host.recording = true;
  storage.BuildParameterTable();
  ASSERT_EQ(storage.BuildObjectTable(), 0);
  // A null buffer of size 0 skips the copy but not the pass over the objects: each of the two
  // passes still pauses 1 ms for each of 2047 objects, which gives 4094 ms on the clock.
  storage.ReadAllObjectFlags(nullptr, 0);
  storage.WriteAllObjectFlags(nullptr, 0);
  EXPECT_EQ(clock.nowMs(), 2 * 2047);
  for (const std::string& call : host.calls) {
    EXPECT_EQ(call.find("(2048)"), std::string::npos) << call;
    EXPECT_EQ(call.find("(2049)"), std::string::npos) << call;
  }
  // The count is the host's own and is not limited to the table, so it must not be used as a bound
  // for entry indexes.
  EXPECT_EQ(storage.parameterCount(), 2100);
  std::vector<uint8_t> table(plugin::kTableSize);
  EXPECT_EQ(storage.BuildParameterTable(table.data(), table.size()), 2100);
  EXPECT_STREQ(reinterpret_cast<const char*>(&table[2047 * plugin::kTableEntrySize]), "2047 p");
}

// ---------------------------------------------------------------------------------------------
// Parameter operations

TEST_F(StorageTest, IndexZeroMakesNoHostCall) {
  host.addParameter("1 one");
  host.clearLog();
  // Index 0 means "no parameter", and both setters must return before they touch the host at all.
  storage.SetParameterOne(0);
  storage.SetParameterZero(0);
  EXPECT_EQ(host.hostCalls, 0u);
}

struct ValueWriteCase {
  const char* name;
  uint16_t index;
  // The lambdas capture nothing, so they convert to this plain function pointer. They also narrow
  // the index for the two setters, which are called with 8 bits, while WriteParameterValue is
  // called with 16.
  void (*op)(plugin::ProjectStorage&, uint16_t);
  HostValueType type;
  int32_t number;
};

// The variant type is part of what the host receives: SetParameterOne writes a one-byte integer,
// SetParameterZero and WriteParameterValue a four-byte one. The old value is a text holding number
// 5, so both type and number have to be replaced. The value 258 does not fit in a byte and would
// show any narrowing.
TEST_F(StorageTest, ValueWritersUseTheirVariantTypes) {
  const ValueWriteCase cases[] = {
      {"one", 1,
       [](plugin::ProjectStorage& s, uint16_t i) { s.SetParameterOne(static_cast<uint8_t>(i)); },
       HostValueType::I1, 1},
      {"zero", 1,
       [](plugin::ProjectStorage& s, uint16_t i) { s.SetParameterZero(static_cast<uint8_t>(i)); },
       HostValueType::I4, 0},
      {"value", 1, [](plugin::ProjectStorage& s, uint16_t i) { s.WriteParameterValue(i, 258); },
       HostValueType::I4, 258},
      // Only the two setters skip index 0; a value write goes to whatever the host has there.
      {"value at index 0", 0,
       [](plugin::ProjectStorage& s, uint16_t i) { s.WriteParameterValue(i, 9); },
       HostValueType::I4, 9},
  };
  for (const ValueWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeEtsDevice h;
    // Index 0 is made present so that the write in the last case has somewhere to land.
    h.parameters[0].present = true;
    h.addParameter("1 one", {HostValueType::Text, 5, "old"});
    fakes::StorageOnly s{h, clock, *store};
    c.op(s, c.index);
    // Looks at all parameters, not just the target, so a write that lands on a neighbour is caught
    // too.
    for (std::size_t i = 0; i < h.parameters.size(); ++i) {
      const auto& p = h.parameters[i];
      if (i == c.index) {
        EXPECT_EQ(p.value.type, c.type);
        EXPECT_EQ(p.value.number, c.number);
        EXPECT_EQ(p.valueWrites, 1);
      } else {
        EXPECT_EQ(p.valueWrites, 0);
      }
    }
  }
}

// Writers depend on the value being readable: with reading blocked, none of the three reaches the
// host, and the write count stays 0. A failed read returns false and leaves the caller's variable
// alone, here at -77. An index without a parameter, such as 99, fails in the same way.
TEST_F(StorageTest, AValueThatCannotBeReadIsNeitherReadNorWritten) {
  const int32_t i = host.addParameter("3 three", {HostValueType::I4, 0x1234, {}});
  host.parameters[static_cast<std::size_t>(i)].valueReadable = false;
  int32_t value = -77;
  EXPECT_FALSE(storage.ReadParameterValue(static_cast<uint16_t>(i), value));
  EXPECT_EQ(value, -77);
  storage.SetParameterOne(static_cast<uint8_t>(i));
  storage.SetParameterZero(static_cast<uint8_t>(i));
  storage.WriteParameterValue(static_cast<uint16_t>(i), 5);
  EXPECT_EQ(host.parameters[static_cast<std::size_t>(i)].valueWrites, 0);

  host.parameters[static_cast<std::size_t>(i)].valueReadable = true;
  EXPECT_TRUE(storage.ReadParameterValue(static_cast<uint16_t>(i), value));
  EXPECT_EQ(value, 0x1234);
  EXPECT_FALSE(storage.ReadParameterValue(99, value));
}

struct TextReadCase {
  const char* name;
  bool present;
  HostText state;
  std::string text;
  // Size of the output buffer with the terminator included: 23 leaves 22 characters, and 3 turns
  // "EMPTY" into "EM".
  std::size_t cap;
  const char* parameterAnswer;
  const char* objectAnswer;  // nullptr: the object cannot be reached, the output stays
};

// Parameters and objects answer differently when there is no text to give. A parameter tells a
// null text ("EMPTY") from a failed read or a missing item ("fauil"). An object gives "EMPTY" for
// both null and failed text, and for a missing item returns false without touching the buffer.
TEST_F(StorageTest, TextReadsGiveTheirFallbacks) {
  const TextReadCase cases[] = {
      {"text", true, HostText::Ok, "7 Seven", 23, "7 Seven", "7 Seven"},
      {"null text", true, HostText::Null, "", 23, "EMPTY", "EMPTY"},
      {"failed text", true, HostText::Failed, "", 23, "fauil", "EMPTY"},
      {"no item", false, HostText::Ok, "", 23, "fauil", nullptr},
      {"cut to the buffer", true, HostText::Ok, std::string(40, 'z'), 23, "zzzzzzzzzzzzzzzzzzzzzz",
       "zzzzzzzzzzzzzzzzzzzzzz"},
      {"small buffer", true, HostText::Null, "", 3, "EM", "EM"},
  };
  for (const TextReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeEtsDevice h;
    h.addParameter(c.text);
    h.addObject(6, c.text);
    h.parameters[1].present = h.objects[1].present = c.present;
    h.parameters[1].textState = h.objects[1].textState = c.state;
    fakes::StorageOnly s{h, clock, *store};
    char out[64];
    // The filler shows a missing terminator as trailing '#' characters, and shows afterwards
    // whether the buffer was written at all.
    std::memset(out, '#', sizeof out);
    s.ReadParameterText(1, out, c.cap);
    EXPECT_STREQ(out, c.parameterAnswer);
    std::memset(out, '#', sizeof out);
    out[63] = 0;
    EXPECT_EQ(s.ReadObjectText(1, out, c.cap), c.objectAnswer != nullptr);
    if (c.objectAnswer != nullptr) {
      EXPECT_STREQ(out, c.objectAnswer);
    } else {
      EXPECT_EQ(out[0], '#');
    }
  }
}

// The text ends at the given limit or at the first zero, whichever comes first. The first message
// has no terminator and must stop after 3 characters; the second has a limit of 9 but ends at the
// zero after "Lamp".
TEST_F(StorageTest, TextWritesStopAtTheEndOfTheMessage) {
  host.addParameter("8 eight");
  host.addObject(8, "nine");
  const char message[] = {'N', 'e', 'w', 'X', 'Y'};  // no terminator inside the limit
  storage.WriteParameterText(1, message, 3);
  storage.WriteObjectText(1, "Lamp\0junk", 9);
  EXPECT_EQ(host.parameters[1].text, "New");
  EXPECT_EQ(host.objects[1].text, "Lamp");
  EXPECT_EQ(host.objects[1].textWrites, 2);
  host.clearLog();
  // The log must hold the lookup and nothing more, as there is no object to write to.
  storage.WriteObjectText(5, "x", 1);  // no such object
  EXPECT_EQ(host.calls, std::vector<std::string>{"object(5)"});
}

// ---------------------------------------------------------------------------------------------
// Object flags

struct FlagReadCase {
  const char* name;
  int32_t priority;
  bool on;
  uint8_t flags;
};

// The low two bits hold the priority in reverse: 0 gives 3, 1 gives 1, 2 gives 2 and 3 gives 0,
// and an out-of-range priority adds no bits. The switches add 0x5C when all are on, so priority 0
// gives 0x5C + 3 = 0x5F. The byte has no bit for the update switch.
TEST_F(StorageTest, ReadObjectFlagsBuildsTheConfigurationByte) {
  const FlagReadCase cases[] = {
      {"priority 0, all on", 0, true, 0x5F},    {"priority 3, all off", 3, false, 0x00},
      {"priority 1", 1, false, 0x01},           {"priority 2", 2, false, 0x02},
      {"priority out of range", 7, true, 0x5C},
  };
  host.addObject(0, "o");
  for (const FlagReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.objects[1].priority = c.priority;
    host.objects[1].flag = {c.on, c.on, c.on, c.on, c.on};
    EXPECT_EQ(storage.ReadObjectFlags(1), c.flags);
  }
  // An object that cannot be reached gives 1 and a missing device gives 0. Both are also valid
  // results, for priority 1 and priority 3 with all switches off, so a caller cannot recognise a
  // failure from the byte alone.
  host.objects[1].subObject = false;
  EXPECT_EQ(storage.ReadObjectFlags(1), 1);
  EXPECT_EQ(storage.ReadObjectFlags(2), 1);
  host.device = false;
  EXPECT_EQ(storage.ReadObjectFlags(1), 0);
}

// 0xB7 is 1011 0111 in binary: bits 2, 4 and 7 turn communication, write and update on, and the
// clear bits 3 and 6 turn read and transmit off. The low two bits and bit 5 cause no host call, so
// the priority is not written. The object is fetched once for all five writes.
TEST_F(StorageTest, WriteObjectFlagsWritesFiveSwitchesInOrder) {
  host.addObject(0, "o");
  host.objects[1].flag = {false, true, false, true, false};
  host.clearLog();
  storage.WriteObjectFlags(1, 0xB7);
  const std::vector<std::string> expected{"object(1)",
                                          "O1.writeFlag communication=1",
                                          "O1.writeFlag read=0",
                                          "O1.writeFlag write=1",
                                          "O1.writeFlag transmit=0",
                                          "O1.writeFlag update=1"};
  EXPECT_EQ(host.calls, expected);
}

// Byte i of the block belongs to object i, and byte 0 to none. Reading and writing both wait 1 ms
// before each object, so five objects take 5 ms per pass.
TEST_F(StorageTest, AllObjectFlagsPauseOneMillisecondPerObject) {
  for (int i = 0; i < 5; ++i) host.addObject(static_cast<int16_t>(i), "o");
  host.objects[3].flag = {true, true, true, true, false};
  std::array<uint8_t, plugin::kObjectFlagsBlockSize> block{};
  block.fill(0xEE);
  // Gives the fake the clock, so that callTimes holds the time of each entry in calls at the same
  // position.
  host.clock = &clock;
  host.clearLog();
  storage.ReadAllObjectFlags(block.data(), block.size());
  EXPECT_EQ(clock.nowMs(), 5);
  // The pause comes before each object: object i is asked for at i ms.
  for (std::size_t n = 0; n < host.calls.size(); ++n) {
    if (host.calls[n].rfind("object(", 0) == 0) {
      // "object(" is 7 characters long, so the text from position 7 starts with the index, and
      // stoi stops at the closing bracket.
      EXPECT_EQ(host.callTimes[n], std::stoi(host.calls[n].substr(7))) << host.calls[n];
    }
  }
  // The buffer was filled with 0xEE, so the zeros at 0 and 6 show that the whole block is copied
  // out, including bytes that have no object.
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[1], 0x03);
  EXPECT_EQ(block[3], 0x5F);
  EXPECT_EQ(block[6], 0);

  std::array<uint8_t, plugin::kObjectFlagsBlockSize> in{};
  in[2] = 0x4F;
  in[5] = 0xB7;
  host.clearLog();
  storage.WriteAllObjectFlags(in.data(), in.size());
  EXPECT_EQ(clock.nowMs(), 10);
  for (std::size_t n = 0; n < host.calls.size(); ++n) {
    if (host.calls[n].rfind("object(", 0) == 0) {
      // The clock was not reset after the read pass, so the write pass starts at 5 ms.
      EXPECT_EQ(host.callTimes[n], 5 + std::stoi(host.calls[n].substr(7))) << host.calls[n];
    }
  }
  // Only switch bits reach the object: 0x4F loses its two priority bits and becomes 0x4C, and 0xB7
  // also loses bit 5 and becomes 0x94. The storage's own block keeps the byte as it came, 0xB7.
  EXPECT_EQ(host.objects[2].flagsByte(), 0x4C);
  EXPECT_EQ(host.objects[5].flagsByte(), 0x94);
  EXPECT_EQ(host.objects[1].flagsByte(), 0x00);
  EXPECT_EQ(storage.objectFlagsBlock()[5], 0xB7);

  // Without the object collection the pass ends before its first pause, so the clock stays at 10.
  host.objectCollection = false;
  storage.WriteAllObjectFlags(in.data(), in.size());
  EXPECT_EQ(clock.nowMs(), 10);
}

struct CopyCase {
  const char* name;
  std::size_t size;  // what the message offers
};

TEST_F(StorageTest, BlockCopiesStayInsideTheMessageAndTheStore) {
  // Under AddressSanitizer every buffer below is exactly the size given, so a copy past the
  // message or past the 2048-byte flag block shows.
  const CopyCase cases[] = {{"nothing", 0}, {"short", 10}, {"exact", 2048}, {"larger", 3000}};
  for (int i = 0; i < 4; ++i) host.addObject(static_cast<int16_t>(i), "o");
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The store starts from 0x11 in every object's byte.
    {
      std::vector<uint8_t> fill(plugin::kObjectFlagsBlockSize, 0x11);
      storage.WriteAllObjectFlags(fill.data(), fill.size());
    }
    std::vector<uint8_t> in(c.size, 0x4F);
    storage.WriteAllObjectFlags(c.size ? in.data() : nullptr, c.size);
    const auto& block = storage.objectFlagsBlock();
    // A short message replaces only the start of the block. With 10 bytes, bytes 5 to 9 become
    // 0x4F and byte 10 onwards keeps 0x11. The check starts at 5 because the four objects own
    // bytes 1 to 4.
    const std::size_t taken = std::min(c.size, block.size());
    for (std::size_t i = 5; i < block.size(); ++i) {
      ASSERT_EQ(block[i], i < taken ? 0x4F : 0x11) << i;
    }

    std::vector<uint8_t> out(c.size, 0xEE);
    storage.ReadAllObjectFlags(c.size ? out.data() : nullptr, c.size);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Bytes of a larger message beyond the block must keep their filler: with 3000 bytes, 2048
      // to 2999 stay 0xEE.
      const uint8_t expected = i >= block.size() ? 0xEE : block[i];
      ASSERT_EQ(out[i], expected) << i;
    }
    // Written and read back: 0x4F (priority 0 reads as the two low bits set).
    if (c.size > 2) {
      EXPECT_EQ(out[2], 0x4F);
    }

    std::vector<uint8_t> table(c.size, 0xEE);
    storage.BuildObjectTable(c.size ? table.data() : nullptr, c.size);
    // Entry 1 starts one entry size into the table, so it can be checked only when the buffer
    // reaches that far. Object number 0 appears there as "1-o".
    if (c.size > plugin::kTableEntrySize) {
      EXPECT_STREQ(reinterpret_cast<const char*>(&table[plugin::kTableEntrySize]), "1-o");
    }
    storage.BuildParameterTable(c.size ? table.data() : nullptr, c.size);
  }
}

// ---------------------------------------------------------------------------------------------
// Text blocks

TEST_F(StorageTest, LoadAllBlocksReadsTheSixteenBlocksInStartOrder) {
  host.fillLikeApplication();
  for (uint16_t id : piping::kBlockIdOfSlot) {
    host.parameterWithKey(id).value.text = "text of " + std::to_string(id);
  }
  host.clearLog();
  // Neither the table nor the index is built beforehand; the block calls find their parameters by
  // key without that step from the caller.
  storage.LoadAllBlocks();
  std::vector<int32_t> keysRead;
  for (const std::string& call : host.calls) {
    if (call.find(".readValue") == std::string::npos) continue;
    const int32_t index = std::stoi(call.substr(1));
    // Key 1221 sits at index 1 and key 482 at index 740, so 1222 minus the index gives the key
    // back. The first character of the logged call is skipped to reach the number.
    keysRead.push_back(1222 - index);  // the fake lists keys in reverse order
  }
  const std::vector<int32_t> order{482,  483,  484,  485,  1210, 1211, 1212, 1213,
                                   1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221};
  EXPECT_EQ(keysRead, order);
  for (std::size_t slot = 0; slot < 16; ++slot) {
    EXPECT_EQ(slotText(slot), "text of " + std::to_string(piping::kBlockIdOfSlot[slot]));
  }
}

struct LoadCase {
  const char* name;
  HostValue value;
  bool readable;
  std::string slot;  // the slot's text afterwards; "k..." when the slot is left as it was
  bool unchanged;
};

// A slot has 65000 bytes and one is kept for the terminator, so 64999 characters fit and longer
// texts are cut to that. Loading ends at a zero inside the text. A value that is no text, or
// cannot be read, leaves the slot alone, while an empty text is still a text and clears it.
TEST_F(StorageTest, LoadBlockNeverOverrunsItsSlotAndTakesOnlyText) {
  const std::string full(64999, 'a');
  const LoadCase cases[] = {
      {"short text", {HostValueType::Text, 0, "abc"}, true, "abc", false},
      {"64999 characters fit", {HostValueType::Text, 0, full}, true, full, false},
      {"65000 characters", {HostValueType::Text, 0, std::string(65000, 'a')}, true, full, false},
      {"70000 characters", {HostValueType::Text, 0, std::string(70000, 'a')}, true, full, false},
      {"zero inside the text",
       {HostValueType::Text, 0, std::string("ab\0cd", 5)},
       true,
       "ab",
       false},
      {"empty text", {HostValueType::Text, 0, ""}, true, "", false},
      {"four-byte integer", {HostValueType::I4, 5, {}}, true, {}, true},
      {"one-byte integer", {HostValueType::I1, 1, {}}, true, {}, true},
      {"null value", {HostValueType::Null, 0, {}}, true, {}, true},
      {"other variant", {HostValueType::Other, 0, {}}, true, {}, true},
      {"value cannot be read", {HostValueType::Text, 0, "never"}, false, {}, true},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeEtsDevice h;
    h.recording = false;
    h.fillLikeApplication(1221, 0);
    h.parameterWithKey(483).value = c.value;
    h.parameterWithKey(483).valueReadable = c.readable;
    // Distinct fillers make stray writes visible: 'k' shows what the load left alone in its own
    // slot, 'n' shows that the next slot was not reached.
    store->slots[1].fill('k');
    store->slots[2].fill('n');
    fakes::StorageOnly s{h, clock, *store};
    s.LoadBlock(483, 1);
    EXPECT_EQ(store->slots[2][0], 'n');  // the next slot is never reached
    if (c.unchanged) {
      EXPECT_EQ(std::count(store->slots[1].begin(), store->slots[1].end(), 'k'), 65000);
      continue;
    }
    EXPECT_EQ(slotText(1), c.slot);
    // The terminator is copied; what follows it keeps its contents.
    if (c.slot.size() + 1 < store->slots[1].size()) {
      EXPECT_EQ(store->slots[1][c.slot.size() + 1], 'k');
    }
  }
}

TEST_F(StorageTest, StoreBlockWritesTheSlotTextUpToItsFirstZero) {
  host.fillLikeApplication(1221, 0);
  std::memcpy(store->slots[9].data(), "abc\0def", 7);
  storage.StoreBlock(1215, 9);
  EXPECT_EQ(host.parameterWithKey(1215).value.type, HostValueType::Text);
  EXPECT_EQ(host.parameterWithKey(1215).value.text, "abc");

  // StoreBlock can send all 65000 bytes of a slot without a zero, one character more than
  // LoadBlock would take back, since loading keeps a byte for the terminator.
  store->slots[9].fill('q');  // no zero anywhere: the text ends with the slot
  storage.StoreBlock(1215, 9);
  EXPECT_EQ(host.parameterWithKey(1215).value.text, std::string(65000, 'q'));
}

// Key 482 has no parameter here, so loading must keep the slot's contents, and storing must not
// fall back to some other parameter.
TEST_F(StorageTest, BlockWithoutItsParameterIsLeftAlone) {
  host.addParameter("1 one", {HostValueType::Text, 0, "one"});
  store->slots[0].fill('s');
  storage.LoadBlock(482, 0);
  storage.StoreBlock(482, 0);
  EXPECT_EQ(store->slots[0][0], 's');
  EXPECT_EQ(host.parameters[1].valueWrites, 0);
}

// ---------------------------------------------------------------------------------------------
// Test blob

TEST_F(StorageTest, BlobNeverStoredReadsAsCreated) {
  // A null answer from the host means that nothing has been stored yet. The read then fills the
  // buffer with its defaults, 200 followed by 512 zeros, and traces that at level 4 without
  // showing a message box.
  host.blobKind = plugin::ExtDataKind::Null;
  storage.ReadTestBlob();
  const auto& blob = storage.testBlob();
  EXPECT_EQ(blob[0], 200);
  for (std::size_t i = 1; i < blob.size(); ++i) ASSERT_EQ(blob[i], 0) << i;
  ASSERT_EQ(host.traces.size(), 1u);
  EXPECT_EQ(host.traces[0], (std::pair<int, std::string>{4, "Created new BLOB data"}));
  EXPECT_TRUE(host.boxes.empty());
}

struct BlobReadCase {
  const char* name;
  plugin::ExtDataKind kind;
  std::vector<uint8_t> bytes;
  int32_t result;
  std::vector<std::pair<int, std::string>> traces;
  std::vector<std::string> boxes;
  uint8_t first;  // bytes 0 and 512 of the buffer afterwards
  uint8_t last;
};

// The buffer has 513 bytes. A shorter array is padded with 0xFF, so three bytes give 1 at the
// front and 0xFF at the end; from a longer one only the first 513 are taken. An unexpected type or
// a failed call leaves the buffer as it was and traces at level 2 without a box. The failed case
// offers a byte as well, to show that the result code is what decides.
TEST_F(StorageTest, BlobReadsTraceWhatTheyFound) {
  const std::vector<std::pair<int, std::string>> loaded{{4, "Successfully loaded BLOB data"},
                                                        {4, "Successfully stored BLOB data"}};
  // Each case starts from the buffer a successful write leaves: 0x7B and 512 zeros.
  const BlobReadCase cases[] = {
      {"short array",
       plugin::ExtDataKind::Bytes,
       {1, 2, 3},
       0,
       loaded,
       {"Conseguida lectura\n"},
       1,
       0xFF},
      {"long array",
       plugin::ExtDataKind::Bytes,
       std::vector<uint8_t>(600, 9),
       0,
       loaded,
       {"Conseguida lectura\n"},
       9,
       9},
      {"other type",
       plugin::ExtDataKind::Other,
       {},
       0,
       {{2, "Unexpected variant type 00000008"}},
       {},
       0x7B,
       0},
      {"failed",
       plugin::ExtDataKind::Bytes,
       {1},
       static_cast<int32_t>(0x80004005),
       {{2, "ReadExtData failed [80004005]"}},
       {},
       0x7B,
       0},
  };
  for (const BlobReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeEtsDevice h;
    h.blobKind = c.kind;
    h.blobBytes = c.bytes;
    h.blobVariantType = 8;
    h.readExtResult = c.result;
    fakes::StorageOnly s{h, clock, *store};
    // Puts the known pattern in the buffer, so that an untouched buffer can be told from a changed
    // one. The traces and boxes of this write are cleared before the read under test.
    s.WriteTestBlob();
    h.traces.clear();
    h.boxes.clear();
    s.ReadTestBlob();
    EXPECT_EQ(h.traces, c.traces);
    EXPECT_EQ(h.boxes, c.boxes);
    EXPECT_EQ(s.testBlob()[0], c.first);
    EXPECT_EQ(s.testBlob()[512], c.last);
  }
}

struct BlobWriteCase {
  const char* name;
  bool arrayCreates;
  int32_t result;
  std::pair<int, std::string> trace;
  std::string box;
};

// A write gives exactly one trace and one box, whatever its outcome. The "no array" case has a
// host result of 0, so its message can come only from the array that could not be created.
TEST_F(StorageTest, BlobWritesTraceAndShowTheirOutcome) {
  const BlobWriteCase cases[] = {
      {"stored", true, 0, {4, "Successfully stored BLOB data"}, "Conseguido\n\n"},
      {"host refused",
       true,
       static_cast<int32_t>(0x8000FFFF),
       {2, "WriteExtData failed [8000FFFF]"},
       "failed\n\n"},
      {"no array", false, 0, {2, "Out of memory"}, "Out o f memory 0\n\n"},
  };
  for (const BlobWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeEtsDevice h;
    h.arrayCreates = c.arrayCreates;
    h.writeExtResult = c.result;
    fakes::StorageOnly s{h, clock, *store};
    s.WriteTestBlob();
    ASSERT_EQ(h.traces.size(), 1u);
    EXPECT_EQ(h.traces[0], c.trace);
    EXPECT_EQ(h.boxes, std::vector<std::string>{c.box});
    // The host receives the full 513 bytes, 0x7B and then zeros, even in the case where it answers
    // with a failure.
    if (c.arrayCreates) {
      ASSERT_EQ(h.writtenBlob.size(), 513u);
      EXPECT_EQ(h.writtenBlob[0], 0x7B);
      EXPECT_EQ(h.writtenBlob[512], 0);
    }
  }
}

// The order inside WriteTestBlob is the point: the array is created first and the buffer is set
// only after that. A buffer that holds the pattern is therefore no proof that the host accepted
// it.
TEST_F(StorageTest, BlobWriteWithoutArrayLeavesTheBuffer) {
  host.blobKind = plugin::ExtDataKind::Null;
  storage.ReadTestBlob();  // 200 and 512 zeros
  host.arrayCreates = false;
  storage.WriteTestBlob();
  EXPECT_EQ(storage.testBlob()[0], 200);
  host.arrayCreates = true;
  host.writeExtResult = static_cast<int32_t>(0x80004005);
  storage.WriteTestBlob();  // the array was made: the pattern is set even though the host failed
  EXPECT_EQ(storage.testBlob()[0], 0x7B);
  EXPECT_EQ(host.writtenBlob.size(), 513u);
}

TEST_F(StorageTest, BlobOperationsNeedExtensionData) {
  // Both operations ask for extension data first and end quietly without it, so the log holds just
  // the two questions.
  host.extData = false;
  storage.WriteTestBlob();
  storage.ReadTestBlob();
  EXPECT_TRUE(host.traces.empty());
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"hasExtData", "hasExtData"}));
}

// ---------------------------------------------------------------------------------------------
// Image text

TEST(ImageText, PairsReadAsPrintedByTwoCharacterHex) {
  // A leading space counts as zero, so " 5" is 5. Any other bad first character gives 0 whatever
  // follows, so "g1" is 0. A bad second character ends the number after one digit, so "1g" and "1
  // " are 1 and not 0x10. Signs are not accepted.
  const struct {
    char a, b;
    uint8_t value;
  } cases[] = {{' ', '5', 5},
               {'0', 'f', 15},
               {' ', 'f', 15},
               {'b', '7', 0xB7},
               {'F', 'F', 255},
               {' ', ' ', 0},
               {'\0', '\0', 0},
               {'g', '1', 0},
               {'1', 'g', 1},
               {'1', ' ', 1},
               {'\0', '7', 0},
               // Only the space character is a blank: other white space stops the pair.
               {'\t', 'f', 0},
               {'\n', '5', 0},
               {'\v', '5', 0},
               {'\f', 'a', 0},
               {'\r', '1', 0},
               {' ', '\t', 0},
               {'+', '5', 0},
               {'-', '1', 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(stored::DecodeHexPair(c.a, c.b), c.value) << '[' << c.a << c.b << ']';
  }
}

TEST(ImageText, ReadsBackEveryByteTheToolWrites) {
  // The tool's encoder fills the image blocks in its block order; the plugin's decoder must give
  // back every byte value at every position of the image, the last one included.
  tool::model::ProjectImage written{};
  auto bytes = written.bytes();
  // 7 is odd, so k * 7 runs through all 256 byte values within each 256 bytes. Adding k / 256
  // shifts every such run by one, so runs put in each other's place do not compare equal.
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / 256);
  std::vector<char> text(plugin::kImageBlocks * plugin::kImageBlockChars, 0);
  ASSERT_TRUE(tool::model::EncodeHex(bytes, text));
  auto store = std::make_unique<plugin::BlockStore>();
  for (std::size_t b = 0; b < tool::model::kProjectBlockIds.size(); ++b) {
    // The encoder's text follows the image's block order, not the slot order, so each piece is
    // placed by its block id. Copying piece b to slot b would go wrong from the third piece on, as
    // slots 2 and 3 hold no image data.
    auto& slot = store->slots[static_cast<std::size_t>(
        piping::BlockSlotOfId(tool::model::kProjectBlockIds[b]))];
    std::memcpy(slot.data(), &text[b * plugin::kImageBlockChars], plugin::kImageBlockChars);
  }
  std::array<uint8_t, plugin::kImageSize> image{};
  plugin::DecodeImage(*store, image);
  EXPECT_TRUE(std::ranges::equal(image, bytes));
}

// Two characters make one byte and a block holds 2048 characters, so byte n is found at character
// 2 * n of the joined image blocks. For byte 6377 that is 12754, which lies in the seventh image
// block because six blocks take 12288.
TEST(ImageText, DecodesTheBlocksInImageOrder) {
  auto store = std::make_unique<plugin::BlockStore>();
  // Byte 1024 is the first of block 483 (slot 1); byte 2048 the first of block 1210 (slot 4);
  // byte 6377 sits in block 1218 (slot 12) at character 12754 - 12288 = 466.
  std::memcpy(store->slots[0].data(), " 1 2", 4);
  std::memcpy(store->slots[1].data(), "ab", 2);
  std::memcpy(store->slots[4].data(), "cd", 2);
  std::memcpy(store->slots[2].data(), "ee", 2);  // a script block: never part of the image
  std::memcpy(store->slots[12].data() + 466, "4f", 2);
  std::array<uint8_t, plugin::kImageSize> image{};
  // The filler makes sure decoding writes every checked byte itself: image[2] must become 0 from
  // an empty pair and not keep 0x99.
  image.fill(0x99);
  plugin::DecodeImage(*store, image);
  EXPECT_EQ(image[0], 1);
  EXPECT_EQ(image[1], 2);
  EXPECT_EQ(image[2], 0);
  EXPECT_EQ(image[1024], 0xAB);
  // If the blocks were decoded in slot order, the "ee" of slot 2 would land here instead of the
  // "cd" of slot 4.
  EXPECT_EQ(image[2048], 0xCD);
  EXPECT_EQ(image[6377], 0x4F);
}

}  // namespace
