#include "tool/operations/DirectCommandHandlers.h"

#include <string>
#include <utility>

#include "tool/core/DeviceSelection.h"

namespace tool::operations {

namespace {

using tool::core::FrameOptions;
using tool::core::FrameReply;

constexpr std::string_view kBlinkOn = "Blink On";
constexpr std::string_view kBlinkOff = "Blink Off";
constexpr tool::core::Control kSlider = ctl::BroadcastDimmer;
constexpr std::string_view kBlinkStoppedLog = " - Blink stopped, light as before";
constexpr uint8_t kLevelUnknown = 255;
// The broadcasts go out once and are never traced.
constexpr FrameOptions kBroadcastFrame{.restore = false, .trace = false};

}  // namespace

DirectCommandHandlers::DirectCommandHandlers(tool::core::Session& session) : s_(session) {}

void DirectCommandHandlers::Wire() {
  const auto self = shared_from_this();
  auto& ev = s_.events();
  ev.onClick(ctl::LocalizeOn, [self] { self->Button5Click(); });
  ev.onClick(ctl::LocalizeOff, [self] { self->Button6Click(); });
  ev.onClick(ctl::Blink, [self] { self->Button26Click(); });
  for (const CheckButton& b : kCheckButtons)
    ev.onClick(b.control, [self, &b] { self->CheckButtonClick(b); });
  ev.onChange(ctl::RecallSceneList, [self] { self->ComboBox1Change(); });
  ev.onClick(ctl::BroadcastMaximumLevel, [self] { self->Button20Click(); });
  ev.onClick(ctl::BroadcastOff, [self] { self->Button21Click(); });
  ev.onChange(kSlider, [self] { self->TrackBar2Change(); });
  // The same Timer5 tick serves the cancel lapse; the session adds that handler first.
  s_.timers().onTick(5, [self] { self->BlinkTick(); });
  s_.onSelectionShown([self] { self->OnSelectionShown(); });
  s_.onLeave({.due = [self] { return self->blink_.has_value() || self->toRestore_.has_value(); },
              .run = [self] { return self->LeaveBlink(); }});

  tool::core::Form& form = s_.form();
  form.clearItems(ctl::RecallSceneList);
  for (int n = 0; n < kScenes; ++n) form.addItem(ctl::RecallSceneList, RecallSceneItem(n));
  form.setRange(kSlider, 0, kBroadcastSliderMax);
}

// ---- Localize --------------------------------------------------------------------------------

void DirectCommandHandlers::Localize(bool on) {
  const auto self = shared_from_this();
  s_.Enter({.name = on ? "Switch on" : "Switch off"},
           [self, on](auto) { return self->LocalizeFrame(on); });
}

tool::Task<void> DirectCommandHandlers::LocalizeFrame(bool on) {
  // Frame and line from the slot as it is now, so the line names what was switched. An empty
  // slot is nothing to switch: its address byte would make the frame a broadcast.
  const model::Slot selected = s_.model().SelectedSlot;
  const bool present = selected.isDevice() ? tool::core::SelectedDevice(s_).has_value()
                                           : s_.model().isUsed(selected);
  if (!present) co_return;
  const model::NodeRecord& r = s_.model().record(selected);
  const dali::Request f = on ? SwitchOnFrame(r) : SwitchOffFrame(r);
  const std::string line = LocalizeLogLine(r, on);
  const FrameReply reply = co_await s_.Send(f);
  // The answer is never looked at, but a frame refused or given up (a cancel, a lost gateway) is
  // not known to have switched anything: its line would say it did.
  if (!reply.stopped()) s_.Log(line);
  s_.form().setWindowEnabled(true);
}

void DirectCommandHandlers::Button5Click() {
  Localize(true);
}

void DirectCommandHandlers::Button6Click() {
  Localize(false);
}

void DirectCommandHandlers::SetBlinking(bool on) {
  blinking_ = on;
  s_.form().setCaption(ctl::Blink, on ? kBlinkOff : kBlinkOn);
}

void DirectCommandHandlers::Button26Click() {
  if (blinking_)
    StopBlink();
  else
    StartBlink();
}

void DirectCommandHandlers::StartBlink() {
  SetBlinking(true);
  const model::Slot selected = s_.model().SelectedSlot;
  const bool present = selected.isDevice() ? tool::core::SelectedDevice(s_).has_value()
                                           : s_.model().isUsed(selected);
  // Nothing to blink: the first tick ends it.
  if (!present || !s_.state.FlagOnline) return;
  blink_ = Blink{selected, {}};
  const auto self = shared_from_this();
  s_.Enter({.name = "Blink"}, [self, selected](auto) { return self->ReadLevels(selected); });
}

std::vector<uint8_t> DirectCommandHandlers::LightsOf(model::Slot slot) const {
  const model::ProjectModel& m = s_.model();
  if (slot.isDevice()) return {m.record(slot).Address};
  const uint8_t g = m.record(slot).Address;
  std::vector<uint8_t> lights;
  if (g >= model::kGroupSlots) return lights;
  for (model::Slot d : model::Slot::all()) {
    const model::NodeRecord& r = m.record(d);
    if (d.isDevice() && m.isUsed(d) && r.Address < model::kDeviceSlots && r.GroupMember[g] == 1)
      lights.push_back(r.Address);
  }
  return lights;
}

tool::Task<void> DirectCommandHandlers::ReadLevels(model::Slot slot) {
  std::vector<LightLevel> before;
  for (uint8_t address : LightsOf(slot)) {
    const FrameReply r = co_await s_.Send(cmd::QueryActualLevel(address));
    if (r.stopped()) break;
    // 255 is the gear's "level not known" (a lamp failure).
    before.push_back({address, r.answered() && r.value() != kLevelUnknown
                                   ? std::optional<uint8_t>(r.value())
                                   : std::nullopt});
  }
  if (blink_ && blink_->slot == slot) blink_->before = std::move(before);
}

void DirectCommandHandlers::StopBlink() {
  SetBlinking(false);
  if (blink_) toRestore_ = std::move(blink_);
  blink_.reset();
  if (!toRestore_) return;
  if (!s_.state.FlagOnline) {
    toRestore_.reset();  // offline nothing reaches the line
    return;
  }
  // While another sequence holds the line the next tick sets the levels.
  const auto self = shared_from_this();
  s_.Enter({.name = "Blink end"}, [self](auto) { return self->RestoreLevels(); });
}

tool::Task<void> DirectCommandHandlers::RestoreLevels() {
  if (!toRestore_) co_return;
  const Blink ended = std::move(*toRestore_);
  toRestore_.reset();
  for (const LightLevel& light : ended.before) {
    if (!light.level) continue;
    const FrameReply r = co_await s_.Send(cmd::ArcPower(light.address, *light.level));
    if (r.stopped()) co_return;
  }
  const model::NodeRecord& r = s_.model().record(ended.slot);
  s_.Log((ended.slot.isDevice() ? "Node " : "Group ") + std::to_string(r.Address) +
         std::string(kBlinkStoppedLog));
}

bool DirectCommandHandlers::BlinkLeft() const {
  return !blink_ || s_.model().SelectedSlot != blink_->slot ||
         !s_.form().controlVisible(ctl::ItemPanel);
}

void DirectCommandHandlers::OnSelectionShown() {
  if (blinking_ && BlinkLeft()) StopBlink();
}

tool::Task<void> DirectCommandHandlers::LeaveBlink() {
  SetBlinking(false);
  if (blink_) toRestore_ = std::move(blink_);
  blink_.reset();
  co_await RestoreLevels();
}

void DirectCommandHandlers::BlinkTick() {
  ++blinkTicks_;
  // A blink that ended while the line was taken sets its levels now.
  if (toRestore_ && !s_.runner().busy()) {
    const auto self = shared_from_this();
    if (!s_.state.FlagOnline)
      toRestore_.reset();
    else
      s_.Enter({.name = "Blink end"}, [self](auto) { return self->RestoreLevels(); });
    return;
  }
  if (!blinking_) return;
  // Offline the Localize box is hidden, so the user could neither see the blink nor stop it; a
  // tick then ends the blinking instead of asking to connect every two seconds.
  if (!s_.state.FlagOnline) {
    SetBlinking(false);
    blink_.reset();
    return;
  }
  // A blink frame never comes between the frames of another sequence: while one holds the
  // line, the tick passes.
  if (s_.runner().busy()) return;
  // The user left the item (another selection, its panel hidden): its lights go back.
  if (BlinkLeft()) {
    StopBlink();
    return;
  }
  if (blinkTicks_ % 2 != 0)
    Button6Click();
  else
    Button5Click();
}

// ---- Check Configuration -------------------------------------------------------------------

tool::Task<void> DirectCommandHandlers::DeviceCommand(dali::Request command, model::Slot slot,
                                                      std::string logText) {
  const FrameReply reply = co_await s_.Send(command);
  if (!reply.stopped()) tool::core::LogNode(s_, slot, logText);
}

void DirectCommandHandlers::CheckButtonClick(const CheckButton& button) {
  const auto self = shared_from_this();
  s_.Enter({.name = button.control.name(), .device = true}, [self, &button](auto device) {
    return self->DeviceCommand(button.command(device->address()), *device,
                               std::string(button.logText));
  });
}

void DirectCommandHandlers::ComboBox1Change() {
  const int n = s_.form().itemIndex(ctl::RecallSceneList);
  if (n < 0 || n >= kScenes) return;
  const auto self = shared_from_this();
  s_.Enter({.name = ctl::RecallSceneList.name(), .device = true}, [self, n](auto device) {
    return self->DeviceCommand(cmd::GoToScene(device->address(), static_cast<uint8_t>(n)), *device,
                               RecallSceneLogText(n));
  });
}

// ---- Test Installation ---------------------------------------------------------------------

void DirectCommandHandlers::Broadcast(tool::core::Control button, dali::Request request,
                                      std::string_view logLine) {
  const auto self = shared_from_this();
  s_.Enter({.name = button.name()}, [self, request, line = std::string(logLine)](auto) {
    return self->BroadcastFrame(request, line);
  });
}

tool::Task<void> DirectCommandHandlers::BroadcastFrame(dali::Request request, std::string logLine) {
  s_.Log(logLine);
  co_await s_.Send(request, kBroadcastFrame);
  s_.form().setWindowEnabled(true);
}

void DirectCommandHandlers::Button20Click() {
  Broadcast(ctl::BroadcastMaximumLevel, cmd::BroadcastRecallMaxLevel(), kBroadcastOnLog);
}

void DirectCommandHandlers::Button21Click() {
  Broadcast(ctl::BroadcastOff, cmd::BroadcastOff(), kBroadcastOffLog);
}

void DirectCommandHandlers::TrackBar2Change() {
  // While the dimming sequence runs the slider stays usable and this entry is refused: the
  // sequence itself sends the position reached meanwhile once its frame is back.
  const auto self = shared_from_this();
  s_.Enter({.name = kSlider.name(), .usable = kSlider}, [self](auto) { return self->Dim(); });
}

tool::Task<void> DirectCommandHandlers::Dim() {
  int sent = -1;
  for (;;) {
    const int position = s_.form().position(kSlider);
    if (position == sent || position < 0 || position > kBroadcastSliderMax) break;
    s_.Log(BroadcastDimLogLine(position));
    const FrameReply r =
        co_await s_.Send(cmd::BroadcastArcPower(static_cast<uint8_t>(position)), kBroadcastFrame);
    s_.form().setWindowEnabled(true);
    sent = position;
    // A cancel or a lost gateway ends the dimming: the positions after it would only be refused.
    if (r.stopped()) break;
  }
}

}  // namespace tool::operations
