// The commissioning report read from a project file whose image blocks hold a configuration as
// the tool saves it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/EtsHost.h"
#include "host/Project.h"
#include "host/ProjectView.h"
#include "host/Report.h"
#include "tool/model/HexText.h"
#include "tool/model/ProjectModel.h"
#include "tool/model/ProjectPersistence.h"

namespace {

using host::ReportFormat;
using tool::model::NodeRecord;
using tool::model::Slot;

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/osmer-report-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/site.osmer";
    std::string error;
    project_ = host::Project::Create(path_, "1.2.3", &error);
    ASSERT_TRUE(project_) << error;
    device_ = project_->firstDevice()->id;
    model_.ResetTable();
    image_ = model_.Keep();
  }
  void TearDown() override {
    project_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A device as a search or Add Node leaves it: no scenes (MASK), no groups, parameters 0.
  NodeRecord& AddDevice(int address, uint8_t type) {
    NodeRecord& r = image_.image.Nodes[*Slot::device(address)];
    r.Address = static_cast<uint8_t>(address);
    r.Kind = tool::model::kKindDevice;
    r.DeviceType = type;
    std::fill(std::begin(r.SceneLevel), std::end(r.SceneLevel), uint8_t{255});
    return r;
  }
  NodeRecord& AddGroup(int group) {
    NodeRecord& r = image_.image.Nodes[*Slot::group(group)];
    r.Address = static_cast<uint8_t>(group);
    r.Kind = tool::model::kKindGroup;
    return r;
  }

  // Writes the image into the project's image blocks as the tool's save does: the hex text cut
  // into 2048-character blocks in the tool's block order.
  void Store(bool fixedTexts = true) {
    model_.Restore(image_);
    if (fixedTexts) model_.WriteFixedTexts();
    std::string text(tool::model::kTextAreaSize + 1, '\0');
    ASSERT_TRUE(tool::model::EncodeHex(model_.Image().bytes(), text));
    for (std::size_t b = 0; b < tool::model::kProjectBlockIds.size(); ++b) {
      const int id = tool::model::kProjectBlockIds[b];
      std::string part = text.substr(b * tool::model::kTextBlockSize, tool::model::kTextBlockSize);
      part.resize(part.find('\0') == std::string::npos ? part.size() : part.find('\0'));
      bool written = false;
      for (int32_t i = 1; i <= project_->parameterCount(device_) && !written; ++i) {
        const auto row = project_->parameter(device_, i);
        if (!row || !row->text || host::KeyOfText(*row->text) != id) continue;
        host::ParameterRow value;
        value.type = host::ValueType::Text;
        value.string = part;
        ASSERT_TRUE(project_->setParameterValue(device_, i, value));
        written = true;
      }
      ASSERT_TRUE(written) << "no parameter for block " << id;
    }
  }

  std::string Report(ReportFormat format, const std::string& name = "site.osmer") {
    std::string error;
    const auto report = host::ReadReport(*project_, name, &error);
    EXPECT_TRUE(report) << error;
    if (!report) return {};
    std::ostringstream out;
    host::WriteReport(*report, format, out);
    return out.str();
  }

  // The lines of a text report with every run of blanks made one, so a row reads as its cells.
  static std::vector<std::string> Lines(const std::string& text, bool collapse) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (collapse) {
        std::istringstream words(line);
        std::string word, joined;
        while (words >> word) joined += (joined.empty() ? "" : " ") + word;
        line = joined;
      }
      lines.push_back(line);
    }
    return lines;
  }
  static std::string Contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Two ballasts in group 1 with scene levels and parameters, an emergency unit in group 2.
  void StoreSite() {
    NodeRecord& a3 = AddDevice(3, 0);
    a3.SceneLevel[0] = 254;
    a3.SceneLevel[1] = 128;
    a3.GroupMember[1] = 1;
    a3.PowerOnLevel = 100;
    a3.SwitchOnNewValue = 1;
    a3.OnFadeTimes = 0x52;  // fade time 5, switch on time 2
    a3.SwitchOffTime = 4;
    NodeRecord& a4 = AddDevice(4, 6);
    a4.SceneLevel[0] = 100;
    a4.SceneLevel[15] = 0;
    a4.GroupMember[1] = 1;
    NodeRecord& a9 = AddDevice(9, 1);
    a9.GroupMember[2] = 1;
    AddGroup(1).PowerOnLevel = 30;
    AddGroup(2);
    image_.image.FeedbackCyclic() = 1;
    Store();
  }

  std::string dir_, path_;
  std::unique_ptr<host::Project> project_;
  int64_t device_ = 0;
  tool::model::ProjectModel model_;
  tool::model::ProjectModel::Kept image_{};  // the image as the test writes it, then stored
};

TEST_F(ReportTest, SiteGivesItsRowsInTextAndCsv) {
  StoreSite();
  struct Case {
    ReportFormat format;
    std::string line;
    bool present;
  };
  const std::string masks13 = " - - - - - - - - - - - - -";
  const Case cases[] = {
      {ReportFormat::Text, "Individual address: 1.2.3", true},
      {ReportFormat::Text, "Cyclical transmission of feedback: No", true},
      {ReportFormat::Text, "Devices (3)", true},
      {ReportFormat::Text, "A3 DALI Balast (A3) G1 100% No 2 5 4", true},
      {ReportFormat::Text, "A4 DALI Led Module (A4) G1 Last value Yes 0 0 0", true},
      {ReportFormat::Text, "A9 DALI Emergency Balast (A9) G2 Last value Yes 0 0 0", true},
      {ReportFormat::Text, "A3 254 128 -" + masks13, true},
      {ReportFormat::Text, "A4 100 -" + masks13 + " 0", true},
      // A unit in no scene has no row of scene levels.
      {ReportFormat::Text, "A9 - -" + masks13 + " -", false},
      {ReportFormat::Text, "Groups (2)", true},
      {ReportFormat::Text, "G1 DALI Group (G1) A3 A4 30% Yes 0 0 0", true},
      {ReportFormat::Text, "G2 DALI Group (G2) A9 Last value Yes 0 0 0", true},
      {ReportFormat::Text, "Emergency units (1)", true},
      {ReportFormat::Text, "A9 DALI Emergency Balast (A9) G2", true},
      {ReportFormat::Csv, "gateway,site.osmer,KNX-DALI Gateway,1.2.3,yes,No", true},
      {ReportFormat::Csv, "device,3,0,DALI Balast (A3),1,254,128,,,,,,,,,,,,,,,100%,No,2,5,4",
       true},
      {ReportFormat::Csv,
       "device,4,6,DALI Led Module (A4),1,100,,,,,,,,,,,,,,,0,Last value,Yes,0,0,0", true},
      {ReportFormat::Csv,
       "device,9,1,DALI Emergency Balast (A9),2,,,,,,,,,,,,,,,,,Last value,Yes,0,0,0", true},
      {ReportFormat::Csv, "group,1,DALI Group  (G1),3 4,yes,30%,Yes,0,0,0", true},
      {ReportFormat::Csv, "group,2,DALI Group  (G2),9,yes,Last value,Yes,0,0,0", true},
      {ReportFormat::Csv, "emergency,9,DALI Emergency Balast (A9),2", true},
      {ReportFormat::Csv, "emergency,3,DALI Balast (A3),1", false},
  };
  const auto text = Lines(Report(ReportFormat::Text), true);
  const auto csv = Lines(Report(ReportFormat::Csv), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Has(c.format == ReportFormat::Text ? text : csv, c.line), c.present);
  }
  // Every CSV line of a section has that section's number of fields.
  std::size_t fields = 0;
  for (const std::string& line : csv) {
    const std::size_t n = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
    if (line.rfind("section,", 0) == 0)
      fields = n;
    else
      EXPECT_EQ(n, fields) << line;
  }
}

TEST_F(ReportTest, HtmlHasATablePerSection) {
  StoreSite();
  const std::string html = Report(ReportFormat::Html);
  for (const char* heading :
       {"<h2>Devices</h2>\n<table", "<h2>Groups</h2>\n<table", "<h2>Emergency units</h2>\n<table"})
    EXPECT_NE(html.find(heading), std::string::npos) << heading;
  EXPECT_NE(html.find("<td>A3</td><td>DALI Balast (A3)</td><td>G1</td><td>0:254 1:128</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>A9</td><td>DALI Emergency Balast (A9)</td><td>G2</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find("@page { size: A4;"), std::string::npos);
  EXPECT_EQ(html.rfind("</html>\n"), html.size() - 8);
}

// The session that stored the image replaced a device and gave others new addresses: the tool
// marked those records, and the report lists them (the marks of edits alone say nothing here).
TEST_F(ReportTest, ListsWhatTheLastSessionReplacedAndReaddressed) {
  AddDevice(2, 6).Changed = tool::model::kChangedReplaced;
  AddDevice(5, 6);
  AddDevice(10, 6).Changed = tool::model::ChangedShared(5);
  AddDevice(11, 0).Changed = tool::model::ChangedMoved(7);
  AddDevice(12, 0).Changed = tool::model::kChangedEdited;
  Store();
  const auto text = Lines(Report(ReportFormat::Text), true);
  const char* const replaced =
      "A2 DALI Led Module (A2) replaced: a new gear took the place of the failed device, its "
      "groups and scenes sent";
  for (const char* line :
       {"Replaced and re-addressed in the last session (3)", "Address Type Change", replaced,
        "A10 DALI Led Module (A10) new address: it shared A5 with another gear",
        "A11 DALI Balast (A11) new address: moved from A7"})
    EXPECT_TRUE(Has(text, line)) << line;
  const auto csv = Lines(Report(ReportFormat::Csv), false);
  for (const char* line :
       {"section,short address,label,change,from short address",
        "change,2,DALI Led Module (A2),replaced,",
        "change,10,DALI Led Module (A10),shared address,5", "change,11,DALI Balast (A11),moved,7"})
    EXPECT_TRUE(Has(csv, line)) << line;
  EXPECT_EQ(std::count_if(csv.begin(), csv.end(),
                          [](const std::string& l) { return l.rfind("change,", 0) == 0; }),
            3);
  const std::string html = Report(ReportFormat::Html);
  EXPECT_NE(html.find("<h2>Replaced and re-addressed in the last session</h2>\n<table"),
            std::string::npos);
  EXPECT_NE(html.find("<td>A11</td><td>DALI Balast (A11)</td><td>new address: moved from "
                      "A7</td>"),
            std::string::npos);
}

TEST_F(ReportTest, ASessionThatReplacedNothingSaysNone) {
  StoreSite();
  const auto text = Lines(Report(ReportFormat::Text), true);
  EXPECT_TRUE(Has(text, "Replaced and re-addressed in the last session (0)"));
  EXPECT_TRUE(Has(text, "none"));
  EXPECT_EQ(Report(ReportFormat::Html).find("Replaced and re-addressed"), std::string::npos);
}

TEST_F(ReportTest, ProjectNeverSavedSaysSo) {
  const auto text = Lines(Report(ReportFormat::Text), true);
  EXPECT_TRUE(Has(text, "No configuration has been stored in this project yet."));
  EXPECT_FALSE(Has(text, "Devices (0)"));
  const auto csv = Lines(Report(ReportFormat::Csv), false);
  EXPECT_TRUE(Has(csv, "gateway,site.osmer,KNX-DALI Gateway,1.2.3,no,"));
  // Headers and the gateway's line only.
  for (const std::string& line : csv)
    EXPECT_TRUE(line.rfind("section,", 0) == 0 || line.rfind("gateway,", 0) == 0) << line;
}

TEST_F(ReportTest, ImageReadsAsTheToolLoadsIt) {
  struct Case {
    const char* name;
    std::function<void(tool::model::ProjectModel::Kept&)> edit;
    std::string line;  // a collapsed line of the text report
  };
  const Case cases[] = {
      // Bytes 0 and 73 both 0: never written, an empty table, whatever else it holds.
      {"blank image",
       [](tool::model::ProjectModel::Kept& p) {
         p.image = {};
         p.image.Nodes[*Slot::device(5)].Address = 5;
       },
       "Devices (0)"},
      // Out-of-range selector bytes show as the selectors show them.
      {"selector bytes out of range",
       [](tool::model::ProjectModel::Kept& p) {
         NodeRecord& r = p.image.Nodes[*Slot::device(0)];
         r.Address = 0;
         r.Kind = 0;
         r.PowerOnLevel = 101;
         r.SwitchOnNewValue = 9;
         r.SwitchOffTime = 20;
         r.OnFadeTimes = 0xF0;
       },
       "A0 DALI Balast (A0) - - Yes 0 15 0"},
      // An unknown device type has the ballast's label; it is no emergency unit.
      {"unknown type",
       [](tool::model::ProjectModel::Kept& p) {
         NodeRecord& r = p.image.Nodes[*Slot::device(63)];
         r.Address = 63;
         r.Kind = 0;
         r.DeviceType = 9;
       },
       "Emergency units (0)"},
      // Devices of a group whose slot is empty still show under it.
      {"group without its slot",
       [](tool::model::ProjectModel::Kept& p) {
         NodeRecord& r = p.image.Nodes[*Slot::device(2)];
         r.Address = 2;
         r.Kind = 0;
         r.GroupMember[15] = 1;
       },
       "G15 (not stored) A2"},
      // FeedbackCyclic 0xFF reads as "Yes".
      {"feedback byte unset",
       [](tool::model::ProjectModel::Kept& p) {
         p.image.Nodes[*Slot::device(1)].Address = 1;
         p.image.Nodes[*Slot::device(1)].Kind = 0;
         p.image.FeedbackCyclic() = 0xFF;
       },
       "Cyclical transmission of feedback: Yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.ResetTable();
    image_ = model_.Keep();
    c.edit(image_);
    Store(false);
    EXPECT_TRUE(Has(Lines(Report(ReportFormat::Text), true), c.line)) << Report(ReportFormat::Text);
  }
}

TEST_F(ReportTest, OutsideTextIsQuotedInCsvAndEscapedInHtml) {
  StoreSite();
  const std::string name = "Hall \"B\", <north>.osmer";
  EXPECT_TRUE(Has(Lines(Report(ReportFormat::Csv, name), false),
                  "gateway,\"Hall \"\"B\"\", <north>.osmer\",KNX-DALI Gateway,1.2.3,yes,No"));
  const std::string html = Report(ReportFormat::Html, name);
  EXPECT_NE(html.find("Hall &quot;B&quot;, &lt;north&gt;.osmer"), std::string::npos);
  EXPECT_EQ(html.find("<north>"), std::string::npos);
}

// Texts from someone else's project: a CSV cell that a spreadsheet would evaluate gets a leading
// single quote (a real negative number stays a number), and the text report and `show` write
// control characters escaped, so no stored text can run a formula or drive the terminal.
TEST_F(ReportTest, StoredTextsNeitherRunAsFormulasNorDriveTheTerminal) {
  StoreSite();
  std::string error;
  auto report = host::ReadReport(*project_, "site.osmer", &error);
  ASSERT_TRUE(report) << error;
  struct Case {
    std::string stored, csv;
  };
  const Case cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"+1+1", "'+1+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
      {"\tx", "'\tx"},
      {"-12", "-12"},
      {"-1.5", "-1.5"},
      {"Hall = B", "Hall = B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    report->gatewayName = c.stored;
    std::ostringstream csv;
    host::WriteReport(*report, ReportFormat::Csv, csv);
    EXPECT_TRUE(Has(Lines(csv.str(), false), "gateway,site.osmer," + c.csv + ",1.2.3,yes,No"))
        << csv.str().substr(0, 300);
  }
  report->gatewayName =
      "KNX\x1b]0;owned\x07\x1b[2J\xc2\x9b"
      "6n\xff";
  std::ostringstream text;
  host::WriteReport(*report, ReportFormat::Text, text);
  EXPECT_TRUE(Has(Lines(text.str(), false),
                  "  Gateway:            KNX\\x1B]0;owned\\x07\\x1B[2J\\u009B6n\\xFF"))
      << text.str();
  EXPECT_EQ(text.str().find('\x1b'), std::string::npos);

  EXPECT_EQ(host::PrintableText("Ballast \"5\" \\ 2\r\n", true),
            "Ballast \\\"5\\\" \\\\ 2\\x0D\\x0A");
  EXPECT_EQ(host::PrintableText("Lámpara ü €"), "Lámpara ü €");
}

TEST(ReportFormatTest, FormatFromTheOutputFileName) {
  struct Case {
    const char* file;
    const char* format;
  };
  const Case cases[] = {{"", "text"},
                        {"report.csv", "csv"},
                        {"Report.HTML", "html"},
                        {"a/report.htm", "html"},
                        {"report.txt", "text"},
                        {"dir.csv/report", "text"}};
  for (const Case& c : cases) EXPECT_EQ(host::ReportFormatOfFile(c.file), c.format) << c.file;
  ReportFormat f{};
  EXPECT_FALSE(host::ParseReportFormat("pdf", f));
  EXPECT_TRUE(host::ParseReportFormat("csv", f));
  EXPECT_EQ(f, ReportFormat::Csv);
}

TEST_F(ReportTest, ReportCommandWritesTheFileOrNothing) {
  StoreSite();
  project_.reset();  // the command opens the file itself
  std::ostringstream out, err;
  const std::string file = dir_ + "/report.html";
  EXPECT_EQ(host::ReportProject(path_, "html", file, out, err), 0) << err.str();
  std::ifstream in(file);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("<td>A3</td>"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();

  struct Case {
    const char* name;
    std::string project, format, output;
    int status;
  };
  const Case cases[] = {
      {"folder missing", path_, "text", dir_ + "/none/report.txt", 1},
      {"unknown format", path_, "pdf", "", 2},
      {"no project", dir_ + "/missing.osmer", "text", "", 1},
  };
  const std::string before = Contents(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream o, e;
    EXPECT_EQ(host::ReportProject(c.project, c.format, c.output, o, e), c.status);
    EXPECT_FALSE(e.str().empty());
    if (!c.output.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.output));
    }
  }
  // -o naming the project itself, also by another path, is refused and the project is kept.
  for (const std::string& self : {path_, dir_ + "/./site.osmer"}) {
    SCOPED_TRACE(self);
    std::ostringstream o, e;
    EXPECT_EQ(host::ReportProject(path_, "text", self, o, e), 1);
    EXPECT_NE(e.str().find("is the project itself"), std::string::npos);
    EXPECT_EQ(Contents(path_), before);
  }
}

// In a shared folder someone may plant links under the report's names: the report is written to
// a file of its own, created exclusively, and put in place by rename, so no link is followed and
// no other file of the user is written.
TEST_F(ReportTest, ReportNeverWritesThroughAPlantedLink) {
  StoreSite();
  project_.reset();
  const std::string victim = dir_ + "/victim.txt";
  std::ofstream(victim) << "the user's own file\n";
  const std::string file = dir_ + "/report.csv";
  ASSERT_EQ(symlink(victim.c_str(), (file + ".partial").c_str()), 0);
  std::ostringstream out, err;
  ASSERT_EQ(host::ReportProject(path_, "csv", file, out, err), 0) << err.str();
  EXPECT_EQ(Contents(victim), "the user's own file\n");
  EXPECT_EQ(Contents(file).rfind("section,project,", 0), 0u);

  // The name itself a link: the report replaces the link, the file it named is left alone.
  const std::string linked = dir_ + "/linked.txt";
  ASSERT_EQ(symlink(victim.c_str(), linked.c_str()), 0);
  ASSERT_EQ(host::ReportProject(path_, "text", linked, out, err), 0) << err.str();
  EXPECT_EQ(Contents(victim), "the user's own file\n");
  EXPECT_FALSE(std::filesystem::is_symlink(linked));
  EXPECT_EQ(Contents(linked).rfind("Commissioning report\n", 0), 0u);
}

}  // namespace
