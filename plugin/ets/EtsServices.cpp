#include "plugin/ets/EtsServices.h"

#include <algorithm>
#include <cstring>

namespace plugin {

void PlaceholderStorage::ReadParameterText(uint16_t, char* out, std::size_t cap) {
  // The answer for a parameter that cannot be reached.
  static constexpr char kUnreachable[] = "fauil";
  if (!out || cap == 0) return;
  const std::size_t n = std::min(cap - 1, sizeof kUnreachable - 1);
  std::memcpy(out, kUnreachable, n);
  out[n] = 0;
}

}  // namespace plugin
