#include "common/image/ParameterKeys.h"

namespace stored {

namespace {

bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

int32_t KeyOfText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int32_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Past the highest key the number can only be refused; stop growing it there.
    if (value <= kHighestKey) value = value * 10 + (text[i] - '0');
  }
  if (value > kHighestKey || (negative && value != 0)) return kNoKey;
  return value;
}

}  // namespace stored
