#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tool/link/ToolView.h"

namespace fakes {

// A view for core tests: records every call, answers questions from a queue (Yes, or OK, when
// empty) and runs a hook between the events of the test's loop. It also stands in for the core's
// commands (tree rebuild, enable set) where a test of a lower layer only needs to see them asked.
class ScriptedView : public tool::ToolView, public tool::ToolCommands {
 public:
  struct Question {
    std::string text;
    tool::BoxButtons buttons;
    tool::BoxAnswer answer;
  };

  void log(std::string_view line) override {
    lines.emplace_back(line);
    calls.push_back("log");
  }
  tool::BoxAnswer ask(std::string_view text, tool::BoxButtons buttons) override {
    tool::BoxAnswer a =
        tool::Offers(buttons, tool::BoxAnswer::Yes) ? tool::BoxAnswer::Yes : tool::BoxAnswer::Ok;
    if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    questions.push_back({std::string(text), buttons, a});
    calls.push_back("ask");
    return a;
  }
  void rebuildTree() override {
    ++rebuilds;
    calls.push_back("rebuildTree");
  }
  void showCancelOperation(bool visible) override {
    cancelVisible = visible;
    calls.push_back(visible ? "showCancel" : "hideCancel");
  }
  void disableAll() override {
    ++disables;
    calls.push_back("disableAll");
  }
  void enableAll() override {
    ++enables;
    calls.push_back("enableAll");
  }
  // Run by the test's event loop (fakes::RunLoop::onEvents) between events: a test's hook
  // acts here as a person's click would between two exchanges.
  void processEvents() {
    if (onProcessEvents) onProcessEvents();
  }
  void showProgress(bool visible, int position) override {
    progressVisible = visible;
    progressPosition = position;
  }

  bool logged(std::string_view text) const {
    for (const auto& l : lines)
      if (l == text) return true;
    return false;
  }

  std::vector<std::string> lines;
  std::vector<std::string> calls;
  std::deque<tool::BoxAnswer> answers;
  std::vector<Question> questions;
  std::function<void()> onProcessEvents;
  int rebuilds = 0, disables = 0, enables = 0;
  bool cancelVisible = false;
  bool progressVisible = false;
  int progressPosition = 0;
};

}  // namespace fakes
