// The command lines of the automation driver.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tool/ui/AutomationScript.h"

namespace {

using tool::BoxAnswer;
using tool::ui::AutomationCommand;
using tool::ui::ParseAutomationLine;
using tool::ui::TreeItemRef;
using tool::ui::TreeRoot;
using V = AutomationCommand::Verb;

// Such a line gives neither a command nor an error, which sets it apart from a malformed line,
// where the error text is filled. The "\r" entry stands for an empty line of a script with CRLF
// ends when the reader strips just the line feed.
TEST(AutomationScript, BlankLinesAndCommentsAreNoCommands) {
  for (const char* line : {"", "   ", "# a comment", "  # indented comment", "\r"}) {
    auto p = ParseAutomationLine(line);
    EXPECT_FALSE(p.command) << line;
    EXPECT_TRUE(p.error.empty()) << line;
  }
}

TEST(AutomationScript, ParsesEveryVerb) {
  // A failed parse is replaced by a default command, so the bad line is reported here and the
  // field checks below go on without reading an empty optional.
  auto cmd = [](const char* line) {
    auto p = ParseAutomationLine(line);
    EXPECT_TRUE(p.error.empty()) << line << ": " << p.error;
    return p.command.value_or(AutomationCommand{});
  };
  EXPECT_EQ(cmd("click DALI_Plug  # connect").name, "DALI_Plug");
  // The root names hold a blank themselves, so cutting the line at blanks is not enough. This line
  // has to give three paths, and the last one, without "/index", stands for the root itself.
  auto sel = cmd("select DALI Lights/2 DALI Groups/0 DALI Lights");
  EXPECT_EQ(sel.verb, V::Select);
  ASSERT_EQ(sel.paths.size(), 3u);
  EXPECT_EQ(sel.paths[0], (TreeItemRef{TreeRoot::Lights, 2}));
  EXPECT_EQ(sel.paths[1], (TreeItemRef{TreeRoot::Groups, 0}));
  EXPECT_TRUE(sel.paths[2].isRoot());
  EXPECT_EQ(cmd("dblclick DALI Lights/0").verb, V::DblClick);
  auto key = cmd("key TreeView1 46");
  EXPECT_EQ(key.name, "TreeView1");
  EXPECT_EQ(key.a, 46);
  auto set = cmd("set Edit3 12 ");
  EXPECT_EQ(set.value, "12");
  EXPECT_EQ(cmd("set DirDali").value, "");  // an empty text
  EXPECT_EQ(cmd("check CheckBox2 1").a, 1);
  auto cell = cmd("cell GridGrupos 3 5");
  EXPECT_EQ(cell.a, 3);
  EXPECT_EQ(cell.b, 5);
  EXPECT_EQ(cmd("answer Cancel").answer, BoxAnswer::Cancel);
  EXPECT_EQ(cmd("wait 250").a, 250);
  // The text of waitlog may hold blanks, and a last word counts as the timeout if it is a number.
  // "Connect error" therefore stays whole and gets the default of 60000, while "Conected 500" is
  // split into text and timeout.
  auto wl = cmd("waitlog Connect error");
  EXPECT_EQ(wl.name, "Connect error");
  EXPECT_EQ(wl.a, 60000);
  auto wl2 = cmd("waitlog Conected 500");
  EXPECT_EQ(wl2.name, "Conected");
  EXPECT_EQ(wl2.a, 500);
  EXPECT_EQ(cmd("waitload").verb, V::WaitLoad);
  EXPECT_EQ(cmd("waitload").a, 10000);
  EXPECT_EQ(cmd("waitload 3000").a, 3000);
  EXPECT_EQ(cmd("dump LabelMode").verb, V::Dump);
  EXPECT_EQ(cmd("tree").verb, V::Tree);
  EXPECT_EQ(cmd("frames Send changes").verb, V::Frames);
  EXPECT_EQ(cmd("frames Send changes").name, "Send changes");
  EXPECT_EQ(cmd("frames").name, "");
  EXPECT_EQ(cmd("close").verb, V::Close);
}

// A number that is negative or too large is an error and does not fall back to a default or to
// plain text: "waitlog TEXT -5" is refused, not read as a wait for "TEXT -5".
TEST(AutomationScript, RejectsMalformedLines) {
  for (const char* line : {"frobnicate",
                           "click",
                           "click A B",
                           "select",
                           "select DALI Trees/1",
                           "select DALI Lights/x",
                           "select DALI Lights/-1",
                           "dblclick DALI Lights/0 DALI Lights/1",
                           "key TreeView1",
                           "check CheckBox2 2",
                           "cell GridGrupos 1",
                           "answer Maybe",
                           "wait",
                           "wait -3",
                           "waitlog",
                           "waitlog TEXT -5",
                           "waitlog TEXT 99999999999",
                           "waitload x",
                           "waitload -1",
                           "waitload 5 6",
                           "tree now"}) {
    auto p = ParseAutomationLine(line);
    EXPECT_FALSE(p.command) << line;
    EXPECT_FALSE(p.error.empty()) << line;
  }
}

TEST(AutomationScript, TreePathsRoundTrip) {
  for (const char* path : {"DALI Lights", "DALI Groups", "DALI Lights/0", "DALI Groups/15"}) {
    auto item = tool::ui::ParseTreePath(path);
    ASSERT_TRUE(item) << path;
    EXPECT_EQ(tool::ui::FormatTreePath(*item), path);
  }
  // The text begins with a valid root name but goes on without a slash, so matching the prefix
  // alone would wrongly accept it.
  EXPECT_FALSE(tool::ui::ParseTreePath("DALI Lights2"));
}

}  // namespace

namespace {

// The demo script of the main job and the installed examples run under no test of their own (the
// installed programs run a short script): every line of them still has to be a command.
TEST(AutomationScript, TheShippedScriptsParse) {
  for (const char* name : {"demo.osm", "shots/groups.osm"}) {
    std::ifstream in(std::string(OSMER_SCRIPTS_DIR) + "/" + name);
    ASSERT_TRUE(in) << name;
    std::string line;
    int lineNo = 0, commands = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      auto p = ParseAutomationLine(line);
      EXPECT_TRUE(p.error.empty()) << name << ":" << lineNo << ": " << p.error;
      // Blank lines and comments also parse without an error. Counting the commands makes a script
      // that holds nothing else fail below.
      commands += p.command ? 1 : 0;
    }
    EXPECT_GT(commands, 0) << name;
  }
}

}  // namespace
