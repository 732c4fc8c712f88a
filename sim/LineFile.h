#pragma once

#include <string>
#include <string_view>

#include "sim/LineDescription.h"

namespace sim {

// The outcome of reading a line file: the line, or an error text naming the file, the place
// (a JSON pointer such as /gear/3/shortAddress, or a line and column for a syntax error) and
// what is wrong.
struct LoadResult {
  bool ok = false;
  LineDescription line;
  std::string error;
};

// Reads a line file. Never throws: every problem (missing file, syntax, types, ranges,
// contradictions) comes back as an error.
LoadResult LoadLine(const std::string& path);
// The same for a text already in memory; `source` names it in errors.
LoadResult ParseLine(std::string_view text, std::string_view source);

}  // namespace sim
