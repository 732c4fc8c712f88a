#!/usr/bin/env bash
# Every frame of the tool comes from the command table's builders (tool::cmd in
# tool/link/DaliCommands.h). The type system holds most of it: a dali::Request is made by a
# builder only, a builder only from a row of the table and of its row's form, so a frame the
# table has no builder for does not compile; the second half of this test compiles such frames
# and expects each to fail. What only the text can show is the step after: no source of the tool
# outside the gateway frame's own code (tool/link/Transaction.*) and Session::Frame, which fills
# one from a request, makes a GatewayFrame by hand or writes its C, D1 or D2.
#   frames_from_table_test.sh SOURCE_ROOT [CXX]
set -euo pipefail
root=$1
cxx=${2:-}
fail=0

# What only the frame's own code may write, one extended regular expression per rule.
rules=(
  # A frame filled from bytes rather than from a request.
  '\bMakeFrame\('
  # A frame made as an aggregate.
  '\bGatewayFrame\s*(\w+\s*)?(=\s*)?\{'
  # A field of a frame written.
  '\.(C|D1|D2)\s*=[^=]'
)

# The sources of the tool, without the files where a frame is made from a request or an answer.
mapfile -t sources < <(find "$root/tool" -name '*.cpp' -o -name '*.h' |
  grep -vE '/tool/link/Transaction\.(h|cpp)$|/tool/core/Session\.cpp$' | sort)
[ "${#sources[@]}" -gt 20 ] || { echo "FAIL: no tool sources under $root/tool" >&2; exit 1; }

check() {  # files...: prints every offending line, returns 1 when there is one
  local found=0 rule
  for rule in "${rules[@]}"; do
    if grep -nHE "$rule" "$@" | grep -vE '^[^:]+:[0-9]+:\s*//'; then found=1; fi
  done
  return $found
}

# The rules catch what they are meant to catch (a rule that matches nothing would pass silently).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/bad.cpp" <<'CPP'
GatewayFrame f = tool::MakeFrame(170, d1, d2, s.HeaderValue());
tool::GatewayFrame f{255, 171, 0xA5, 0};
GatewayFrame g = {255, 170, 11, 153};
frame.D1 = dali::ShortAddressCommand(a);
frame.C = 171;
CPP
for n in 1 2 3 4 5; do
  sed -n "${n}p" "$work/bad.cpp" > "$work/line.cpp"
  if check "$work/line.cpp" >/dev/null; then
    echo "FAIL: the rules miss line $n of the sample: $(cat "$work/line.cpp")" >&2
    fail=1
  fi
done
cat > "$work/good.cpp" <<'CPP'
GatewayFrame frame = s.Frame(cmd::QueryDeviceType(a));
GatewayFrame send(const dali::Request& request, bool restore) override;
if (frame.D1 == gateway::kAnswered) return frame.D2;
CPP
if ! check "$work/good.cpp" >/dev/null; then
  echo "FAIL: the rules refuse frames built by the table" >&2
  fail=1
fi

if ! check "${sources[@]}"; then
  echo "FAIL: the lines above make a frame by hand; build it with a builder of tool::cmd and" >&2
  echo "      Session::Frame (a command without a builder: add its line to TOOL_DALI_COMMANDS)" >&2
  fail=1
fi

if [ -n "$cxx" ]; then
  # shellcheck source=../build/compile_forms.sh
  . "$(dirname "$0")/../build/compile_forms.sh"
  forms_root=$root forms_cxx=$cxx forms_work=$work
  headers="tool/core/Session.h tool/link/DaliCommands.h"
  accepted=(
    'constexpr auto r = tool::cmd::AddToGroup(3, 4);'
    'constexpr tool::dali::DeviceCommand c = tool::cmd::QueryMaxLevel;'
    'tool::GatewayFrame F(const tool::core::Session& s) { return s.Frame(tool::cmd::Dtr(5)); }'
  )
  # What the compiler must say (a regular expression over its messages), then the declaration:
  # a declaration refused for another reason (a typo here) would prove nothing.
  refused=(
    # A request by hand, or through the table's old way in.
    'private @ tool::dali::Request r(170, 1, 2, tool::dali::Answer::None);'
    'private @ tool::dali::Request r{170, 1, 2, tool::dali::Answer::None};'
    'RequestOf @ auto r = tool::dali::RequestOf::Own(tool::dali::kCommands[0], 0);'
    # A builder called without what its form needs, or with what it has not.
    'no match @ auto r = tool::cmd::AddToGroup(3);'
    'no match @ auto r = tool::cmd::QueryDeviceType(3, 4);'
    'no match @ auto r = tool::cmd::Compare(5);'
    # A builder of another form than its row, of no row, of a row of one's own, of a row chosen
    # at run time, or with a code its row does not go with.
    'another form @ constexpr tool::dali::DeviceCommand c{tool::dali::CommandId::AddToGroup};'
    'another form @ constexpr tool::dali::SpecialCommand c{tool::dali::CommandId::QueryStatus};'
    'no such row @ constexpr tool::dali::DeviceCommand c{static_cast<tool::dali::CommandId>(200)};'
    'no match @ constexpr tool::dali::DeviceCommand c{tool::dali::Device("QUERY SOMETHING", 242)};'
    'constant expression @ auto Pick(tool::dali::CommandId id) { return tool::dali::DeviceCommand{id}; }'
    'gateway code @ constexpr tool::dali::DeviceCommand c{tool::dali::CommandId::QueryStatus, 171};'
    # A session frame from C, D1 and D2.
    '(no match|too many arguments) @ tool::GatewayFrame F(const tool::core::Session& s) { return s.Frame(170, 1, 2); }'
  )
  forms_accept "$headers" "${accepted[@]}"
  forms_refuse "$headers" "${refused[@]}"
  [ "$forms_failed" -eq 0 ] || fail=1
fi
exit $fail
