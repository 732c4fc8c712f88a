/*
 * Allocates length-prefixed COM strings on the C heap and converts text between UTF-16,
 * Windows-1252 and UTF-8. A BSTR points at its characters, not at the start of its block, so
 * length lookup and freeing first step back to the byte count in front of them. The conversions do
 * not fail on bad input: they put in a replacement character and go on. The BSTR builders convert
 * into a temporary wide string and copy that, and their result must be released with
 * SysFreeString.
 */
#include "platform/com/ComString.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The 32 code points of 0x80..0x9F in Windows-1252; unassigned bytes keep their own value.
constexpr char16_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code points 0x80 to 0x9F do not pass straight through, because most of those bytes stand for
// other characters in this code page. U+20AC is at index 0 and gives 0x80, U+0081 is at index 1
// and gives 0x81, while U+0085 is not in the table and gives '?'.
char AnsiOf(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh1252[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

// Layout of a BSTR: a 32-bit byte count, then the characters, then a terminator.
uint32_t* HeaderOf(BSTR s) {
  return reinterpret_cast<uint32_t*>(s) - 1;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
  // Length 3 takes 4 + 4 * 2 = 12 bytes; the fourth character is the terminator, which the stored
  // count of 6 leaves out.
  void* mem = std::malloc(sizeof(uint32_t) + (static_cast<std::size_t>(length) + 1) * 2);
  if (!mem) return nullptr;
  auto* header = static_cast<uint32_t*>(mem);
  *header = length * 2;
  auto* chars = reinterpret_cast<OLECHAR*>(header + 1);
  // Null text asks for a string of the given length to be filled in later, so its characters start
  // as zeros.
  if (text)
    std::memcpy(chars, text, static_cast<std::size_t>(length) * 2);
  else
    std::memset(chars, 0, static_cast<std::size_t>(length) * 2);
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  uint32_t n = 0;
  while (text[n]) ++n;
  return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
  if (text) std::free(HeaderOf(text));
}

uint32_t SysStringLen(BSTR text) {
  return text ? *HeaderOf(text) / 2 : 0;
}

namespace platform::com {

std::u16string WideFromAnsi(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi) out.push_back(c >= 0x80 && c < 0xA0 ? kHigh1252[c - 0x80] : c);
  return out;
}

std::string AnsiFromWide(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (char16_t c : wide) out.push_back(AnsiOf(c));
  return out;
}

std::size_t AnsiFromWide(std::u16string_view wide, char* out, std::size_t cap) {
  if (cap == 0) return 0;
  std::size_t n = 0;
  for (char16_t c : wide) {
    // One byte is kept back for the terminator: with cap 4 at most 3 characters are stored.
    if (n + 1 >= cap) break;
    out[n++] = AnsiOf(c);
  }
  out[n] = 0;
  return n;
}

std::u16string WideFromUtf8(std::string_view utf8) {
  std::u16string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 || (c >> 4) == 14 || (c >> 3) == 30) {
      len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      if (i + len <= utf8.size()) {
        // The mask strips the length marker from the lead byte. For C3 A9, len is 2 and the mask
        // 0x1F, so v starts at 3 and becomes (3 << 6) | 0x29 = 0xE9.
        char32_t v = c & (0x3F >> (len - 1));
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
          const auto cc = static_cast<unsigned char>(utf8[i + k]);
          if ((cc & 0xC0) != 0x80) ok = false;
          v = (v << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past 0x10FFFF are refused. Only the lead byte is
        // then consumed, so C0 80 gives two U+FFFD and a good character right after a broken lead
        // is still decoded.
        const char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (ok && v >= least && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF))
          cp = v;
        else
          len = 1;
      } else {
        len = 1;
      }
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and is stored as D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf8FromWide(std::u16string_view w) {
  std::string out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t cp = w[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
        w[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

BSTR BstrFromAnsi(std::string_view ansi) {
  const std::u16string w = WideFromAnsi(ansi);
  // The explicit length keeps zero characters inside the text, which SysAllocString would stop at.
  return SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
}

BSTR BstrFromUtf8(std::string_view utf8) {
  const std::u16string w = WideFromUtf8(utf8);
  return SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
}

}  // namespace platform::com
