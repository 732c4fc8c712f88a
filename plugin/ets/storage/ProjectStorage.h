#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/image/ParameterKeys.h"
#include "platform/clock/Clock.h"
#include "plugin/ets/storage/EtsDevice.h"
#include "plugin/ets/storage/ImageText.h"
#include "plugin/pipe/PipeServer.h"

namespace plugin {

// Highest key the two indexes hold (keys 0..2048).
using stored::kHighestKey;
inline constexpr std::size_t kTestBlobSize = 513;

// The plugin's view of the project: the parameter and object tables with their key indexes, the
// text blocks behind BlockRead/BlockWrite, the single-item operations of the pipe messages, the
// object-flag block, the test blob, and the projection of the saved configuration onto the
// application program. Every store has a fixed size and lives as long as this object; nothing is
// allocated per call (the host's own strings aside). It is the dispatcher's ProjectStore.
class ProjectStorage : public ProjectStore {
 public:
  using Entry = std::array<char, kTableEntrySize>;

  ProjectStorage(EtsDevice& device, platform::Clock& clock, BlockStore& store);
  ProjectStorage(const ProjectStorage&) = delete;
  ProjectStorage& operator=(const ProjectStorage&) = delete;

  // --- Table builders ---
  void BuildParameterTable();
  // 0 done, 1 failed.
  uint8_t BuildObjectTable();
  void BuildParameterIndex();
  void BuildObjectIndex();

  // --- Text blocks ---
  void LoadBlock(uint16_t id, std::size_t slot);
  void StoreBlock(uint16_t id, std::size_t slot);
  // The sixteen blocks in the order of the dialog's start: 482..485, then 1210..1221.
  void LoadAllBlocks();

  // --- Operations by collection index, for the whole index range ---
  void SetParameterOneAt(int32_t index);
  void SetParameterZeroAt(int32_t index);
  void WriteObjectTextAt(int32_t index, std::string_view text);
  uint8_t ReadObjectFlagsAt(int32_t index);
  void WriteObjectFlagsAt(int32_t index, uint8_t flags);

  // --- The services of the pipe messages ---
  void SetParameterZero(uint8_t index) override { SetParameterZeroAt(index); }
  void SetParameterOne(uint8_t index) override { SetParameterOneAt(index); }
  void WriteTestBlob() override;
  void ReadTestBlob() override;
  bool ReadParameterValue(uint16_t index, int32_t& value) override;
  void WriteParameterValue(uint16_t index, int32_t value) override;
  void ReadParameterText(uint16_t index, char* out, std::size_t cap) override;
  void WriteParameterText(uint16_t index, const char* text, std::size_t maxLen) override;
  bool ReadObjectText(uint16_t index, char* out, std::size_t cap) override;
  void WriteObjectText(uint16_t index, const char* text, std::size_t maxLen) override;
  uint16_t BuildParameterTable(uint8_t* table, std::size_t size) override;
  uint16_t BuildObjectTable(uint8_t* table, std::size_t size) override;
  void ReadAllObjectFlags(uint8_t* block, std::size_t size) override;
  void WriteAllObjectFlags(const uint8_t* block, std::size_t size) override;
  uint8_t ReadObjectFlags(uint8_t index) override { return ReadObjectFlagsAt(index); }
  void WriteObjectFlags(uint8_t index, uint8_t flags) override { WriteObjectFlagsAt(index, flags); }
  void Projection() override;

  // --- What the stores hold now ---
  const Entry& parameterEntry(std::size_t i) const { return parameterTable_[i]; }
  const Entry& objectEntry(std::size_t i) const { return objectTable_[i]; }
  int32_t parameterCount() const { return parameterCount_; }
  int32_t objectCount() const { return objectCount_; }
  // Keys outside 0..2048 have no item (0).
  int32_t parameterIndexOf(int32_t key) const { return IndexOf(parameterIndex_, key); }
  int32_t objectIndexOf(int32_t key) const { return IndexOf(objectIndex_, key); }
  const std::array<uint8_t, kObjectFlagsBlockSize>& objectFlagsBlock() const {
    return objectFlagsBlock_;
  }
  const std::array<uint8_t, kTestBlobSize>& testBlob() const { return testBlob_; }
  std::span<const uint8_t, kImageSize> image() const { return image_.bytes(); }

  // The key of a table entry: its leading decimal number as atoi reads it (leading white space,
  // optional sign, digits; no digits gives 0). Numbers that do not fit 0..2048 come back as -1.
  static int32_t KeyOf(const Entry& entry);

 private:
  using Table = std::array<Entry, kTableEntries>;
  using Index = std::array<int32_t, kHighestKey + 1>;

  static void buildIndex(const Table& table, Index& index);
  static int32_t IndexOf(const Index& index, int32_t key) {
    return key < 0 || key > kHighestKey ? 0 : index[static_cast<std::size_t>(key)];
  }
  static void putEntry(Entry& entry, std::string_view text);
  // The text-block parameter of a block id, after the rebuild every block access makes.
  EtsParameter* blockParameter(uint16_t id);

  // The projection's four operations by key; a key without an item is skipped.
  void on(int32_t key);
  void off(int32_t key);
  void name(int32_t key, std::string_view text);
  void flags(int32_t key, uint8_t value);
  void projectSlot(int32_t s);
  // A name prefix of the image (up to its terminator, inside its field) and the number.
  template <std::size_t N>
  std::string_view nodeName(const char (&prefix)[N], uint8_t address);

  EtsDevice& device_;
  platform::Clock& clock_;
  BlockStore& store_;

  Table parameterTable_{};
  int32_t parameterCount_ = 0;
  Table objectTable_{};
  int32_t objectCount_ = 0;
  Index parameterIndex_{};
  Index objectIndex_{};
  std::array<uint8_t, kObjectFlagsBlockSize> objectFlagsBlock_{};
  std::array<uint8_t, kTestBlobSize> testBlob_{};
  // What the blob operations hand to or take from the host before it becomes the buffer.
  std::array<uint8_t, kTestBlobSize> blobScratch_{};
  stored::ProjectImage image_{};

  // Reused for every host read, so repeated calls reuse their capacity.
  std::string text_;
  HostValue value_;
  std::array<char, 48> name_{};
};

}  // namespace plugin
