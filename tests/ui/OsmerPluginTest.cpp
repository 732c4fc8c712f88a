// The Osmer program under the automation driver against the plugin's real channel server in a
// second process: the blocks the tool loads at start, the connection, the edits and the blocks
// O.K. saves, decoded as the plugin will decode them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/ProjectBytes.h"
#include "tests/ui/PluginProcess.h"
#include "tool/model/ProjectModel.h"

namespace uitest {
namespace {

using tool::model::NodeRecord;
using tool::model::ProjectImage;
using tool::model::Slot;

bool HasLine(const std::string& output, const std::string& line) {
  return output.find(line + "\n") != std::string::npos;
}

TEST(OsmerWithPlugin, ConnectAddSaveAndFinish) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("piping");
  const std::string script = dir.file("script.txt");
  std::ofstream(script) << "waitload\n"
                           "click DALI_Plug\n"
                           "waitlog Conected 5000\n"
                           "click AddNode\n"
                           "set ComboBoxNodeSelection 3\n"
                           "click NodeSel_OK\n"
                           "tree\n"
                           "select DALI Lights/0\n"
                           "dump GroupBox5\n"
                           "click Button35\n";
  PluginProcess plugin(path, nullptr);
  ASSERT_TRUE(plugin.waitReady());
  const OsmerRun run = RunOsmer(OSMER_EXE, path, script);
  PluginReport r;
  const bool reported = plugin.collect(r);

  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* line :
       {"LOG Conecting...", "LOG Conected", "TREE DALI Lights/0 DALI Balast (A3)",
        "DUMP GroupBox5 visible=1 enabled=1 caption=Member of Group(s) text= top=240 left=4",
        "LOG Saving data..."})
    EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
  EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
  ASSERT_TRUE(reported);
  EXPECT_EQ(r.opened, 1);
  EXPECT_EQ(r.endResult, 1);  // Finish ended the dialog
  EXPECT_EQ(r.blocksWritten, 1);
  // Slot 0 empty, slot 3 holds device 3 (hex text, two characters per byte).
  EXPECT_EQ(std::string(r.projectText.data(), 2), "ff");
  EXPECT_EQ(std::string(r.projectText.data() + std::ptrdiff_t{2} * 3 * 73, 2), " 3");
}

struct ConnectCase {
  const char* name;
  uint8_t result;  // what the plugin's OpenConnection answers
  std::vector<std::string> lines;
  const char* plugCaption;
  const char* mode;
  const char* led;
  uint8_t disconnects;  // DisconnectDevice messages the plugin received
};
void PrintTo(const ConnectCase& c, std::ostream* os) {
  *os << c.name;
}

class OsmerConnect : public ::testing::TestWithParam<ConnectCase> {};

// The three answers of the real server to ConnectDevice, as the window shows them; Cancel then
// closes at once (nothing changed) and Finish ends the plugin.
TEST_P(OsmerConnect, ShowsTheOutcomeOfTheRealServersAnswer) {
  const ConnectCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("piping");
  const std::string script = dir.file("script.txt");
  std::ofstream(script) << "waitload\n"
                           "click DALI_Plug\n"
                           "waitlog "
                        << c.lines.back()
                        << " 5000\n"
                           "dump DALI_Plug\n"
                           "dump LabelMode\n"
                           "dump LedConnect\n"
                           "click Button36\n";
  const uint8_t result = c.result;
  PluginProcess plugin(path, [result](plugin::BlockStore&, fakes::RecordingPluginServices& s) {
    s.connectResult = result;
  });
  ASSERT_TRUE(plugin.waitReady());
  const OsmerRun run = RunOsmer(OSMER_EXE, path, script);
  PluginReport r;
  ASSERT_TRUE(plugin.collect(r)) << run.output;

  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
  std::string expected;
  for (const auto& line : c.lines) expected += "LOG " + line + "\n";
  EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
  for (const std::string& line :
       {std::string("DUMP DALI_Plug visible=1 enabled=1 caption=") + c.plugCaption,
        std::string("DUMP LabelMode visible=1 enabled=1 caption=") + c.mode + " text=",
        std::string("DUMP LedConnect visible=1 enabled=1 caption= text=") + c.led + " "})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  EXPECT_EQ(run.output.find("Saving data..."), std::string::npos) << run.output;
  EXPECT_EQ(r.opened, 1);
  EXPECT_EQ(r.closed, c.disconnects);
  EXPECT_EQ(r.endResult, 1);
  EXPECT_EQ(r.blocksWritten, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Results, OsmerConnect,
    ::testing::Values(
        ConnectCase{
            "Connected", 0, {"Conecting...", "Conected"}, "Disconnect", "Mode: Online", "lime", 0},
        ConnectCase{"NoAddress",
                    2,
                    {"Conecting...", "Connect fail",
                     "The device has no physical address, or the device does not respond"},
                    "Connect",
                    "Mode : Offline",
                    "red",
                    0},
        ConnectCase{"Failed",
                    1,
                    {"Conecting...", "Fail", "Connect error"},
                    "Connect",
                    "Mode : Offline",
                    "red",
                    1}),
    [](const auto& info) { return std::string(info.param.name); });

// The image a previous session saved: device 5, a dimmer in group 1 with scene 0 at 200, and
// group 1. The fixed texts are left blank so that only this session's save can put them there.
ProjectImage SavedImage() {
  tool::model::ProjectModel m;
  m.ResetTable();
  fakes::PutDevice(m, 5, 4);
  fakes::EditRecord(m, *Slot::device(5), [](NodeRecord& d) {
    d.SceneLevel[0] = 200;
    d.GroupMember[1] = 1;
    d.PowerOnLevel = 100;
  });
  fakes::PutGroup(m, 1);
  return m.Image();
}

TEST(OsmerWithPlugin, LoadConnectAddEditAndSaveReachThePlugin) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("piping");
  const std::string script = dir.file("script.txt");
  // Free addresses offered by Add Node, in order: 0 1 2 3 4 6 7 ... (5 is taken); after 2 is
  // added: 0 1 3 4 6 7 8 9 ..., so item 7 is 9. Free groups: 0 2 3 ..., so item 2 is group 3.
  std::ofstream(script) << "waitload\n"
                           "tree\n"
                           "click DALI_Plug\n"
                           "waitlog Conected 5000\n"
                           "click AddNode\n"
                           "set ComboBoxNodeSelection 2\n"
                           "set ComboBoxType 0\n"
                           "click NodeSel_OK\n"
                           "click AddNode\n"
                           "set ComboBoxNodeSelection 7\n"
                           "set ComboBoxType 1\n"
                           "click NodeSel_OK\n"
                           "click AddGroup\n"
                           "set ComboBoxGrupo 2\n"
                           "click GrupoSel_OK\n"
                           "select DALI Lights/1\n"
                           "dump GroupBox5\n"
                           "set Edit5 77\n"
                           "check CheckBox5 1\n"
                           "dump Edit5\n"
                           "tree\n"
                           "click Button35\n";
  PluginProcess plugin(path, [](plugin::BlockStore& store, fakes::RecordingPluginServices&) {
    StoreProjectImage(store, SavedImage());
  });
  ASSERT_TRUE(plugin.waitReady());
  const OsmerRun run = RunOsmer(OSMER_EXE, path, script);
  PluginReport r;
  ASSERT_TRUE(plugin.collect(r)) << run.output;

  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
  // The loaded device shows before the connection; the new entries and the selected device's
  // panel after it.
  for (const char* line :
       {"TREE DALI Lights/0 DALI Dimmer (A5)", "TREE DALI Groups/0 DALI Group  (G1)",
        "LOG Conecting...", "LOG Conected", "TREE DALI Lights/0 DALI Balast (A2)",
        "TREE DALI Lights/1 DALI Dimmer (A5)", "TREE DALI Lights/2 DALI Emergency Balast (A9)",
        "TREE DALI Groups/1 DALI Group  (G3)",
        "DUMP GroupBox5 visible=1 enabled=1 caption=Member of Group(s) text= top=240 left=4",
        "LOG Saving data..."})
    EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
  EXPECT_NE(run.output.find("DUMP Edit5 visible=1 enabled=1 caption= text=77 "), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Saving script..."), std::string::npos) << run.output;

  EXPECT_EQ(r.opened, 1);
  EXPECT_EQ(r.endResult, 1);
  EXPECT_EQ(r.imageBlocksWritten, 1);
  const ProjectImage saved = r.image();
  // Every slot: only devices 2, 5, 9 and groups 1, 3 are in use.
  for (Slot s : Slot::all()) {
    const NodeRecord& rec = saved.Nodes[s];
    const bool used = s == *Slot::device(2) || s == *Slot::device(5) || s == *Slot::device(9) ||
                      s == *Slot::group(1) || s == *Slot::group(3);
    EXPECT_EQ(rec.Address, used ? s.address() : tool::model::kEmptyAddress) << s.index();
    if (used) {
      EXPECT_EQ(rec.Kind, s.isDevice() ? 0 : 1) << s.index();
    }
  }
  const NodeRecord& balast = saved.Nodes[*Slot::device(2)];
  const NodeRecord& dimmer = saved.Nodes[*Slot::device(5)];
  const NodeRecord& emergency = saved.Nodes[*Slot::device(9)];
  EXPECT_EQ(balast.DeviceType, 0);
  EXPECT_EQ(emergency.DeviceType, 1);
  EXPECT_EQ(dimmer.DeviceType, 4);
  // The stored bytes of the loaded device survive; the scene typed and the group checked join.
  EXPECT_EQ(dimmer.SceneLevel[0], 200);
  EXPECT_EQ(dimmer.SceneLevel[2], 77);
  EXPECT_EQ(dimmer.PowerOnLevel, 100);
  EXPECT_EQ(dimmer.GroupMember[1], 1);
  EXPECT_EQ(dimmer.GroupMember[3], 1);
  for (int g : {0, 2, 4, 15}) EXPECT_EQ(dimmer.GroupMember[g], 0) << g;
  for (const NodeRecord* n : {&balast, &emergency}) {
    for (int g = 0; g < 16; ++g) EXPECT_EQ(n->GroupMember[g], 0) << g;
  }
  // The fixed texts the save writes.
  EXPECT_STREQ(saved.NamePrefixBallast, "Dali Balast ");
  EXPECT_STREQ(saved.NamePrefixGroup, "Dali group ");
  EXPECT_STREQ(saved.NamePrefixEmergency, "Dali Emergency ");
  for (const auto& spare : saved.SpareText) EXPECT_STREQ(spare, " ");
  const uint8_t defaults[6] = {0xB7, 0x4F, 0xB7, 0x4F, 0xB7, 0x4F};
  EXPECT_EQ(std::memcmp(saved.DefaultParams, defaults, sizeof defaults), 0);
  // The text ends where the image ends.
  EXPECT_EQ(r.projectText[2 * tool::model::kImageSize], '\0');
}

}  // namespace
}  // namespace uitest
