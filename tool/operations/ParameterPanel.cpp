#include "tool/operations/ParameterPanel.h"

#include <algorithm>

#include "tool/core/DeviceSelection.h"

namespace tool::operations {

namespace {

using tool::core::TreeRoot;
using tool::model::Slot;

constexpr std::string_view kGrid = "StringGrid1";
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
  ev.on("TreeView1", tool::core::ControlEvent::DblClick,
        [self](int, int) { self->TreeView1DblClick(); });
  ev.onClick("ButtonDALIParams", [self] { self->ButtonDALIParamsClick(); });
  ev.onClick("Cerrar", [self] { self->CerrarClick(); });
  ev.onCellClick(kGrid, [self](int, int row) { self->StringGrid1Click(row); });
  ev.onChange("TrackBar1", [self] { self->TrackBar1Change(); });
  ev.onClick("Button16", [self] { self->Button16Click(); });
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
  form.setVisible("GroupBox5", false);
  form.setEnabled("GroupBox5", false);
  form.setVisible("Panel1", false);
  const model::NodeRecord& r = s_.model().record(slot);
  const std::string a = std::to_string(r.Address);
  tool::core::LogNode(s_, slot, " - Recalling parameters");
  form.setVisible("BotonEmergencia", r.DeviceType == dali::kDeviceTypeEmergency);
  form.setText("DirDali", a);

  form.setCell(kGrid, kTitleColumn, 0, "PARAMETER");
  form.setCell(kGrid, kValueColumn, 0, "VALUE");
  form.setColumnWidth(kGrid, kTitleColumn, kNameColumnWidth);
  for (int row = 1; row <= kParameterRows; ++row)
    form.setCell(kGrid, kTitleColumn, row, ParameterRowOf(row)->gridName);
  form.setCaption("Label21", "DALI (A" + a + ")");

  co_await ReadDeviceParameters(slot);
  if (!s_.state.FlagOnline) {
    // The gateway was lost during the reading: the tool is offline, where no DALI panel
    // shows; the main panel and the log (with the line that says why) come back instead.
    CerrarClick();
    co_return;
  }

  form.setVisible("Memo1", false);
  StringGrid1Click(selectedRow_);
  form.setLeft("Dimmer", kPanelLeft);
  form.setTop("Dimmer", kPanelTop);
  form.setVisible("Dimmer", true);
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
  form.setRange("TrackBar1", 0, p->sliderMax);
  form.setCaption("Label20", std::to_string(shown));
  form.setPosition("TrackBar1", std::min<int>(shown, p->sliderMax));
  form.setCaption("group12", p->caption);
}

void ParameterPanel::TrackBar1Change() {
  s_.form().setCaption("Label20", std::to_string(s_.form().position("TrackBar1")));
}

void ParameterPanel::Button16Click() {
  const auto self = shared_from_this();
  s_.Enter({.name = "Button16", .device = true},
           [self](auto device) { return self->SendCommand(*device); });
}

tool::Task<void> ParameterPanel::SendCommand(Slot slot) {
  const int position = s_.form().position("TrackBar1");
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
  form.setVisible("Dimmer", false);
  form.setVisible("Panel1", true);
  form.setVisible("Memo1", true);
}

}  // namespace tool::operations
