// The cancel table of the device operations, through the whole chain on the FakeClock: every
// long operation and every panel sequence, cancelled at each moment a user can cancel it, against
// a run of the same operation that nobody cancels (the reference).
//
// The cancel is the user's: "Cancel Operation" for the long operations, which show it, and the
// window's close box for the panel sequences, which do not (the close cancels what runs, waits
// for its end and then closes). The moments:
//
//   Pending     a cancel from an earlier operation that has not lapsed yet when this one starts
//   First       while the answer to the operation's first frame is awaited
//   Middle      while the answer to a frame half-way is awaited
//   Pause       between two exchanges: in the pause before a frame is tried again (the line
//               answers nothing here, so every frame is tried three times)
//   Last        while the answer to the operation's last frame is awaited
//
// For each: the log lines, online or not (and the LED), the frames on the line after the cancel,
// the table before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/ProjectBytes.h"
#include "operations/OperationTable.h"
#include "tool/core/Controls.h"
#include "tool/core/Texts.h"

namespace opstest {
namespace {

enum class Moment { Pending, First, Middle, Pause, Last };

struct Case {
  Op op;
  Moment moment;
};

std::string Name(Moment m) {
  switch (m) {
    case Moment::Pending:
      return "Pending";
    case Moment::First:
      return "First";
    case Moment::Middle:
      return "Middle";
    case Moment::Pause:
      return "Pause";
    case Moment::Last:
      break;
  }
  return "Last";
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.op.name << " " << Name(c.moment);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Op& op : Operations())
    for (Moment m : {Moment::Pending, Moment::First, Moment::Middle, Moment::Pause, Moment::Last})
      if (m != Moment::Pause || op.retries) cases.push_back({op, m});
  return cases;
}

// What one run of the operation did.
struct RunOf {
  uint64_t frames = 0;  // carried out by the gateway
  std::vector<std::string> lines;
  uint64_t cancelledAt = 0;  // frames carried out when the cancel came
  bool cancelled = false;
  bool closed = false;  // the close box's close went through
};

class CancelTable : public ::testing::TestWithParam<Case> {
 protected:
  // The line answers nothing (a silent line, commands without acknowledgement): every frame is
  // tried three times, with a pause before each repetition.
  static void Silent(OpsChain& c) {
    c.gateway().settings().commandAck = sim::CommandAck::NoAnswer;
    for (uint8_t a : {0, 1, 5}) c.gateway().line().findByShortAddress(a)->setSilent(true);
  }

  // A run of the operation; `cancelAfter` frames (0: none) or, for the pause, in the first
  // pause after that many frames.
  // The window is brought to the operation first (Op::prepare).
  RunOf run(OpsChain& c, const Op& op, Moment moment, uint64_t cancelAfter) {
    if (moment == Moment::Pause) Silent(c);
    fakes::EditProject(c.session.model(), [](auto& p) { p.modified = false; });
    c.view.lines.clear();
    c.view.answers.clear();
    RunOf r;
    const uint64_t before = c.carried;
    auto cancel = [&] {
      if (r.cancelled) return;
      r.cancelled = true;
      r.cancelledAt = c.carried - before;
      if (op.longOperation)
        c.click(ctl::CancelOperation);
      else
        c.form.closeWindow();  // the close box
    };
    if (cancelAfter > 0 && moment != Moment::Pause)
      c.onFrame = [&] {
        if (c.carried - before == cancelAfter) cancel();
      };
    if (moment == Moment::Pause)
      c.view.onProcessEvents = [&] {
        // Before the cancel the runner has a deadline only while it pauses.
        if (c.carried - before >= cancelAfter && c.session.runner().NextDeadline()) cancel();
      };
    op.start(c);
    c.onFrame = nullptr;
    c.view.onProcessEvents = nullptr;
    r.frames = c.carried - before;
    r.lines = c.view.lines;
    r.closed = c.logic.close.finished();
    return r;
  }

  template <class Span>
  static std::vector<uint8_t> Bytes(const Span& bytes) {
    return {bytes.begin(), bytes.end()};
  }
  static int Count(const std::vector<std::string>& lines, std::string_view line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  // A cancel that has not lapsed yet: an earlier recall cancelled at its first frame (the cancel
  // lapses seconds later).
  static void Pend(OpsChain& c) {
    c.onFrame = [&c] { c.click(ctl::CancelOperation); };
    c.click(ctl::RecallGroupsAndScenes);
    c.onFrame = nullptr;
    EXPECT_EQ(c.session.FlagCancel(), 1);
  }
  // A line without the counts it ends with.
  static std::vector<std::string> Stems(std::vector<std::string> lines) {
    for (std::string& l : lines) l = l.substr(0, l.find(','));
    return lines;
  }
  // Without the lines of the groups a recall dropped: a recall cancelled at its first device has
  // registered that device's groups from the table, and the next recall of all devices, finding
  // the device in other groups, drops them again. That is the earlier operation's doing.
  static std::vector<std::string> WithoutDroppedGroups(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& l) {
      return l.ends_with(" - no device is a member any more: removed");
    });
    return lines;
  }
  // The lines without the cancel's own: what the operation itself logged.
  static std::vector<std::string> OwnLines(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& l) {
      return l == tool::core::text::kCancelled || l == kRefused;
    });
    return WithoutDroppedGroups(lines);
  }
};

TEST_P(CancelTable, TheCancelEndsTheOperationOnlineWithNothingMoreOnTheLine) {
  const Case& k = GetParam();
  // The reference: the same operation on the same line, nobody cancelling.
  OpsChain reference;
  ASSERT_TRUE(reference.online);
  k.op.prepare(reference);
  const RunOf whole =
      run(reference, k.op, k.moment == Moment::Pause ? Moment::Pause : Moment::First, 0);
  ASSERT_GT(whole.frames, 0u);
  ASSERT_FALSE(reference.session.runner().busy());

  OpsChain c;
  ASSERT_TRUE(c.online);
  uint64_t at = 0;
  switch (k.moment) {
    case Moment::Pending:
      break;
    case Moment::First:
      at = 1;
      break;
    case Moment::Middle:
    case Moment::Pause:
      at = std::max<uint64_t>(1, whole.frames / 2);
      break;
    case Moment::Last:
      at = whole.frames;
      break;
  }
  // The cancel pends while the window is brought to the operation (what that reads is refused
  // too; the panels open all the same).
  if (k.moment == Moment::Pending) Pend(c);
  k.op.prepare(c);
  const std::vector<uint8_t> tableBefore = Bytes(c.session.model().Image().bytes());
  const std::vector<uint8_t> previousBefore = Bytes(c.session.model().PreviousTable().bytes());
  std::vector<std::string> fieldsBefore;
  for (int s = 0; s < 16; ++s) fieldsBefore.push_back(c.form.text(ctl::SceneLevelEdit(s)));
  const RunOf r = run(c, k.op, k.moment, at);

  SCOPED_TRACE(::testing::Message() << "reference: " << whole.frames << " frames; cancelled at "
                                    << r.cancelledAt << ", " << r.frames << " frames");
  // Never offline, never a lost link: the tool stays on the line with its LED.
  EXPECT_TRUE(c.session.state.FlagOnline);
  EXPECT_EQ(c.form.c(ctl::ConnectionLed).color, tool::core::kLime);
  EXPECT_EQ(Count(r.lines, kLinkLost), 0);
  EXPECT_EQ(Count(r.lines, tool::core::text::kGatewayLost), 0);
  EXPECT_FALSE(c.session.runner().busy());
  EXPECT_FALSE(c.view.cancelVisible);
  // The refusal comes once at most: the operation ends at the first frame refused.
  EXPECT_LE(Count(r.lines, kRefused), 1);

  const std::vector<std::string> own = Stems(OwnLines(r.lines));
  const std::vector<std::string> wholeOwn = Stems(OwnLines(whole.lines));
  ASSERT_LE(own.size(), wholeOwn.size());
  EXPECT_TRUE(std::equal(own.begin(), own.end(), wholeOwn.begin()))
      << "the lines are not those of the whole run up to the cancel";

  if (k.moment == Moment::Pending) {
    if (k.op.longOperation) {
      // A long operation starts with the cancel cleared and runs to its end (what the earlier
      // recall read may change its counts).
      EXPECT_EQ(Stems(WithoutDroppedGroups(r.lines)), Stems(WithoutDroppedGroups(whole.lines)));
    } else {
      // A panel sequence is refused at its first frame: nothing goes out.
      EXPECT_EQ(r.frames, 0u);
      EXPECT_EQ(Count(r.lines, tool::core::text::kCancelled), 0);
      EXPECT_EQ(Bytes(c.session.model().Image().bytes()), tableBefore);
    }
    return;
  }

  ASSERT_TRUE(r.cancelled);
  // Nothing goes out after the cancel: the frame in flight was the last.
  EXPECT_EQ(r.frames, r.cancelledAt);
  if (k.op.longOperation) {
    EXPECT_EQ(Count(r.lines, tool::core::text::kCancelled), 1);
    EXPECT_EQ(r.lines.back(), tool::core::text::kCancelled);
    // Never the completion line over work that did not happen.
    if (whole.lines.back().find("complete") != std::string::npos) {
      EXPECT_EQ(Count(r.lines, whole.lines.back()), 0);
    }
    EXPECT_TRUE(c.form.c(ctl::Connect).enabled.value_or(true));
    switch (k.op.table) {
      case Op::Table::Unchanged:
        EXPECT_EQ(Bytes(c.session.model().Image().bytes()), tableBefore);
        EXPECT_FALSE(c.session.model().FlagModificado());
        break;
      case Op::Table::Recall:
        // What was read stays, but a cancelled recall is not what the line holds.
        EXPECT_EQ(Bytes(c.session.model().PreviousTable().bytes()), previousBefore);
        EXPECT_TRUE(c.session.model().FlagModificado());
        break;
      case Op::Table::SceneFields:
        for (int s = 0; s < 16; ++s)
          EXPECT_EQ(c.form.text(ctl::SceneLevelEdit(s)), fieldsBefore[static_cast<size_t>(s)])
              << "scene " << s;
        break;
    }
  } else {
    // The close box: the sequence ends, the table is the one from before it, the window closes.
    EXPECT_EQ(Count(r.lines, tool::core::text::kCancelled), 0);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(Bytes(c.session.model().Image().bytes()), tableBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, CancelTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                           return std::string(info.param.op.name) + "_" + Name(info.param.moment);
                         });

}  // namespace
}  // namespace opstest
