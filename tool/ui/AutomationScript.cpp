#include "tool/ui/AutomationScript.h"

#include <charconv>

namespace tool::ui {

namespace {

constexpr std::string_view kLights = "DALI Lights";
constexpr std::string_view kGroups = "DALI Groups";
constexpr const char* kAnswerUsage = "expected: answer Yes|No|OK|Cancel|YesToAll|NoToAll";

// The carriage return is trimmed as well, so scripts with Windows line ends work.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Splits off the first blank-separated word.
std::string_view NextWord(std::string_view& rest) {
  // An exhausted rest gives an empty word, which callers test for. The remainder is trimmed too,
  // so rest.empty() reliably means that no further argument follows.
  rest = Trim(rest);
  const std::size_t end = rest.find_first_of(" \t");
  std::string_view word = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : Trim(rest.substr(end));
  return word;
}

// The whole text has to be a number that fits an int: "12x", "+5", an empty word and 2147483648
// all give nothing, while "-5" is accepted and left to the caller to judge.
std::optional<int> ToInt(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Paths may contain a blank ("DALI Lights/2"), so they are read as the root name and its suffix.
bool ReadPaths(std::string_view rest, std::vector<TreeItemRef>& out) {
  rest = Trim(rest);
  while (!rest.empty()) {
    std::string_view root;
    if (rest.substr(0, kLights.size()) == kLights)
      root = kLights;
    else if (rest.substr(0, kGroups.size()) == kGroups)
      root = kGroups;
    else
      return false;
    // The search starts behind the root name and so skips the blank inside it. In "DALI Lights/2
    // DALI Groups/1" it starts at 11 and finds the blank at 13.
    std::size_t end = rest.find(' ', root.size());
    std::string_view one = rest.substr(0, end);
    auto item = ParseTreePath(one);
    if (!item) return false;
    out.push_back(*item);
    rest = end == std::string_view::npos ? std::string_view{} : Trim(rest.substr(end));
  }
  // A success holds at least one path, which selectPaths relies on when it takes the last item.
  return !out.empty();
}

}  // namespace

std::optional<TreeItemRef> ParseTreePath(std::string_view path) {
  path = Trim(path);
  TreeItemRef item;
  std::string_view rest;
  if (path.substr(0, kLights.size()) == kLights) {
    item.root = TreeRoot::Lights;
    rest = path.substr(kLights.size());
  } else if (path.substr(0, kGroups.size()) == kGroups) {
    item.root = TreeRoot::Groups;
    rest = path.substr(kGroups.size());
  } else {
    return std::nullopt;
  }
  // A bare root name keeps the default position; "DALI Groups/3" sets it to 3.
  if (rest.empty()) return item;
  // Refuses names that merely begin like a root, such as "DALI Lights2".
  if (rest.front() != '/') return std::nullopt;
  auto pos = ToInt(rest.substr(1));
  if (!pos || *pos < 0) return std::nullopt;
  item.position = *pos;
  return item;
}

std::string FormatTreePath(const TreeItemRef& item) {
  std::string s(item.root == TreeRoot::Lights ? kLights : kGroups);
  if (!item.isRoot()) s += "/" + std::to_string(item.position);
  return s;
}

std::string_view AnswerName(BoxAnswer a) {
  switch (a) {
    case BoxAnswer::Ok:
      return "OK";
    case BoxAnswer::Cancel:
      return "Cancel";
    case BoxAnswer::Yes:
      return "Yes";
    case BoxAnswer::No:
      return "No";
    case BoxAnswer::YesToAll:
      return "YesToAll";
    case BoxAnswer::NoToAll:
      return "NoToAll";
  }
  return "OK";
}

ParsedLine ParseAutomationLine(std::string_view line) {
  ParsedLine out;
  const std::size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  std::string_view rest = Trim(line);
  if (rest.empty()) return out;
  const std::string_view verb = NextWord(rest);
  using V = AutomationCommand::Verb;
  AutomationCommand c;
  auto fail = [&](std::string why) {
    out.error = std::move(why);
    return out;
  };
  if (verb == "click" || verb == "dump") {
    c.verb = verb == "click" ? V::Click : V::Dump;
    c.name = std::string(NextWord(rest));
    if (c.name.empty() || !rest.empty()) return fail("expected: " + std::string(verb) + " NAME");
  } else if (verb == "dblclick" || verb == "select") {
    c.verb = verb == "select" ? V::Select : V::DblClick;
    if (!ReadPaths(rest, c.paths)) return fail("bad tree path");
    if (c.verb == V::DblClick && c.paths.size() != 1) return fail("expected: dblclick PATH");
  } else if (verb == "key") {
    c.verb = V::Key;
    c.name = std::string(NextWord(rest));
    auto vk = ToInt(NextWord(rest));
    if (c.name.empty() || !vk || !rest.empty()) return fail("expected: key NAME VK");
    c.a = *vk;
  } else if (verb == "set") {
    c.verb = V::Set;
    c.name = std::string(NextWord(rest));
    if (c.name.empty()) return fail("expected: set NAME VALUE");
    c.value = std::string(rest);
  } else if (verb == "check") {
    c.verb = V::Check;
    c.name = std::string(NextWord(rest));
    std::string_view v = NextWord(rest);
    if (c.name.empty() || (v != "0" && v != "1") || !rest.empty())
      return fail("expected: check NAME 0|1");
    c.a = v == "1";
  } else if (verb == "cell") {
    c.verb = V::Cell;
    c.name = std::string(NextWord(rest));
    auto col = ToInt(NextWord(rest));
    auto row = ToInt(NextWord(rest));
    if (c.name.empty() || !col || !row || !rest.empty()) return fail("expected: cell NAME COL ROW");
    c.a = *col;
    c.b = *row;
  } else if (verb == "answer") {
    c.verb = V::Answer;
    std::string_view v = NextWord(rest);
    if (v == "Yes")
      c.answer = BoxAnswer::Yes;
    else if (v == "No")
      c.answer = BoxAnswer::No;
    else if (v == "OK")
      c.answer = BoxAnswer::Ok;
    else if (v == "Cancel")
      c.answer = BoxAnswer::Cancel;
    else if (v == "YesToAll")
      c.answer = BoxAnswer::YesToAll;
    else if (v == "NoToAll")
      c.answer = BoxAnswer::NoToAll;
    else
      return fail(kAnswerUsage);
    if (!rest.empty()) return fail(kAnswerUsage);
  } else if (verb == "wait") {
    c.verb = V::Wait;
    auto ms = ToInt(NextWord(rest));
    if (!ms || *ms < 0 || !rest.empty()) return fail("expected: wait MS");
    c.a = *ms;
  } else if (verb == "waitload") {
    c.verb = V::WaitLoad;
    c.a = 10000;
    if (!rest.empty()) {
      auto ms = ToInt(NextWord(rest));
      if (!ms || *ms < 0 || !rest.empty()) return fail("expected: waitload [MS]");
      c.a = *ms;
    }
  } else if (verb == "waitlog") {
    c.verb = V::WaitLog;
    c.a = 60000;
    // The last word is a timeout when it is a number; the rest is the text looked for.
    std::string_view text = rest;
    const std::size_t sp = text.find_last_of(" \t");
    if (sp != std::string_view::npos) {
      const std::string_view last = text.substr(sp + 1);
      const std::string_view digits = last.substr(last.starts_with('-') ? 1 : 0);
      // A last word of digits is the timeout: a negative or overlong one is a mistake, never a
      // part of the text looked for.
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        const auto ms = ToInt(last);
        if (!ms || *ms < 0) return fail("expected: waitlog TEXT [MS] (MS from 0 to 2147483647)");
        c.a = *ms;
        text = Trim(text.substr(0, sp));
      }
    }
    if (text.empty()) return fail("expected: waitlog TEXT [MS]");
    c.name = std::string(text);
  } else if (verb == "frames") {
    // The rest of the line names the part of the session the count belongs to.
    c.verb = V::Frames;
    c.name = std::string(rest);
  } else if (verb == "tree" || verb == "close") {
    c.verb = verb == "tree" ? V::Tree : V::Close;
    if (!rest.empty()) return fail("unexpected argument");
  } else {
    return fail("unknown command '" + std::string(verb) + "'");
  }
  out.command = std::move(c);
  return out;
}

}  // namespace tool::ui
