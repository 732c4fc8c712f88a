#pragma once

// A line in service, where the gear and the project drift apart: short addresses held by more
// than one gear (a second batch addressed by hand, two segments joined, a new driver that came
// with a factory address) are found and resolved, and a failed device is replaced by a new gear
// in one step.
//
// - The address check (ExamineAddress, by the detection and by "Check addresses") asks each
//   short address for its device type and, when somebody answers, for the three bytes of its
//   random address: gear that share a short address differ there, and their backward frames
//   collide (the gateway's collision status). Gear that never drew a random address (0xFFFFFF,
//   as from the factory) are given one first: TERMINATE, INITIALISE 0AAAAAA1, RANDOMISE,
//   TERMINATE, which reaches the gear at that address only.
// - A shared address is counted by a search restricted to it (TERMINATE, INITIALISE 0AAAAAA1,
//   RANDOMISE, then the binary search over the random address, each gear withdrawn as it is
//   found): "Address 5 is held by 2 gear". Resolved on the installer's Yes: in the search opened
//   again for that address, the gear found first keeps it and the others get the lowest free
//   addresses (free in the project and silent on the line), each selected by its random address;
//   then each is asked its type and groups, and when another one is more like the project's
//   record of the address than the first, the two change places, so the record stays with the
//   gear it describes. The others are added to the project. No other gear is addressed.
// - A device of the project that answers nothing is replaced by a gear without a short address
//   (found by a search restricted to such gear), or, when there is none, by one the duplicate
//   resolution of this session moved to an address of its own (a new gear that came with a
//   factory address in use): the new gear takes the failed device's address and
//   is sent that record's groups and scenes. With several candidates each in turn takes the
//   address and blinks, and the installer says which one it is.
//
// Every frame goes through the session (its runner, the cancel, the lost gateway); questions are
// the session's boxes. Nothing here is a long operation of its own except the two clicks.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/commissioning/SearchStep.h"
#include "tool/core/Session.h"
#include "tool/link/Task.h"
#include "tool/model/ProjectModel.h"

namespace tool::commissioning {

namespace text {
// The address check ("Check addresses").
inline constexpr std::string_view kChecking = "Checking short addresses";
inline constexpr std::string_view kCheckComplete = "Address check is complete";
inline constexpr std::string_view kNoShared = "No short address is held by more than one gear";
inline constexpr std::string_view kAskResolve =
    "Some short addresses are held by more than one gear: keep each address for one gear and give "
    "the others free addresses?";
inline constexpr std::string_view kSharedKept = "Shared addresses left as they are";
inline constexpr std::string_view kTellApart =
    "Select a node and press Blink On to tell the gear apart";
// "Address 5 is held by 2 gear"
std::string HeldBy(int address, int gear);
// "Address 5 kept by one gear, the others moved to 20, 21"
std::string Resolved(int address, const std::vector<uint8_t>& movedTo);
// "No free address left for the gear that share address 5"
std::string NoFreeAddress(int address);
// "Address 5: a gear did not take its new address"
std::string NotTaken(int address);

// The replacement ("Replace").
// "Replace node 2 with the new gear found on the line? It gets address 2 and node 2's groups and
// scenes"
std::string AskReplace(int address);
// Detect's question: "Node 2 of the project does not answer and new gear is on the line: replace
// node 2 with it?"
std::string AskReplaceMissing(int address);
// "Replace node 2 with the light that just blinked? (new gear 1 of 2)"
std::string AskIsThisTheOne(int address, int candidate, int candidates);
// "Node 2 answers on the line: only a device that no longer answers can be replaced"
std::string Answers(int address);
inline constexpr std::string_view kLooking = " - Looking for new gear";
inline constexpr std::string_view kNoCandidate = " - No new gear found on the line";
inline constexpr std::string_view kNotReplaced = " - Not replaced";
inline constexpr std::string_view kNotTakenHere = " - The new gear did not take the address";
inline constexpr std::string_view kShownKeepsAddress =
    " - The new gear shown last keeps the address";
// " - Replaced by the new gear: member of groups 0, 5; levels for scenes 0, 4"
std::string ReplacedLine(const tool::model::NodeRecord& record);
}  // namespace text

// What one short address holds, as the address check sees it.
struct AddressFinding {
  enum class Held : uint8_t { Nobody, One, Several };
  Held held = Held::Nobody;
  std::optional<uint8_t> type;  // the device type answered (not when several types collided)
};

// What a scan of the 64 short addresses found on the line.
struct LineScan {
  std::bitset<tool::model::kDeviceSlots> answered;  // somebody answers at the address
  std::bitset<tool::model::kDeviceSlots> several;   // more than one gear holds it
  void note(uint8_t a, const AddressFinding& f) {
    if (f.held != AddressFinding::Held::Nobody) answered.set(a);
    if (f.held == AddressFinding::Held::Several) several.set(a);
  }
};

// The tables these operations keep what they learn in. Outside a detection the table is the
// project. During a detection the table is what the detection found, the PreviousTable the
// project it is reconciled with; a gear these operations add or remove is then written into both,
// so the reconciliation asks nothing more about it.
class ServiceTables {
 public:
  ServiceTables(tool::model::ProjectModel& model, bool detecting)
      : model_(model), detecting_(detecting) {}
  bool detecting() const { return detecting_; }
  const tool::model::NodeRecord& project(tool::model::Slot s) const {
    return detecting_ ? model_.PreviousTable()[s] : model_.record(s);
  }
  bool inProject(tool::model::Slot s) const {
    return project(s).Address != tool::model::kEmptyAddress;
  }
  // A gear taken into the project: no groups, every scene MASK, as new gear hold them.
  void add(tool::model::Slot s, uint8_t type, uint8_t changed);
  // A record that stands for no gear any more.
  void remove(tool::model::Slot s);
  // During a detection: the gear at the project's address s was found, of this type.
  void found(tool::model::Slot s, uint8_t type);
  // The address is free for a gear: empty in the table and in the PreviousTable.
  bool free(tool::model::Slot s) const;
  tool::model::ProjectModel& model() { return model_; }

 private:
  tool::model::ProjectModel& model_;
  bool detecting_;
};

class LineInService {
 public:
  LineInService(tool::core::Session& session, FrameLink& link);

  // QUERY DEVICE TYPE of address a with its three attempts, then, when somebody answered, its
  // random address (H, M, L): a collision in any of them is several gear. A gear that does not
  // answer the random-address query (gear of the first edition of the standard) counts as one.
  Task<AddressFinding> ExamineAddress(uint8_t a);
  // After a scan of all 64 addresses: each address held by several gear is counted and told;
  // on the installer's Yes each is resolved, and the scan says where gear now are. Gives how
  // many addresses were found shared.
  Task<int> ResolveShared(LineScan& scan, ServiceTables tables);
  // After a detection: each device of the project that did not answer is offered for replacement
  // while new gear is on the line (QUERY MISSING SHORT ADDRESS, or a gear moved by the duplicate
  // resolution of this session).
  Task<void> OfferReplacements(const LineScan& scan, ServiceTables tables);

  // "Check addresses" (the "DALI Lights" panel): the scan, then ResolveShared.
  void CheckAddressesClick();
  // "Replace" (the item panel's Address box): the selected device replaced.
  void ReplaceClick();

 private:
  // A gear that may take a failed device's place: one without a short address (known by its
  // random address), or one the duplicate resolution moved to `address` in this session.
  struct Candidate {
    std::optional<SearchAddress> random;
    uint8_t address = tool::model::kEmptyAddress;
  };

  Task<void> CheckAddresses();
  Task<void> CheckBody();
  Task<void> ReplaceSelected(tool::model::Slot slot);
  // The gear in a search opened by INITIALISE with `data` (0AAAAAA1, or 0xFF for the gear without
  // a short address), isolated one by one and withdrawn: their random addresses, lowest first.
  // The search is randomised first, and again from the start when a step loses its gear.
  Task<std::vector<SearchAddress>> IsolateAll(uint8_t data);
  // The gear in the open search with this random address gets short address `to`; true when its
  // QUERY SHORT ADDRESS then says so.
  Task<bool> ProgramSelected(SearchAddress random, uint8_t to);
  // One shared address: the gear moved off it, the record's gear chosen, the project told.
  Task<void> ResolveAddress(uint8_t a, std::vector<SearchAddress> gear, LineScan& scan,
                            ServiceTables& tables, std::bitset<tool::model::kDeviceSlots>& taken);
  // The lowest address free in the tables, silent in the scan and not taken in this run.
  std::optional<uint8_t> freeAddress(const LineScan& scan, ServiceTables& tables,
                                     const std::bitset<tool::model::kDeviceSlots>& taken) const;
  // How well the gear at `address` matches the record (its type counts more than its groups),
  // and the type it answered.
  struct Match {
    int score = 0;
    std::optional<uint8_t> type;
  };
  Task<Match> Likeness(uint8_t address, tool::model::NodeRecord record);
  // One frame with its attempts; nothing goes out once the operation is to stop.
  Task<tool::core::FrameReply> send(dali::Request request);
  // A frame whose answer is the device's byte, or nullopt.
  Task<std::optional<uint8_t>> Query(dali::Request request);
  // Gives the gear at `from` short address `to` (DTR, STORE THE DTR AS SHORT ADDRESS).
  Task<void> MoveGear(uint8_t from, uint8_t to);

  // The replacement of the device at `a`; `asked`: the installer has said yes already.
  Task<void> Replace(uint8_t a, ServiceTables tables, bool asked);
  Task<std::vector<Candidate>> FindCandidates(ServiceTables& tables);
  // QUERY MISSING SHORT ADDRESS to all: a gear without a short address answered YES.
  Task<bool> AnyWithoutAddress();
  // Gear without a short address answers on the line, or a gear moved this session is there.
  Task<bool> NewGearPresent(ServiceTables& tables);
  // The candidate takes address a, or (Unplace) gives it back.
  Task<bool> Place(const Candidate& c, uint8_t a);
  Task<void> Unplace(const Candidate& c, uint8_t a);
  // The light at a blinks three times and stays on.
  Task<void> Blink(uint8_t a);
  // The new gear at a: the record's groups and scenes, the marks, the log.
  Task<void> Complete(uint8_t a, const Candidate& c, ServiceTables& tables);

  bool cancelled() const { return link_.cancelRequested(); }

  tool::core::Session& s_;
  FrameLink& link_;
};

}  // namespace tool::commissioning
