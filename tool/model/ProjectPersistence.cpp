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

ProjectPersistence::ProjectPersistence(ProjectModel& model, platform::ClientChannel& channel,
                                       platform::Clock& clock, tool::ToolView& view,
                                       tool::ToolCommands& commands)
    : model_(model),
      channel_(channel),
      clock_(clock),
      view_(view),
      commands_(commands),
      send_(piping::kBulkSize, 0),
      receive_(piping::kBlockAnswerSize, 0) {}

void ProjectPersistence::LoadProject() {
  LoadBlocks(kProjectBlockIds, model_.Image.bytes());
  model_.ApplyBlankImageTest();
  model_.FixFeedbackCyclic();
  commands_.rebuildTree();
  model_.ClearChangedMarks();
}

void ProjectPersistence::CargaScripts() {
  LoadBlocks(kScriptBlockIds, model_.Script);
  commands_.rebuildTree();
}

void ProjectPersistence::LoadBlocks(const std::array<uint16_t, kTextBlockCount>& ids,
                                    std::span<uint8_t> image) {
  for (std::size_t b = 0; b < kTextBlockCount; ++b) {
    if (!ReadBlock(ids[b], b)) {
      view_.log(kBlockReadFailLine);
      continue;
    }
    // A read of block 3, 5 or 7 decodes the whole image from the text area as it stands; the
    // last of these that succeeds is the one that counts.
    if (b % 2 == 1 && b >= 3) DecodeHex(std::span<const char>(text_), image);
  }
}

bool ProjectPersistence::ReadBlock(uint16_t id, std::size_t block) {
  std::fill_n(send_.begin(), piping::kShortSize, uint8_t{0});
  send_[piping::kTypeOffset] = static_cast<uint8_t>(piping::PipeMessageType::BlockRead);
  piping::PutLe16(send_.data(), piping::kIdOffset, id);
  // A request the channel refused has no answer to wait for.
  if (!channel_.write(send_.data(), piping::kShortSize)) return false;
  const ssize_t n = channel_.read(receive_.data(), receive_.size());
  if (n <= 0) return false;
  // A short answer must not leave an earlier answer's characters behind; a size beyond the
  // buffer (a channel that reports the message's full length) is taken as the buffer's.
  const std::size_t got = std::min(static_cast<std::size_t>(n), receive_.size());
  std::fill(receive_.begin() + static_cast<std::ptrdiff_t>(got), receive_.end(), uint8_t{0});
  std::memcpy(text_.data() + block * kTextBlockSize, receive_.data() + piping::kBlockReadTextOffset,
              kTextBlockSize);
  return true;
}

bool ProjectPersistence::SaveProject() {
  model_.Image.FullRebuild() = model_.FlagFullRebuild ? 1 : 0;
  model_.WriteFixedTexts();
  if (!SaveBlocks(kProjectBlockIds, model_.Image.bytes(), kProjectPauses)) return false;
  model_.FlagModificado = false;
  return true;
}

bool ProjectPersistence::SaveScript() {
  if (!SaveBlocks(kScriptBlockIds, model_.Script, kScriptPauses)) return false;
  model_.FlagModificadoScript = false;
  return true;
}

bool ProjectPersistence::SaveChanges() {
  bool ok = true;
  if (model_.FlagModificado) {
    view_.log(kSavingDataLine);
    ok = SaveProject() && ok;
  }
  if (model_.FlagModificadoScript) {
    view_.log(kSavingScriptLine);
    ok = SaveScript() && ok;
  }
  return ok;
}

bool ProjectPersistence::SaveBlocks(const std::array<uint16_t, kTextBlockCount>& ids,
                                    std::span<const uint8_t> image,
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
    if (!channel_.write(send_.data(), send_.size())) {
      view_.log(std::string(kBlockWriteFailLine) + std::to_string(ids[b]));
      return false;
    }
    if (pauseAfter[b]) clock_.sleepMs(kPauseMs);
  }
  return true;
}

}  // namespace tool::model
