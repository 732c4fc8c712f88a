#include "tool/commissioning/Reconcile.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>

namespace tool::commissioning {

namespace {

using tool::BoxAnswer;
using tool::BoxButtons;
using tool::model::kEmptyAddress;
using tool::model::NodeRecord;
using tool::model::Slot;

enum class Difference { None, Removed, Added, Retyped };

Difference DifferenceOf(const NodeRecord& found, const NodeRecord& before) {
  if (found.Address != before.Address && found.Address == kEmptyAddress) return Difference::Removed;
  if (found.Address != before.Address && before.Address == kEmptyAddress) return Difference::Added;
  if (found.Address == before.Address && found.Address != kEmptyAddress &&
      found.DeviceType != before.DeviceType)
    return Difference::Retyped;
  return Difference::None;
}

// One question of the reconciliation, and what was answered for the rest of it.
struct Question {
  Question(const char* tail, bool destructive, ReconcileCounts::Question& counts)
      : tail(tail), destructive(destructive), counts(&counts) {}

  const char* tail;
  // Yes deletes a device of the project with its groups, scenes and parameters: Return keeps it.
  bool destructive;
  ReconcileCounts::Question* counts;
  int left = 0;              // gear still to be decided
  std::optional<bool> rest;  // "Yes to all" (true) or "No to all" (false) was answered

  bool decide(int a, const AskQuestion& ask) {
    const int remaining = left--;
    if (rest) return *rest;
    BoxButtons buttons = destructive ? BoxButtons::YesNoDestructive : BoxButtons::YesNo;
    if (remaining > 1)
      buttons = destructive ? BoxButtons::YesNoAllDestructive : BoxButtons::YesNoAll;
    const BoxAnswer answer = ask("Node " + std::to_string(a) + tail, buttons);
    if (answer == BoxAnswer::YesToAll) rest = true;
    if (answer == BoxAnswer::NoToAll) rest = false;
    return tool::IsYes(answer);
  }
};

std::string Line(std::string_view head, const ReconcileCounts::Question& q) {
  return std::string(head) + std::to_string(q.taken) + " of " + std::to_string(q.due);
}

}  // namespace

ReconcileCounts Reconcile(tool::model::ProjectModel& model, const AskQuestion& ask) {
  ReconcileCounts counts;
  Question removed{" present in previus project but not detected, delete?", true, counts.removed};
  Question added{" detected but not present in previus project, add?", false, counts.added};
  Question retyped{" present in previus project but with different type, change?", false,
                   counts.retyped};
  auto questionOf = [&](Difference d) -> Question* {
    switch (d) {
      case Difference::Removed:
        return &removed;
      case Difference::Added:
        return &added;
      case Difference::Retyped:
        return &retyped;
      case Difference::None:
        break;
    }
    return nullptr;
  };
  // Every difference is known before the first question, so a box can tell whether the same
  // question is still due for other gear.
  std::array<Difference, tool::model::kDeviceSlots> differences{};
  for (Slot s : Slot::all()) {
    if (!s.isDevice()) break;
    const auto i = static_cast<std::size_t>(s.index());
    differences[i] = DifferenceOf(model.record(s), model.PreviousTable()[s]);
    if (Question* q = questionOf(differences[i])) {
      ++q->left;
      ++q->counts->due;
    }
  }
  for (Slot s : Slot::all()) {
    if (!s.isDevice()) break;
    Question* q = questionOf(differences[static_cast<std::size_t>(s.index())]);
    if (q == nullptr || !q->decide(s.index(), ask)) continue;
    ++q->counts->taken;
    if (q == &removed)
      model.AcceptRemoved(s);
    else if (q == &added)
      model.AcceptAdded(s);
    else
      model.AcceptRetyped(s);
  }
  // The previous project with the accepted changes is the result; what was found is discarded.
  model.TakeReconciledTable();
  return counts;
}

std::vector<std::string> ReconcileLines(const ReconcileCounts& counts) {
  std::vector<std::string> lines;
  if (counts.added.due > 0) lines.push_back(Line("Nodes added to the project: ", counts.added));
  if (counts.removed.due > 0)
    lines.push_back(Line("Nodes removed from the project: ", counts.removed));
  if (counts.retyped.due > 0) lines.push_back(Line("Node types changed: ", counts.retyped));
  return lines;
}

}  // namespace tool::commissioning
