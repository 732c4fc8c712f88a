// The line-file loader on any text: it loads or gives an error that names the source; a line
// that loads carries the simulated gateway through a few window round trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/clock/Clock.h"
#include "sim/Gateway.h"
#include "sim/LineFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::LoadResult loaded = sim::ParseLine(text, "fuzz.json");
  if (!loaded.ok) {
    if (loaded.error.find("fuzz.json") == std::string::npos) std::abort();
    return 0;
  }
  // A line file may ask for any number of gear; a few round trips are enough to reach them.
  platform::FakeClock clock;
  sim::Gateway gateway(clock, loaded.line);
  const uint8_t frames[][8] = {{0, 255, 0xFF, 0xFE, 170, 0xFF, 0x90, 0},   // QUERY STATUS, all
                               {0, 255, 0xFF, 0xFE, 170, 0x0B, 0x99, 0},   // QUERY DEVICE TYPE 5
                               {0, 255, 0xFF, 0xFE, 171, 0xA5, 0x00, 0},   // INITIALISE all
                               {0, 255, 0xFF, 0xFE, 170, 0xA9, 0x00, 0}};  // COMPARE
  for (const auto& frame : frames) {
    uint8_t window[8];
    gateway.write(0xF123, frame, 8);
    gateway.read(0xF123, window, 8);
  }
  return 0;
}
