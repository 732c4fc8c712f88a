#include "tool/commissioning/LineInService.h"

#include <algorithm>

#include "tool/core/DeviceSelection.h"
#include "tool/core/LongOperation.h"
#include "tool/link/DaliCommands.h"
#include "tool/operations/GroupsAndScenes.h"

namespace tool::commissioning {

namespace {

using tool::core::FrameReply;
using tool::model::kEmptyAddress;
using tool::model::kKindDevice;
using tool::model::NodeRecord;
using tool::model::ProjectModel;
using tool::model::Slot;

constexpr int kGear = tool::model::kDeviceSlots;
// A search that loses its gear in the middle (a step whose gear does not answer) is randomised
// and run again from its start this many times at most.
constexpr int kSearchRounds = 3;
// The blink of a candidate: OFF and RECALL MAX LEVEL this many times, this long each.
constexpr int kBlinks = 3;
constexpr int64_t kBlinkMs = 400;
// The random address of gear that never drew one (new from the factory, or after a RESET).
constexpr SearchAddress kNoRandomAddress{0xFF, 0xFF, 0xFF};

// The backward frame YES (IEC 62386-102).
constexpr uint8_t kYes = 0xFF;

constexpr std::array<dali::DeviceCommand, 3> kRandomAddressQueries{
    cmd::QueryRandomAddressH, cmd::QueryRandomAddressM, cmd::QueryRandomAddressL};

std::string Numbers(const std::vector<uint8_t>& values) {
  std::string s;
  for (uint8_t v : values) s += (s.empty() ? "" : ", ") + std::to_string(v);
  return s;
}

}  // namespace

// ---- texts -------------------------------------------------------------------------------------

std::string text::HeldBy(int address, int gear) {
  return "Address " + std::to_string(address) + " is held by " + std::to_string(gear) + " gear";
}

std::string text::Resolved(int address, const std::vector<uint8_t>& movedTo) {
  return "Address " + std::to_string(address) + " kept by one gear, the others moved to " +
         Numbers(movedTo);
}

std::string text::NoFreeAddress(int address) {
  return "No free address left for the gear that share address " + std::to_string(address);
}

std::string text::NotTaken(int address) {
  return "Address " + std::to_string(address) + ": a gear did not take its new address";
}

std::string text::AskReplace(int address) {
  const std::string n = std::to_string(address);
  return "Replace node " + n + " with the new gear found on the line? It gets address " + n +
         " and node " + n + "'s groups and scenes";
}

std::string text::AskReplaceMissing(int address) {
  const std::string n = std::to_string(address);
  return "Node " + n +
         " of the project does not answer and new gear is on the line: replace node " + n +
         " with it?";
}

std::string text::AskIsThisTheOne(int address, int candidate, int candidates) {
  return "Replace node " + std::to_string(address) +
         " with the light that just blinked? (new gear " + std::to_string(candidate) + " of " +
         std::to_string(candidates) + ")";
}

std::string text::Answers(int address) {
  return "Node " + std::to_string(address) +
         " answers on the line: only a device that no longer answers can be replaced";
}

std::string text::ReplacedLine(const NodeRecord& record) {
  std::vector<uint8_t> groups, scenes;
  for (uint8_t g = 0; g < 16; ++g)
    if (record.GroupMember[g] == 1) groups.push_back(g);
  for (uint8_t n = 0; n < 16; ++n)
    if (record.SceneLevel[n] != tool::model::kSceneMask) scenes.push_back(n);
  return " - Replaced by the new gear: " +
         (groups.empty() ? std::string("member of no group")
                         : "member of groups " + Numbers(groups)) +
         "; " +
         (scenes.empty() ? std::string("in no scene") : "levels for scenes " + Numbers(scenes));
}

// ---- the tables --------------------------------------------------------------------------------

void ServiceTables::add(Slot s, uint8_t type, uint8_t changed) {
  model_.TakeInGear(s, type, changed, detecting_);
}

void ServiceTables::remove(Slot s) {
  model_.ClearSlot(s);
  if (detecting_) model_.AcceptRemoved(s);
}

void ServiceTables::found(Slot s, uint8_t type) {
  if (detecting_) model_.FoundAt(s, type);
}

bool ServiceTables::free(Slot s) const {
  return !model_.isUsed(s) && model_.PreviousTable()[s].Address == kEmptyAddress;
}

// ---- the address check ------------------------------------------------------------------------

LineInService::LineInService(tool::core::Session& session, FrameLink& link)
    : s_(session), link_(link) {}

Task<FrameReply> LineInService::send(dali::Request request) {
  // After a cancel (or the lost gateway) the frames of the step under way go nowhere and say
  // nothing: the loops stop at their next test, and one refusal line at most stands for them.
  if (cancelled()) co_return FrameReply{FrameReply::End::Cancelled, s_.Frame(request)};
  co_return co_await s_.Send(request);
}

Task<std::optional<uint8_t>> LineInService::Query(dali::Request request) {
  const FrameReply r = co_await send(request);
  if (!r.answered()) co_return std::nullopt;
  co_return r.value();
}

Task<AddressFinding> LineInService::ExamineAddress(uint8_t a) {
  using Held = AddressFinding::Held;
  const FrameReply t = co_await send(cmd::QueryDeviceType(a));
  if (t.collided()) co_return AddressFinding{Held::Several, std::nullopt};
  if (!t.answered()) co_return AddressFinding{};
  AddressFinding found{Held::One, t.value()};
  // Gear that never drew a random address all hold 0xFFFFFF: they get one, and are asked again.
  for (int round = 0; round < 2; ++round) {
    SearchAddress random;
    uint8_t* bytes[] = {&random.H, &random.M, &random.L};
    for (std::size_t i = 0; i < kRandomAddressQueries.size(); ++i) {
      const FrameReply r = co_await send(kRandomAddressQueries[i](a));
      if (r.collided()) {
        found.held = Held::Several;
        co_return found;
      }
      // Gear of the standard's first edition have no such query: as for one gear.
      if (!r.answered()) co_return found;
      *bytes[i] = r.value();
    }
    if (random != kNoRandomAddress || round > 0) break;
    co_await InitialiseAddress(link_, a);
    co_await Randomise(link_);
    co_await link_.send(cmd::Terminate(), false);
  }
  co_return found;
}

Task<std::vector<SearchAddress>> LineInService::IsolateAll(uint8_t data) {
  std::vector<SearchAddress> found;
  for (int round = 0; round < kSearchRounds && !cancelled(); ++round) {
    found.clear();
    // INITIALISE adds to a search already open: the search is closed first.
    co_await link_.send(cmd::Terminate(), false);
    co_await link_.send(cmd::Initialise(data), false);
    // Gear in the search may share a random address (0xFFFFFF, from the factory).
    co_await Randomise(link_);
    bool lost = false;
    for (int n = 0; n < kGear && !cancelled(); ++n) {
      const std::optional<SearchAddress> gear = co_await IsolateLowest(link_);
      if (!gear) break;
      const StepEnd end = co_await WithdrawIsolated(link_);
      // RANDOMISE went out: the random addresses found so far are gone.
      if (end == StepEnd::NoAddress) {
        lost = true;
        break;
      }
      found.push_back(*gear);
    }
    if (!lost) break;
  }
  co_await TerminateSearch(link_);
  co_return found;
}

std::optional<uint8_t> LineInService::freeAddress(
    const LineScan& scan, ServiceTables& tables,
    const std::bitset<tool::model::kDeviceSlots>& taken) const {
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice()) break;
    const uint8_t a = slot.address();
    if (tables.free(slot) && !scan.answered.test(a) && !scan.several.test(a) && !taken.test(a))
      return a;
  }
  return std::nullopt;
}

Task<void> LineInService::MoveGear(uint8_t from, uint8_t to) {
  s_.known().forget(from);
  s_.known().forget(to);
  const FrameReply dtr = co_await send(cmd::Dtr(dali::ShortAddressData(to)));
  // A STORE after a DTR that did not go out would store whatever the DTR held.
  if (!dtr.stopped()) co_await send(cmd::StoreDtrAsShortAddress(from));
}

Task<LineInService::Match> LineInService::Likeness(uint8_t address, NodeRecord record) {
  Match m;
  m.type = co_await Query(cmd::QueryDeviceType(address));
  if (m.type && *m.type == record.DeviceType) m.score += 2;
  const std::optional<uint8_t> low = co_await Query(cmd::QueryGroups0To7(address));
  const std::optional<uint8_t> high = co_await Query(cmd::QueryGroups8To15(address));
  if (low && high) {
    const unsigned groups = *low | (unsigned{*high} << 8);
    bool same = true;
    for (int g = 0; g < 16; ++g)
      same = same && (((groups >> g) & 1U) != 0) == (record.GroupMember[g] == 1);
    if (same) m.score += 1;
  }
  co_return m;
}

Task<int> LineInService::ResolveShared(LineScan& scan, ServiceTables tables) {
  struct Shared {
    uint8_t address;
    std::vector<SearchAddress> gear;
  };
  std::vector<Shared> shared;
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || cancelled()) break;
    const uint8_t a = slot.address();
    if (!scan.several.test(a)) continue;
    std::vector<SearchAddress> gear = co_await IsolateAll(dali::ShortAddressData(a));
    if (gear.size() < 2) continue;
    s_.Log(text::HeldBy(a, static_cast<int>(gear.size())));
    shared.push_back({a, std::move(gear)});
  }
  if (shared.empty() || cancelled()) co_return static_cast<int>(shared.size());
  if (s_.view().ask(text::kAskResolve, BoxButtons::YesNo) != BoxAnswer::Yes) {
    s_.Log(text::kSharedKept);
    co_return static_cast<int>(shared.size());
  }
  std::bitset<tool::model::kDeviceSlots> taken;
  for (const Shared& sh : shared) {
    if (cancelled()) break;
    co_await ResolveAddress(sh.address, sh.gear, scan, tables, taken);
  }
  tables.model().MarkModified();
  if (!cancelled()) s_.Log(text::kTellApart);
  co_return static_cast<int>(shared.size());
}

Task<bool> LineInService::ProgramSelected(SearchAddress random, uint8_t to) {
  co_await SelectRandom(link_, random);
  co_await link_.send(cmd::ProgramShortAddress(dali::ShortAddressData(to)), false);
  const GatewayFrame q = co_await link_.send(cmd::QueryShortAddress(), false);
  co_return DeviceAnswered(q) && q.D2 == dali::ShortAddressData(to);
}

Task<void> LineInService::ResolveAddress(uint8_t a, std::vector<SearchAddress> gear, LineScan& scan,
                                         ServiceTables& tables,
                                         std::bitset<tool::model::kDeviceSlots>& taken) {
  const Slot slot = *Slot::device(a);
  const bool inProject = tables.inProject(slot);
  const NodeRecord record = tables.project(slot);
  // Each gear of the address, by its random address, and where it is.
  struct Placed {
    SearchAddress random;
    uint8_t address;
    std::optional<uint8_t> type;
    int score = 0;
  };
  std::vector<Placed> placed{{gear.front(), a, std::nullopt, 0}};
  // The search stays open until the end: its gear can be selected by their random addresses,
  // withdrawn or not, to give them addresses.
  co_await InitialiseAddress(link_, a);
  for (std::size_t i = 1; i < gear.size() && !cancelled(); ++i) {
    const std::optional<uint8_t> to = freeAddress(scan, tables, taken);
    if (!to) {
      s_.Log(text::NoFreeAddress(a));
      break;
    }
    const bool took = co_await ProgramSelected(gear[i], *to);
    if (!took) {
      s_.Log(text::NotTaken(a));
      break;
    }
    taken.set(*to);
    s_.known().forget(*to);
    placed.push_back({gear[i], *to, std::nullopt, 0});
  }
  s_.known().forget(a);
  // Every gear now at an address of its own: each is asked its type (and, for the record, its
  // groups) and the one most like the record changes places with the first.
  for (Placed& p : placed) {
    if (cancelled()) break;
    if (inProject && placed.size() == gear.size()) {
      const Match m = co_await Likeness(p.address, record);
      p.type = m.type;
      p.score = m.score;
    } else {
      const std::optional<uint8_t> type = co_await Query(cmd::QueryDeviceType(p.address));
      p.type = type;
    }
  }
  const auto best =
      std::max_element(placed.begin(), placed.end(),
                       [](const Placed& x, const Placed& y) { return x.score < y.score; });
  if (best != placed.begin() && best->score > placed.front().score && !cancelled()) {
    const bool away = co_await ProgramSelected(placed.front().random, best->address);
    bool back = false;
    if (away) back = co_await ProgramSelected(best->random, a);
    if (back) {
      std::swap(placed.front().random, best->random);
      std::swap(placed.front().type, best->type);
    } else {
      s_.Log(text::NotTaken(a));
    }
  }
  co_await TerminateSearch(link_);

  // What the line now holds goes into the project, also after a cancel: the gear moved are there.
  const uint8_t usualType = inProject ? record.DeviceType : uint8_t{0};
  const std::optional<uint8_t> keptType = placed.front().type;
  if (!inProject && keptType) tables.add(slot, *keptType, tool::model::kChangedEdited);
  if (inProject && keptType) tables.found(slot, *keptType);
  std::vector<uint8_t> movedTo;
  for (std::size_t i = 1; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    tables.add(*Slot::device(p.address), p.type.value_or(usualType), tool::model::ChangedShared(a));
    movedTo.push_back(p.address);
    // The line holds a gear there now.
    scan.answered.set(p.address);
  }
  scan.several.reset(a);
  if (!movedTo.empty()) s_.Log(text::Resolved(a, movedTo));
}

void LineInService::CheckAddressesClick() {
  s_.Enter({.name = "Check addresses"}, [this](auto) { return CheckAddresses(); });
}

Task<void> LineInService::CheckAddresses() {
  // The table as it stands is where free addresses are looked for, as in an extension.
  s_.model().CopyTableToPrevious();
  tool::core::LongOperation frame{text::kCheckComplete};
  frame.closing = [this] {
    s_.transaction().ResetProgress();
    s_.RebuildTree();
  };
  co_await tool::core::RunLongOperation(s_, frame, CheckBody());
}

Task<void> LineInService::CheckBody() {
  s_.Log(text::kChecking);
  LineScan scan;
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || cancelled()) break;
    const AddressFinding f = co_await ExamineAddress(slot.address());
    scan.note(slot.address(), f);
  }
  if (cancelled()) co_return;
  const int shared = co_await ResolveShared(scan, ServiceTables(s_.model(), false));
  if (shared == 0 && !cancelled()) s_.Log(text::kNoShared);
}

// ---- the replacement ---------------------------------------------------------------------------

void LineInService::ReplaceClick() {
  s_.Enter({.name = "Replace", .device = true},
           [this](std::optional<Slot> device) { return ReplaceSelected(*device); });
}

Task<void> LineInService::ReplaceSelected(Slot slot) {
  // No end line of its own: the replacement says what it did, or why it did nothing.
  tool::core::LongOperation frame;
  frame.closing = [this] {
    s_.transaction().ResetProgress();
    s_.RebuildTree();
  };
  co_await tool::core::RunLongOperation(
      s_, frame, Replace(slot.address(), ServiceTables(s_.model(), false), false));
}

Task<bool> LineInService::AnyWithoutAddress() {
  const FrameReply r = co_await send(cmd::BroadcastQueryMissingShortAddress());
  // YES is the backward frame 0xFF. A gateway that leaves its window as written when nobody
  // answered gives the request back, whose first byte (broadcast, 0xFF) reads like its status
  // for an answer: only the frame's own YES counts.
  co_return r.answered() && r.value() == kYes;
}

Task<bool> LineInService::NewGearPresent(ServiceTables& tables) {
  const bool any = co_await AnyWithoutAddress();
  if (any) co_return true;
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice()) break;
    if (tables.inProject(slot) && tool::model::IsChangedShared(tables.project(slot).Changed))
      co_return true;
  }
  co_return false;
}

Task<void> LineInService::OfferReplacements(const LineScan& scan, ServiceTables tables) {
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || cancelled()) break;
    const uint8_t a = slot.address();
    if (!tables.inProject(slot) || scan.answered.test(a)) continue;
    const bool present = co_await NewGearPresent(tables);
    if (!present || cancelled()) co_return;
    if (s_.view().ask(text::AskReplaceMissing(a), BoxButtons::YesNo) != BoxAnswer::Yes) continue;
    co_await Replace(a, tables, true);
  }
}

Task<std::vector<LineInService::Candidate>> LineInService::FindCandidates(ServiceTables& tables) {
  std::vector<Candidate> candidates;
  // YES from every gear without a short address, alike: it says whether to search, not how many.
  const bool any = co_await AnyWithoutAddress();
  if (any) {
    const std::vector<SearchAddress> gear = co_await IsolateAll(dali::kInitialiseUnaddressed);
    for (const SearchAddress& g : gear) candidates.push_back({g, kEmptyAddress});
  }
  // A gear the duplicate resolution moved is new to the project too (one that came with a
  // factory address in use): it stands in when no gear without an address is there.
  if (!candidates.empty()) co_return candidates;
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || cancelled()) break;
    if (!tables.inProject(slot) || !tool::model::IsChangedShared(tables.project(slot).Changed))
      continue;
    const FrameReply here = co_await send(cmd::QueryControlGear(slot.address()));
    if (here.answered()) candidates.push_back({std::nullopt, slot.address()});
  }
  co_return candidates;
}

Task<bool> LineInService::Place(const Candidate& c, uint8_t a) {
  s_.known().forget(a);
  if (c.random) {
    co_await link_.send(cmd::Terminate(), false);
    co_await InitialiseUnaddressed(link_);
    const bool took = co_await ProgramSelected(*c.random, a);
    co_await TerminateSearch(link_);
    co_return took;
  }
  co_await MoveGear(c.address, a);
  const FrameReply here = co_await send(cmd::QueryControlGear(a));
  co_return here.answered();
}

Task<void> LineInService::Unplace(const Candidate& c, uint8_t a) {
  if (c.random) {
    // DTR 0xFF as short address: the gear is without one again, as it came.
    s_.known().forget(a);
    const FrameReply dtr = co_await send(cmd::Dtr(dali::kDtrMask));
    if (!dtr.stopped()) co_await send(cmd::StoreDtrAsShortAddress(a));
    co_return;
  }
  co_await MoveGear(a, c.address);
}

Task<void> LineInService::Blink(uint8_t a) {
  for (int i = 0; i < kBlinks && !cancelled(); ++i) {
    co_await send(cmd::Off(a));
    co_await s_.Pause(kBlinkMs);
    co_await send(cmd::RecallMaxLevel(a));
    co_await s_.Pause(kBlinkMs);
  }
}

Task<void> LineInService::Replace(uint8_t a, ServiceTables tables, bool asked) {
  const Slot slot = *Slot::device(a);
  const FrameReply here = co_await send(cmd::QueryControlGear(a));
  if (here.stopped()) co_return;
  if (here.answered()) {
    if (!asked) s_.view().ask(text::Answers(a), BoxButtons::Ok);
    co_return;
  }
  tool::core::LogNode(s_, slot, text::kLooking);
  const std::vector<Candidate> candidates = co_await FindCandidates(tables);
  if (cancelled()) co_return;
  if (candidates.empty()) {
    tool::core::LogNode(s_, slot, text::kNoCandidate);
    co_return;
  }
  std::optional<std::size_t> chosen;
  if (candidates.size() == 1) {
    if (!asked && s_.view().ask(text::AskReplace(a), BoxButtons::OkCancel) != BoxAnswer::Ok) {
      tool::core::LogNode(s_, slot, text::kNotReplaced);
      co_return;
    }
    const bool placed = co_await Place(candidates.front(), a);
    if (!placed) {
      if (!cancelled()) tool::core::LogNode(s_, slot, text::kNotTakenHere);
      co_return;
    }
    chosen = 0;
  } else {
    // Each in turn takes the address and blinks; the installer says which light it was.
    const int n = static_cast<int>(candidates.size());
    for (std::size_t i = 0; i < candidates.size() && !cancelled(); ++i) {
      const bool placed = co_await Place(candidates[i], a);
      if (!placed) continue;
      co_await Blink(a);
      if (cancelled()) {
        tool::core::LogNode(s_, slot, text::kShownKeepsAddress);
        co_return;
      }
      const std::string q = text::AskIsThisTheOne(a, static_cast<int>(i) + 1, n);
      if (s_.view().ask(q, BoxButtons::YesNo) == BoxAnswer::Yes) {
        chosen = i;
        break;
      }
      co_await Unplace(candidates[i], a);
    }
    if (!chosen) {
      if (!cancelled()) tool::core::LogNode(s_, slot, text::kNotReplaced);
      co_return;
    }
  }
  co_await Complete(a, candidates[*chosen], tables);
}

Task<void> LineInService::Complete(uint8_t a, const Candidate& c, ServiceTables& tables) {
  const Slot slot = *Slot::device(a);
  const std::optional<uint8_t> type = co_await Query(cmd::QueryDeviceType(a));
  if (tables.detecting()) {
    // The detection found the new gear at the address; the record's groups and scenes go to it.
    s_.model().TakePreviousRecord(slot);
    if (type) s_.model().SetDeviceType(slot, *type);
  }
  co_await tool::operations::SendRecordGroupsAndScenes(s_, slot);
  // The record now describes the new gear, whatever the rest of the send did.
  s_.model().MarkChanged(slot, tool::model::kChangedReplaced, tables.detecting());
  if (!c.random) tables.remove(*Slot::device(c.address));
  if (!cancelled()) tool::core::LogNode(s_, slot, text::ReplacedLine(tables.project(slot)));
}

}  // namespace tool::commissioning
