// Demo and test: one DaliFrame from a tool process through the channel to a plugin process and
// back, with a gateway that takes 160 ms, as on a real bus.
#include <iostream>

#include "tests/e2e/RoundTrip.h"

int main() {
  const e2e::RoundTripResult r = e2e::RunRoundTrip(std::cout);
  if (!r.ok) {
    std::cout << "failed: " << r.error << "\n";
    return 1;
  }
  if (r.answerSize != 13 || r.answer[11] != 0xFF) {
    std::cout << "failed: unexpected answer\n";
    return 1;
  }
  return 0;
}
