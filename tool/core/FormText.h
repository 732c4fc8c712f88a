#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace tool::core {

// The integer value of an edit's whole text (an optional '+', then decimal digits, or a '-' and
// digits), as the form's conversions read it; nothing when the text is not such a number.
inline std::optional<long> FormInt(std::string_view t) {
  if (t.empty()) return std::nullopt;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  long v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e) return std::nullopt;
  return v;
}

}  // namespace tool::core
