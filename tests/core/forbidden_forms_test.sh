#!/usr/bin/env bash
# The core names a control only by its identity and changes the project only through the model:
# a misspelt control, a form name given as text, a member past the end of a family of controls, a
# record's field or a flag of the project written from outside the model each fail to compile.
# What the compiler cannot see (a const record cast to a writable one) the text rule below
# refuses in the tool's sources.
#   forbidden_forms_test.sh SOURCE_ROOT CXX
set -euo pipefail
root=$1
cxx=$2
fail=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=../build/compile_forms.sh
. "$(dirname "$0")/../build/compile_forms.sh"
forms_root=$root forms_cxx=$cxx forms_work=$work

headers="tool/core/Form.h tool/core/ControlEvents.h tool/model/ProjectModel.h"
accepted=(
  'void F(tool::core::Form& f) { f.setVisible(tool::ctl::RecallScenesOfDevice, true); }'
  'void F(tool::core::Form& f) { f.setChecked(tool::ctl::MemberOfGroup(15), true); }'
  'void F(tool::core::ControlEvents& e) { e.onClick(tool::ctl::Button27, [] {}); }'
  'constexpr auto c = tool::core::ControlNamed("Button27");'
  'void F(tool::model::ProjectModel& m) { m.SetMember(*tool::model::Slot::device(5), 3, true); }'
  'bool F(const tool::model::ProjectModel& m) { return m.FlagModificado() && m.isUsed({}); }'
)
# What the compiler must say (a regular expression over its messages), then the declaration.
refused=(
  # A control the window does not have.
  'not a member of .tool::ctl. @ void F(tool::core::Form& f) { f.setVisible(tool::ctl::Buton27, true); }'
  # A form name as text, to the form, to the events, or as a control.
  'cannot convert @ void F(tool::core::Form& f) { f.setVisible("Button27", true); }'
  'cannot convert @ void F(tool::core::Form& f) { (void)f.text("DirDali"); }'
  'cannot convert @ void F(tool::core::ControlEvents& e) { e.click("ButtonCancelOperation"); }'
  'cannot convert @ void F(tool::core::ControlEvents& e) { e.onClick("Detect", [] {}); }'
  'no matching function @ tool::core::Control c("Button27");'
  # A member past the end of its family.
  'not a constant expression @ constexpr tool::core::Control c = tool::ctl::MemberOfGroup(16);'
  # A record's field, the previous table or a flag written from outside the model.
  'read-only @ void F(tool::model::ProjectModel& m) { m.record(tool::model::Slot{}).Address = 3; }'
  'read-only @ void F(tool::model::ProjectModel& m) { m.Image().Nodes[tool::model::Slot{}].GroupMember[2] = 1; }'
  'read-only @ void F(tool::model::ProjectModel& m) { m.PreviousTable()[tool::model::Slot{}].Address = 3; }'
  'private @ void F(tool::model::ProjectModel& m) { m.image_.FeedbackCyclic() = 1; }'
  'invalid use of member function @ void F(tool::model::ProjectModel& m) { m.FlagModificado = true; }'
)
forms_accept "$headers" "${accepted[@]}"
forms_refuse "$headers" "${refused[@]}"
[ "$forms_failed" -eq 0 ] || fail=1

# A record of the project made writable by a cast, anywhere in the tool.
rule='const_cast<[^>]*(NodeRecord|NodeTable|ProjectImage|ProjectModel)'
if grep -rnE "$rule" "$root/tool"; then
  echo "FAIL: the lines above cast a record of the project to a writable one; change it through" >&2
  echo "      a method of tool::model::ProjectModel" >&2
  fail=1
fi
printf 'auto& F(const tool::model::ProjectModel& m) { return const_cast<tool::model::NodeRecord&>(m.record({})); }\n' \
  > "$work/cast.cpp"
grep -qE "$rule" "$work/cast.cpp" || { echo "FAIL: the cast rule matches no cast" >&2; fail=1; }
exit $fail
