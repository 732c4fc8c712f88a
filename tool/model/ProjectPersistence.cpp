#include "tool/model/ProjectPersistence.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tool/model/HexText.h"

namespace tool::model {

namespace {

constexpr int kPauseMs = 3;  // paces the writes; the plugin takes blocks back to back as well
constexpr std::array<bool, kTextBlockCount> kProjectPauses{true,  false, false, false,
                                                           false, false, false, false};
// After 484, 485, 1212, 1216 and 1220.
constexpr std::array<bool, kTextBlockCount> kScriptPauses{true, true,  true, false,
                                                          true, false, true, false};
static_assert(kTextBlockSize + piping::kBlockReadTextOffset <= piping::kBlockAnswerSize);
static_assert(piping::kTextOffset + kTextBlockSize <= piping::kBulkSize);

}  // namespace

ProjectPersistence::ProjectPersistence(ProjectModel& model, tool::Link& link, tool::ToolView& view,
                                       tool::ToolCommands& commands)
    : model_(model),
      link_(link),
      view_(view),
      commands_(commands),
      send_(piping::kBulkSize, 0),
      receive_(piping::kBlockAnswerSize, 0) {}

tool::Task<void> ProjectPersistence::LoadProject() {
  co_await LoadBlocks(kProjectBlockIds, model_.image_.bytes());
  model_.Changed();
  model_.ApplyBlankImageTest();
  model_.FixFeedbackCyclic();
  commands_.rebuildTree();
  model_.ClearChangedMarks();
}

tool::Task<void> ProjectPersistence::CargaScripts() {
  co_await LoadBlocks(kScriptBlockIds, model_.script_);
  commands_.rebuildTree();
}

tool::Task<void> ProjectPersistence::LoadBlocks(const std::array<uint16_t, kTextBlockCount>& ids,
                                                std::span<uint8_t> image) {
  for (std::size_t b = 0; b < kTextBlockCount; ++b) {
    const bool read = co_await ReadBlock(ids[b], b);
    if (!read) {
      view_.log(kBlockReadFailLine);
      continue;
    }
    // A read of block 3, 5 or 7 decodes the whole image from the text area as it stands; the
    // last of these that succeeds is the one that counts.
    if (b % 2 == 1 && b >= 3) DecodeHex(std::span<const char>(text_), image);
  }
}

tool::Task<bool> ProjectPersistence::ReadBlock(uint16_t id, std::size_t block) {
  std::fill_n(send_.begin(), piping::kShortSize, uint8_t{0});
  send_[piping::kTypeOffset] = static_cast<uint8_t>(piping::PipeMessageType::BlockRead);
  piping::PutLe16(send_.data(), piping::kIdOffset, id);
  // A request the channel refused has no answer to wait for.
  const tool::Exchanged x =
      co_await link_.Exchange(std::span<const uint8_t>(send_.data(), piping::kShortSize), receive_);
  if (!x.answered() || x.size == 0) co_return false;
  // A short answer must not leave an earlier answer's characters behind; a size beyond the
  // buffer (a link that reports the message's full length) is taken as the buffer's.
  const std::size_t got = std::min(x.size, receive_.size());
  std::fill(receive_.begin() + static_cast<std::ptrdiff_t>(got), receive_.end(), uint8_t{0});
  std::memcpy(text_.data() + block * kTextBlockSize, receive_.data() + piping::kBlockReadTextOffset,
              kTextBlockSize);
  co_return true;
}

tool::Task<bool> ProjectPersistence::SaveProject() {
  model_.image_.FullRebuild() = model_.fullRebuild_ ? 1 : 0;
  model_.WriteFixedTexts();
  const bool saved = co_await SaveBlocks(kProjectBlockIds, model_.image_.bytes(), kProjectPauses);
  if (!saved) co_return false;
  model_.modified_ = false;
  co_return true;
}

tool::Task<bool> ProjectPersistence::SaveScript() {
  const bool saved = co_await SaveBlocks(kScriptBlockIds, model_.script_, kScriptPauses);
  if (!saved) co_return false;
  model_.modifiedScript_ = false;
  co_return true;
}

tool::Task<bool> ProjectPersistence::SaveChanges() {
  bool ok = true;
  if (model_.FlagModificado()) {
    view_.log(kSavingDataLine);
    const bool saved = co_await SaveProject();
    ok = saved && ok;
  }
  if (model_.FlagModificadoScript()) {
    view_.log(kSavingScriptLine);
    const bool saved = co_await SaveScript();
    ok = saved && ok;
  }
  co_return ok;
}

tool::Task<bool> ProjectPersistence::SaveBlocks(
    const std::array<uint16_t, kTextBlockCount>& ids, std::span<const uint8_t> image,
    const std::array<bool, kTextBlockCount>& pauseAfter) {
  // Everything after the terminator travels as zero characters.
  text_.fill('\0');
  EncodeHex(image, text_);
  for (std::size_t b = 0; b < kTextBlockCount; ++b) {
    // Bytes 1..7 zero, then the id; the text fills 8..2055; 2056.. stay zero from construction.
    std::fill_n(send_.begin(), piping::kTextOffset, uint8_t{0});
    send_[piping::kTypeOffset] = static_cast<uint8_t>(piping::PipeMessageType::BlockWrite);
    piping::PutLe16(send_.data(), piping::kIdOffset, ids[b]);
    std::memcpy(send_.data() + piping::kTextOffset, text_.data() + b * kTextBlockSize,
                kTextBlockSize);
    if (!link_.Post(send_)) {
      view_.log(std::string(kBlockWriteFailLine) + std::to_string(ids[b]));
      co_return false;
    }
    if (pauseAfter[b]) co_await link_.Pause(kPauseMs);
  }
  co_return true;
}

}  // namespace tool::model
