// Detect and the reconciliation through the whole chain: which addresses are asked, when the
// unconfirmed scan stops, and how the user's answers amend the project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commissioning/CommissioningChain.h"
#include "fakes/ProjectBytes.h"

namespace commissioningtest {
namespace {

namespace text = tool::commissioning::text;

using Detection = CommissioningChain;

sim::GearConfig At(uint8_t a, uint8_t type = 0) {
  return chain::WholeChain::Gear(a, type);
}

// The addresses QUERY DEVICE TYPE went to, each once however often it was sent.
std::vector<int> QueriedAddresses(const FrameRecorder& r) {
  std::vector<int> a;
  for (const WindowFrame& f : r.frames)
    if (f.c == 170 && f.d2 == 0x99 && (a.empty() || a.back() != f.d1 / 2)) a.push_back(f.d1 / 2);
  return a;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// The unconfirmed scan (the end of the fast search) stops at the fourth address without answer,
// counted over the whole scan.
struct UnconfirmedCase {
  std::string name;
  std::vector<uint8_t> line;
  std::vector<int> found;
  int lastQueried;
};
void PrintTo(const UnconfirmedCase& c, std::ostream* os) {
  *os << c.name;
}

class Unconfirmed : public Detection, public ::testing::WithParamInterface<UnconfirmedCase> {
 protected:
  // The fast search that ends at once runs the unconfirmed detection on the line as it is.
  void runFastSearch() {
    sim::LineDescription line;
    for (uint8_t a : GetParam().line) line.gear.push_back(At(a));
    line.gateway.fastSearch = true;
    line.gateway.fastSearchFrameMs = 0;
    gateway().load(line);
    // The gateway's own search re-addresses the gear; the line is put back as the case says.
    frames.onFrame = [this](const WindowFrame& f) {
      if (f.c != 170) return;
      for (std::size_t i = 0; i < gateway().line().size(); ++i)
        gateway().line().gear(i).setShortAddress(GetParam().line[i]);
    };
    click(ctl::NewInitialization);
  }
};

TEST_P(Unconfirmed, StopsAtTheFourthMiss) {
  const UnconfirmedCase& c = GetParam();
  addDevice(8);
  addDevice(10);
  answer({BoxAnswer::Ok, BoxAnswer::No, BoxAnswer::No, BoxAnswer::No, BoxAnswer::No, BoxAnswer::No,
          BoxAnswer::No, BoxAnswer::No, BoxAnswer::No, BoxAnswer::No, BoxAnswer::No,
          BoxAnswer::No});
  runFastSearch();
  EXPECT_EQ(QueriedAddresses(frames), Range(0, c.lastQueried));
  std::vector<int> found;
  for (int a = 0; a < 64; ++a)
    if (logged("Node found in position " + std::to_string(a))) found.push_back(a);
  EXPECT_EQ(found, c.found);
  // Devices 8 and 10 of the project not found are offered for deletion (answered No: kept).
  const std::vector<std::string> asked = questions();
  for (int a : {8, 10}) {
    const bool offered =
        std::count(asked.begin(), asked.end(),
                   "Node " + std::to_string(a) +
                       " present in previus project but not detected, delete?") == 1;
    EXPECT_EQ(offered, std::find(c.found.begin(), c.found.end(), a) == c.found.end()) << a;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unconfirmed,
    ::testing::Values(
        UnconfirmedCase{"Addresses0To9", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, Range(0, 9), 13},
        UnconfirmedCase{"EvenAddresses", {0, 2, 4, 6, 8, 10}, {0, 2, 4, 6}, 7}),
    [](const auto& info) { return info.param.name; });

TEST_F(Detection, ConfirmedScanAsksAll64AddressesThreeTimesEachSilentOne) {
  useLine({At(0), At(1), At(2, 9), At(40, 1)});
  // The entry's place in the tree is written when the device is found (the reconciliation then
  // brings back the project's record).
  int treePosition40 = -1;
  view.onProcessEvents = [&] {
    if (rec(40).Address == 40 && treePosition40 < 0) treePosition40 = rec(40).TreePosition;
  };
  click(ctl::Detect);

  EXPECT_EQ(questions().front(), text::kAskDetect);
  EXPECT_EQ(QueriedAddresses(frames), Range(0, 63));
  // Every silent address three times; each gear found is also asked its random address, byte by
  // byte (QUERY RANDOM ADDRESS H, M, L), which tells several gear at one address from one. These
  // gear never drew one (0xFFFFFF), so each draws one (TERMINATE, INITIALISE 0AAAAAA1, RANDOMISE,
  // TERMINATE) and is asked again.
  EXPECT_EQ(frames.frames.size(), 64u + 2 * (64 - 4) + (3 + 4 + 3) * 4);
  EXPECT_EQ(view.lines.front(), text::kDetecting);
  EXPECT_EQ(view.lines[view.lines.size() - 2], text::kDetectionComplete);
  EXPECT_EQ(view.lines.back(), "Nodes added to the project: 4 of 4");
  EXPECT_EQ(devices(), (std::vector<int>{0, 1, 2, 40}));
  // A type above 7 is stored as answered and shown as a ballast.
  EXPECT_EQ(rec(2).DeviceType, 9);
  EXPECT_EQ(treePosition40, 64 + 3);
  EXPECT_EQ(form.tree.lights,
            (std::vector<std::string>{"DALI Balast (A0)", "DALI Balast (A1)", "DALI Balast (A2)",
                                      "DALI Emergency Balast (A40)"}));
  EXPECT_TRUE(model().FlagModificado());
  EXPECT_FALSE(session.transaction().progressVisible());
}

// Previous project 0 and 1, line 1 and 2 (same types): one question each for 0 and 2; the
// answers decide, and the group slots and the rest of each record come from the project.
struct ReconcileCase {
  std::string name;
  BoxAnswer deleteZero, addTwo;
  std::vector<int> devices;
};
void PrintTo(const ReconcileCase& c, std::ostream* os) {
  *os << c.name;
}

class Reconciliation : public Detection, public ::testing::WithParamInterface<ReconcileCase> {};

TEST_P(Reconciliation, AnswersAmendTheProject) {
  const ReconcileCase& c = GetParam();
  addDevice(0);
  addDevice(1, 6);
  fakes::EditRecord(model(), 1, [&](auto& r) { r.SceneLevel[3] = 77; });
  fakes::EditRecord(model(), 1, [&](auto& r) { r.GroupMember[4] = 1; });
  addGroup(4);
  addGroup(9);
  fakes::EditRecord(model(), 64 + 9, [&](auto& r) { r.PowerOnLevel = 12; });
  const tool::model::NodeTable before = model().Image().Nodes;
  useLine({At(1, 6), At(2, 4)});
  answer({BoxAnswer::Ok, c.deleteZero, c.addTwo});
  click(ctl::Detect);

  EXPECT_EQ(questions(),
            (std::vector<std::string>{std::string(text::kAskDetect),
                                      "Node 0 present in previus project but not detected, delete?",
                                      "Node 2 detected but not present in previus project, add?"}));
  EXPECT_EQ(devices(), c.devices);
  EXPECT_EQ(rec(1).SceneLevel[3], 77);
  EXPECT_EQ(rec(1).GroupMember[4], 1);
  for (int s = 64; s < 80; ++s)
    EXPECT_EQ(0, std::memcmp(&rec(s), &before[*Slot::fromIndex(s)], sizeof(rec(s)))) << s;
  if (c.addTwo == BoxAnswer::Yes) {
    EXPECT_EQ(rec(2).DeviceType, 4);
    EXPECT_EQ(rec(2).Changed, 1);
  }
  EXPECT_EQ(rec(0).Changed, c.deleteZero == BoxAnswer::Yes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Reconciliation,
    ::testing::Values(ReconcileCase{"NoToBoth", BoxAnswer::No, BoxAnswer::No, {0, 1}},
                      ReconcileCase{"YesToBoth", BoxAnswer::Yes, BoxAnswer::Yes, {1, 2}},
                      ReconcileCase{"DeleteOnly", BoxAnswer::Yes, BoxAnswer::No, {1}}),
    [](const auto& info) { return info.param.name; });

// A question due for several gear offers "Yes to all" and "No to all", which answer the rest of
// that question only; a question whose Yes deletes takes No on Return. Project 0, 1, 2; line 2
// (another type), 5, 6, 7: two deletions, one type change, three additions, asked in address
// order. The log then says what the answers did, one line per question.
struct ToAllCase {
  std::string name;
  std::vector<BoxAnswer> answers;  // after Detect's own OK
  // The questions asked, by address, with their buttons.
  std::vector<std::pair<int, tool::BoxButtons>> asked;
  std::vector<int> devices;
  std::vector<std::string> lines;  // the last lines of the log
};
void PrintTo(const ToAllCase& c, std::ostream* os) {
  *os << c.name;
}

class ToAll : public Detection, public ::testing::WithParamInterface<ToAllCase> {};

TEST_P(ToAll, AnswersTheRestOfTheSameQuestion) {
  const ToAllCase& c = GetParam();
  addDevice(0);
  addDevice(1);
  addDevice(2);
  useLine({At(2, 6), At(5), At(6), At(7)});
  std::vector<BoxAnswer> answers{BoxAnswer::Ok};
  answers.insert(answers.end(), c.answers.begin(), c.answers.end());
  answer(answers);
  click(ctl::Detect);

  const auto text = [](int a) {
    const std::string n = "Node " + std::to_string(a);
    if (a < 2) return n + " present in previus project but not detected, delete?";
    if (a == 2) return n + " present in previus project but with different type, change?";
    return n + " detected but not present in previus project, add?";
  };
  ASSERT_EQ(view.questions.size(), c.asked.size() + 1);
  for (std::size_t i = 0; i < c.asked.size(); ++i) {
    EXPECT_EQ(view.questions[i + 1].text, text(c.asked[i].first));
    EXPECT_EQ(view.questions[i + 1].buttons, c.asked[i].second) << text(c.asked[i].first);
  }
  EXPECT_EQ(devices(), c.devices);
  ASSERT_GE(view.lines.size(), c.lines.size() + 1);
  EXPECT_EQ(std::vector<std::string>(view.lines.end() - static_cast<long>(c.lines.size()) - 1,
                                     view.lines.end()),
            [&] {
              std::vector<std::string> v{std::string(text::kDetectionComplete)};
              v.insert(v.end(), c.lines.begin(), c.lines.end());
              return v;
            }());
}

using tool::BoxButtons;
INSTANTIATE_TEST_SUITE_P(
    Answers, ToAll,
    ::testing::Values(
        ToAllCase{"YesToAllAdditions",
                  {BoxAnswer::No, BoxAnswer::No, BoxAnswer::Yes, BoxAnswer::YesToAll},
                  {{0, BoxButtons::YesNoAllDestructive},
                   {1, BoxButtons::YesNoDestructive},
                   {2, BoxButtons::YesNo},
                   {5, BoxButtons::YesNoAll}},
                  {0, 1, 2, 5, 6, 7},
                  {"Nodes added to the project: 3 of 3", "Nodes removed from the project: 0 of 2",
                   "Node types changed: 1 of 1"}},
        ToAllCase{
            "NoToAllDeletions",
            {BoxAnswer::NoToAll, BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Yes, BoxAnswer::No},
            {{0, BoxButtons::YesNoAllDestructive},
             {2, BoxButtons::YesNo},
             {5, BoxButtons::YesNoAll},
             {6, BoxButtons::YesNoAll},
             {7, BoxButtons::YesNo}},
            {0, 1, 2, 6},
            {"Nodes added to the project: 1 of 3", "Nodes removed from the project: 0 of 2",
             "Node types changed: 1 of 1"}},
        ToAllCase{"YesToAllDeletionsNoToAllAdditions",
                  {BoxAnswer::YesToAll, BoxAnswer::No, BoxAnswer::NoToAll},
                  {{0, BoxButtons::YesNoAllDestructive},
                   {2, BoxButtons::YesNo},
                   {5, BoxButtons::YesNoAll}},
                  {2},
                  {"Nodes added to the project: 0 of 3", "Nodes removed from the project: 2 of 2",
                   "Node types changed: 0 of 1"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Detection, OtherTypeAnsweredNoKeepsTheProjectsTypeAndLabel) {
  addDevice(3, 0);
  useLine({At(3, 6)});
  answer({BoxAnswer::Ok, BoxAnswer::No});
  click(ctl::Detect);
  EXPECT_EQ(questions().back(),
            "Node 3 present in previus project but with different type, change?");
  EXPECT_EQ(rec(3).DeviceType, 0);
  EXPECT_EQ(form.tree.lights, (std::vector<std::string>{"DALI Balast (A3)"}));
}

TEST_F(Detection, CancelStopsTheScanAndOffersTheRestForDeletion) {
  addDevice(0);
  addDevice(20);
  useLine({At(0), At(20)});
  // Cancelled once the first QUERY DEVICE TYPE of address 1 is out (address 0 answered it and
  // its three random-address queries before).
  bool cancelled = false;
  view.onProcessEvents = [&] {
    if (!cancelled && !frames.frames.empty() &&
        frames.frames.back() == WindowFrame{170, 0x03, 0x99}) {
      cancelled = true;
      click(ctl::CancelOperation);
    }
  };
  answer({BoxAnswer::Ok, BoxAnswer::No});
  click(ctl::Detect);
  // Address 1 was asked once, then its second attempt was refused; the scan ended there.
  EXPECT_EQ(QueriedAddresses(frames), (std::vector<int>{0, 1}));
  EXPECT_EQ(logged(kRefused), 1);
  EXPECT_EQ(view.lines[view.lines.size() - 2], text::kCancelled);
  EXPECT_EQ(view.lines.back(), "Nodes removed from the project: 0 of 1");
  EXPECT_EQ(questions().back(), "Node 20 present in previus project but not detected, delete?");
  EXPECT_EQ(devices(), (std::vector<int>{0, 20}));
}

// D is read from Edit2 right before each frame: a change between two frames reaches the next.
TEST_F(Detection, HeaderValueComesFromEdit2AtEveryFrame) {
  useLine({At(0), At(1), At(2)});
  frames.onFrame = [&](const WindowFrame&) {
    if (frames.frames.size() == 2) form.setText(ctl::FrameHeader, "7");
  };
  click(ctl::Detect);
  ASSERT_GE(frames.headers.size(), 4u);
  EXPECT_EQ(frames.headers[0], 255);
  EXPECT_EQ(frames.headers[1], 255);
  EXPECT_EQ(frames.headers[2], 7);
  EXPECT_EQ(frames.headers.back(), 7);
}

TEST_F(Detection, OfflineKeepsTheTableButHasAlreadyCopiedIt) {
  addDevice(6);
  fakes::EditProject(model(), [](auto& p) { p.previous = {}; });
  click(ctl::Connect);  // disconnect
  ASSERT_FALSE(session.state.FlagOnline);
  frames.frames.clear();
  click(ctl::Detect);
  EXPECT_EQ(questions(), (std::vector<std::string>{"Please connect first to bus"}));
  EXPECT_TRUE(frames.frames.empty());
  EXPECT_EQ(model().PreviousTable()[*Slot::device(6)].Address, 6);
  EXPECT_EQ(devices(), (std::vector<int>{6}));
}

TEST_F(Detection, CancelToTheQuestionSendsNothing) {
  addDevice(6);
  useLine({At(1)});
  answer({BoxAnswer::Cancel});
  click(ctl::Detect);
  EXPECT_TRUE(frames.frames.empty());
  EXPECT_EQ(devices(), (std::vector<int>{6}));
  EXPECT_FALSE(model().FlagModificado());
}

}  // namespace
}  // namespace commissioningtest
