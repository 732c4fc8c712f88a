#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/image/ParameterKeys.h"
#include "common/image/ProjectImage.h"
#include "host/Project.h"

namespace host {

// What `etshost show` prints of a project: the gateway's parameters, its communication objects,
// the sixteen configuration text blocks, or the configuration image the plugin stored in the
// eight image blocks, one line per item.
enum class ShowSection { Parameters, Objects, Blocks, Image };

// The section named on the command line ("parameters", "objects", "blocks", "image").
bool ParseShowSection(const std::string& name, ShowSection& section);

// Prints one section of the project's first device; false (with a line on err) when the project
// holds no device.
bool ShowSectionOf(Project& project, ShowSection section, std::ostream& out, std::ostream& err);

// The configuration image stored in the device's eight image blocks, decoded as the tool loads
// it; nullopt when none of them holds text yet (the tool never saved).
std::optional<stored::ProjectImage> StoredImage(Project& project, int64_t device);

// The ObjectFlags byte of a stored object: the transmission priority in bits 0-1 (0 -> 3, 1 -> 1,
// 2 -> 2, 3 -> 0), then communication 0x04, read 0x08, write 0x10, transmit 0x40, update 0x80.
uint8_t ObjectFlagsByte(const ObjectRow& row);

// A stored text as it may go to a terminal: control characters (C0, DEL, and the C1 range
// U+0080..U+009F) and bytes that are not UTF-8 are written as \xHH or \u00HH, so a text from a
// project file can never move the cursor, clear the screen or retitle the window. With `quoted`,
// '"' and '\' are escaped too, so the text between the quotes of `show` reads back unambiguously.
std::string PrintableText(std::string_view text, bool quoted = false);

// The key of a parameter text, read as the plugin reads it: its leading decimal number, -1
// (stored::kNoKey) when the number is negative or past the highest key.
using stored::KeyOfText;

}  // namespace host
