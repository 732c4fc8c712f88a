#include "tool/ui/HiddenTestControls.h"

namespace tool::ui {

HiddenTestControls::HiddenTestControls(tool::core::Session& session)
    : session_(session), s_(session.state) {
  auto& ev = session_.events();
  ev.onClick(ctl::TestFillScript, [this] { button1Click(); });
  ev.onClick(ctl::TestLoadScript, [this] { button2Click(); });
  ev.onClick(ctl::TestFillTable, [this] { button3Click(); });
  ev.onClick(ctl::TestEmptyTable, [this] { button17Click(); });
}

void HiddenTestControls::button1Click() {
  tool::model::ScriptImage script;
  script.fill(0xFF);
  script[0] = 0x11;
  script[1] = 0x22;
  script[2] = 0x33;
  script[3] = 0x44;
  script[4000] = 0x99;
  s_.model.ReplaceScript(script);
}

void HiddenTestControls::button2Click() {
  session_.runner().Start(session_.persistence().CargaScripts(), "Load scripts");
}

void HiddenTestControls::button3Click() {
  s_.model.FillTable();
  session_.RebuildTree();
  session_.EnableAll();
}

void HiddenTestControls::button17Click() {
  s_.model.EmptyTable();
  tool::model::ScriptImage script;
  script.fill(0xFF);
  s_.model.ReplaceScript(script);
  session_.RebuildTree();
  session_.EnableAll();
}

}  // namespace tool::ui
