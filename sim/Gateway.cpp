#include "sim/Gateway.h"

#include <algorithm>

#include "sim/DaliCommands.h"

namespace sim {

using namespace dali;

namespace {

// True when n bytes from address lie inside the frame window. Written so that no length, however
// large, can wrap the sum around and pass.
bool InWindow(uint16_t address, std::size_t n) {
  if (address < Gateway::kFrameWindow) return false;
  const std::size_t offset = address - Gateway::kFrameWindow;
  return offset < Gateway::kFrameWindowSize && n <= Gateway::kFrameWindowSize - offset;
}

}  // namespace

Gateway::Gateway(platform::Clock& clock, const GatewaySettings& settings)
    : clock_(clock), settings_(settings), line_(clock), enabledDeviceType_(kNoDeviceType) {}

Gateway::Gateway(platform::Clock& clock, const LineDescription& description)
    : Gateway(clock, description.gateway) {
  for (const GearConfig& g : description.gear) line_.addGear(g);
}

void Gateway::load(const LineDescription& description) {
  settings_ = description.gateway;
  line_.clear();
  for (const GearConfig& g : description.gear) line_.addGear(g);
  search_ = SearchState::Idle;
  enabledDeviceType_ = kNoDeviceType;
}

bool Gateway::write(uint16_t address, const uint8_t* bytes, std::size_t n) {
  // With the ETS link lost nothing reaches the gateway: the access fails at once.
  if (n == 0 || bytes == nullptr || settings_.lostEtsLink) return false;
  if (address == kProgrammingModeByte && n == 1) {
    programmingMode_ = bytes[0];
    return true;
  }
  if (!InWindow(address, n)) return false;
  const std::size_t begin = address;
  std::copy(bytes, bytes + n, written_.begin() + static_cast<std::ptrdiff_t>(begin - kFrameWindow));
  // Only a write of the whole window is a frame; a partial write just changes the bytes.
  if (begin == kFrameWindow && n == kFrameWindowSize) {
    carryOut();
    if (settings_.latencyMs > 0) clock_.sleepMs(settings_.latencyMs);
  }
  return true;
}

bool Gateway::read(uint16_t address, uint8_t* bytes, std::size_t n) const {
  if (n == 0 || bytes == nullptr || settings_.lostEtsLink) return false;
  if (address == kProgrammingModeByte && n == 1) {
    bytes[0] = programmingMode_;
    return true;
  }
  if (!InWindow(address, n)) return false;
  const std::size_t begin = address;
  const auto from = answer_.begin() + static_cast<std::ptrdiff_t>(begin - kFrameWindow);
  std::copy(from, from + static_cast<std::ptrdiff_t>(n), bytes);
  return true;
}

// Sends the frame (twice for code 171) and answers by what the frame is, read in the device type
// enabled right before it: a backward frame is answered with it; a query nobody answered, a
// reserved frame and an application extended command of a device type not enabled have no
// answer; only a command of the standard that draws no backward frame gets the acknowledge of
// `commandAck` (the request's byte left in place). So no query ever comes back with a made-up
// value.
void Gateway::forwardFrame(uint8_t first, uint8_t second, bool twice) {
  const uint8_t enabled = enabledDeviceType_;
  enabledDeviceType_ = first == kEnableDeviceType ? second : kNoDeviceType;
  // Both frames of code 171 go out back to back, well inside the 100 ms the gear allow; a query
  // sent this way is answered from the first frame.
  const BackwardFrame back = line_.forward(first, second);
  if (twice) line_.forward(first, second);
  switch (back.kind) {
    case BackwardFrame::Kind::Value:
      answer_[5] = kStatusAnswered;
      answer_[6] = back.value;
      return;
    case BackwardFrame::Kind::Collision:
      answer_[5] = kStatusFramingError;
      answer_[6] = 0;
      return;
    case BackwardFrame::Kind::None:
      break;
  }
  if (settings_.commandAck == CommandAck::LeaveWindow) {
    answer_ = written_;
  } else if (IsCommand(first, second, enabled) && settings_.commandAck == CommandAck::Acknowledge) {
    answer_[5] = kStatusAnswered;
    answer_[6] = second;
  } else {
    answer_[5] = kStatusNoAnswer;
    answer_[6] = 0;
  }
}

void Gateway::carryOut() {
  ++windowFrames_;
  const uint8_t code = written_[4];
  const uint8_t first = written_[5];
  const uint8_t second = written_[6];
  answer_ = {0, written_[1], 0xFF, 0xFE, code, kStatusRejected, 0, 0};
  if (windowMonitor_) windowMonitor_(written_[1], code, first, second);
  if (written_[2] != 0xFF || written_[3] != 0xFE) return;

  switch (code) {
    case kCodeSend:
      forwardFrame(first, second, false);
      break;
    case kCodeSendTwice:
      forwardFrame(first, second, true);
      break;
    case kCodeFastSearchProbe:
      if (settings_.fastSearch) {
        answer_[5] = kProbeAnswer1;
        answer_[6] = kProbeAnswer2;
      } else if (settings_.commandAck == CommandAck::LeaveWindow) {
        answer_ = written_;
      } else {
        answer_[5] = kStatusNoAnswer;
      }
      break;
    case kCodeFastSearch:
      if (!settings_.fastSearch) {
        answer_[5] = kStatusNoAnswer;
        break;
      }
      if (search_ == SearchState::Idle) {
        enabledDeviceType_ = kNoDeviceType;
        runFastSearch();
        search_ = SearchState::Running;
      }
      if (clock_.nowMs() >= searchDoneMs_) {
        // Reported once; the next 173 starts a new search.
        search_ = SearchState::Idle;
        answer_[5] = kSearchDone1;
        answer_[6] = kSearchDone2;
      } else {
        answer_[5] = kSearchBusy1;
        answer_[6] = kSearchBusy2;
      }
      break;
    default:
      break;
  }
}

// The gateway's own commissioning: every gear loses its short address, draws a new random address
// and is given 0, 1, 2, ... in the order of its random address. The frames reach the gear at once;
// the search reports its end only after the bus time its frames take has passed on the clock.
void Gateway::runFastSearch() {
  const uint64_t framesBefore = line_.framesSent();
  const auto send = [this](uint8_t a, uint8_t b) { return line_.forward(a, b); };
  const auto twice = [this](uint8_t a, uint8_t b) {
    line_.forward(a, b);
    line_.forward(a, b);
  };
  int64_t sentSearch = -1;  // the search address the gear hold, once known
  const auto setSearch = [&](uint32_t s) {
    for (int shift : {16, 8, 0}) {
      const uint8_t byte = static_cast<uint8_t>(s >> shift);
      if (sentSearch >= 0 && static_cast<uint8_t>(sentSearch >> shift) == byte) continue;
      send(shift == 16 ? kSearchAddrH : shift == 8 ? kSearchAddrM : kSearchAddrL, byte);
    }
    sentSearch = s;
  };
  const auto anyAtOrBelow = [&](uint32_t s) {
    setSearch(s);
    return send(kCompare, 0).kind != BackwardFrame::Kind::None;
  };

  send(kTerminate, 0);
  twice(kInitialise, 0x00);
  send(kDataTransferRegister, 0xFF);
  twice(kBroadcastCommand, kStoreDtrAsShortAddress);
  twice(kRandomise, 0);

  uint8_t next = 0;
  for (int round = 0; next < 64 && round < 1000; ++round) {
    if (!anyAtOrBelow(0xFFFFFF)) break;
    uint32_t low = 0, high = 0xFFFFFF;
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (anyAtOrBelow(mid)) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    setSearch(low);
    const uint8_t programmed = static_cast<uint8_t>(next * 2 + 1);
    send(kProgramShortAddress, programmed);
    const BackwardFrame check = send(kQueryShortAddress, 0);
    if (check.kind == BackwardFrame::Kind::Value && check.value == programmed) {
      // Gear that share a random address cannot be told apart from the line: they all took the
      // address and answered alike, and all are withdrawn here together.
      send(kWithdraw, 0);
      ++next;
      continue;
    }
    // The selected gear did not take the address, or answered in a collision: it loses the
    // address and draws a new random address.
    send(kProgramShortAddress, 0xFF);
    twice(kInitialise, 0xFF);
    twice(kRandomise, 0);
  }
  send(kTerminate, 0);

  const auto frames = static_cast<int64_t>(line_.framesSent() - framesBefore);
  searchDoneMs_ = clock_.nowMs() + frames * settings_.fastSearchFrameMs;
}

}  // namespace sim
