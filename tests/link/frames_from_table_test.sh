#!/usr/bin/env bash
# Every frame of the tool is built by the command table's builders (tool::cmd in
# tool/link/DaliCommands.h): no source of the tool outside that header writes a gateway code, an
# address byte or an opcode itself. A new call site that does fails here with its file and line.
# With a compiler, the table's own guards are tried too: a frame the table has no builder for does
# not compile.
#   frames_from_table_test.sh SOURCE_ROOT [CXX]
set -euo pipefail
root=$1
cxx=${2:-}
fail=0

# What only the table may write, one extended regular expression per rule.
rules=(
  # Gateway codes and the bytes of the gateway's own search (the header value and the answer
  # mark are not frame contents).
  '\bk(Forward|ForwardConfig|FastSearch|FastSearchQuery|FastSearch(Supported|Finished)?D[12])\b'
  # Special command bytes, broadcast address bytes and opcodes, qualified or not.
  '\bk(Terminate|DataTransferRegister|Initialise|Randomise|Compare|Withdraw|SearchAddr[HML]|ProgramShortAddress|QueryShortAddress|EnableDeviceType|Broadcast|BroadcastArc)\b'
  '\bk(Off|Up|Down|StepUp|StepDown|RecallMaxLevel|RecallMinLevel|StepDownAndOff|OnAndStepUp|GoToScene|AddToGroup|RemoveFromGroup)\b'
  '\bk(StoreDtrAs[A-Za-z]*|Query[A-Za-z0-9]*|Start[A-Za-z]*Test|StopTest)\b'
  # The address forms and the opcode helpers.
  '\b(ShortAddressCommand|ShortAddressArc|GroupArc)\('
  'dali::(GoToScene|StoreDtrAsScene|AddToGroup|RemoveFromGroup|QuerySceneLevel)\('
  # The table's own ways to make a request, and the old lookups that guessed a code.
  '\bRequestOf\b'
  '\bCodeOf(Opcode|Special)\b'
  # A frame written by hand: a gateway code as a number, or C, D1 and D2 given one by one.
  '\b(send|Frame|MakeFrame)\(\s*17[0-3]\b'
  '\.Frame\([^()]*,[^()]*,'
)

# The sources of the tool, without the table itself.
mapfile -t sources < <(find "$root/tool" -name '*.cpp' -o -name '*.h' | grep -v '/tool/link/DaliCommands\.h$' | sort)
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
link.send(gateway::kForwardConfig, dali::kInitialise, 0, false);
sender.send(dali::CodeOfOpcode(op), dali::ShortAddressCommand(a), op, true);
s.Frame(170, 5, 0);
GatewayFrame f = s.Frame(code, d1, d2);
Command(s, tool::dali::AddToGroup(3));
constexpr Half kHalves[] = {{tool::dali::kQueryGroups0To7, kFailedGroupsLow}};
CPP
for n in 1 2 3 4 5 6; do
  sed -n "${n}p" "$work/bad.cpp" > "$work/line.cpp"
  if check "$work/line.cpp" >/dev/null; then
    echo "FAIL: the rules miss line $n of the sample: $(cat "$work/line.cpp")" >&2
    fail=1
  fi
done
printf 'link_.send(cmd::QueryDeviceType(a), true);\nsend(cmd::Initialise(dali::kInitialiseAll));\n' > "$work/good.cpp"
if ! check "$work/good.cpp" >/dev/null; then
  echo "FAIL: the rules refuse frames built by the table" >&2
  fail=1
fi

if ! check "${sources[@]}"; then
  echo "FAIL: the lines above write frame bytes outside tool/link/DaliCommands.h; build the frame" >&2
  echo "      with a builder of tool::cmd (add the command's row and builder to the table)" >&2
  fail=1
fi

if [ -n "$cxx" ]; then
  compiles() {  # $1: a statement at namespace scope after the table's header
    printf '#include "tool/link/DaliCommands.h"\n%s\n' "$1" > "$work/try.cpp"
    "$cxx" -std=c++20 -fsyntax-only -I"$root" "$work/try.cpp" 2>/dev/null
  }
  compiles 'constexpr auto r = tool::cmd::AddToGroup(3, 4);' ||
    { echo "FAIL: a builder of the table does not compile" >&2; fail=1; }
  refused=(
    'tool::dali::Request r(170, 1, 2, tool::dali::Answer::None);'  # a request by hand
    'auto r = tool::cmd::AddToGroup(3);'                           # a group command without group
    'auto r = tool::cmd::Compare(5);'                              # data for a command without
    'constexpr tool::dali::DeviceCommand c{tool::dali::row::AddToGroup};'  # numbered row as one
    'constexpr tool::dali::SpecialCommand c{tool::dali::row::QueryStatus};'  # device row as special
  )
  for statement in "${refused[@]}"; do
    if compiles "$statement"; then
      echo "FAIL: compiles, but the table has no such frame: $statement" >&2
      fail=1
    fi
  done
fi
exit $fail
