#pragma once

// Commissioning of the DALI line: detection of what is installed (Detect), New Initialization
// (Reset), System Extension (Expand and the hidden Button18) and the short address change (Apply,
// Button4). Each runs as a sequence on the session's runner: between its transactions the window
// runs its events, so "Cancel Operation" and the timers act, and nothing else goes on the line.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "tool/commissioning/LineInService.h"
#include "tool/commissioning/SearchStep.h"
#include "tool/commissioning/SessionLink.h"
#include "tool/core/Form.h"
#include "tool/core/Session.h"
#include "tool/link/Task.h"

namespace tool::commissioning {

// Texts of the commissioning; they are the system's own and stay exactly as they are.
namespace text {
inline constexpr std::string_view kAskInitialize =
    "Caution: the DALI line will be initialized and any node address may change";
inline constexpr std::string_view kAskDetect =
    "Caution: the current configuration of the gateway may change";
inline constexpr std::string_view kAskExtend =
    "Caution: Nodes without an address will be initialized";
inline constexpr std::string_view kAddressInUse = "Address in use";
inline constexpr std::string_view kFastSupported = "Fast Searching Supported Please Wait...";
inline constexpr std::string_view kFastEnd = "End of Fast Searching...";
inline constexpr std::string_view kStandard =
    "Fast Searching Not Supported doing Standard Searching...";
inline constexpr std::string_view kInitializing = "Initializing installation";
inline constexpr std::string_view kDetecting = "Detecting installation";
inline constexpr std::string_view kExtending = "Extending installation ...";
inline constexpr std::string_view kSearchComplete = "Search process is complete";
inline constexpr std::string_view kDetectionComplete = "Detection process is complete";
inline constexpr std::string_view kCancelled = "Cancelled";
inline constexpr std::string_view kMaxNodes = "Max Number of nodes reached. Operation terminated.";
// Before "Search process is complete" when the search knows of gear it left without an address.
inline constexpr std::string_view kNodesLeft = "Some nodes remain without a short address";
// System Extension skips an address the project calls free when the line has a gear there:
// "Address 0 is in use on the line but not in the project: not given".
std::string InUseOnLine(int address);
// ... and when several gear answer there, not alike: "Address 3 is held by more than one gear:
// not given".
std::string HeldBySeveral(int address);
}  // namespace text

// Fast search: polls of the gateway's own search and the wait after each.
inline constexpr int kFastSearchPolls = 76;
inline constexpr int64_t kFastSearchWaitMs = 1000;
// The unconfirmed detection stops at the address that finds this many misses exceeded.
inline constexpr int kUnconfirmedMisses = 3;
// Passes of the standard search and of the extension.
inline constexpr int kSearchPasses = 6;
// Gear take part in a search for 15 minutes after an INITIALISE (IEC 62386-102). A step that
// starts this long after the last one first sends INITIALISE again to the gear without a short
// address, which restarts their window; a step takes well under the 3 minutes left at any
// latency a line has (61 transactions of 400 ms are 25 s).
inline constexpr int64_t kInitialiseWindowMs = int64_t{15} * 60 * 1000;
inline constexpr int64_t kInitialiseRefreshMs = int64_t{12} * 60 * 1000;

// "Node found in position %d" and the other texts with a number.
std::string NodeFound(int n);

// Tree label of a device found by a search; the extension labels an emergency unit without the
// blank before the parenthesis until the final rebuild.
std::string SearchLabel(uint8_t deviceType, int address, bool extension);

// Wires the commissioning operations (New Initialization, System Extension, Detect, the short
// address change) to the controls of the session's window: Detect, Reset, Expand, Button18 and
// Button4.
void Wire(tool::core::Session& session);

// The commissioning handlers over the tool's session. Each click enters its operation on the
// session's runner (Session::Enter, with its preconditions as data); the operation is a sequence
// that goes on as each frame's answer comes.
class Commissioning {
 public:
  explicit Commissioning(tool::core::Session& session);
  Commissioning(const Commissioning&) = delete;
  Commissioning& operator=(const Commissioning&) = delete;

  void DetectClick();
  // The detection as a step of a sequence (Detect's own, New Initialization's after the fast
  // search). confirm: ask first and scan all 64 addresses; otherwise no question and the scan
  // ends at the fourth address without answer.
  Task<void> DetectInstallation(bool confirm);
  void ResetClick();
  void ExpandClick();
  void Button18Click();
  void Button4Click();
  LineInService& service() { return service_; }

 private:
  // The scan of the detection: QUERY DEVICE TYPE of each short address.
  Task<void> DetectScan(bool confirm);
  // A device the scan found at its slot: the record, the log line, the tree entry.
  void storeFound(tool::model::Slot slot, uint8_t type);
  // After the scan (cancelled or not): the reconciliation and the tree.
  void CloseDetection();
  // New Initialization after its question: the probe, then one of the two searches.
  Task<void> NewInitialization();
  Task<void> FastSearch();
  Task<void> StandardSearch();
  Task<void> StandardSearchBody();
  Task<void> SystemExtension();
  Task<void> SystemExtensionBody();
  Task<void> Button18();
  Task<void> AddressChange();
  // Up to six passes of the search step; a new initialization gives the addresses in a row,
  // the extension the free slots (and randomises before each pass).
  Task<void> searchPasses(uint8_t next, bool extension);
  // How a search step ended, and the address it programmed (or would have).
  struct Stepped {
    StepEnd end;
    uint8_t address;
  };
  // One search step, after INITIALISE for the gear without a short address when the window
  // opened by the last INITIALISE is about to close. The extension asks the line about the
  // address before it programs it (freeOnLine).
  Task<Stepped> searchStep(uint8_t next, bool extension);
  // The address an extension gives: the lowest one free in the project as it stood, in the
  // table as filled so far, and not held on the line by several gear (0xFF when none is).
  uint8_t nextFreeOnLine() const;
  // From `candidate` on, the first address nobody answers at: QUERY DEVICE TYPE to each address
  // the project calls free. A gear that answers is stored for the reconciliation to offer, an
  // address several gear answer at (a collision) is kept out of this extension; both are logged.
  Task<uint8_t> freeOnLine(uint8_t candidate);
  // The line has just been sent an INITIALISE (at the start of the search or by a refresh).
  void initialised();
  // The one line on the gear the search left without an address, when it knows of any.
  void logNodesLeft();
  // Stores the device found at n (type query, label, tree entry); the extension keeps what the
  // slot held and labels type 1 its own way.
  Task<void> storeDevice(uint8_t n, bool extension, bool restoreTypeQuery);
  // The end of both searches after the end line.
  void closeSearch();
  void reconcile();
  bool cancelled() const;
  void resetProgress();
  // The tree while a search fills it: the entries shown, a new last one under "DALI Lights".
  void showTree(bool empty);
  int appendLight(const std::string& label);

  tool::core::Session& s_;
  SessionLink link_;
  // The duplicate check and the replacement: their own buttons, and part of Detect.
  LineInService service_;
  tool::core::TreeContent tree_;
  // The search in progress: when the last INITIALISE went out, and whether the search knows of
  // gear it left without an address (isolated when no address was left, or out of the search
  // because their window closed).
  int64_t initialisedAtMs_ = 0;
  // Addresses this extension found held by several gear: given to none of the new ones.
  std::bitset<tool::model::kDeviceSlots> heldOnLine_;
  bool nodesLeft_ = false;
  bool windowClosed_ = false;
};

}  // namespace tool::commissioning
