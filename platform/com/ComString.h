#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// COM strings: UTF-16 with a length prefix, allocated and freed only through these calls. Texts
// inside the plugin and in the stored formats are 8-bit Windows-1252; they become wide strings only
// at host calls, through the conversions below.

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);

namespace platform::com {

// Windows-1252 bytes to UTF-16 (every byte maps to one unit; the five unassigned bytes map to the
// same code point, as the Windows conversion does).
std::u16string WideFromAnsi(std::string_view ansi);
// UTF-16 to Windows-1252; anything the code page lacks becomes '?'.
std::string AnsiFromWide(std::u16string_view wide);
// Writes at most cap-1 bytes and a terminator; returns the bytes written without the terminator.
std::size_t AnsiFromWide(std::u16string_view wide, char* out, std::size_t cap);

std::u16string WideFromUtf8(std::string_view utf8);  // invalid sequences become U+FFFD
std::string Utf8FromWide(std::u16string_view wide);  // lone surrogates become U+FFFD

BSTR BstrFromAnsi(std::string_view ansi);
BSTR BstrFromUtf8(std::string_view utf8);
inline std::u16string_view View(BSTR text) {
  return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(BSTR adopt) : s_(adopt) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(s_); }
  BSTR get() const { return s_; }
  BSTR* put() {
    SysFreeString(s_);
    s_ = nullptr;
    return &s_;
  }
  BSTR detach() {
    BSTR s = s_;
    s_ = nullptr;
    return s;
  }
  std::u16string_view view() const { return View(s_); }

 private:
  BSTR s_ = nullptr;
};

}  // namespace platform::com
