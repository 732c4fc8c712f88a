/*
 * Runs the emergency panel: opening it reads the selected unit and fills the grid, and three
 * buttons send test commands. Both paths first obtain their unit from Target and hold the shared
 * sequence guard while frames go out, so that blink frames stay out of the enable and command
 * pairs.
 */
#include "tool/operations/EmergencyPanel.h"

#include <string>

#include "tool/core/DeviceSelection.h"

namespace tool::operations {

namespace {

constexpr std::string_view kGrid = "StringGrid2";
constexpr int kTitleColumn = 0;
constexpr int kValueColumn = 1;
// Where the panel opens over the parameter panel.
// Where the panel says which test command went to which unit.
constexpr std::string_view kTestSent = "LabelEmergencyTest";
constexpr int kPanelLeft = 8;
constexpr int kPanelTop = 32;

}  // namespace

EmergencyPanel::EmergencyPanel(tool::core::Session& session,
                               std::shared_ptr<SequenceGuard> sequence)
    : s_(session), sequence_(std::move(sequence)), sender_(session) {}

// The handlers capture a shared pointer to the panel, so it must already be owned by a shared_ptr
// when this runs; the constructor would be too early.
void EmergencyPanel::Wire() {
  const auto self = shared_from_this();
  auto& ev = s_.events();
  ev.onClick("BotonEmergencia", [self] { self->BotonEmergenciaClick(); });
  ev.onClick("Button22", [self] { self->Button22Click(); });
  ev.onClick("Button24", [self] { self->Button24Click(); });
  ev.onClick("Button23", [self] { self->Button23Click(); });
  ev.onClick("Button25", [self] { self->Button25Click(); });
  // A click on the grid does nothing.
}

// Empty when offline or when the selected device no longer exists; callers must then send nothing.
std::optional<model::Slot> EmergencyPanel::Target() {
  if (!s_.AskConnectFirst()) return std::nullopt;
  const std::optional<model::Slot> slot = tool::core::SelectedDevice(s_);
  // The device is gone (deleted, moved): nothing is sent, and its panels close.
  if (!slot) tool::core::CloseDevicePanels(s_);
  return slot;
}

void EmergencyPanel::BotonEmergenciaClick() {
  const std::optional<model::Slot> target = Target();
  if (!target) return;
  tool::core::Form& form = s_.form();
  // Paired with EnableAll at the end; an early return added in between would skip it.
  s_.DisableAll();
  form.setCell(kGrid, kTitleColumn, 0, "PARAMETER");
  form.setCell(kGrid, kValueColumn, 0, "VALUE");
  for (std::size_t i = 0; i < kEmergencyGridNames.size(); ++i)
    form.setCell(kGrid, kTitleColumn, static_cast<int>(i + 1), kEmergencyGridNames[i]);

  // The copied slot keeps the log line, the title and the queries on one unit, even if the
  // selection changes during the exchange.
  const model::Slot slot = *target;
  const uint8_t a = slot.address();
  form.setText("DirDali", std::to_string(a));
  form.setCaption("Label42", "DALI Emergency Balast (A" + std::to_string(a) + ")");
  form.setCaption(kTestSent, "");
  s_.Log("Emergency node " + std::to_string(slot.index()) + " - Recalling parameters");
  {
    // The braces end the sequence once the last query is done, before the grid is filled.
    const SequenceScope running(*sequence_);
    ReadEmergencyParameters(sender_, a, Readings);
  }

  form.setVisible("Memo1", false);
  // Query i belongs in row i + 1 because row 0 holds the headings: the rated duration, index 7,
  // lands in row 8. The last three queries are read but have no row.
  for (int i = 0; i < kEmergencyShownRows; ++i)
    form.setCell(kGrid, kValueColumn, i + 1,
                 std::to_string(Readings.*(kEmergencyQueries[static_cast<std::size_t>(i)].field)));
  for (int row = kEmergencyShownRows + 1; row <= static_cast<int>(kEmergencyGridNames.size());
       ++row)
    form.setCell(kGrid, kValueColumn, row, kNotRead);
  form.setLeft("Emergencia", kPanelLeft);
  form.setTop("Emergencia", kPanelTop);
  form.setVisible("Emergencia", true);
  form.setVisible("Dimmer", false);
  s_.EnableAll();
}

void EmergencyPanel::Test(const dali::DeviceCommand& test, std::string_view button) {
  const std::optional<model::Slot> slot = Target();
  if (!slot) return;
  const SequenceScope running(*sequence_);
  // The slot was fixed before sending, so the caption names the unit that was addressed.
  EmergencyTest(sender_, slot->address(), test);
  // The log is hidden behind the panel and the unit answers nothing: the panel says what went.
  s_.form().setCaption(kTestSent,
                       std::string(button) + " sent to node " + std::to_string(slot->address()));
}

void EmergencyPanel::Button22Click() {
  Test(cmd::StartFunctionTest, "Start Function Test");
}

void EmergencyPanel::Button24Click() {
  Test(cmd::StartDurationTest, "Start Duration Test");
}

void EmergencyPanel::Button23Click() {
  Test(cmd::StopTest, "Stop Test");
}

// Only swaps the panels; no frame goes out, so closing does not stop a test.
void EmergencyPanel::Button25Click() {
  s_.form().setVisible("Emergencia", false);
  s_.form().setVisible("Dimmer", true);
}

}  // namespace tool::operations
