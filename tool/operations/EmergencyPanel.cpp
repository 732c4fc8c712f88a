#include "tool/operations/EmergencyPanel.h"

#include <string>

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

void EmergencyPanel::BotonEmergenciaClick() {
  tool::core::Form& form = s_.form();
  s_.DisableAll();
  form.setCell(kGrid, kTitleColumn, 0, "PARAMETER");
  form.setCell(kGrid, kValueColumn, 0, "VALUE");
  for (std::size_t i = 0; i < kEmergencyGridNames.size(); ++i)
    form.setCell(kGrid, kTitleColumn, static_cast<int>(i + 1), kEmergencyGridNames[i]);

  const model::Slot slot = s_.model().SelectedSlot;
  const uint8_t a = s_.model().record(slot).Address;
  form.setText("DirDali", std::to_string(a));
  form.setCaption("Label42", "DALI Emergency Balast (A" + std::to_string(a) + ")");
  form.setCaption(kTestSent, "");
  s_.Log("Emergency node " + std::to_string(slot.index()) + " - Recalling parameters");
  {
    const SequenceScope running(*sequence_);
    ReadEmergencyParameters(sender_, a, Readings);
  }

  form.setVisible("Memo1", false);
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

void EmergencyPanel::Test(uint8_t opcode, std::string_view button) {
  const SequenceScope running(*sequence_);
  const uint8_t a = s_.model().record(s_.model().SelectedSlot).Address;
  EmergencyTest(sender_, a, opcode);
  // The log is hidden behind the panel and the unit answers nothing: the panel says what went.
  s_.form().setCaption(kTestSent, std::string(button) + " sent to node " + std::to_string(a));
}

void EmergencyPanel::Button22Click() {
  Test(dali::kStartFunctionTest, "Start Function Test");
}

void EmergencyPanel::Button24Click() {
  Test(dali::kStartDurationTest, "Start Duration Test");
}

void EmergencyPanel::Button23Click() {
  Test(dali::kStopTest, "Stop Test");
}

void EmergencyPanel::Button25Click() {
  s_.form().setVisible("Emergencia", false);
  s_.form().setVisible("Dimmer", true);
}

}  // namespace tool::operations
