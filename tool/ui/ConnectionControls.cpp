#include "tool/ui/ConnectionControls.h"

#include <array>

#include "common/pipe/PipeMessage.h"
#include "tool/core/Texts.h"
#include "tool/link/ShortRequest.h"

namespace tool::ui {

ConnectionControls::ConnectionControls(tool::core::Session& session)
    : session_(session), form_(session.form()), view_(session.view()) {
  auto& ev = session_.events();
  ev.onClick(ctl::Connect, [this] { daliPlugClick(); });
  ev.onClick(ctl::KnxLedOn, [this] { onKnxClick(); });
  ev.onClick(ctl::KnxLedOff, [this] { offKnxClick(); });
  ev.onClick(ctl::TestGoOnline, [this] { button19Click(); });
  // The gateway's programming LED is the tool's to switch off again: after the tool has ended
  // nothing in the window shows it, and the gateway would stay in programming mode.
  session_.onLeave({.due = [this] { return ledOnByTool_; },
                    .run =
                        [this] {
                          return ProgLed(kProgLedOff, kSilver,
                                         tool::core::text::kProgLedOffNotWritten);
                        }});
}

void ConnectionControls::daliPlugClick() {
  session_.ConnectClick();
}

void ConnectionControls::onKnxClick() {
  switchProgLed(kProgLedOn, kLime, tool::core::text::kProgLedOnNotWritten);
}

void ConnectionControls::offKnxClick() {
  switchProgLed(kProgLedOff, kSilver, tool::core::text::kProgLedOffNotWritten);
}

void ConnectionControls::switchProgLed(uint8_t value, uint32_t color, std::string_view notWritten) {
  session_.Enter({.name = "KNX Led"}, [this, value, color, notWritten](auto) {
    return ProgLed(value, color, notWritten);
  });
}

tool::Task<void> ConnectionControls::ProgLed(uint8_t value, uint32_t color,
                                             std::string_view notWritten) {
  // The plugin answers whether the device took the write; the shape shows what it took. Without
  // an answer (a plugin that cannot tell) it shows the switch at once, as it always did. Over a
  // bus whose gateway is gone the answer takes the link's time-out: the window goes on meanwhile,
  // and nothing else goes on the line.
  constexpr std::size_t kResult = piping::kByte4Offset;
  ShortRequest led(piping::PipeMessageType::ProgLed);
  led.set(kProgLedOffset, value).set(kResult, kNoResult);
  std::array<uint8_t, piping::kShortSize> answer = led.bytes();
  const tool::Exchanged x = co_await session_.runner().Exchange(led.bytes(), answer);
  if (x.answered() && answer[kResult] == static_cast<uint8_t>(piping::ProgLedResult::NotWritten)) {
    view_.log(notWritten);
  } else {
    form_.setColor(ctl::KnxLed, color);
    ledOnByTool_ = value == kProgLedOn;
  }
  form_.setWindowEnabled(true);
}

void ConnectionControls::button19Click() {
  session_.timers().set(3, 0);
  view_.log("Conecting...");
  form_.repaintControl(ctl::Log);
  form_.setWindowEnabled(false);
  view_.log("Conected");
  session_.GoOnline();
}

}  // namespace tool::ui
