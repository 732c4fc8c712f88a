/*
 * Binds four buttons to the session. Connecting is handed over whole; the two LED buttons each
 * send one short request and colour a shape to match, but only after the session agrees that it is
 * connected; the last one goes online with no exchange at all.
 */
#include "tool/ui/ConnectionControls.h"

#include "common/pipe/PipeMessage.h"
#include "tool/link/ShortRequest.h"

namespace tool::ui {

ConnectionControls::ConnectionControls(tool::core::Session& session)
    : session_(session), form_(session.form()), view_(session.view()) {
  auto& ev = session_.events();
  ev.onClick("DALI_Plug", [this] { daliPlugClick(); });
  ev.onClick("On_KNX", [this] { onKnxClick(); });
  ev.onClick("Off_KNX", [this] { offKnxClick(); });
  ev.onClick("Button19", [this] { button19Click(); });
}

void ConnectionControls::daliPlugClick() {
  session_.ConnectClick();
}

void ConnectionControls::onKnxClick() {
  if (!session_.AskConnectFirst()) return;
  ShortRequest(piping::PipeMessageType::ProgLed)
      .set(kProgLedOffset, kProgLedOn)
      .send(session_.channel());
  form_.setColor("ShapeProgMode", kLime);
  form_.setWindowEnabled(true);
}

void ConnectionControls::offKnxClick() {
  if (!session_.AskConnectFirst()) return;
  ShortRequest(piping::PipeMessageType::ProgLed)
      .set(kProgLedOffset, kProgLedOff)
      .send(session_.channel());
  form_.setColor("ShapeProgMode", kSilver);
  form_.setWindowEnabled(true);
}

void ConnectionControls::button19Click() {
  // An interval of 0 stops timer 3, so a connect still waiting on it cannot start after this
  // switch to online.
  session_.timers().set(3, 0);
  view_.log("Conecting...");
  form_.repaintControl("Memo1");
  form_.setWindowEnabled(false);
  view_.log("Conected");
  session_.GoOnline();
}

}  // namespace tool::ui
