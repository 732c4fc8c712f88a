// dali-gateway-sim: the simulated gateway and its line as a device on a knxd bus.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/knx/KnxdPort.h"
#include "platform/clock/Clock.h"
#include "sim/BusGateway.h"
#include "sim/LineFile.h"
#include "sim/LineState.h"

namespace {

// A signal handler may portably write little more than an object of this type, so Stop() just
// raises the flag. The main loop tests it between telegrams and then leaves normally, which lets
// the closing counts still be printed.
volatile std::sig_atomic_t g_stop = 0;
void Stop(int) {
  g_stop = 1;
}

// The installed example line beside the program (<prefix>/share/osmer/lines), else the one of
// the source tree the program was built from.
std::string DefaultLineFile() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    // readlink adds no terminator and returns -1 on failure, so the string is built from the
    // returned length.
    std::string path(buf, static_cast<std::size_t>(n));
    // Cutting at the last slash leaves the program's directory: /usr/bin/dali-gateway-sim gives
    // /usr/bin/../share/osmer/lines/mixed-10.json.
    path = path.substr(0, path.rfind('/')) + "/../share/osmer/lines/mixed-10.json";
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return path;
  }
  return OSMER_SIM_LINES_DIR "/mixed-10.json";
}

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: dali-gateway-sim --bus knxd:URL [--address AREA.LINE.DEVICE] "
               "[--line LINE.json] [--trace]\n"
               "\n"
               "Puts the simulated KNX-DALI gateway with the gear of LINE (default: %s) on the\n"
               "knxd bus at URL (local:/PATH or ip:HOST[:PORT]) as the device at the individual\n"
               "address (default 1.1.1). knxd routes a device's telegrams by the address it gives\n"
               "its client: the address must be the first of knxd's client addresses, and this\n"
               "program knxd's first client. \"ready\" on stdout once it is on the bus; --trace\n"
               "prints every telegram. Ends on SIGINT or SIGTERM, or when knxd goes away.\n",
               DefaultLineFile().c_str());
}

// Prints one telegram per line as text and raw bytes, so 0x43 0x00 ends the line as [43 00].
// BusGateway passes a null `decoded` for bytes it could not decode; they are still printed.
void Trace(bool sent, knx::IndividualAddress peer, const uint8_t* tpdu, std::size_t n,
           const knx::Telegram* decoded) {
  const std::string far = knx::FormatIndividualAddress(peer);
  std::string line = sent ? "knx sent local -> " + far : "knx received " + far + " -> local";
  line += ": ";
  line += decoded ? knx::Describe(*decoded) : "not a telegram";
  line += " [";
  for (std::size_t i = 0; i < n; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", unsigned(tpdu[i]));
    line += hex;
  }
  std::printf("%s]\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

// Returns 0 after --help or a stop signal, 2 for a bad command line, and 1 when the line file or
// the bus cannot be opened or knxd goes away.
int main(int argc, char** argv) {
  std::string bus, address = "1.1.1", lineFile = DefaultLineFile();
  bool trace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last, without its value, fails this test and ends in the usage error below.
    if (a == "--bus" && i + 1 < argc) {
      bus = argv[++i];
    } else if (a == "--address" && i + 1 < argc) {
      address = argv[++i];
    } else if (a == "--line" && i + 1 < argc) {
      lineFile = argv[++i];
    } else if (a == "--trace") {
      trace = true;
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else {
      Usage(stderr);
      return 2;
    }
  }
  knx::IndividualAddress own = 0;
  // Searching backwards from position 0 tests the prefix alone; the 5 skips "knxd:".
  if (bus.rfind("knxd:", 0) != 0 || !knx::IsKnxdUrl(bus.substr(5))) {
    std::fprintf(stderr, "dali-gateway-sim: --bus knxd:URL is needed\n");
    Usage(stderr);
    return 2;
  }
  if (!knx::ParseIndividualAddress(address, &own) || own == 0) {
    std::fprintf(stderr, "dali-gateway-sim: '%s' is not an individual address\n", address.c_str());
    return 2;
  }
  // Loaded before the bus is opened, so a bad line file ends the program without a connection to
  // knxd.
  const sim::LoadResult loaded = sim::LoadLine(lineFile);
  if (!loaded.ok) {
    std::fprintf(stderr, "dali-gateway-sim: %s\n", loaded.error.c_str());
    return 1;
  }
  std::string error;
  auto port = knx::KnxdPort::Open(bus.substr(5), own, &error);
  if (!port) {
    std::fprintf(stderr, "dali-gateway-sim: %s\n", error.c_str());
    return 1;
  }
  // Until here a signal ends the program by its default action; from here on it is the loop that
  // ends it.
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);

  platform::SteadyClock clock;
  // The device keeps references to the clock, the gateway and the port, so all three are declared
  // before it and outlive it.
  sim::Gateway gateway(clock, loaded.line);
  sim::BusGateway device(clock, gateway, *port);
  if (trace) device.setObserver(Trace);
  std::printf("dali-gateway-sim: %s on %s, %zu gear\nready\n", address.c_str(), bus.c_str(),
              gateway.line().size());
  // Stdout to a pipe is buffered in blocks; without the flush a program waiting for "ready" would
  // not see it.
  std::fflush(stdout);

  int status = 0;
  while (!g_stop) {
    int64_t wait = device.nextDeadline() - clock.nowMs();
    // Without a connection nextDeadline() is INT64_MAX, which the cap turns into 200; a deadline
    // 50 ms ahead stays 50.
    if (wait > 200 || wait < 0) wait = 200;  // a stop request is seen within 200 ms
    knx::IndividualAddress source = 0;
    uint8_t tpdu[64];
    // Set anew on each pass, because it goes in as the room in tpdu and comes back as the
    // telegram's length.
    std::size_t n = sizeof tpdu;
    const auto r = port->receive(wait, &source, tpdu, &n);
    if (r == knx::TelegramPort::Receive::Closed) {
      std::fprintf(stderr, "dali-gateway-sim: knxd closed the connection\n");
      status = 1;
      break;
    }
    if (r == knx::TelegramPort::Receive::Telegram) device.receive(source, tpdu, n);
    // Runs after a telegram as well as after a time-out: a Nak sets the answer's deadline to now,
    // and this call then repeats the answer in the same pass.
    device.tick();
  }
  const auto& c = device.counts();
  std::printf(
      "dali-gateway-sim: %llu connections, %llu memory writes (%llu of the programming-mode "
      "byte), %llu reads, %llu frames, programming-mode byte 0x%02X\n",
      static_cast<unsigned long long>(c.connects), static_cast<unsigned long long>(c.memoryWrites),
      static_cast<unsigned long long>(c.programmingModeWrites),
      static_cast<unsigned long long>(c.memoryReads),
      static_cast<unsigned long long>(gateway.windowFrames()),
      unsigned(gateway.programmingModeByte()));
  // And what the line holds now, as etshost prints its in-process line.
  for (const std::string& line : sim::DescribeLine(gateway.line()))
    std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return status;
}
