#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/core/Form.h"
#include "tool/link/ToolView.h"

namespace tool::ui {

using tool::core::TreeItemRef;
using tool::core::TreeRoot;

// One command of an automation file.
struct AutomationCommand {
  enum class Verb {
    Click,
    DblClick,
    Select,
    Key,
    Set,
    Check,
    Cell,
    Answer,
    Wait,
    WaitLog,
    WaitLoad,
    Dump,
    Tree,
    Frames,
    Close
  };
  Verb verb = Verb::Click;
  std::string name;                // control name (or the log text of waitlog)
  std::vector<TreeItemRef> paths;  // dblclick, select
  std::string value;               // set
  int a = 0;                       // key VK, check 0|1, cell column, wait/waitlog/waitload ms
  int b = 0;                       // cell row
  BoxAnswer answer = BoxAnswer::Ok;
};

// The result of parsing one line: nothing (blank or comment), a command, or an error text.
struct ParsedLine {
  std::optional<AutomationCommand> command;
  std::string error;
};

ParsedLine ParseAutomationLine(std::string_view line);
// "DALI Lights", "DALI Groups", "DALI Lights/2" ...
std::optional<TreeItemRef> ParseTreePath(std::string_view path);
std::string FormatTreePath(const TreeItemRef& item);
std::string_view AnswerName(BoxAnswer a);

}  // namespace tool::ui
