// The automation script parser on any text: every line either parses or gives an error text,
// and a tree path that parses prints back as a path that parses to the same entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tool/ui/AutomationScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    const tool::ui::ParsedLine parsed = tool::ui::ParseAutomationLine(line);
    if (parsed.command && !parsed.error.empty()) std::abort();
    if (auto item = tool::ui::ParseTreePath(line)) {
      const auto again = tool::ui::ParseTreePath(tool::ui::FormatTreePath(*item));
      if (!again || again->root != item->root || again->position != item->position) std::abort();
    }
    start = end + 1;
  }
  return 0;
}
