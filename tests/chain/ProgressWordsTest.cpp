// How far a long operation is, in words under the progress bar, through the whole chain: the
// words the window showed between the frames of each operation, the bar beside them, and nothing
// left once the line is free.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chain/WholeChain.h"
#include "fakes/ProjectBytes.h"

namespace chain {
namespace {

using tool::model::Slot;

struct ProgressCase {
  const char* what;
  tool::core::Control button;
  std::vector<std::string> seen;  // words the window showed at some time, in this order
};

class ProgressWords : public WholeChain, public ::testing::WithParamInterface<ProgressCase> {
 protected:
  // Devices 0, 1 and 5 in the project; the line holds them with short addresses.
  void SetUp() override {
    for (int a : {0, 1, 5}) fakes::PutDevice(session.model(), a);
    session.RebuildTree();
    ASSERT_TRUE(connect());
  }
};

TEST_P(ProgressWords, TellHowFarTheOperationIsBesideTheBar) {
  const ProgressCase& k = GetParam();
  std::vector<std::string> shown;
  bool barBeside = false;
  view.onProcessEvents = [&] {
    if (!session.runner().busy() || !form.visible(ctl::LabelProgress)) return;
    barBeside = barBeside || view.progressVisible;
    const std::string words = form.c(ctl::LabelProgress).caption;
    if (shown.empty() || shown.back() != words) shown.push_back(words);
  };
  form.select({{tool::core::TreeRoot::Lights, -1}});
  click(ctl::TreeView1);
  click(k.button);
  view.onProcessEvents = nullptr;
  EXPECT_TRUE(barBeside) << "the bar never showed beside the words";

  std::size_t at = 0;
  for (const std::string& want : k.seen) {
    const auto it = std::find(shown.begin() + static_cast<std::ptrdiff_t>(at), shown.end(), want);
    ASSERT_NE(it, shown.end()) << "never shown in order: " << want;
    at = static_cast<std::size_t>(it - shown.begin()) + 1;
  }
  // Once the line is free the words are gone; the bar hides by its own timer.
  EXPECT_FALSE(form.visible(ctl::LabelProgress));
  EXPECT_EQ(form.c(ctl::LabelProgress).caption, "");
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ProgressWords,
    ::testing::Values(
        ProgressCase{"Detect",
                     ctl::Detect,
                     {"Detect: address 0, 1 of 64, 0 found so far",
                      "Detect: address 1, 2 of 64, 1 found so far",
                      "Detect: address 5, 6 of 64, 2 found so far",
                      "Detect: address 63, 64 of 64, 3 found so far"}},
        ProgressCase{"NewInitialization",
                     ctl::Reset,
                     {"New Initialization: searching, pass 1 of 6, 0 found so far",
                      "New Initialization: searching, pass 1 of 6, 1 found so far",
                      "New Initialization: searching, pass 1 of 6, 3 found so far"}},
        ProgressCase{"RecallGroupsAndScenes",
                     ctl::ButtonRecallScenes,
                     {"Recall: device 1 of 3 (Node 0)", "Recall: device 2 of 3 (Node 1)",
                      "Recall: device 3 of 3 (Node 5)"}},
        ProgressCase{"SendGroupsAndScenes",
                     ctl::ButtonSendGroups,
                     {"Send: device 1 of 3 (Node 0)", "Send: device 3 of 3 (Node 5)"}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace chain
