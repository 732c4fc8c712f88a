#include "tool/operations/EmergencyPanel.h"

#include <string>

#include "tool/core/DeviceSelection.h"

namespace tool::operations {

namespace {

constexpr tool::core::Control kGrid = ctl::EmergencyGrid;
constexpr int kTitleColumn = 0;
constexpr int kValueColumn = 1;
// Where the panel says which test command went to which unit.
constexpr tool::core::Control kTestSent = ctl::LabelEmergencyTest;
// Where the panel opens over the parameter panel.
constexpr int kPanelLeft = 8;
constexpr int kPanelTop = 32;

}  // namespace

EmergencyPanel::EmergencyPanel(tool::core::Session& session) : s_(session) {}

void EmergencyPanel::Wire() {
  const auto self = shared_from_this();
  auto& ev = s_.events();
  ev.onClick(ctl::OpenEmergency, [self] { self->BotonEmergenciaClick(); });
  ev.onClick(ctl::StartFunctionTest, [self] { self->Button22Click(); });
  ev.onClick(ctl::StartDurationTest, [self] { self->Button24Click(); });
  ev.onClick(ctl::StopTest, [self] { self->Button23Click(); });
  ev.onClick(ctl::CloseEmergency, [self] { self->Button25Click(); });
  // A click on the grid does nothing.
}

void EmergencyPanel::BotonEmergenciaClick() {
  const auto self = shared_from_this();
  s_.Enter({.name = "Emergency Parameters", .device = true},
           [self](auto device) { return self->Open(*device); });
}

tool::Task<void> EmergencyPanel::Open(model::Slot slot) {
  tool::core::Form& form = s_.form();
  s_.DisableAll();
  form.setCell(kGrid, kTitleColumn, 0, "PARAMETER");
  form.setCell(kGrid, kValueColumn, 0, "VALUE");
  for (std::size_t i = 0; i < kEmergencyGridNames.size(); ++i)
    form.setCell(kGrid, kTitleColumn, static_cast<int>(i + 1), kEmergencyGridNames[i]);

  const uint8_t a = slot.address();
  form.setText(ctl::AddressEdit, std::to_string(a));
  form.setCaption(ctl::EmergencyTitle, "DALI Emergency Balast (A" + std::to_string(a) + ")");
  form.setCaption(kTestSent, "");
  s_.Log("Emergency node " + std::to_string(slot.index()) + " - Recalling parameters");
  co_await ReadEmergencyParameters(s_, a, Readings);
  if (!s_.state.FlagOnline) {
    // The gateway was lost during the reading: the tool is offline, where no DALI panel
    // shows; the main panel and the log (with the line that says why) come back instead.
    form.setVisible(ctl::TreePanel, true);
    form.setVisible(ctl::Log, true);
    s_.EnableAll();
    co_return;
  }

  form.setVisible(ctl::Log, false);
  for (int i = 0; i < kEmergencyShownRows; ++i)
    form.setCell(kGrid, kValueColumn, i + 1,
                 std::to_string(Readings.*(kEmergencyQueries[static_cast<std::size_t>(i)].field)));
  for (int row = kEmergencyShownRows + 1; row <= static_cast<int>(kEmergencyGridNames.size());
       ++row)
    form.setCell(kGrid, kValueColumn, row, kNotRead);
  form.setLeft(ctl::EmergencyPanel, kPanelLeft);
  form.setTop(ctl::EmergencyPanel, kPanelTop);
  form.setVisible(ctl::EmergencyPanel, true);
  form.setVisible(ctl::DeviceParametersPanel, false);
  s_.EnableAll();
}

void EmergencyPanel::Test(const dali::DeviceCommand& test, std::string_view button) {
  const auto self = shared_from_this();
  s_.Enter({.name = button, .device = true},
           [self, &test, button](auto device) { return self->TestCommand(*device, test, button); });
}

tool::Task<void> EmergencyPanel::TestCommand(model::Slot slot, const dali::DeviceCommand& test,
                                             std::string_view button) {
  const bool sent = co_await EmergencyTest(s_, slot.address(), test);
  // The log is hidden behind the panel and the unit answers nothing: the panel says what went.
  if (sent)
    s_.form().setCaption(kTestSent,
                         std::string(button) + " sent to node " + std::to_string(slot.address()));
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

void EmergencyPanel::Button25Click() {
  s_.form().setVisible(ctl::EmergencyPanel, false);
  s_.form().setVisible(ctl::DeviceParametersPanel, true);
}

}  // namespace tool::operations
