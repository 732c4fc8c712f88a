#pragma once

// The reconciliation that closes detection, New Initialization and System Extension: what the
// operation found (the NodeTable) is compared, address by address, with the project as it stood
// before (the PreviousTable); the user decides every difference, and the amended previous project
// becomes the NodeTable. Group slots are not compared: they come back exactly as they were.
//
// Each question comes once per gear that differs. When the same question is due for more than
// one gear, its box also offers "Yes to all" and "No to all", which answer the rest of that
// question (not the others) without asking again: a full line of 64 new gear is one click.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/link/ToolView.h"
#include "tool/model/ProjectModel.h"

namespace tool::commissioning {

// A question titled "Caution" with the given buttons, and the answer.
using AskQuestion = std::function<tool::BoxAnswer(std::string_view text, tool::BoxButtons buttons)>;

// Per question: how many gear it was due for, and how many of them the project took.
struct ReconcileCounts {
  struct Question {
    int due = 0;
    int taken = 0;
  };
  Question added;    // "... detected but not present in previus project, add?"
  Question removed;  // "... present in previus project but not detected, delete?"
  Question retyped;  // "... present in previus project but with different type, change?"
};

ReconcileCounts Reconcile(tool::model::ProjectModel& model, const AskQuestion& ask);

// The log lines that say what the answers did, one per question that was due.
std::vector<std::string> ReconcileLines(const ReconcileCounts& counts);

}  // namespace tool::commissioning
