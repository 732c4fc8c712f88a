#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/image/TextBlocks.h"
#include "common/pipe/PipeMessage.h"
#include "tool/link/Link.h"
#include "tool/link/Task.h"
#include "tool/link/ToolView.h"
#include "tool/model/ProjectModel.h"

namespace tool::model {

// The images travel as hex text in eight blocks of 2048 characters, in the order of the block-id
// tables of the stored configuration.
inline constexpr std::size_t kTextBlockSize = stored::kTextBlockChars;
inline constexpr std::size_t kTextBlockCount = stored::kImageBlockCount;
using stored::kProjectBlockIds;
using stored::kScriptBlockIds;
using stored::kTextAreaSize;

// Log lines.
inline constexpr std::string_view kBlockReadFailLine = "ETS connect fail";
inline constexpr std::string_view kSavingDataLine = "Saving data...";
inline constexpr std::string_view kSavingScriptLine = "Saving script...";
// Followed by the block id: a BlockWrite the channel refused.
inline constexpr std::string_view kBlockWriteFailLine = "Save failed, block not written: ";

// Load and save of the ProjectImage and the ScriptImage through the plugin, as BlockRead and
// BlockWrite messages on the channel, each a sequence on the tool's link (its runner: the window
// goes on while the blocks travel). Its two message buffers and the text area are allocated
// once, here.
class ProjectPersistence {
 public:
  // view: the log lines of the load and save; commands: the tree rebuild after a load.
  ProjectPersistence(ProjectModel& model, tool::Link& link, tool::ToolView& view,
                     tool::ToolCommands& commands);

  // Reads the eight project blocks, decoding after each successful read of an odd block; then
  // the blank-image test, the FeedbackCyclic fix-up, the tree rebuild and the clearing of Changed.
  // Setting ComboPar6 from Image.FeedbackCyclic() is left to the window.
  tool::Task<void> LoadProject();
  // The same for the ScriptImage (no blank test), then the tree rebuild.
  tool::Task<void> CargaScripts();

  // Write the image as eight BlockWrite messages. True when the channel took every block: then
  // FlagModificado (FlagModificadoScript) is cleared. On a refused write the line
  // kBlockWriteFailLine + id is logged, the remaining blocks are not sent and the flag stays set.
  tool::Task<bool> SaveProject();
  tool::Task<bool> SaveScript();
  // O.K.: "Saving data..." and SaveProject when FlagModificado is set, then "Saving script..."
  // and SaveScript when FlagModificadoScript is set. True when nothing failed (the window may
  // close); false leaves the failed image's flag set.
  tool::Task<bool> SaveChanges();

  std::span<const char, kTextAreaSize> textArea() const { return text_; }

 private:
  tool::Task<void> LoadBlocks(const std::array<uint16_t, kTextBlockCount>& ids,
                              std::span<uint8_t> image);
  tool::Task<bool> ReadBlock(uint16_t id, std::size_t block);
  tool::Task<bool> SaveBlocks(const std::array<uint16_t, kTextBlockCount>& ids,
                              std::span<const uint8_t> image,
                              const std::array<bool, kTextBlockCount>& pauseAfter);

  ProjectModel& model_;
  tool::Link& link_;
  tool::ToolView& view_;
  tool::ToolCommands& commands_;
  std::vector<uint8_t> send_;     // piping::kBulkSize; only bytes 0..2055 are ever non-zero
  std::vector<uint8_t> receive_;  // piping::kBlockAnswerSize
  std::array<char, kTextAreaSize> text_{};
};

}  // namespace tool::model
