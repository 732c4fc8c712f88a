#include "tool/operations/DirectCommandHandlers.h"

#include "tool/core/DeviceSelection.h"
#include "tool/core/OperationGuard.h"

namespace tool::operations {

namespace {

constexpr std::string_view kBlinkOn = "Blink On";
constexpr std::string_view kBlinkOff = "Blink Off";
constexpr bool kRestore = true;
constexpr bool kOneAttempt = false;
constexpr bool kNoTrace = false;

}  // namespace

DirectCommandHandlers::DirectCommandHandlers(tool::core::Session& session,
                                             std::shared_ptr<SequenceGuard> sequence)
    : s_(session), sequence_(std::move(sequence)), sender_(session) {}

void DirectCommandHandlers::Wire() {
  const auto self = shared_from_this();
  auto& ev = s_.events();
  ev.onClick("Button5", [self] { self->Button5Click(); });
  ev.onClick("Button6", [self] { self->Button6Click(); });
  ev.onClick("Button26", [self] { self->Button26Click(); });
  for (const CheckButton& b : kCheckButtons)
    ev.onClick(b.name, [self, &b] { self->CheckButtonClick(b); });
  ev.onChange("ComboBox1", [self] { self->ComboBox1Change(); });
  ev.onClick("Button20", [self] { self->Button20Click(); });
  ev.onClick("Button21", [self] { self->Button21Click(); });
  ev.onChange("TrackBar2", [self] { self->TrackBar2Change(); });
  // The same Timer5 tick serves the cancel lapse; the session adds that handler first.
  s_.timers().onTick(5, [self] { self->BlinkTick(); });

  tool::core::Form& form = s_.form();
  form.clearItems("ComboBox1");
  for (int n = 0; n < kScenes; ++n) form.addItem("ComboBox1", RecallSceneItem(n));
  form.setRange("TrackBar2", 0, kBroadcastSliderMax);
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
  co_await s_.Send(f);
  s_.Log(line);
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
  s_.form().setCaption("Button26", on ? kBlinkOff : kBlinkOn);
}

void DirectCommandHandlers::Button26Click() {
  SetBlinking(!blinking_);
}

void DirectCommandHandlers::BlinkTick() {
  ++blinkTicks_;
  if (!blinking_ || !s_.form().controlVisible("EditNodo")) return;
  // Offline the Localize box is hidden, so the user could neither see the blink nor stop it; a
  // tick then ends the blinking instead of asking to connect every two seconds.
  if (!s_.state.FlagOnline) {
    SetBlinking(false);
    return;
  }
  // A blink frame never comes between the frames of another sequence: while one holds the
  // line, the tick passes.
  if (sequence_->running || tool::core::OperationGuard::Running(s_)) return;
  if (blinkTicks_ % 2 != 0)
    Button6Click();
  else
    Button5Click();
}

// ---- Check Configuration -------------------------------------------------------------------

std::optional<model::Slot> DirectCommandHandlers::Target() {
  if (!s_.AskConnectFirst()) return std::nullopt;
  const std::optional<model::Slot> slot = tool::core::SelectedDevice(s_);
  // The device is gone (deleted, moved): nothing is sent, and its panels close.
  if (!slot) tool::core::CloseDevicePanels(s_);
  return slot;
}

void DirectCommandHandlers::CheckButtonClick(const CheckButton& button) {
  const std::optional<model::Slot> target = Target();
  if (!target) return;
  const model::Slot slot = *target;
  sender_.send(button.command(slot.address()), kRestore);
  tool::core::LogNode(s_, slot, button.logText);
}

void DirectCommandHandlers::ComboBox1Change() {
  const int n = s_.form().itemIndex("ComboBox1");
  if (n < 0 || n >= kScenes) return;
  const std::optional<model::Slot> target = Target();
  if (!target) return;
  const model::Slot slot = *target;
  sender_.send(cmd::GoToScene(slot.address(), static_cast<uint8_t>(n)), kRestore);
  tool::core::LogNode(s_, slot, RecallSceneLogText(n));
}

// ---- Test Installation ---------------------------------------------------------------------

void DirectCommandHandlers::Broadcast(const dali::Request& request, std::string_view logLine,
                                      bool& guard) {
  if (guard) return;
  guard = true;
  if (!s_.AskConnectFirst()) {
    guard = false;
    return;
  }
  s_.Log(logLine);
  sender_.send(request, kOneAttempt, kNoTrace);
  s_.form().setWindowEnabled(true);
  guard = false;
}

void DirectCommandHandlers::Button20Click() {
  Broadcast(cmd::BroadcastRecallMaxLevel(), kBroadcastOnLog, guardBroadcastOn_);
}

void DirectCommandHandlers::Button21Click() {
  Broadcast(cmd::BroadcastOff(), kBroadcastOffLog, guardBroadcastOff_);
}

void DirectCommandHandlers::TrackBar2Change() {
  const int position = s_.form().position("TrackBar2");
  if (position < 0 || position > kBroadcastSliderMax) return;
  Broadcast(cmd::BroadcastArcPower(static_cast<uint8_t>(position)), BroadcastDimLogLine(position),
            guardDim_);
}

}  // namespace tool::operations
