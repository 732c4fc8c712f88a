#include "tool/commissioning/Commissioning.h"

#include <charconv>
#include <memory>
#include <optional>

#include "tool/commissioning/Reconcile.h"
#include "tool/core/DeviceSelection.h"
#include "tool/core/LongOperation.h"
#include "tool/core/TreeLabels.h"

namespace tool::commissioning {

namespace {

using tool::model::kKindDevice;
using tool::model::NodeRecord;
using tool::model::ProjectModel;
using tool::model::Slot;

constexpr uint8_t kNoFreeSlot = 0xFF;
constexpr uint8_t kTreePositionBase = 64;

// The number in the address edit: an optional sign, then decimal digits, nothing else.
std::optional<long> ParseAddress(const std::string& t) {
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  long v = 0;
  const auto [p, ec] = std::from_chars(b, e, v);
  if (b == e || ec != std::errc() || p != e) return std::nullopt;
  return v;
}

}  // namespace

std::string text::InUseOnLine(int address) {
  return "Address " + std::to_string(address) +
         " is in use on the line but not in the project: not given";
}

std::string text::HeldBySeveral(int address) {
  return "Address " + std::to_string(address) + " is held by more than one gear: not given";
}

std::string NodeFound(int n) {
  return "Node found in position " + std::to_string(n);
}

std::string SearchLabel(uint8_t deviceType, int address, bool extension) {
  if (extension && deviceType == 1)
    return "DALI Emergency Balast(A" + std::to_string(address) + ")";
  return tool::core::DeviceLabel(deviceType, address);
}

// ---- the session's frames ----------------------------------------------------------------------

Task<GatewayFrame> SessionLink::send(const dali::Request& request, bool restore) {
  // A new operation clears FlagCancel at its start: the stop of the last one is over.
  if (!s_.StopRequested()) stopped_ = false;
  // The request unanswered, as a refused frame gives it.
  if (stopped_) co_return s_.Frame(request);
  const tool::core::FrameReply r = co_await s_.Send(request, {.restore = restore});
  stopped_ = r.stopped();
  co_return r.frame;
}

Commissioning::Commissioning(tool::core::Session& session)
    : s_(session), link_(session), service_(session, link_) {}

void Wire(tool::core::Session& session) {
  // The handlers share one instance, which lives as long as they do.
  const auto c = std::make_shared<Commissioning>(session);
  auto& events = session.events();
  events.onClick(ctl::Detect, [c] { c->DetectClick(); });
  events.onClick(ctl::NewInitialization, [c] { c->ResetClick(); });
  events.onClick(ctl::SystemExtension, [c] { c->ExpandClick(); });
  events.onClick(ctl::TestSystemExtension, [c] { c->Button18Click(); });
  events.onClick(ctl::ApplyAddress, [c] { c->Button4Click(); });
  events.onClick(ctl::CheckAddresses, [c] { c->service().CheckAddressesClick(); });
  events.onClick(ctl::ReplaceDevice, [c] { c->service().ReplaceClick(); });
}

bool Commissioning::cancelled() const {
  return link_.cancelRequested();
}

void Commissioning::resetProgress() {
  s_.transaction().ResetProgress();
}

void Commissioning::reconcile() {
  const ReconcileCounts counts = Reconcile(
      s_.model(),
      [this](std::string_view q, BoxButtons buttons) { return s_.view().ask(q, buttons); });
  for (const std::string& line : ReconcileLines(counts)) s_.Log(line);
}

void Commissioning::showTree(bool empty) {
  tree_ = {};
  if (!empty) {
    // The entries as the rebuild shows them, so that new ones follow the existing ones.
    for (Slot slot : Slot::all()) {
      const NodeRecord& r = s_.model().record(slot);
      if (r.Address == tool::model::kEmptyAddress) continue;
      if (slot.isDevice())
        tree_.lights.push_back(tool::core::DeviceLabel(r.DeviceType, r.Address));
      else
        tree_.groups.push_back(tool::core::GroupLabel(r.Address));
    }
  }
  s_.form().showTree(tree_);
}

int Commissioning::appendLight(const std::string& label) {
  tree_.lights.push_back(label);
  s_.form().showTree(tree_);
  s_.form().repaint();
  return static_cast<int>(tree_.lights.size()) - 1;
}

// ---- detection -------------------------------------------------------------------------------

void Commissioning::DetectClick() {
  // Some of the preconditions are the detection's own: it keeps the table as the previous
  // project before it looks at the mode, and the fast search runs it without its question.
  s_.Enter({.name = ctl::Detect.name(), .online = false},
           [this](auto) { return DetectInstallation(true); });
}

tool::Task<void> Commissioning::DetectInstallation(bool confirm) {
  ProjectModel& m = s_.model();
  // The project as it stands is kept first, also when the operation goes no further.
  m.CopyTableToPrevious();
  if (!s_.AskConnectFirst()) co_return;
  if (confirm && s_.view().ask(text::kAskDetect, BoxButtons::OkCancel) != BoxAnswer::Ok) co_return;
  tool::core::LongOperation frame{text::kDetectionComplete};
  frame.closing = [this] { CloseDetection(); };
  co_await tool::core::RunLongOperation(s_, frame, DetectScan(confirm));
}

void Commissioning::CloseDetection() {
  resetProgress();
  // Without the gateway the addresses not asked yet say nothing: no device is offered for
  // deletion, and the project stays as it was before the detection.
  if (s_.GatewayLost()) {
    s_.RestoreTableFromBefore();
    return;
  }
  s_.model().MarkModified();
  reconcile();
  s_.RebuildTree();
}

tool::Task<void> Commissioning::DetectScan(bool confirm) {
  ProjectModel& m = s_.model();
  showTree(true);
  m.ResetTable();
  s_.form().setText(ctl::Log, "");
  s_.Log(text::kDetecting);
  s_.form().repaint();

  int misses = 0;
  LineScan scan;
  found_ = 0;
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || cancelled()) break;
    const uint8_t a = slot.address();
    s_.ProgressWords("Detect: address " + std::to_string(a) + ", " + std::to_string(a + 1) +
                     " of 64, " + FoundSoFar());
    std::optional<uint8_t> type;
    if (confirm) {
      // The full scan also asks each gear found for its random address: several gear at one
      // address differ there.
      const AddressFinding f = co_await service_.ExamineAddress(a);
      scan.note(a, f);
      type = f.type;
    } else {
      const tool::core::FrameReply f = co_await s_.Send(cmd::QueryDeviceType(a));
      if (f.answered()) type = f.value();
    }
    if (!type) {
      // Misses count over the whole scan; the unconfirmed scan ends at its fourth.
      if (!scan.answered.test(a) && ++misses > kUnconfirmedMisses && !confirm) break;
      continue;
    }
    storeFound(slot, *type);
  }
  if (!confirm || cancelled()) co_return;

  // What the line in service holds beside the project: addresses held by several gear, devices
  // of the project that no longer answer while new gear is there.
  const ServiceTables tables(m, true);
  co_await service_.ResolveShared(scan, tables);
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice()) break;
    // Gear are there, only their types collided: found, as far as the reconciliation is
    // concerned, with the type the project gives the address.
    if (scan.several.test(slot.address()) && !m.isUsed(slot) &&
        m.PreviousTable()[slot].Address != tool::model::kEmptyAddress)
      storeFound(slot, m.PreviousTable()[slot].DeviceType);
  }
  if (cancelled()) co_return;
  co_await service_.OfferReplacements(scan, tables);
}

void Commissioning::storeFound(Slot slot, uint8_t type) {
  ProjectModel& m = s_.model();
  const uint8_t a = slot.address();
  m.StoreFoundDevice(slot);
  m.SetDeviceType(slot, type);
  s_.Log(NodeFound(a));
  ++found_;
  if (s_.transaction().FrameTrace) s_.Log("Node added in position " + std::to_string(a));
  m.SetTreePosition(
      slot, static_cast<uint8_t>(appendLight(SearchLabel(type, a, false)) + kTreePositionBase));
}

// ---- New Initialization ----------------------------------------------------------------------

void Commissioning::ResetClick() {
  s_.Enter({.name = "New Initialization", .question = text::kAskInitialize},
           [this](auto) { return NewInitialization(); });
}

Task<void> Commissioning::NewInitialization() {
  // The whole initialization shows its log, from the probe on.
  tool::core::CloseDevicePanels(s_);
  // The probe goes out before the controls are disabled; a refused or failed probe reads as
  // "not supported".
  const dali::Request probe = cmd::FastSearchSupported();
  const GatewayFrame answer = co_await link_.send(probe, false);
  if (probe.Affirmed(answer.D1, answer.D2))
    co_await FastSearch();
  else
    co_await StandardSearch();
}

Task<void> Commissioning::FastSearch() {
  s_.Log(text::kFastSupported);
  s_.DisableAll();
  // The gateway's own search gives short addresses anew: no gear is what it was.
  s_.known().forgetAll();
  // Running out of polls is treated as the end report: the detection reads back what is there.
  const dali::Request poll = cmd::FastSearch();
  for (int n = 0; n < kFastSearchPolls; ++n) {
    s_.ProgressWords("New Initialization: the gateway searches by itself, " +
                     std::to_string(n * kFastSearchWaitMs / 1000) + " s");
    const GatewayFrame f = co_await link_.send(poll, false);
    if (s_.GatewayLost()) break;
    co_await s_.Pause(kFastSearchWaitMs);
    if (poll.Affirmed(f.D1, f.D2)) break;
  }
  s_.Log(text::kFastEnd);
  s_.EnableAll();
  // Without the gateway there is nothing to read back; the project stays as it is.
  if (!s_.GatewayLost()) co_await DetectInstallation(false);
}

Task<void> Commissioning::StandardSearch() {
  s_.Log(text::kStandard);
  // The table is kept before anything is cleared; the reconciliation compares with it.
  s_.model().CopyTableToPrevious();
  tool::core::LongOperation frame{text::kSearchComplete};
  frame.closing = [this] { closeSearch(); };
  co_await tool::core::RunLongOperation(s_, frame, StandardSearchBody());
}

Task<void> Commissioning::StandardSearchBody() {
  showTree(true);
  s_.model().ResetTable();
  // The line loses every short address and group: nothing known of a gear holds any more.
  s_.known().forgetAll();
  s_.Log(text::kInitializing);
  s_.form().repaint();
  initialised();
  co_await ResetLine(link_);

  co_await searchPasses(0, false);
  // Refused after a cancel like every other transaction: no TERMINATE reaches the line then.
  co_await TerminateSearch(link_);
}

// Up to six passes of the search step. Each gear found takes the next address: the next in a row
// for a new initialization, the next free slot for an extension, which also randomises before
// each pass. A gear found when no address is left was programmed with 0xFF and withdrawn: the
// search ends there. A pending cancel ends it too.
Task<void> Commissioning::searchPasses(uint8_t next, bool extension) {
  found_ = 0;
  for (int pass = 0; pass < kSearchPasses && !cancelled(); ++pass) {
    if (extension) co_await Randomise(link_);
    while (!cancelled()) {
      s_.ProgressWords(std::string(extension ? "System Extension" : "New Initialization") +
                       ": searching, pass " + std::to_string(pass + 1) + " of " +
                       std::to_string(kSearchPasses) + ", " + FoundSoFar());
      const Stepped step = co_await searchStep(next, extension);
      next = step.address;
      // A step that outlasted the window cannot find anything at this pace: every later one
      // would lose the gear again in the middle of its descent.
      if (windowClosed_) co_return;
      if (step.end == StepEnd::NoneLeft) break;
      if (step.end == StepEnd::NoAddress) continue;
      if (next >= tool::model::kDeviceSlots) {
        // The gear just isolated was left without an address, and others may follow it.
        nodesLeft_ = true;
        s_.Log(text::kMaxNodes);
        co_return;
      }
      co_await storeDevice(next, extension, false);
      next = extension ? nextFreeOnLine() : static_cast<uint8_t>(next + 1);
      if (next >= tool::model::kDeviceSlots) break;
    }
  }
}

uint8_t Commissioning::nextFreeOnLine() const {
  const ProjectModel& m = s_.model();
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice()) break;
    if (!m.isUsed(slot) && m.PreviousTable()[slot].Address == tool::model::kEmptyAddress &&
        !heldOnLine_.test(slot.address()))
      return slot.address();
  }
  return kNoFreeSlot;
}

Task<uint8_t> Commissioning::freeOnLine(uint8_t candidate) {
  ProjectModel& m = s_.model();
  while (candidate < tool::model::kDeviceSlots && !cancelled()) {
    // One attempt, as every frame of the search: a line that agrees with the project costs one
    // query per address given. The status tells "nobody" from "several gear, not alike".
    const tool::core::FrameReply f =
        co_await s_.Send(cmd::QueryDeviceType(candidate), {.restore = false});
    // A refused query finds nothing; the step that follows is refused as well.
    if (f.stopped()) co_return candidate;
    if (f.answered()) {
      // A gear the project does not list holds the address: it is stored as the detection
      // stores what it finds, so the reconciliation offers it to the project.
      const Slot slot = *Slot::device(candidate);
      m.StoreFoundDevice(slot);
      m.SetDeviceType(slot, f.value());
      s_.known().forget(candidate);
      s_.Log(text::InUseOnLine(candidate));
      m.SetTreePosition(slot,
                        static_cast<uint8_t>(appendLight(SearchLabel(f.value(), candidate, false)) +
                                             kTreePositionBase));
    } else if (f.collided()) {
      heldOnLine_.set(candidate);
      s_.Log(text::HeldBySeveral(candidate));
    } else {
      co_return candidate;
    }
    candidate = nextFreeOnLine();
  }
  co_return candidate;
}

void Commissioning::logNodesLeft() {
  // After the end line ("Search process is complete"); a cancel says "Cancelled" instead, and
  // the user knows.
  if (nodesLeft_ && !cancelled()) s_.Log(text::kNodesLeft);
}

void Commissioning::initialised() {
  initialisedAtMs_ = s_.clock().nowMs();
  nodesLeft_ = false;
  windowClosed_ = false;
}

Task<Commissioning::Stepped> Commissioning::searchStep(uint8_t next, bool extension) {
  if (s_.clock().nowMs() - initialisedAtMs_ >= kInitialiseRefreshMs) {
    // Gear already addressed and withdrawn are not selected again; their window may close.
    co_await InitialiseUnaddressed(link_);
    initialisedAtMs_ = s_.clock().nowMs();
  }
  Stepped step{StepEnd::NoneLeft, next};
  const std::optional<SearchAddress> isolated = co_await IsolateLowest(link_);
  if (isolated) {
    // The extension gives no address in use on the line: the line is asked about the address
    // the project calls free once a gear waits for it.
    if (extension) step.address = co_await freeOnLine(next);
    step.end = co_await ProgramIsolated(link_, ProgramData(step.address));
  }
  // A window that closed during the step takes the gear out of the search without a word:
  // a COMPARE without answer then says nothing about the gear still waiting for an address.
  if (s_.clock().nowMs() - initialisedAtMs_ >= kInitialiseWindowMs) {
    windowClosed_ = true;
    nodesLeft_ = true;
  }
  co_return step;
}

Task<void> Commissioning::storeDevice(uint8_t n, bool extension, bool restoreTypeQuery) {
  const Slot slot = *Slot::device(n);
  ProjectModel& m = s_.model();
  s_.Log(NodeFound(n));
  ++found_;
  // The address now names a gear the tool has never read.
  s_.known().forget(n);
  m.StoreFoundDevice(slot);
  if (s_.transaction().FrameTrace)
    s_.Log((extension ? "Node added in position " : "Added node in position ") + std::to_string(n));
  const GatewayFrame f = co_await link_.send(cmd::QueryDeviceType(n), restoreTypeQuery);
  // Without an answer the slot keeps its type: 0 after the reset of New Initialization, what the
  // empty slot held in an extension.
  if (DeviceAnswered(f)) m.SetDeviceType(slot, f.D2);
  const uint8_t type = m.record(slot).DeviceType;
  m.SetTreePosition(
      slot, static_cast<uint8_t>(appendLight(SearchLabel(type, n, extension)) + kTreePositionBase));
}

void Commissioning::closeSearch() {
  // The search's own line comes after the operation's end line.
  logNodesLeft();
  resetProgress();
  reconcile();
  s_.RebuildTree();
  s_.model().MarkModified();
}

// ---- System Extension ------------------------------------------------------------------------

void Commissioning::ExpandClick() {
  s_.Enter({.name = "System Extension", .question = text::kAskExtend},
           [this](auto) { return SystemExtension(); });
}

Task<void> Commissioning::SystemExtension() {
  // The table is kept as it is: the devices in use stay where they are.
  s_.model().CopyTableToPrevious();
  tool::core::LongOperation frame{text::kSearchComplete};
  frame.closing = [this] { closeSearch(); };
  co_await tool::core::RunLongOperation(s_, frame, SystemExtensionBody());
}

Task<void> Commissioning::SystemExtensionBody() {
  heldOnLine_.reset();
  const uint8_t next = nextFreeOnLine();
  showTree(false);
  s_.form().setText(ctl::Log, "");
  s_.Log(text::kExtending);
  s_.form().repaint();
  initialised();
  co_await PrepareExtension(link_);

  co_await searchPasses(next, true);
  co_await TerminateSearch(link_);
}

void Commissioning::Button18Click() {
  // The hidden variant asks nothing of the mode.
  s_.Enter({.name = ctl::TestSystemExtension.name(), .online = false, .question = text::kAskExtend},
           [this](auto) { return Button18(); });
}

Task<void> Commissioning::Button18() {
  ProjectModel& m = s_.model();
  m.CopyTableToPrevious();
  s_.DisableAll();
  const std::optional<Slot> n = m.FindFreeSlot();
  s_.form().setText(ctl::Log, "");
  s_.Log(text::kExtending);
  if (!n) {
    // No address is free: nothing is stored, and the table stays as it was.
    s_.Log(text::kMaxNodes);
    resetProgress();
    s_.EnableAll();
    co_return;
  }
  showTree(false);
  co_await storeDevice(n->address(), true, true);
  s_.Log(text::kSearchComplete);
  resetProgress();
  reconcile();
  s_.RebuildTree();
  m.MarkModified();
  s_.EnableAll();
}

// ---- short address change --------------------------------------------------------------------

void Commissioning::Button4Click() {
  s_.Enter({.name = "Address change"}, [this](auto) { return AddressChange(); });
}

Task<void> Commissioning::AddressChange() {
  ProjectModel& m = s_.model();
  const std::optional<long> typed = ParseAddress(s_.form().text(ctl::AddressEdit));
  const Slot from = m.SelectedSlot;
  // What is no short address 0..63 (no number, a negative one, one above 63), or a selection
  // that is no device of the project (the table was rebuilt since), changes nothing and says
  // nothing: the Apply goes no further, as for a text that is no number.
  if (!typed || *typed < 0 || *typed >= tool::model::kDeviceSlots || !from.isDevice() ||
      !m.isUsed(from)) {
    s_.DisableAll();
    s_.EnableAll();
    co_return;
  }
  const Slot target = *Slot::device(static_cast<int>(*typed));
  // Only to a short address the project does not use (its own included); refused before a frame
  // goes out.
  if (m.isUsed(target)) {
    s_.view().ask(text::kAddressInUse, BoxButtons::Ok);
    co_return;
  }
  const uint8_t to = target.address();
  const int old = s_.state.AddressAtSelection;
  s_.DisableAll();
  s_.Log("Node " + std::to_string(old) + " - address changed to " + std::to_string(to));
  // The old address as the selection left it; a value outside 0..63 goes out modulo 256, as the
  // address byte always has.
  // Whether the gear took the new address is not examined: neither address is known any more.
  s_.known().forget(old);
  s_.known().forget(to);
  const tool::core::FrameReply dtr = co_await s_.Send(cmd::Dtr(dali::ShortAddressData(to)));
  bool stored = !dtr.stopped();
  if (stored) {
    const tool::core::FrameReply store =
        co_await s_.Send(cmd::StoreDtrAsShortAddress(static_cast<uint8_t>(old)));
    stored = !store.stopped();
  }
  // A STORE that never went out (refused while a cancel is pending, or the gateway lost before it)
  // leaves the device at its address: the table too. The query's answer is not examined: the
  // table follows a request that went out whether the device took it or not.
  if (stored) (void)co_await s_.Send(cmd::QueryControlGear(to));
  if (stored) {
    // The panels showed the device at its old address.
    tool::core::CloseDevicePanels(s_);
    m.MoveRecord(from, target);
    // The session's record of what was re-addressed, for the commissioning report.
    m.MarkChanged(target, tool::model::ChangedMoved(from.address()));
    // The rebuilt tree selects the device where it is now, and its panel shows it there.
    m.SelectedSlot = target;
    s_.RebuildTree();
    s_.form().repaint();
  }
  s_.EnableAll();
  s_.form().setWindowEnabled(true);
}

}  // namespace tool::commissioning
