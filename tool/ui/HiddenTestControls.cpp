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
  auto& script = s_.model.Script;
  script.fill(0xFF);
  script[0] = 0x11;
  script[1] = 0x22;
  script[2] = 0x33;
  script[3] = 0x44;
  script[4000] = 0x99;
  s_.model.FlagModificadoScript = true;
}

void HiddenTestControls::button2Click() {
  session_.runner().Start(session_.persistence().CargaScripts(), "Load scripts");
}

void HiddenTestControls::button3Click() {
  s_.model.FlagModificado = true;
  s_.model.FlagFullRebuild = true;
  for (tool::model::Slot slot : tool::model::Slot::all()) {
    tool::model::NodeRecord& r = s_.model.record(slot);
    r.Address = slot.address();
    if (slot.isDevice()) {
      r.Kind = tool::model::kKindDevice;
      r.DeviceType = 1;
    } else {
      r.Kind = tool::model::kKindGroup;
    }
  }
  session_.RebuildTree();
  session_.EnableAll();
}

void HiddenTestControls::button17Click() {
  s_.model.FlagModificado = true;
  s_.model.FlagFullRebuild = true;
  for (tool::model::Slot slot : tool::model::Slot::all())
    s_.model.record(slot).Address = tool::model::kEmptyAddress;
  s_.model.Script.fill(0xFF);
  s_.model.FlagModificadoScript = true;
  session_.RebuildTree();
  session_.EnableAll();
}

}  // namespace tool::ui
