# What the compiler must accept and what it must refuse, for the tests that show a mistake does not
# compile (sourced, not run):
#   forms_accept HEADERS DECLARATION...   each declaration, at namespace scope after the headers
#                                         (a space-separated list of the tree's headers), compiles
#   forms_refuse HEADERS "REASON @ DECLARATION"...
#                                         each fails, and the compiler's messages match REASON (an
#                                         extended regular expression): a declaration refused for
#                                         another reason (a typo in the test) would prove nothing
# The caller sets forms_root (the source root), forms_cxx (the compiler) and forms_work (a
# scratch folder); each function prints what went wrong and sets forms_failed=1.
forms_failed=0

forms_compiles() {  # HEADERS DECLARATION
  local header
  : > "$forms_work/try.cpp"
  for header in $1; do printf '#include "%s"\n' "$header" >> "$forms_work/try.cpp"; done
  printf '%s\n' "$2" >> "$forms_work/try.cpp"
  "$forms_cxx" -std=c++20 -fsyntax-only -I"$forms_root" "$forms_work/try.cpp" \
    2>"$forms_work/try.log"
}

forms_accept() {
  local headers=$1 declaration
  shift
  for declaration in "$@"; do
    forms_compiles "$headers" "$declaration" || {
      echo "FAIL: does not compile: $declaration: $(head -5 "$forms_work/try.log")" >&2
      forms_failed=1
    }
  done
}

forms_refuse() {
  local headers=$1 entry reason declaration
  shift
  for entry in "$@"; do
    reason=${entry%% @ *}
    declaration=${entry#* @ }
    if forms_compiles "$headers" "$declaration"; then
      echo "FAIL: compiles, but must not: $declaration" >&2
      forms_failed=1
    elif ! grep -qE "$reason" "$forms_work/try.log"; then
      echo "FAIL: refused, but not for its reason ($reason): $declaration" >&2
      head -5 "$forms_work/try.log" >&2
      forms_failed=1
    fi
  done
}
