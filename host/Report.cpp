#include "host/Report.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/display/LoadedImage.h"
#include "common/display/TreeLabels.h"
#include "host/ProjectView.h"

namespace host {

namespace {

using stored::NodeRecord;
using stored::Slot;

constexpr uint8_t kEmergencyType = 1;
constexpr uint8_t kSceneMask = 255;
constexpr int kSceneCount = 16;
constexpr int kPowerOnItems = 101;  // "Last value", "1%" .. "100%"

// The item texts of the selectors, as the tool lists them.
std::string SwitchingOnText(int item) {
  if (item == 0) return "Last value";
  // Items 1 to 100 are their own percentage, so 40 gives "40%", while 101 or a negative item falls
  // through to the dash.
  if (item > 0 && item < kPowerOnItems) return std::to_string(item) + "%";
  return "-";  // a byte the list has no item for: the tool shows none
}
// Item 0 means "Yes" and every other value "No", the reverse of a C++ bool. The parameter
// selectors and the cyclic feedback setting both go through here.
std::string YesNo(int item) {
  return item == 0 ? "Yes" : "No";
}

// NormaliseForDisplay takes the record by non-const reference, so callers pass a slot of their own
// working copy of the image.
ReportParameters ParametersOf(NodeRecord& record) {
  const display::ShownParameters shown = display::NormaliseForDisplay(record);
  return ReportParameters{SwitchingOnText(shown.powerOnLevel), YesNo(shown.switchOnNewValue),
                          shown.switchOnTime, shown.fadeTime, shown.switchOffTime};
}

// The prefix goes before each number and the separator between them: {1, 5} with "G" and " " gives
// "G1 G5". An empty list gives an empty string, which the CSV writer relies on for blank fields.
std::string Join(const std::vector<int>& values, std::string_view prefix, std::string_view sep) {
  std::string s;
  for (int v : values) {
    // Each item adds at least one digit, so an empty string here can only mean the first item.
    if (!s.empty()) s += sep;
    s += prefix;
    s += std::to_string(v);
  }
  return s;
}

// Only 255 counts as not belonging; a scene stored with level 0 is still a membership.
bool HasScenes(const ReportDevice& d) {
  return std::any_of(d.scenes.begin(), d.scenes.end(), [](uint8_t l) { return l != kSceneMask; });
}

// The scene table: one row per device that belongs to a scene, a column per scene, `mask` where
// the device is not part of it.
std::vector<std::string> SceneHead() {
  // One address column and sixteen scene columns; SceneRows must build its cells in the same order
  // and number.
  std::vector<std::string> head = {"Address"};
  for (int n = 0; n < kSceneCount; ++n) head.push_back("S" + std::to_string(n));
  return head;
}
std::vector<std::vector<std::string>> SceneRows(const CommissioningReport& r,
                                                const std::string& mask) {
  std::vector<std::vector<std::string>> rows;
  for (const ReportDevice& d : r.devices) {
    // Devices without scenes are left out, so when no device has one the list stays empty and
    // TextTable prints its substitute line.
    if (!HasScenes(d)) continue;
    std::vector<std::string> row = {"A" + std::to_string(d.address)};
    for (uint8_t level : d.scenes)
      row.push_back(level == kSceneMask ? mask : std::to_string(level));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The scenes a device is part of, as "scene:level" pairs ("0:254 1:128"); "-" for none.
std::string SceneText(const ReportDevice& d) {
  std::string s;
  for (int n = 0; n < kSceneCount; ++n) {
    // The scene number is written with each level, so skipped scenes leave no ambiguity about the
    // rest.
    if (d.scenes[n] == kSceneMask) continue;
    if (!s.empty()) s += ' ';
    s += std::to_string(n) + ":" + std::to_string(d.scenes[n]);
  }
  return s.empty() ? "-" : s;
}

// ---- text: one table per section, columns padded to their widest cell

using Row = std::vector<std::string>;

// Works in two passes, first measuring the columns and then printing. The width list is sized from
// the heading, so a row may have fewer cells than the heading but never more.
void TextTable(std::ostream& out, const std::string& title, const Row& head,
               const std::vector<Row>& rows, const std::string& none) {
  out << '\n' << title << '\n';
  if (rows.empty()) {
    out << "  " << none << '\n';
    return;
  }
  std::vector<std::size_t> width(head.size());
  for (std::size_t c = 0; c < head.size(); ++c) width[c] = head[c].size();
  for (const Row& r : rows)
    for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
  auto line = [&](const Row& r) {
    // This blank and the one before each cell make a two-space indent.
    std::string s = " ";
    for (std::size_t c = 0; c < r.size(); ++c) {
      s += ' ';
      s += r[c];
      // The padding fills the column and adds one blank; the next cell adds another. "A0" under
      // "Address" gets 7 - 2 + 1 = 6 blanks here and one more there, so the next column starts two
      // past the heading. The last cell is not padded.
      if (c + 1 < r.size()) s.append(width[c] - r[c].size() + 1, ' ');
    }
    out << s << '\n';
  };
  line(head);
  for (const Row& r : rows) line(r);
}

// A list cell of the text and HTML tables; "-" when empty, so no cell is blank.
std::string ListCell(const std::vector<int>& values, std::string_view prefix) {
  return values.empty() ? "-" : Join(values, prefix, " ");
}

// The cells follow the order of kParameterHead and kCsvParameterHead. A new parameter has to be
// added to both headings, here, and to the Row(5, "") that stands in for a group without a stored
// slot.
Row ParameterCells(const ReportParameters& p) {
  return {p.switchingOn, p.newBrightness, std::to_string(p.switchOnTime),
          std::to_string(p.fadeTime), std::to_string(p.switchOffTime)};
}

// The first row is taken by value, so the caller's row stays unchanged when the second is
// appended.
Row Concat(Row a, const Row& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a change says, in the report's words.
std::string ChangeText(const ReportChange& c) {
  switch (c.kind) {
    case ReportChange::Kind::Replaced:
      return "replaced: a new gear took the place of the failed device, its groups and scenes "
             "sent";
    case ReportChange::Kind::Shared:
      return "new address: it shared A" + std::to_string(c.from) + " with another gear";
    case ReportChange::Kind::Moved:
      return "new address: moved from A" + std::to_string(c.from);
  }
  return "";
}
std::string ChangeKind(const ReportChange& c) {
  switch (c.kind) {
    case ReportChange::Kind::Replaced:
      return "replaced";
    case ReportChange::Kind::Shared:
      return "shared address";
    case ReportChange::Kind::Moved:
      return "moved";
  }
  return "";
}
std::vector<std::vector<std::string>> ChangeRows(const CommissioningReport& r) {
  std::vector<std::vector<std::string>> rows;
  for (const ReportChange& c : r.changes)
    rows.push_back({"A" + std::to_string(c.address), c.label, ChangeText(c)});
  return rows;
}
constexpr std::string_view kChangesTitle = "Replaced and re-addressed in the last session";

const Row kParameterHead = {"Switching on", "New brightness", "Switch on time (s)", "Fade time (s)",
                            "Switch off time (s)"};

void WriteText(const CommissioningReport& r, std::ostream& out) {
  out << "Commissioning report\n";
  // Texts from the project file reach the terminal with their control characters escaped.
  out << "  Project:            " << PrintableText(r.project) << '\n';
  out << "  Gateway:            " << PrintableText(r.gatewayName) << '\n';
  out << "  Individual address: " << PrintableText(r.individualAddress) << '\n';
  if (!r.stored) {
    out << "\nNo configuration has been stored in this project yet.\n";
    return;
  }
  out << "  Cyclical transmission of feedback: " << r.feedbackCyclic << '\n';

  std::vector<Row> rows;
  for (const ReportDevice& d : r.devices)
    rows.push_back(Concat({"A" + std::to_string(d.address), d.label, ListCell(d.groups, "G")},
                          ParameterCells(d.parameters)));
  TextTable(out, "Devices (" + std::to_string(r.devices.size()) + ")",
            Concat({"Address", "Type", "Groups"}, kParameterHead), rows, "no devices");

  TextTable(out, "Scene levels (- = not part of the scene)", SceneHead(), SceneRows(r, "-"),
            "no device belongs to a scene");

  rows.clear();
  for (const ReportGroup& g : r.groups)
    rows.push_back(Concat({"G" + std::to_string(g.number), g.stored ? g.label : "(not stored)",
                           ListCell(g.members, "A")},
                          g.stored ? ParameterCells(g.parameters) : Row(5, "")));
  TextTable(out, "Groups (" + std::to_string(r.groups.size()) + ")",
            Concat({"Group", "Label", "Members"}, kParameterHead), rows, "no groups");

  rows.clear();
  const auto units = r.emergencyUnits();
  for (const ReportDevice* d : units)
    rows.push_back({"A" + std::to_string(d->address), d->label, ListCell(d->groups, "G")});
  TextTable(out, "Emergency units (" + std::to_string(units.size()) + ")",
            {"Address", "Type", "Groups"}, rows, "no emergency units");

  TextTable(out, std::string(kChangesTitle) + " (" + std::to_string(r.changes.size()) + ")",
            {"Address", "Type", "Change"}, ChangeRows(r), "none");
}

// ---- CSV (RFC 4180): one header line per section, its first field "section"; every data line
// starts with the section's name, so each table can be filtered out of the file.

// A number, as a spreadsheet reads one: an optional minus, digits, an optional fraction.
bool IsNumber(const std::string& s) {
  // An empty string is no number: index 0 then yields the terminating null character and no digit
  // is found.
  std::size_t i = s[0] == '-' ? 1 : 0;
  const std::size_t digits = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  // At least one digit must follow the optional minus, so "-" alone is rejected.
  if (i == digits) return false;
  if (i < s.size() && s[i] == '.') {
    // Steps past the point and remembers where the fraction starts, so that "5." without further
    // digits is rejected.
    const std::size_t fraction = ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == fraction) return false;
  }
  // The whole text must be used up: "-1.5" passes, while "-1+2" stops at the plus sign and is
  // treated as a possible formula.
  return i == s.size();
}

std::string CsvField(const std::string& text) {
  // A cell a spreadsheet would take for a formula (=, +, -, @, or a tab or carriage return
  // before one) gets a leading single quote, as spreadsheet tools expect, so a text from a
  // project file is shown and never evaluated. A real negative number stays a number.
  std::string s = text;
  // "-5" stays as it is, while "-" and "=A1" become "'-" and "'=A1".
  if (!s.empty() && std::string_view("=+-@\t\r").find(s[0]) != std::string_view::npos &&
      !IsNumber(s))
    s.insert(0, 1, '\'');
  // Checked after the single quote is added, so that quote ends up inside the quoted field: =A1,B1
  // is written as "'=A1,B1".
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    // A double quote within a quoted field is doubled, so a"b becomes "a""b".
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

// Each field passes through CsvField here, so callers hand over raw texts and must not quote them
// beforehand.
void CsvLine(std::ostream& out, const Row& r) {
  for (std::size_t c = 0; c < r.size(); ++c) out << (c ? "," : "") << CsvField(r[c]);
  out << '\n';
}

const Row kCsvParameterHead = {"switching on", "new brightness", "switch on time (s)",
                               "fade time (s)", "switch off time (s)"};

void WriteCsv(const CommissioningReport& r, std::ostream& out) {
  CsvLine(out, {"section", "project", "gateway", "individual address", "configuration stored",
                "cyclical transmission of feedback"});
  CsvLine(out, {"gateway", r.project, r.gatewayName, r.individualAddress, r.stored ? "yes" : "no",
                r.stored ? r.feedbackCyclic : ""});

  Row head = {"section", "short address", "type", "label", "groups"};
  for (int n = 0; n < kSceneCount; ++n) head.push_back("scene " + std::to_string(n));
  CsvLine(out, Concat(head, kCsvParameterHead));
  for (const ReportDevice& d : r.devices) {
    Row row = {"device", std::to_string(d.address), std::to_string(d.type), d.label,
               Join(d.groups, "", " ")};
    for (uint8_t level : d.scenes) row.push_back(level == kSceneMask ? "" : std::to_string(level));
    CsvLine(out, Concat(row, ParameterCells(d.parameters)));
  }

  CsvLine(out, Concat({"section", "group", "label", "members", "group stored"}, kCsvParameterHead));
  for (const ReportGroup& g : r.groups)
    CsvLine(out, Concat({"group", std::to_string(g.number), g.label, Join(g.members, "", " "),
                         g.stored ? "yes" : "no"},
                        g.stored ? ParameterCells(g.parameters) : Row(5, "")));

  CsvLine(out, {"section", "short address", "label", "groups"});
  for (const ReportDevice* d : r.emergencyUnits())
    CsvLine(out, {"emergency", std::to_string(d->address), d->label, Join(d->groups, "", " ")});

  CsvLine(out, {"section", "short address", "label", "change", "from short address"});
  for (const ReportChange& c : r.changes)
    CsvLine(out, {"change", std::to_string(c.address), c.label, ChangeKind(c),
                  c.kind == ReportChange::Kind::Replaced ? "" : std::to_string(c.from)});
}

// ---- HTML: one page, a table per section, laid out for A4

std::string Html(std::string_view s) {
  std::string e;
  // Each input character is replaced once and the result is not scanned again, so the ampersand of
  // an inserted entity is not escaped a second time.
  for (char c : s) {
    switch (c) {
      case '&':
        e += "&amp;";
        break;
      case '<':
        e += "&lt;";
        break;
      case '>':
        e += "&gt;";
        break;
      case '"':
        e += "&quot;";
        break;
      case '\'':
        e += "&#39;";
        break;
      default:
        e += c;
    }
  }
  return e;
}

// The cell texts are escaped but the tag is written as given, so it must be a fixed element name
// and never a text from the project.
void HtmlRow(std::ostream& out, const Row& cells, const char* tag = "td") {
  out << "<tr>";
  for (const std::string& c : cells) out << '<' << tag << '>' << Html(c) << "</" << tag << '>';
  out << "</tr>\n";
}

// With no rows, the heading is followed by a short note instead of an empty table. The class name
// goes out unescaped and must be a literal.
void HtmlTable(std::ostream& out, const std::string& title, const Row& head,
               const std::vector<Row>& rows, const std::string& none, const char* cls = "") {
  out << "<h2>" << Html(title) << "</h2>\n";
  if (rows.empty()) {
    out << "<p class=\"none\">" << Html(none) << "</p>\n";
    return;
  }
  out << "<table class=\"" << cls << "\">\n<thead>";
  HtmlRow(out, head, "th");
  out << "</thead>\n<tbody>\n";
  for (const Row& r : rows) HtmlRow(out, r);
  out << "</tbody>\n</table>\n";
}

// The nth-child widths depend on the column order of the device table in WriteHtml. Its nine
// columns take 13 + 42 + 14 + 17 + 18 + 3 * 12 = 140 mm without the scene column, which leaves
// that one about 46 of the 186 mm. Moving or adding a column there means changing these rules too.
constexpr std::string_view kStyle = R"(
@page { size: A4; margin: 14mm 12mm; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 8pt;
       color: #111; margin: 0 auto; max-width: 186mm; }
h1 { font-size: 14pt; margin: 0 0 2mm; }
h2 { font-size: 10pt; margin: 4mm 0 1.2mm; border-bottom: 0.4mm solid #2f4f6f; color: #2f4f6f; }
table { border-collapse: collapse; width: 100%; page-break-inside: auto; }
thead { display: table-header-group; }
tr { page-break-inside: avoid; }
th, td { border: 0.2mm solid #999; padding: 0.3mm 1mm; text-align: left; vertical-align: top; }
td { white-space: nowrap; }
table { font-size: 7.5pt; }
table.devices { table-layout: fixed; }
table.devices td { white-space: normal; overflow-wrap: anywhere; }
table.devices th { width: 12mm; }
table.devices th:nth-child(1) { width: 13mm; }
table.devices th:nth-child(2) { width: 42mm; }
table.devices th:nth-child(3) { width: 14mm; }
table.devices th:nth-child(4) { width: auto; }
table.devices th:nth-child(5) { width: 17mm; }
table.devices th:nth-child(6) { width: 18mm; }
th { background: #e4eaf0; font-weight: bold; }
tbody tr:nth-child(even) td { background: #f6f8fa; }
dl.gateway { display: grid; grid-template-columns: max-content auto max-content auto;
             gap: 0.8mm 4mm; margin: 0; }
dl.gateway dt { font-weight: bold; }
dl.gateway dd { margin: 0; }
p.none, p.note { color: #555; margin: 1mm 0; }
footer { margin-top: 6mm; color: #555; font-size: 8pt; }
@media screen { body { padding: 8mm 0; } }
)";

void WriteHtml(const CommissioningReport& r, std::ostream& out) {
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
      << Html("Commissioning report " + r.gatewayName + " " + r.individualAddress)
      << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
  out << "<h1>Commissioning report</h1>\n<dl class=\"gateway\">\n";
  auto item = [&](const std::string& term, const std::string& value) {
    out << "<dt>" << Html(term) << "</dt><dd>" << Html(value) << "</dd>\n";
  };
  item("Gateway", r.gatewayName);
  item("Individual address", r.individualAddress);
  item("Project", r.project);
  if (r.stored) {
    item("Cyclical transmission of feedback", r.feedbackCyclic);
    item("DALI devices", std::to_string(r.devices.size()));
    item("DALI groups", std::to_string(r.groups.size()));
    item("Emergency units", std::to_string(r.emergencyUnits().size()));
  }
  out << "</dl>\n";
  if (!r.stored) {
    out << "<p class=\"note\">No configuration has been stored in this project yet.</p>\n";
  } else {
    // The scene levels sit in the device table, so a full line of 64 devices prints on two
    // pages.
    std::vector<Row> rows;
    for (const ReportDevice& d : r.devices)
      rows.push_back(
          Concat({"A" + std::to_string(d.address), d.label, ListCell(d.groups, "G"), SceneText(d)},
                 ParameterCells(d.parameters)));
    HtmlTable(out, "Devices", Concat({"Address", "Type", "Groups", "Scene levels"}, kParameterHead),
              rows, "No devices.", "devices");
    if (!rows.empty())
      out << "<p class=\"note\">Scene levels: scene (0&ndash;15) : arc power level; a scene not "
             "listed is one the device is not part of.</p>\n";

    rows.clear();
    for (const ReportGroup& g : r.groups)
      rows.push_back(Concat({"G" + std::to_string(g.number), g.stored ? g.label : "(not stored)",
                             ListCell(g.members, "A")},
                            g.stored ? ParameterCells(g.parameters) : Row(5, "")));
    HtmlTable(out, "Groups", Concat({"Group", "Label", "Members"}, kParameterHead), rows,
              "No groups.");

    rows.clear();
    for (const ReportDevice* d : r.emergencyUnits())
      rows.push_back({"A" + std::to_string(d->address), d->label, ListCell(d->groups, "G")});
    HtmlTable(out, "Emergency units", {"Address", "Type", "Groups"}, rows, "No emergency units.");
    // Only when there is something to say: most sessions replace nothing.
    if (!r.changes.empty())
      HtmlTable(out, std::string(kChangesTitle), {"Address", "Type", "Change"}, ChangeRows(r), "");
  }
  out << "<footer>Read from the project file: the configuration as last stored by the "
         "commissioning tool.</footer>\n</body>\n</html>\n";
}

}  // namespace

// The returned pointers refer into this report's own device list. They become invalid when that
// list is changed or the report is destroyed, so the report must outlive them.
std::vector<const ReportDevice*> CommissioningReport::emergencyUnits() const {
  std::vector<const ReportDevice*> units;
  for (const ReportDevice& d : devices)
    if (d.emergency) units.push_back(&d);
  return units;
}

// The match is exact and case-sensitive. On an unknown name the function returns false and leaves
// format untouched.
bool ParseReportFormat(const std::string& name, ReportFormat& format) {
  if (name == "text") {
    format = ReportFormat::Text;
  } else if (name == "csv") {
    format = ReportFormat::Csv;
  } else if (name == "html") {
    format = ReportFormat::Html;
  } else {
    return false;
  }
  return true;
}

std::string ReportFormatOfFile(const std::string& file) {
  const std::size_t dot = file.rfind('.');
  // A slash after the last dot means the dot belongs to a directory, so "out.d/report" has no
  // extension and gives "text".
  if (dot == std::string::npos || file.find('/', dot) != std::string::npos) return "text";
  std::string ext = file.substr(dot + 1);
  // Lowercasing makes "Plan.HTML" an HTML report. The cast to unsigned char is needed because
  // tolower is undefined for negative values other than EOF.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "csv") return "csv";
  if (ext == "html" || ext == "htm") return "html";
  return "text";
}

std::optional<CommissioningReport> ReadReport(Project& project, const std::string& name,
                                              std::string* error) {
  const auto device = project.firstDevice();
  if (!device) {
    if (error) *error = name + " holds no device";
    return std::nullopt;
  }
  CommissioningReport report;
  report.project = name;
  report.gatewayName = device->name;
  report.individualAddress = device->individualAddress;
  const auto image = StoredImage(project, device->id);
  if (!image) return report;
  report.stored = true;

  // The image as the tool has it after its load.
  stored::ProjectImage loaded = *image;
  display::ApplyBlankImageTest(loaded);
  display::FixFeedbackCyclic(loaded);
  report.feedbackCyclic = YesNo(loaded.FeedbackCyclic());

  // Devices and groups as the tree counts them: a used slot of its kind.
  std::array<std::vector<int>, stored::kGroupSlots> members;
  for (int a = 0; a < stored::kDeviceSlots; ++a) {
    const Slot s = *Slot::device(a);
    NodeRecord& rec = loaded.Nodes[s];
    if (rec.Address == stored::kEmptyAddress || rec.Kind != stored::kKindDevice) continue;
    ReportDevice d;
    d.address = a;
    d.type = rec.DeviceType;
    d.label = display::DeviceLabel(rec.DeviceType, a);
    d.emergency = rec.DeviceType == kEmergencyType;
    for (int g = 0; g < stored::kGroupSlots; ++g) {
      if (rec.GroupMember[g] == 0) continue;
      d.groups.push_back(g);
      members[static_cast<std::size_t>(g)].push_back(a);
    }
    std::copy(std::begin(rec.SceneLevel), std::end(rec.SceneLevel), d.scenes.begin());
    d.parameters = ParametersOf(rec);
    if (rec.Changed == stored::kChangedReplaced)
      report.changes.push_back({a, ReportChange::Kind::Replaced, 0, d.label});
    else if (stored::IsChangedShared(rec.Changed))
      report.changes.push_back(
          {a, ReportChange::Kind::Shared, rec.Changed & stored::kChangedAddressMask, d.label});
    else if (stored::IsChangedMoved(rec.Changed))
      report.changes.push_back(
          {a, ReportChange::Kind::Moved, rec.Changed & stored::kChangedAddressMask, d.label});
    report.devices.push_back(std::move(d));
  }
  for (int g = 0; g < stored::kGroupSlots; ++g) {
    const Slot s = *Slot::group(g);
    NodeRecord& rec = loaded.Nodes[s];
    const bool stored = rec.Address != stored::kEmptyAddress && rec.Kind == stored::kKindGroup;
    // A group that devices name but whose slot is empty is listed too, so no membership is
    // hidden from the report.
    if (!stored && members[static_cast<std::size_t>(g)].empty()) continue;
    ReportGroup group;
    group.number = g;
    group.label = display::GroupLabel(g);
    group.members = members[static_cast<std::size_t>(g)];
    group.stored = stored;
    if (stored) group.parameters = ParametersOf(rec);
    report.groups.push_back(std::move(group));
  }
  return report;
}

void WriteReport(const CommissioningReport& report, ReportFormat format, std::ostream& out) {
  // There is no default branch, so a new ReportFormat value needs its own case or nothing is
  // written for it.
  switch (format) {
    case ReportFormat::Text:
      WriteText(report, out);
      break;
    case ReportFormat::Csv:
      WriteCsv(report, out);
      break;
    case ReportFormat::Html:
      WriteHtml(report, out);
      break;
  }
}

}  // namespace host
