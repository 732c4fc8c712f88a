/*
 * Turns a project's stored rows into text for a reader: one section per call, one output line per
 * row, block or occupied image slot. ShowSectionOf picks the first device and reads its rows
 * through Project; for blocks and the image, BlockTexts first gathers the block texts by id, and
 * DecodeImage joins them into the binary image. StoredImage takes the same path but hands the
 * image to the caller instead of printing it. Stored text goes through PrintableText before it is
 * printed, so control characters in a project cannot break the line layout.
 */
#include "host/ProjectView.h"

#include <array>
#include <cstdio>
#include <map>
#include <vector>

#include "common/image/HexText.h"
#include "common/image/ParameterKeys.h"
#include "common/image/ProjectImage.h"
#include "common/image/TextBlocks.h"

namespace host {

namespace {

const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::Null:
      return "NULL";
    case ValueType::I4:
      return "I4";
    case ValueType::Text:
      return "BSTR";
    case ValueType::I1:
      return "I1";
  }
  // Reached when the value matches no enumerator, which an enum with a fixed underlying type may
  // hold.
  return "?";
}

// A missing text prints without quotes, which keeps it apart from an empty text ("") and from a
// text that really reads "(none)".
std::string Quoted(const std::optional<std::string>& text) {
  return text ? "\"" + PrintableText(*text, true) + "\"" : std::string("(none)");
}

// The length of the UTF-8 sequence at s[i] (1..4), or 0 when it is not one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  // The lead bytes of the longer sequences, their length and the smallest code point each may
  // carry (a longer form of a smaller one is no UTF-8).
  struct Lead {
    // A byte leads a sequence of this length when its bits under mask equal value. Continuation
    // bytes (0x80..0xBF) and 0xF8 upwards match no entry, so they end in the final return 0.
    uint8_t mask, value;
    std::size_t length;
    uint32_t min;
  };
  static constexpr Lead kLeads[] = {
      {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  for (const Lead& lead : kLeads) {
    if ((b & lead.mask) != lead.value) continue;
    // Must come before the loop below, which reads up to length - 1 bytes past i.
    if (i + lead.length > s.size()) return 0;
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
    uint32_t cp = b & (0x7F >> lead.length);
    for (std::size_t k = 1; k < lead.length; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return 0;
      cp = cp << 6 | (c & 0x3F);
    }
    // Refuses overlong forms (C0 80 gives 0, below 0x80), values past the Unicode range and the
    // UTF-16 surrogates.
    const bool valid = cp >= lead.min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    return valid ? lead.length : 0;
  }
  return 0;
}

std::string Hex2(uint8_t byte) {
  char b[4];
  std::snprintf(b, sizeof b, "%02x", byte);
  return b;
}

// The block texts by id, from the parameters whose key is a block id (a later one wins, as the
// plugin's key index has it). A block whose parameter is missing or holds no text is empty.
std::map<int, std::string> BlockTexts(Project& project, int64_t device) {
  std::map<int, std::string> blocks;
  // Creates an empty entry for each block id. The find below then filters out parameters that are
  // no blocks, and the at() calls in DecodeImage and ImageStored rely on these entries, since at()
  // throws for an absent id.
  for (int id : stored::kTextBlockIds) blocks[id];
  const int32_t count = project.parameterCount(device);
  // Parameter indexes start at 1, so count itself is included.
  for (int32_t i = 1; i <= count; ++i) {
    const auto row = project.parameter(device, i);
    if (!row || !row->text) continue;
    const int key = KeyOfText(*row->text);
    auto it = blocks.find(key);
    // A later row of another type also wins: it resets a text found earlier to empty.
    if (it != blocks.end()) it->second = row->type == ValueType::Text ? row->string : "";
  }
  return blocks;
}

// An empty list becomes "-", so a field such as groups= always has something after the equals
// sign.
std::string List(const std::vector<std::string>& items) {
  if (items.empty()) return "-";
  std::string s;
  for (const auto& item : items) s += (s.empty() ? "" : ",") + item;
  return s;
}

// Each image block gives its first 2048 characters; a shorter text is padded with zero characters,
// which read as 0.
stored::ProjectImage DecodeImage(const std::map<int, std::string>& blocks) {
  std::string text;
  for (int id : stored::kProjectBlockIds) {
    // Cutting and padding give each block the same length, so a short or long text cannot shift
    // the blocks after it to other offsets in the image.
    std::string part = blocks.at(id).substr(0, stored::kTextBlockChars);
    part.resize(stored::kTextBlockChars, '\0');
    text += part;
  }
  stored::ProjectImage image{};
  stored::DecodeHex(text, image.bytes());
  return image;
}

// One non-empty project block is enough to count as stored; the others then decode from padding.
bool ImageStored(const std::map<int, std::string>& blocks) {
  bool stored = false;
  for (int id : stored::kProjectBlockIds) stored = stored || !blocks.at(id).empty();
  return stored;
}

void ShowImage(const std::map<int, std::string>& blocks, std::ostream& out, std::ostream& err) {
  if (!ImageStored(blocks)) {
    // Never saved: empty texts would decode to 80 records of zeros, which are no devices.
    err << "etshost: no configuration image stored yet\n";
    return;
  }
  const stored::ProjectImage image = DecodeImage(blocks);
  for (int s = 0; s < stored::kSlotCount; ++s) {
    const stored::NodeRecord& r = *image.Nodes.find(s);
    if (r.Address == stored::kEmptyAddress) continue;
    std::vector<std::string> groups, scenes;
    for (int g = 0; g < 16; ++g)
      if (r.GroupMember[g] != 0) groups.push_back(std::to_string(g));
    // 0xFF marks a scene the device has no level for. Level 0 is a real level and is listed, for
    // example as "3:0".
    for (int sc = 0; sc < 16; ++sc)
      if (r.SceneLevel[sc] != 0xFF)
        scenes.push_back(std::to_string(sc) + ":" + std::to_string(r.SceneLevel[sc]));
    std::string params;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r) + stored::kParameterBlockOffset;
    for (std::size_t i = 0; i < stored::kParameterBlockSize; ++i) params += Hex2(p[i]);
    // A kind that is neither constant stays null here and is printed as its number below.
    const char* kind = r.Kind == stored::kKindDevice  ? "device"
                       : r.Kind == stored::kKindGroup ? "group"
                                                      : nullptr;
    out << "slot " << s << " address=" << int(r.Address)
        << " kind=" << (kind ? kind : std::to_string(r.Kind));
    if (s < stored::kDeviceSlots) {
      out << " type=" << int(r.DeviceType) << " groups=" << List(groups)
          << " scenes=" << List(scenes);
    } else {
      // A group slot carries no type, scenes or memberships of its own: its members are the
      // devices that name it.
      std::vector<std::string> members;
      // Group slots follow the device slots, so slot kDeviceSlots + 3 lists the occupied device
      // slots whose GroupMember[3] is not zero.
      for (int d = 0; d < stored::kDeviceSlots; ++d) {
        const stored::NodeRecord& device = *image.Nodes.find(d);
        if (device.Address != stored::kEmptyAddress &&
            device.GroupMember[s - stored::kDeviceSlots] != 0)
          members.push_back(std::to_string(d));
      }
      out << " members=" << List(members);
    }
    out << " params=" << params << '\n';
  }
}

}  // namespace

// Copies well-formed UTF-8 and escapes the rest; a line feed becomes \x0A. Quotes and backslashes
// are escaped only when quoted is set, so without it a literal backslash in the text looks the
// same as the start of an escape.
std::string PrintableText(std::string_view text, bool quoted) {
  std::string out;
  out.reserve(text.size());
  char hex[8];
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8Length(text, i);
    if (n == 0 || b < 0x20 || b == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(b));
      out += hex;
      // Only one byte is consumed, so decoding resumes at the very next one: a text of E2 41 gives
      // \xE2 and then A.
      ++i;
      continue;
    }
    // U+0080..U+009F, the C1 controls (a terminal may take U+009B as the start of a sequence).
    if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(static_cast<unsigned char>(text[i + 1])));
      out += hex;
      i += 2;
      continue;
    }
    if (quoted && (b == '"' || b == '\\')) out += '\\';
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

// An empty result tells a configuration that was never saved from one whose records decode to
// zeros.
std::optional<stored::ProjectImage> StoredImage(Project& project, int64_t device) {
  const auto blocks = BlockTexts(project, device);
  if (!ImageStored(blocks)) return std::nullopt;
  return DecodeImage(blocks);
}

// On an unknown name, section keeps its previous value.
bool ParseShowSection(const std::string& name, ShowSection& section) {
  if (name == "parameters") {
    section = ShowSection::Parameters;
  } else if (name == "objects") {
    section = ShowSection::Objects;
  } else if (name == "blocks") {
    section = ShowSection::Blocks;
  } else if (name == "image") {
    section = ShowSection::Image;
  } else {
    return false;
  }
  return true;
}

// The low two bits hold the priority, mapped 0 to 3, 1 to 1, 2 to 2 and 3 to 0; a priority out of
// range gives 0, the same as 3. Bit 0x20 is never set. Priority 0 with communication and transmit
// gives 0x03 | 0x04 | 0x40 = 0x47.
uint8_t ObjectFlagsByte(const ObjectRow& row) {
  static constexpr uint8_t kPriorityBits[] = {3, 1, 2, 0};
  uint8_t flags = row.priority >= 0 && row.priority <= 3 ? kPriorityBits[row.priority] : 0;
  if (row.communication) flags |= 0x04;
  if (row.read) flags |= 0x08;
  if (row.write) flags |= 0x10;
  if (row.transmit) flags |= 0x40;
  if (row.update) flags |= 0x80;
  return flags;
}

// False means the project has no device. An image that was never stored is reported on err, yet
// still returns true.
bool ShowSectionOf(Project& project, ShowSection section, std::ostream& out, std::ostream& err) {
  const auto device = project.firstDevice();
  if (!device) {
    err << "etshost: the project holds no device\n";
    return false;
  }
  switch (section) {
    case ShowSection::Parameters: {
      const int32_t count = project.parameterCount(device->id);
      for (int32_t i = 1; i <= count; ++i) {
        const auto row = project.parameter(device->id, i);
        // An index without a row is skipped and the numbering of the others stays as stored.
        if (!row) continue;
        out << i << " key=" << (row->text ? KeyOfText(*row->text) : 0)
            << " text=" << Quoted(row->text) << " type=" << TypeName(row->type) << " value=";
        // Texts are quoted and numbers are bare, so "5" and 5 stay distinct; a Null leaves nothing
        // after value=.
        if (row->type == ValueType::Text)
          out << '"' << PrintableText(row->string, true) << '"';
        else if (row->type != ValueType::Null)
          out << row->number;
        out << '\n';
      }
      break;
    }
    case ShowSection::Objects: {
      const int32_t count = project.objectCount(device->id);
      for (int32_t i = 1; i <= count; ++i) {
        const auto row = project.object(device->id, i);
        if (!row) continue;
        out << i << " number=" << row->number << " text=" << Quoted(row->text)
            << " priority=" << row->priority << " flags=0x" << Hex2(ObjectFlagsByte(*row)) << '\n';
      }
      break;
    }
    case ShowSection::Blocks:
      // The map yields the blocks in ascending id order, empty ones included, with their full text
      // rather than the part the image uses.
      for (const auto& [id, text] : BlockTexts(project, device->id))
        out << id << " \"" << PrintableText(text, true) << "\"\n";
      break;
    case ShowSection::Image:
      ShowImage(BlockTexts(project, device->id), out, err);
      break;
  }
  return true;
}

}  // namespace host
