#include "tool/ui/ItemPanel.h"

#include "tool/core/FormText.h"

namespace tool::ui {

namespace {

using tool::model::kGroupSlots;
using tool::model::NodeRecord;
using tool::model::Slot;

}  // namespace

ItemPanel::ItemPanel(tool::core::Session& session)
    : session_(session), s_(session.state), form_(session.form()) {
  auto& ev = session_.events();
  for (int n = 1; n <= 6; ++n)
    ev.onChange(ctl::ComboPar(n),
                [this, n] { comboParChange(n, form_.itemIndex(ctl::ComboPar(n))); });
  for (int g = 0; g < 16; ++g)
    ev.onClick(ctl::MemberOfGroup(g),
               [this, g] { checkGrupos(g, form_.checked(ctl::MemberOfGroup(g))); });
  for (int sc = 0; sc < 16; ++sc)
    ev.onChange(ctl::SceneLevelEdit(sc), [this, sc] { edit3Change(sc); });
  ev.onChange(ctl::AddressEdit, [this] { dirDaliChange(); });
}

void ItemPanel::dirDaliChange() {
  if (!s_.FlagOnline || inDirDaliChange_) return;
  const std::optional<long> v = tool::core::FormInt(form_.text(ctl::AddressEdit));
  if (!v || *v < 64) return;
  inDirDaliChange_ = true;
  form_.setText(ctl::AddressEdit, std::to_string(s_.model.SelectedSlot.index()));
  inDirDaliChange_ = false;
}

void ItemPanel::fillParameterLists() {
  if (s_.ListsFilled) return;
  s_.ListsFilled = true;
  form_.clearItems(ctl::PowerOnLevelList);
  form_.addItem(ctl::PowerOnLevelList, "Last value");
  for (int n = 1; n <= 100; ++n) form_.addItem(ctl::PowerOnLevelList, std::to_string(n) + "%");
  for (const Control name : {ctl::SwitchOnNewValueList, ctl::FeedbackCyclicList}) {
    form_.clearItems(name);
    form_.addItem(name, "Yes");
    form_.addItem(name, "No");
  }
  for (const Control name : {ctl::SwitchOnTimeList, ctl::SwitchOffTimeList, ctl::FadeTimeList}) {
    form_.clearItems(name);
    for (int n = 0; n <= 15; ++n) form_.addItem(name, std::to_string(n));
  }
}

void ItemPanel::comboParChange(int n, int index) {
  if (s_.FlagFilling || index < 0 || index > 255) return;
  using tool::model::Parameter;
  constexpr Parameter kOfSelector[] = {Parameter::PowerOnLevel, Parameter::SwitchOnNewValue,
                                       Parameter::SwitchOnTime, Parameter::SwitchOffTime,
                                       Parameter::FadeTime};
  const auto v = static_cast<uint8_t>(index);
  if (n >= 1 && n <= 5)
    s_.model.SetParameter(s_.model.SelectedSlot, kOfSelector[n - 1], v);
  else if (n == 6)
    s_.model.SetFeedbackCyclic(v);
}

void ItemPanel::showMembership(Slot slot) {
  const NodeRecord& r = s_.model.record(slot);
  for (int sc = 0; sc < 16; ++sc)
    form_.setText(ctl::SceneLevelEdit(sc), std::to_string(r.SceneLevel[sc]));
  const bool before = s_.FlagFilling;
  s_.FlagFilling = true;
  for (int g = 0; g < 16; ++g) form_.setChecked(ctl::MemberOfGroup(g), r.GroupMember[g] != 0);
  s_.FlagFilling = before;
}

void ItemPanel::checkGrupos(int g, bool checked) {
  if (s_.FlagFilling || g < 0 || g >= kGroupSlots) return;
  // A new group is listed once the click is answered; unlike the group matrix, the panel keeps
  // an emptied group and asks nothing.
  s_.model.SetMember(s_.model.SelectedSlot, g, checked);
}

void ItemPanel::edit3Change(int scene) {
  if (s_.FlagFilling || scene < 0 || scene >= 16) return;
  const Control name = ctl::SceneLevelEdit(scene);
  std::optional<long> v = tool::core::FormInt(form_.text(name));
  if (!v) return;
  if (*v > 255 || *v < 0) {
    form_.setText(name, "0");  // runs this handler again, which stores the 0
    v = 0;
  }
  s_.model.SetSceneLevel(s_.model.SelectedSlot, scene, static_cast<uint8_t>(*v));
}

}  // namespace tool::ui
