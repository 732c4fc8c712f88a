/*
 * Converts GUIDs to and from text and supplies task memory from the C heap.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/com/Com.h"

namespace platform::com {

// A const char* thrown by GuidOf becomes nullopt.
std::optional<GUID> ParseGuid(std::string_view text) {
  try {
    return GuidOf(text);
  } catch (const char*) {
    return std::nullopt;
  }
}

std::string FormatGuid(const GUID& g) {
  // The text takes 38 characters plus the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

}  // namespace platform::com

void* CoTaskMemAlloc(std::size_t size) {
  // A zero size still allocates one byte, so null means failure.
  return std::malloc(size ? size : 1);
}
void CoTaskMemFree(void* block) {
  std::free(block);
}
