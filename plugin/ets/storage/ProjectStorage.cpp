/*
 * Reads and writes the gateway device's parameters, communication objects and test blob through
 * EtsDevice, and projects a decoded configuration image onto them. Host texts go into fixed-size
 * table entries; the number at the front of an entry is its key, and an index leads from the key
 * to the host's item index, with 0 for no item. Block access and the projection go by key and need
 * the table built before its index, while the plain read and write calls take the host index. The
 * buffers text_, value_ and name_ are shared, so their contents last only until the next call that
 * fills them.
 */
#include "plugin/ets/storage/ProjectStorage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace plugin {

namespace {

constexpr std::string_view kEmpty = "EMPTY";
// The same text that PlaceholderStorage gives for a parameter that cannot be reached, so both
// storages answer alike.
constexpr std::string_view kFauil = "fauil";
constexpr std::string_view kBlobName = "BlobTest";
constexpr int kTraceFailure = 2;
constexpr int kTraceSuccess = 4;

// The longest text an entry holds: one byte stays for the terminator.
constexpr std::size_t kEntryText = kTableEntrySize - 1;

// Copies text into out (cap bytes) as a zero-terminated text, cut so that it fits.
void PutText(char* out, std::size_t cap, std::string_view text) {
  // Without room for the terminator nothing is written. Otherwise a cap of 4 cuts "EMPTY" to "EMP"
  // and a zero.
  if (out == nullptr || cap == 0) return;
  const std::size_t n = std::min(text.size(), cap - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// The text up to its first zero byte, never past maxLen.
std::string_view BoundedText(const char* text, std::size_t maxLen) {
  if (text == nullptr) return {};
  const void* zero = std::memchr(text, 0, maxLen);
  // With no zero in the first maxLen bytes the whole range is the text, so an unterminated buffer
  // is not read past its end.
  const std::size_t n =
      zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : maxLen;
  return {text, n};
}

std::string_view UpToZero(std::string_view text) {
  const std::size_t z = text.find('\0');
  return z == std::string_view::npos ? text : text.substr(0, z);
}

// Space and the control characters from tab to carriage return, whatever the locale.
bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

using stored::KeyOfText;

// The text of an entry (kEntryText characters at most) for a text that may be longer. Cutting the
// tail keeps the key, unless the white space or zeros in front of the number fill the entry; then
// those go and the sign, the number's significant digits and what follows them are kept.
std::string_view EntryTextOf(std::string_view text, std::array<char, kTableEntrySize>& scratch) {
  const std::string_view cut = text.substr(0, std::min(text.size(), kEntryText));
  // A text that fits, or whose cut still gives the same key, comes back as a view into the
  // caller's text; scratch stays unused.
  if (cut.size() == text.size() || KeyOfText(cut) == KeyOfText(text)) return cut;
  // Example: thirty zeros followed by "17-Lamp". The first 24 characters are all zeros and lose
  // the 17, so the zeros are skipped and scratch receives "17-Lamp".
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  std::size_t n = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) scratch[n++] = text[i++];
  // Leading zeros go, but a number that is all zeros keeps one.
  while (i + 1 < text.size() && text[i] == '0' && IsDigit(text[i + 1])) ++i;
  for (; i < text.size() && n < kEntryText; ++i) scratch[n++] = text[i];
  // This view points into scratch, which therefore has to outlive it.
  return {scratch.data(), n};
}

// The count goes out in 16 bits: -1 becomes 0, and 70000 becomes 65535 instead of wrapping to
// 4464.
uint16_t CountField(int32_t count) {
  return static_cast<uint16_t>(std::clamp<int32_t>(count, 0, 0xFFFF));
}

// Transmission priority as the host gives it (0..3) to the two low bits of the flags byte.
uint8_t PriorityBits(int32_t priority) {
  switch (priority) {
    case 0:
      return 3;
    case 1:
      return 1;
    case 2:
      return 2;
    // Priority 3 ends here, and so does the -1 that ReadObjectFlagsAt passes when the priority
    // cannot be read.
    default:
      return 0;
  }
}

// Ties a host switch to its bit in the flags byte. Bits 0 and 1 belong to the priority, so no
// switch may use them.
struct FlagBit {
  ObjectFlag flag;
  uint8_t bit;
};
// The four flags that can be read, and the order in which all five are written.
constexpr FlagBit kReadFlags[] = {{ObjectFlag::Communication, 0x04},
                                  {ObjectFlag::Read, 0x08},
                                  {ObjectFlag::Write, 0x10},
                                  {ObjectFlag::Transmit, 0x40}};
// Update is in this list only. A flags byte read from an object has 0x80 clear, so writing that
// byte back unchanged switches Update off.
constexpr FlagBit kWriteFlags[] = {{ObjectFlag::Communication, 0x04},
                                   {ObjectFlag::Read, 0x08},
                                   {ObjectFlag::Write, 0x10},
                                   {ObjectFlag::Transmit, 0x40},
                                   {ObjectFlag::Update, 0x80}};

}  // namespace

// The device, the clock and the block store are borrowed and must outlive this object. The two
// text buffers start with room for a whole block slot, which spares repeated growth when blocks
// are read.
ProjectStorage::ProjectStorage(EtsDevice& device, platform::Clock& clock, BlockStore& store)
    : device_(device), clock_(clock), store_(store) {
  text_.reserve(piping::kBlockSlotSize);
  value_.text.reserve(piping::kBlockSlotSize);
}

// ---------------------------------------------------------------------------------------------
// Tables and indexes

int32_t ProjectStorage::KeyOf(const Entry& entry) {
  return KeyOfText(UpToZero(std::string_view(entry.data(), entry.size())));
}

void ProjectStorage::putEntry(Entry& entry, std::string_view text) {
  // An entry holds 24 characters and a terminator; the cut keeps the leading key.
  std::array<char, kTableEntrySize> scratch{};
  const std::string_view t = EntryTextOf(UpToZero(text), scratch);
  std::memcpy(entry.data(), t.data(), t.size());
  // Clearing the whole tail ends the text and removes what a longer earlier text left there; the
  // table is also copied out byte for byte.
  std::fill(entry.begin() + static_cast<std::ptrdiff_t>(t.size()), entry.end(), '\0');
}

// Refreshes parameterTable_, each entry standing at the host's own item index. When the count
// cannot be had, the earlier table and count stay in force.
void ProjectStorage::BuildParameterTable() {
  int32_t count = 0;
  if (!device_.parameterCount(count)) return;
  parameterCount_ = count;
  // Items past the last entry do not fit the table and are not asked for.
  const int32_t last = std::min<int32_t>(count, static_cast<int32_t>(kTableEntries) - 1);
  // The range includes count itself because host indexes start at 1; an index without an item is
  // passed over.
  for (int32_t i = 0; i <= last; ++i) {
    EtsParameter* p = device_.parameter(i);
    if (p == nullptr) continue;
    switch (p->readText(text_)) {
      case HostText::Ok:
        putEntry(parameterTable_[static_cast<std::size_t>(i)], text_);
        break;
      case HostText::Null:
        putEntry(parameterTable_[static_cast<std::size_t>(i)], kEmpty);
        break;
      case HostText::Failed:
        break;  // the entry keeps what an earlier build left
    }
  }
}

// Refreshes objectTable_ with key and text. Returns 1 when the count or an object cannot be had,
// and the pass stops there: the entries from that object on are not refreshed, although
// objectCount_ is already the new count.
uint8_t ProjectStorage::BuildObjectTable() {
  int32_t count = 0;
  if (!device_.objectCount(count)) return 1;
  objectCount_ = count;
  const int32_t last = std::min<int32_t>(count, static_cast<int32_t>(kTableEntries) - 1);
  for (int32_t i = 1; i <= last; ++i) {
    EtsObject* o = device_.object(i);
    if (o == nullptr) return 1;
    const bool hasText = o->readText(text_) == HostText::Ok;
    o->readValue();
    int16_t number = 0;
    // An object whose number cannot be read is treated as number 0, which gives it key 1.
    if (!o->readNumber(number)) number = 0;
    Entry& entry = objectTable_[static_cast<std::size_t>(i)];
    if (!hasText) {
      putEntry(entry, kEmpty);
      continue;
    }
    // "%u-%s" of (number + 1, text), the number taken as signed 16 bits.
    const uint32_t key = static_cast<uint32_t>(static_cast<int32_t>(number) + 1);
    // Number 4 with the text "Lamp" becomes "5-Lamp". A number below -1 wraps to a large unsigned
    // key of ten digits, the most that 32 bits can need, so to_chars has enough room.
    char line[kTableEntrySize + 16];
    char* end = std::to_chars(line, line + 10, key).ptr;
    *end++ = '-';
    const std::string_view t = UpToZero(text_);
    // Ten digits and the dash take 11 of the 24 characters, so room is at least 13 and the
    // subtraction cannot go below zero.
    const std::size_t room = static_cast<std::size_t>(line + kEntryText - end);
    const std::size_t n = std::min(t.size(), room);
    std::memcpy(end, t.data(), n);
    putEntry(entry, std::string_view(line, static_cast<std::size_t>(end - line) + n));
  }
  return 0;
}

void ProjectStorage::buildIndex(const Table& table, Index& index) {
  // Entry 0 is never indexed: index 0 stands for no item. A later entry with the same key wins.
  for (std::size_t i = 1; i < kTableEntries; ++i) {
    const int32_t key = KeyOf(table[i]);
    // A negative key gets no place in the index. If items 3 and 8 carry the same key, the index
    // ends up with 8.
    if (key >= 0) index[static_cast<std::size_t>(key)] = static_cast<int32_t>(i);
  }
}

// Works from the table alone and asks the host nothing, so BuildParameterTable has to run first.
void ProjectStorage::BuildParameterIndex() {
  buildIndex(parameterTable_, parameterIndex_);
}
void ProjectStorage::BuildObjectIndex() {
  buildIndex(objectTable_, objectIndex_);
}

// The copy is cut to size, but the result is the host's item count, which may be larger than the
// number of entries in the table. A null table still refreshes the internal one.
uint16_t ProjectStorage::BuildParameterTable(uint8_t* table, std::size_t size) {
  static_assert(sizeof(Table) == kTableSize);
  BuildParameterTable();
  if (table != nullptr) std::memcpy(table, parameterTable_.data(), std::min(size, kTableSize));
  return CountField(parameterCount_);
}

uint16_t ProjectStorage::BuildObjectTable(uint8_t* table, std::size_t size) {
  // The result is not passed on: after an early stop the caller still receives the table as it
  // then stands.
  BuildObjectTable();
  if (table != nullptr) std::memcpy(table, objectTable_.data(), std::min(size, kTableSize));
  return CountField(objectCount_);
}

// ---------------------------------------------------------------------------------------------
// Text blocks

EtsParameter* ProjectStorage::blockParameter(uint16_t id) {
  // Every block access rebuilds the table and its index first; nothing is cached between them.
  BuildParameterTable();
  BuildParameterIndex();
  // A block id without a parameter of its own (index 0) is not looked for among the others.
  const int32_t index = parameterIndexOf(id);
  // The item is valid only until the next item call, so LoadBlock and StoreBlock use it at once
  // and do not keep it.
  return index == 0 ? nullptr : device_.parameter(index);
}

// Fills a slot from the text value of the parameter whose key is id. A missing parameter, an
// unreadable value or a value of another type leaves the slot as it was.
void ProjectStorage::LoadBlock(uint16_t id, std::size_t slot) {
  if (slot >= store_.slots.size()) return;
  EtsParameter* p = blockParameter(id);
  if (p == nullptr) return;
  (void)p->readText(text_);
  if (!p->readValue(value_) || value_.type != HostValueType::Text) return;
  // Up to and including the terminator; a text that does not fit is cut so the slot still ends
  // with one. The bytes after the terminator keep their contents.
  auto& bytes = store_.slots[slot];
  const std::string_view t = UpToZero(value_.text);
  // One byte is held back for the terminator, so a text exactly as long as the slot loses its last
  // character.
  const std::size_t n = std::min(t.size(), bytes.size() - 1);
  std::memcpy(bytes.data(), t.data(), n);
  bytes[n] = 0;
}

void ProjectStorage::StoreBlock(uint16_t id, std::size_t slot) {
  // Projection passes the slot number cast from an int; a negative one becomes a very large value
  // and is stopped here.
  if (slot >= store_.slots.size()) return;
  EtsParameter* p = blockParameter(id);
  if (p == nullptr) return;
  const auto& bytes = store_.slots[slot];
  p->writeTextValue(BoundedText(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// LoadBlock rebuilds the parameter table, so the host's parameters are walked again for each slot.
void ProjectStorage::LoadAllBlocks() {
  for (std::size_t slot = 0; slot < piping::kBlockIdOfSlot.size(); ++slot) {
    LoadBlock(piping::kBlockIdOfSlot[slot], slot);
  }
}

// ---------------------------------------------------------------------------------------------
// Parameters

void ProjectStorage::SetParameterOneAt(int32_t index) {
  // Index 0 stands for no item. The value read below is dropped; the read only makes sure that the
  // parameter has a readable value before it is written.
  if (index == 0) return;
  EtsParameter* p = device_.parameter(index);
  if (p == nullptr || !p->readValue(value_)) return;
  // The host receives the kind with the number: 1 goes out as I1, while SetParameterZeroAt sends 0
  // as I4.
  p->writeInteger(HostValueType::I1, 1);
}

void ProjectStorage::SetParameterZeroAt(int32_t index) {
  if (index == 0) return;
  EtsParameter* p = device_.parameter(index);
  if (p == nullptr || !p->readValue(value_)) return;
  p->writeInteger(HostValueType::I4, 0);
}

// On false the caller's value is untouched. A text or null value still gives true, with the 0 that
// HostValue carries for kinds other than integers.
bool ProjectStorage::ReadParameterValue(uint16_t index, int32_t& value) {
  EtsParameter* p = device_.parameter(index);
  if (p == nullptr || !p->readValue(value_)) return false;
  value = value_.number;
  return true;
}

void ProjectStorage::WriteParameterValue(uint16_t index, int32_t value) {
  EtsParameter* p = device_.parameter(index);
  // The read is only a test; the new value goes out as I4 whatever kind was there before.
  if (p == nullptr || !p->readValue(value_)) return;
  p->writeInteger(HostValueType::I4, value);
}

void ProjectStorage::ReadParameterText(uint16_t index, char* out, std::size_t cap) {
  // Set first, so that a missing parameter and a failed read both leave this answer in place.
  PutText(out, cap, kFauil);
  EtsParameter* p = device_.parameter(index);
  if (p == nullptr) return;
  switch (p->readText(text_)) {
    case HostText::Ok:
      PutText(out, cap, UpToZero(text_));
      break;
    case HostText::Null:
      PutText(out, cap, kEmpty);
      break;
    case HostText::Failed:
      break;
  }
}

void ProjectStorage::WriteParameterText(uint16_t index, const char* text, std::size_t maxLen) {
  EtsParameter* p = device_.parameter(index);
  if (p == nullptr) return;
  // This sets the parameter's text property. Its value is a separate thing, which StoreBlock
  // writes with writeTextValue.
  p->writeText(BoundedText(text, maxLen));
}

// ---------------------------------------------------------------------------------------------
// Objects

bool ProjectStorage::ReadObjectText(uint16_t index, char* out, std::size_t cap) {
  EtsObject* o = device_.object(index);
  // Here out is not written at all, so the caller has to look at the result before using it.
  if (o == nullptr) return false;
  if (o->readText(text_) == HostText::Ok) {
    PutText(out, cap, UpToZero(text_));
  } else {
    // A null text and a failed read give the same answer here, while ReadParameterText tells them
    // apart.
    PutText(out, cap, kEmpty);
  }
  return true;
}

void ProjectStorage::WriteObjectText(uint16_t index, const char* text, std::size_t maxLen) {
  WriteObjectTextAt(index, BoundedText(text, maxLen));
}

void ProjectStorage::WriteObjectTextAt(int32_t index, std::string_view text) {
  EtsObject* o = device_.object(index);
  if (o == nullptr) return;
  // Every naming of an object is issued twice with the same text.
  o->writeText(text);
  o->writeText(text);
}

// Gathers switches and priority in one byte: Communication and Write on with priority 1 give 0x04
// | 0x10 | 0x01 = 0x15. Without a device the result is 0, without the object or its sub-object it
// is 1.
uint8_t ProjectStorage::ReadObjectFlagsAt(int32_t index) {
  if (!device_.hasDevice()) return 0;
  EtsObject* o = device_.object(index);
  if (o == nullptr || !o->hasSubObject()) return 1;
  uint8_t flags = 0;
  for (const FlagBit& f : kReadFlags) {
    bool on = false;
    // A switch that cannot be read counts as off.
    if (o->readFlag(f.flag, on) && on) flags |= f.bit;
  }
  int32_t priority = -1;
  if (!o->readPriority(priority)) priority = -1;
  return static_cast<uint8_t>(flags | PriorityBits(priority));
}

// Sets or clears all five switches; the priority bits are not sent to the host. With 0x15,
// Communication and Write go on, and Read, Transmit and Update go off.
void ProjectStorage::WriteObjectFlagsAt(int32_t index, uint8_t flags) {
  EtsObject* o = device_.object(index);
  if (o == nullptr) return;
  for (const FlagBit& f : kWriteFlags) o->writeFlag(f.flag, (flags & f.bit) != 0);
}

// Reads the objects from index 1 on, pausing before each, into the byte at the object's host
// index. Byte 0 and the bytes past the last object keep their contents, and when the count cannot
// be had the block goes out as last held.
void ProjectStorage::ReadAllObjectFlags(uint8_t* block, std::size_t size) {
  int32_t count = 0;
  if (device_.objectCount(count)) {
    const int32_t last = std::min<int32_t>(count, static_cast<int32_t>(kObjectFlagsBlockSize) - 1);
    for (int32_t i = 1; i <= last; ++i) {
      clock_.sleepMs(1);
      objectFlagsBlock_[static_cast<std::size_t>(i)] = ReadObjectFlagsAt(i);
    }
  }
  if (block != nullptr) {
    std::memcpy(block, objectFlagsBlock_.data(), std::min(size, objectFlagsBlock_.size()));
  }
}

// The flags are kept in objectFlagsBlock_ before anything is sent. A null block therefore writes
// the flags held from an earlier call, and a short one replaces only the first size bytes.
void ProjectStorage::WriteAllObjectFlags(const uint8_t* block, std::size_t size) {
  if (block != nullptr) {
    std::memcpy(objectFlagsBlock_.data(), block, std::min(size, objectFlagsBlock_.size()));
  }
  int32_t count = 0;
  if (!device_.objectCount(count)) return;
  const int32_t last = std::min<int32_t>(count, static_cast<int32_t>(kObjectFlagsBlockSize) - 1);
  for (int32_t i = 1; i <= last; ++i) {
    clock_.sleepMs(1);
    WriteObjectFlagsAt(i, objectFlagsBlock_[static_cast<std::size_t>(i)]);
  }
}

// ---------------------------------------------------------------------------------------------
// Test blob

void ProjectStorage::WriteTestBlob() {
  if (!device_.hasExtData()) return;
  // The pattern reaches the buffer only once the host's array exists: without the array the
  // write stops before anything is set.
  blobScratch_.fill(0);
  blobScratch_[0] = 0x7B;
  const ExtDataWrite w = device_.writeExtData(kBlobName, blobScratch_);
  if (!w.arrayCreated) {
    device_.trace(kTraceFailure, "Out of memory");
    device_.showInfo("Out o f memory 0\n\n");
    return;
  }
  // From here on testBlob_ holds the pattern, even if the host then reports that the write failed.
  testBlob_ = blobScratch_;
  if (w.result < 0) {
    char line[48];
    std::snprintf(line, sizeof line, "WriteExtData failed [%08X]", static_cast<unsigned>(w.result));
    device_.trace(kTraceFailure, line);
    device_.showInfo("failed\n\n");
  } else {
    device_.trace(kTraceSuccess, "Successfully stored BLOB data");
    device_.showInfo("Conseguido\n\n");
  }
}

void ProjectStorage::ReadTestBlob() {
  if (!device_.hasExtData()) return;
  blobScratch_.fill(0xFF);
  ExtDataRead read;
  const int32_t result = device_.readExtData(kBlobName, blobScratch_, read);
  char line[48];
  // A failed read leaves testBlob_ as it was, and so does an unexpected kind below.
  if (result < 0) {
    std::snprintf(line, sizeof line, "ReadExtData failed [%08X]", static_cast<unsigned>(result));
    device_.trace(kTraceFailure, line);
    return;
  }
  switch (read.kind) {
    case ExtDataKind::Bytes:
      // Bytes past the delivered length become 0xFF: a blob of three bytes fills the first three
      // and the rest reads 0xFF.
      testBlob_.fill(0xFF);
      std::memcpy(testBlob_.data(), blobScratch_.data(), std::min(read.length, testBlob_.size()));
      device_.trace(kTraceSuccess, "Successfully loaded BLOB data");
      device_.trace(kTraceSuccess, "Successfully stored BLOB data");
      device_.showInfo("Conseguida lectura\n");
      break;
    case ExtDataKind::Null:
      // A null value starts a new blob in memory only; nothing is written to the host here.
      testBlob_.fill(0);
      testBlob_[0] = 200;
      device_.trace(kTraceSuccess, "Created new BLOB data");
      break;
    case ExtDataKind::Other:
      std::snprintf(line, sizeof line, "Unexpected variant type %08X", read.variantType);
      device_.trace(kTraceFailure, line);
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Projection

namespace {

using stored::EmergencyKey;
using stored::kDeviceSlots;
using stored::kEmergencyEntries;
using stored::kEmptyAddress;
using stored::kKindDevice;
using stored::kKindGroup;
using stored::kSceneKey;
using stored::kSlotCount;
using stored::kSlotEntries;
using stored::kTypeEmergency;
using stored::SlotKey;
using stored::StatusKey;

// A group switches five of its six entries.
constexpr int32_t kGroupEntries = 5;

}  // namespace

// Keys outside the indexes (a damaged image may give them) have no item and are skipped.
void ProjectStorage::on(int32_t key) {
  if (key < 1 || key > kHighestKey) return;
  // The same key can stand for a parameter and for an object: on and off look in the parameter
  // index, name and flags in the object index.
  const int32_t index = parameterIndex_[static_cast<std::size_t>(key)];
  if (index != 0) SetParameterOneAt(index);
}

void ProjectStorage::off(int32_t key) {
  if (key < 1 || key > kHighestKey) return;
  const int32_t index = parameterIndex_[static_cast<std::size_t>(key)];
  if (index != 0) SetParameterZeroAt(index);
}

void ProjectStorage::name(int32_t key, std::string_view text) {
  if (key < 1 || key > kHighestKey) return;
  const int32_t index = objectIndex_[static_cast<std::size_t>(key)];
  if (index != 0) WriteObjectTextAt(index, text);
}

void ProjectStorage::flags(int32_t key, uint8_t value) {
  if (key < 1 || key > kHighestKey) return;
  const int32_t index = objectIndex_[static_cast<std::size_t>(key)];
  if (index != 0) WriteObjectFlagsAt(index, value);
}

// Joins a prefix and the decimal address, so prefix "G" and address 12 give "G12". The prefix ends
// at its first zero or after N characters. The result is a view into name_ without a terminator
// and lasts until the next nodeName call.
template <std::size_t N>
std::string_view ProjectStorage::nodeName(const char (&prefix)[N], uint8_t address) {
  static_assert(N < std::tuple_size_v<decltype(name_)> - 3, "room for the prefix and 255");
  const std::size_t n = BoundedText(prefix, N).size();
  std::memcpy(name_.data(), prefix, n);
  char* end = std::to_chars(name_.data() + n, name_.data() + name_.size(), address).ptr;
  return {name_.data(), static_cast<std::size_t>(end - name_.data())};
}

// Applies the image blocks and the script blocks, each only if its mark in the store is set. The
// marks are only read here, so another call with the same marks repeats the work.
void ProjectStorage::Projection() {
  if (store_.ImageBlocksWritten) {
    for (std::size_t b = 0; b < stored::kProjectBlockIds.size(); ++b) {
      const uint16_t id = stored::kProjectBlockIds[b];
      StoreBlock(id, static_cast<std::size_t>(piping::BlockSlotOfId(id)));
      if (b + 1 < stored::kProjectBlockIds.size()) clock_.sleepMs(1);
    }
    // The lookups in on, off, name and flags depend on these steps: both tables are refreshed
    // first, then each index is built from its table.
    BuildParameterTable();
    (void)BuildObjectTable();
    BuildParameterIndex();
    BuildObjectIndex();
    // The image comes from the block slots and not from the host, so the slots must still hold
    // what was stored above.
    DecodeImage(store_, image_.bytes());

    if (image_.FullRebuild() == 1) {
      for (int32_t key = 1; key <= kHighestKey; ++key) {
        // The parameters of the text blocks hold the texts just stored; switching them off would
        // write a number over them.
        if (stored::IsTextBlockId(key)) continue;
        off(key);
        clock_.sleepMs(1);
      }
      off(kSceneKey);
    }
    on(kSceneKey);
    name(kSceneKey, "Scene");
    for (int32_t s = 0; s < kSlotCount; ++s) projectSlot(s);
  }
  // Script blocks are only stored; nothing is decoded from them or switched because of them.
  if (store_.ScriptBlocksWritten) {
    for (const uint16_t id : stored::kScriptBlockIds) {
      StoreBlock(id, static_cast<std::size_t>(piping::BlockSlotOfId(id)));
    }
  }
}

// Brings the items of slot s in line with its node record. The cases are tested in order: empty,
// emergency device, other device, group. For an occupied slot the names are written first, then
// the switches, then the flags.
void ProjectStorage::projectSlot(int32_t s) {
  // The result of find is used straight away, so s must be a slot that Nodes holds.
  const stored::NodeRecord& record = *image_.Nodes.find(s);
  const uint8_t a = record.Address;
  const uint8_t k = record.Kind;
  const uint8_t t = record.DeviceType;
  const uint8_t* dp = image_.DefaultParams;
  // Names follow the record's address, switches and flags its slot; in a sound image both agree.
  const int32_t ai = a;

  // An empty slot only has its parameters switched off; the names and flags of its objects stay as
  // they are.
  if (a == kEmptyAddress) {
    for (int32_t i = 0; i < kSlotEntries; ++i) off(SlotKey(s, i));
    if (s < kDeviceSlots) {
      for (int32_t i = 0; i < kEmergencyEntries; ++i) off(EmergencyKey(s, i));
    }
    off(StatusKey(s));
    return;
  }
  // This has to be tested before the plain device case, which would match as well and switch the
  // emergency entries off.
  if (k == kKindDevice && s < kDeviceSlots && t == kTypeEmergency) {
    const std::string_view text = nodeName(image_.NamePrefixEmergency, a);
    for (int32_t i = 0; i < kEmergencyEntries; ++i) name(EmergencyKey(ai, i), text);
    for (int32_t i = 0; i < kSlotEntries; ++i) name(SlotKey(ai, i), text);
    name(StatusKey(s), text);
    for (int32_t i = 0; i < kEmergencyEntries; ++i) on(EmergencyKey(s, i));
    on(StatusKey(s));
    for (int32_t i = 0; i < kSlotEntries; ++i) on(SlotKey(s, i));
    for (int32_t i = 0; i < kSlotEntries; ++i) flags(SlotKey(s, i), dp[i]);
    // Emergency entries 0 to 7 share the flags in dp[1], while 8, 9 and the status object take
    // dp[0].
    for (int32_t i = 0; i < 8; ++i) flags(EmergencyKey(s, i), dp[1]);
    flags(EmergencyKey(s, 8), dp[0]);
    flags(EmergencyKey(s, 9), dp[0]);
    flags(StatusKey(s), dp[0]);
    return;
  }
  if (k == kKindDevice && s < kDeviceSlots) {
    const std::string_view text = nodeName(image_.NamePrefixBallast, a);
    for (int32_t i = 0; i < kSlotEntries; ++i) name(SlotKey(ai, i), text);
    name(StatusKey(s), text);
    for (int32_t i = 0; i < kSlotEntries; ++i) on(SlotKey(s, i));
    on(StatusKey(s));
    // The slot may have held an emergency device before, whose entries would otherwise stay on.
    for (int32_t i = 0; i < kEmergencyEntries; ++i) off(EmergencyKey(s, i));
    for (int32_t i = 0; i < kSlotEntries; ++i) flags(SlotKey(s, i), dp[i]);
    flags(StatusKey(s), dp[0]);
    return;
  }
  if (k == kKindGroup && s >= kDeviceSlots) {
    const std::string_view text = nodeName(image_.NamePrefixGroup, a);
    // Group slots follow the device slots, so a group with address 3 is named under slot
    // kDeviceSlots + 3.
    for (int32_t i = 0; i < kSlotEntries; ++i) name(SlotKey(ai + kDeviceSlots, i), text);
    name(StatusKey(s), text);
    // The sixth entry was named above, but it gets neither a switch nor flags here.
    for (int32_t i = 0; i < kGroupEntries; ++i) on(SlotKey(s, i));
    on(StatusKey(s));
    for (int32_t i = 0; i < kGroupEntries; ++i) flags(SlotKey(s, i), dp[i]);
    flags(StatusKey(s), dp[0]);
  }
  // Any other combination of slot and kind is left alone.
}

}  // namespace plugin
