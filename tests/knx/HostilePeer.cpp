// knx_hostile_peer: a faulty or foreign device on a knxd bus, for the fault table of the host's
// KNX link.
//
//   knx_hostile_peer gateway --bus knxd:URL --line LINE.json --fault FAULT [--address A]
//     the simulated gateway at A (default 1.1.1), with one fault:
//       none            as the gateway is
//       early-answer    on every window write, a memory response with a "device answered"
//                       window is sent, numbered as the gateway's next telegram, before the
//                       write's acknowledgement (an answer before the question)
//       repeat-answer   on every window write, the last memory response is sent again, with its
//                       old sequence number, before the write's acknowledgement
//       drop-write:N    the Nth window write and the one after it (the link's retry) are answered
//                       by closing the connection; the window is not written
//       wrong-address   every memory response names the address after the one read
//   knx_hostile_peer flood --bus knxd:URL --to A[,A...] [--rate N] [--seconds S]
//     telegrams to A from the address knxd gives this program (memory responses that look like a
//     device answering, disconnects, acknowledgements, bytes that are no telegram), N a second (0:
//     as fast as the daemon takes them), for S seconds or until SIGTERM; prints how many it sent.
//
// Prints "ready" once it is on the bus.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/knx/KnxdPort.h"
#include "common/knx/Telegram.h"
#include "platform/clock/Clock.h"
#include "sim/BusGateway.h"
#include "sim/Gateway.h"
#include "sim/LineFile.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void Stop(int) {
  g_stop = 1;
}

constexpr uint16_t kWindow = 0xF123;
// A frame window as the gateway leaves it after a device answered (D1 = 0xFF, device type 4).
constexpr uint8_t kFoundWindow[8] = {0x00, 0xFF, 0xFF, 0xFE, 0xAA, 0xFF, 0x04, 0x00};

uint8_t Next(uint8_t s, int by = 1) {
  return static_cast<uint8_t>((s + by) & knx::kSequenceMask);
}

// The gateway's port with a fault in it. The sequence numbers of the gateway's own telegrams are
// shifted by the telegrams put in between, and the partner's acknowledgements shifted back, so
// that the injected telegram is, to the partner, simply the gateway's next one.
class FaultyPort final : public knx::TelegramPort {
 public:
  FaultyPort(knx::KnxdPort& inner, std::string fault) : inner_(inner), fault_(std::move(fault)) {
    if (fault_.rfind("drop-write:", 0) == 0) dropAt_ = std::atoi(fault_.c_str() + 11);
  }

  bool send(knx::IndividualAddress to, const uint8_t* tpdu, std::size_t n) override {
    knx::Telegram t;
    if (knx::Decode(tpdu, n, &t) != knx::DecodeError::None) return inner_.send(to, tpdu, n);
    if (t.transport == knx::Transport::DataConnected) {
      t.sequence = Next(t.sequence, shift_);
      if (t.service == knx::Service::MemoryResponse) {
        if (fault_ == "wrong-address") ++t.address;
        lastResponse_ = t;
        haveResponse_ = true;
      }
    }
    return put(to, t);
  }

  Receive receive(int64_t timeoutMs, knx::IndividualAddress* source, uint8_t* tpdu,
                  std::size_t* n) override {
    const Receive r = inner_.receive(timeoutMs, source, tpdu, n);
    if (r != Receive::Telegram) return r;
    knx::Telegram t;
    if (knx::Decode(tpdu, *n, &t) != knx::DecodeError::None) return r;
    switch (t.transport) {
      case knx::Transport::Connect:
        shift_ = 0;
        swallow_ = -1;
        haveResponse_ = false;
        return r;
      case knx::Transport::Ack:
      case knx::Transport::Nak:
        if (t.sequence == swallow_) {
          swallow_ = -1;
          return Receive::TimedOut;  // the acknowledgement of the injected telegram
        }
        t.sequence = Next(t.sequence, -shift_);
        *n = knx::Encode(t, tpdu, knx::kMaxTpduBytes);
        return r;
      case knx::Transport::DataConnected:
        if (t.service == knx::Service::MemoryWrite && t.address == kWindow)
          return onWindowWrite(*source, t, r);
        return r;
      default:
        return r;
    }
  }

 private:
  Receive onWindowWrite(knx::IndividualAddress from, const knx::Telegram& t, Receive r) {
    if (t.sequence == lastWriteSequence_ && !afterDrop_) return r;  // a repetition
    afterDrop_ = false;
    lastWriteSequence_ = t.sequence;
    ++windowWrites_;
    if (dropAt_ > 0 && (windowWrites_ == dropAt_ || windowWrites_ == dropAt_ + 1)) {
      put(from, knx::MakeDisconnect());
      afterDrop_ = true;
      return Receive::TimedOut;
    }
    if (fault_ == "early-answer") {
      knx::Telegram early = knx::MakeMemoryResponse(0, kWindow, kFoundWindow, sizeof kFoundWindow);
      early.sequence = Next(lastOut_);
      swallow_ = early.sequence;
      ++shift_;
      put(from, early);
    } else if (fault_ == "repeat-answer" && haveResponse_) {
      put(from, lastResponse_);
    }
    return r;
  }

  bool put(knx::IndividualAddress to, const knx::Telegram& t) {
    if (t.transport == knx::Transport::DataConnected) lastOut_ = t.sequence;
    uint8_t bytes[knx::kMaxTpduBytes];
    const std::size_t n = knx::Encode(t, bytes, sizeof bytes);
    return n && inner_.send(to, bytes, n);
  }

  knx::KnxdPort& inner_;
  std::string fault_;
  int dropAt_ = 0;
  int windowWrites_ = 0;
  int lastWriteSequence_ = -1;
  bool afterDrop_ = false;
  int shift_ = 0;
  int swallow_ = -1;
  uint8_t lastOut_ = knx::kSequenceMask;  // so that the first telegram is number 0
  knx::Telegram lastResponse_;
  bool haveResponse_ = false;
};

int RunGateway(const std::string& url, knx::IndividualAddress own, const std::string& lineFile,
               const std::string& fault) {
  const sim::LoadResult loaded = sim::LoadLine(lineFile);
  if (!loaded.ok) {
    std::fprintf(stderr, "knx_hostile_peer: %s\n", loaded.error.c_str());
    return 1;
  }
  std::string error;
  auto port = knx::KnxdPort::Open(url, own, &error);
  if (!port) {
    std::fprintf(stderr, "knx_hostile_peer: %s\n", error.c_str());
    return 1;
  }
  platform::SteadyClock clock;
  sim::Gateway gateway(clock, loaded.line);
  FaultyPort faulty(*port, fault);
  sim::BusGateway device(clock, gateway, faulty);
  std::printf("knx_hostile_peer: gateway with fault %s\nready\n", fault.c_str());
  std::fflush(stdout);
  while (!g_stop) {
    int64_t wait = device.nextDeadline() - clock.nowMs();
    if (wait > 200 || wait < 0) wait = 200;
    knx::IndividualAddress source = 0;
    uint8_t tpdu[64];
    std::size_t n = sizeof tpdu;
    const auto r = faulty.receive(wait, &source, tpdu, &n);
    if (r == knx::TelegramPort::Receive::Closed) return 1;
    if (r == knx::TelegramPort::Receive::Telegram) device.receive(source, tpdu, n);
    device.tick();
  }
  return 0;
}

int RunFlood(const std::string& url, knx::IndividualAddress own,
             const std::vector<knx::IndividualAddress>& to, long rate, double seconds) {
  std::string error;
  auto port = knx::KnxdPort::Open(url, own, &error);
  if (!port) {
    std::fprintf(stderr, "knx_hostile_peer: %s\n", error.c_str());
    return 1;
  }
  // What a foreign device could send that the link must never take: answers that look like the
  // gateway's, a disconnect and acknowledgements of the link's own numbers, garbage.
  std::vector<std::vector<uint8_t>> kinds;
  auto add = [&](const knx::Telegram& t) {
    uint8_t bytes[knx::kMaxTpduBytes];
    const std::size_t n = knx::Encode(t, bytes, sizeof bytes);
    kinds.emplace_back(bytes, bytes + n);
  };
  for (uint8_t s = 0; s <= knx::kSequenceMask; ++s)
    add(knx::MakeMemoryResponse(s, kWindow, kFoundWindow, sizeof kFoundWindow));
  add(knx::MakeDisconnect());
  for (uint8_t s = 0; s < 4; ++s) add(knx::MakeAck(s));
  kinds.push_back({0x42, 0x80, 0xFF});
  std::printf("ready\n");
  std::fflush(stdout);

  platform::SteadyClock clock;
  const int64_t start = clock.nowMs();
  const int64_t end = start + static_cast<int64_t>(seconds * 1000);
  unsigned long long sent = 0;
  while (!g_stop && clock.nowMs() < end) {
    // Sent in steps of a millisecond; at rate 0 as many as the daemon takes.
    const int64_t due =
        rate == 0 ? static_cast<int64_t>(sent) + 64 : (clock.nowMs() - start + 1) * rate / 1000;
    while (static_cast<int64_t>(sent) < due && !g_stop) {
      const auto& t = kinds[sent % kinds.size()];
      if (!port->send(to[sent % to.size()], t.data(), t.size())) {
        std::fprintf(stderr, "knx_hostile_peer: knxd closed the connection\n");
        return 1;
      }
      ++sent;
    }
    // Whatever comes back to this address is read and dropped, so the daemon keeps no queue.
    knx::IndividualAddress source = 0;
    uint8_t tpdu[64];
    std::size_t n = sizeof tpdu;
    while (port->receive(0, &source, tpdu, &n) == knx::TelegramPort::Receive::Telegram)
      n = sizeof tpdu;
    if (rate != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double took = static_cast<double>(clock.nowMs() - start) / 1000.0;
  std::printf("knx_hostile_peer: sent %llu telegrams in %.1f s (%.0f a second)\n", sent, took,
              took > 0 ? static_cast<double>(sent) / took : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: knx_hostile_peer gateway|flood --bus knxd:URL ...\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::string bus, line, fault = "none", as;
  std::vector<knx::IndividualAddress> to;
  std::string address = "1.1.1";
  long rate = 0;
  double seconds = 3600;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--bus") {
      bus = value;
    } else if (key == "--line") {
      line = value;
    } else if (key == "--fault") {
      fault = value;
    } else if (key == "--address") {
      address = value;
    } else if (key == "--as") {
      as = value;
    } else if (key == "--rate") {
      rate = std::atol(value.c_str());
    } else if (key == "--seconds") {
      seconds = std::atof(value.c_str());
    } else if (key == "--to") {
      std::stringstream list(value);
      for (std::string item; std::getline(list, item, ',');) {
        knx::IndividualAddress a = 0;
        if (!knx::ParseIndividualAddress(item, &a)) return 2;
        to.push_back(a);
      }
    } else {
      std::fprintf(stderr, "knx_hostile_peer: unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (bus.rfind("knxd:", 0) != 0) return 2;
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  knx::IndividualAddress own = 0;
  if (mode == "gateway") {
    if (!knx::ParseIndividualAddress(address, &own)) return 2;
    return RunGateway(bus.substr(5), own, line, fault);
  }
  if (mode == "flood" && !to.empty()) {
    if (!as.empty() && !knx::ParseIndividualAddress(as, &own)) return 2;
    return RunFlood(bus.substr(5), own, to, rate, seconds);
  }
  return 2;
}
