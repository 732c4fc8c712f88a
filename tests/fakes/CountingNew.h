#pragma once

#include <cstddef>

namespace fakes {
// Number of calls of any global operator new so far in this process.
std::size_t AllocationCount();
}  // namespace fakes
