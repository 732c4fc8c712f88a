#include "tool/operations/ParameterPanel.h"

#include <algorithm>

#include "tool/core/DeviceSelection.h"

namespace tool::operations {

namespace {

using tool::core::TreeRoot;
using tool::model::Slot;

constexpr tool::core::Control kGrid = ctl::ParameterGrid;
constexpr int kTitleColumn = 0;
constexpr int kValueColumn = 1;
constexpr int kNameColumnWidth = 180;
// Where the panel opens over the main panel.
constexpr int kPanelLeft = 8;
constexpr int kPanelTop = 34;

}  // namespace

ParameterPanel::ParameterPanel(tool::core::Session& session) : s_(session) {}

void ParameterPanel::Wire() {
  const auto self = shared_from_this();
  auto& ev = s_.events();
  ev.on(ctl::Tree, tool::core::ControlEvent::DblClick,
        [self](int, int) { self->TreeView1DblClick(); });
  ev.onClick(ctl::OpenDeviceParameters, [self] { self->ButtonDALIParamsClick(); });
  ev.onClick(ctl::CloseDeviceParameters, [self] { self->CerrarClick(); });
  ev.onCellClick(kGrid, [self](int, int row) { self->StringGrid1Click(row); });
  ev.onChange(ctl::ParameterSlider, [self] { self->TrackBar1Change(); });
  ev.onClick(ctl::SendParameter, [self] { self->Button16Click(); });
}

void ParameterPanel::TreeView1DblClick() {
  tool::core::Form& form = s_.form();
  const std::optional<tool::core::TreeItemRef> item = form.currentItem();
  if (!item || item->isRoot() || s_.model().SelectedSlot.isGroup()) return;
  const std::optional<Slot> slot = item->root == TreeRoot::Lights
                                       ? s_.model().SlotOfLight(item->position)
                                       : s_.model().SlotOfGroup(item->position);
  // An entry that stands for no slot, or for a group, has no device parameters to read.
  if (!slot || slot->isGroup()) return;
  s_.model().SelectedSlot = *slot;
  const auto self = shared_from_this();
  s_.Enter({.name = "Device DALI Parameters"},
           [self, device = *slot](auto) { return self->Open(device); });
}

tool::Task<void> ParameterPanel::Open(Slot slot) {
  tool::core::Form& form = s_.form();
  form.setVisible(ctl::MembershipBox, false);
  form.setEnabled(ctl::MembershipBox, false);
  form.setVisible(ctl::TreePanel, false);
  const model::NodeRecord& r = s_.model().record(slot);
  const std::string a = std::to_string(r.Address);
  tool::core::LogNode(s_, slot, " - Recalling parameters");
  form.setVisible(ctl::OpenEmergency, r.DeviceType == dali::kDeviceTypeEmergency);
  form.setText(ctl::AddressEdit, a);

  form.setCell(kGrid, kTitleColumn, 0, "PARAMETER");
  form.setCell(kGrid, kValueColumn, 0, "VALUE");
  form.setColumnWidth(kGrid, kTitleColumn, kNameColumnWidth);
  for (int row = 1; row <= kParameterRows; ++row)
    form.setCell(kGrid, kTitleColumn, row, ParameterRowOf(row)->gridName);
  form.setCaption(ctl::DeviceParametersTitle, "DALI (A" + a + ")");

  co_await ReadDeviceParameters(slot);
  if (!s_.state.FlagOnline) {
    // The gateway was lost during the reading: the tool is offline, where no DALI panel
    // shows; the main panel and the log (with the line that says why) come back instead.
    CerrarClick();
    co_return;
  }

  form.setVisible(ctl::Log, false);
  StringGrid1Click(selectedRow_);
  form.setLeft(ctl::DeviceParametersPanel, kPanelLeft);
  form.setTop(ctl::DeviceParametersPanel, kPanelTop);
  form.setVisible(ctl::DeviceParametersPanel, true);
  s_.transaction().setProgressVisible(false);
}

tool::Task<void> ParameterPanel::ReadDeviceParameters(Slot slot) {
  const bool statusAnswered =
      co_await operations::ReadDeviceParameters(s_, slot.address(), Readings);
  tool::core::Form& form = s_.form();
  if (statusAnswered)
    for (const StatusRow& row : kStatusRows)
      form.setCaption(row.valueLabel, StatusText(row, Readings.status));
  for (int row = 1; row <= kParameterRows; ++row)
    ShowValue(row, Readings.*(ParameterRowOf(row)->field));
}

// Cell and shown_ are written together, so the slider can later start from the number on display.
// The index is the grid row itself, not row - 1.
void ParameterPanel::ShowValue(int row, uint8_t value) {
  shown_[static_cast<std::size_t>(row)] = value;
  s_.form().setCell(kGrid, kValueColumn, row, std::to_string(value));
}

void ParameterPanel::StringGrid1Click(int row) {
  const ParameterRow* p = ParameterRowOf(row);
  if (p == nullptr) return;
  selectedRow_ = row;
  tool::core::Form& form = s_.form();
  // The value the grid shows: the last reading, or the value sent since.
  const uint8_t shown = shown_[static_cast<std::size_t>(row)];
  form.setRange(ctl::ParameterSlider, 0, p->sliderMax);
  form.setCaption(ctl::ParameterValue, std::to_string(shown));
  form.setPosition(ctl::ParameterSlider, std::min<int>(shown, p->sliderMax));
  form.setCaption(ctl::ParameterValueBox, p->caption);
}

void ParameterPanel::TrackBar1Change() {
  s_.form().setCaption(ctl::ParameterValue,
                       std::to_string(s_.form().position(ctl::ParameterSlider)));
}

void ParameterPanel::Button16Click() {
  const auto self = shared_from_this();
  s_.Enter({.name = ctl::SendParameter.name(), .device = true},
           [self](auto device) { return self->SendCommand(*device); });
}

tool::Task<void> ParameterPanel::SendCommand(Slot slot) {
  const int position = s_.form().position(ctl::ParameterSlider);
  const auto v = static_cast<uint8_t>(std::clamp(position, 0, int{kLevelMax}));
  const int row = selectedRow_;
  const bool sent = co_await SendParameter(s_, slot.address(), row, v);
  if (sent) {
    const ParameterRow* p = ParameterRowOf(row);
    // The grid shows what was sent; the device is not asked again, and the readings keep what
    // it answered.
    ShowValue(row, v);
    tool::core::LogNode(s_, slot, p->logText);
  }
  s_.form().setWindowEnabled(true);
}

void ParameterPanel::CerrarClick() {
  tool::core::Form& form = s_.form();
  form.setVisible(ctl::DeviceParametersPanel, false);
  form.setVisible(ctl::TreePanel, true);
  form.setVisible(ctl::Log, true);
}

}  // namespace tool::operations
