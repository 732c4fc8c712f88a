#pragma once

// The random-address search step of IEC 62386-102 as New Initialization and System Extension run
// it: one forward frame per gateway transaction, a 24-bit descent from the most significant bit
// that isolates the gear with the lowest random address, then PROGRAM SHORT ADDRESS, QUERY SHORT
// ADDRESS and WITHDRAW. The step knows the frames; the caller's FrameLink knows how a frame is
// sent (the header value, the transaction with the restore flag clear, the cancel flag). Each
// step is a sequence (a Task) that goes on as each frame's answer comes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "tool/link/Task.h"
#include "tool/link/Transaction.h"

namespace tool::commissioning {

// What the searches need to send a frame: one transaction with the restore flag as given, and
// the cancel flag that the loops test at their heads.
class FrameLink {
 public:
  virtual ~FrameLink() = default;
  // Sets C, D1, D2 from the request (and the header value) and runs one transaction; gives the
  // fields after it. A refused or failed transaction gives the request, which reads as no
  // answer.
  virtual Task<GatewayFrame> send(const dali::Request& request, bool restore) = 0;
  virtual bool cancelRequested() const = 0;
  virtual void log(std::string_view line) = 0;
};

// How a step ended.
enum class StepEnd : uint8_t {
  NoneLeft,   // COMPARE at 0xFFFFFF had no answer: no gear is left in the search
  NoAddress,  // QUERY SHORT ADDRESS had no answer: RANDOMISE sent, nothing programmed for good
  Withdrawn,  // the gear answered its short address query and was withdrawn
};

// 24-bit search address as three bytes.
struct SearchAddress {
  uint8_t H = 0, M = 0, L = 0;
  constexpr uint32_t value() const { return (uint32_t{H} << 16) | (uint32_t{M} << 8) | L; }
  static constexpr SearchAddress of(uint32_t v) {
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  }
  friend constexpr bool operator==(SearchAddress, SearchAddress) = default;
};

// The data byte PROGRAM SHORT ADDRESS sends for `nextAddress`: 2a + 1 for 0..63; beyond the
// short address range 0xFF, which leaves the gear without a short address.
constexpr uint8_t ProgramData(uint8_t nextAddress) {
  return nextAddress < 64 ? static_cast<uint8_t>(nextAddress * 2 + 1) : uint8_t{0xFF};
}

// One step (logs "Searching..." first). `descentEnd`, when given, receives H:M:L after the descent.
// It is IsolateLowest followed by ProgramIsolated.
Task<StepEnd> SearchStep(FrameLink& link, uint8_t nextAddress, SearchAddress* descentEnd = nullptr);

// The first half of a step: "Searching...", COMPARE at 0xFFFFFF, the descent and the search
// address set to its successor, so that the gear with the lowest random address in the search is
// selected. Gives that random address, or nullopt when no gear is left in the search.
// `descentEnd` as for SearchStep.
Task<std::optional<SearchAddress>> IsolateLowest(FrameLink& link,
                                                 SearchAddress* descentEnd = nullptr);
// The second half: PROGRAM SHORT ADDRESS with `data` (2a + 1, or 0xFF for none) to the selected
// gear, QUERY SHORT ADDRESS, then WITHDRAW, or RANDOMISE when the query had no answer.
Task<StepEnd> ProgramIsolated(FrameLink& link, uint8_t data);
// Withdraws the selected gear from the search without programming it, after QUERY SHORT ADDRESS
// has shown it is there (NoAddress, with RANDOMISE, when it was not).
Task<StepEnd> WithdrawIsolated(FrameLink& link);
// The search address set to `random` (SEARCHADDRH, M, L): the gear in the search with that
// random address is selected, withdrawn or not.
Task<void> SelectRandom(FrameLink& link, SearchAddress random);
// The search restricted to the gear holding short address `a`: TERMINATE (INITIALISE adds to a
// search already open), then INITIALISE 0AAAAAA1, which opens it for exactly those gear.
Task<void> InitialiseAddress(FrameLink& link, uint8_t a);

// Line reset of New Initialization: TERMINATE, INITIALISE all, DTR 0xFF, broadcast STORE DTR AS
// SHORT ADDRESS, REMOVE FROM GROUP 0..15, RANDOMISE (21 transactions).
Task<void> ResetLine(FrameLink& link);
// Line preparation of System Extension: TERMINATE twice, INITIALISE the gear without a short
// address.
Task<void> PrepareExtension(FrameLink& link);
// INITIALISE of the gear without a short address (it opens, or restarts, their search window).
Task<void> InitialiseUnaddressed(FrameLink& link);
// RANDOMISE.
Task<void> Randomise(FrameLink& link);
// The closing TERMINATE of both searches.
Task<void> TerminateSearch(FrameLink& link);

}  // namespace tool::commissioning
