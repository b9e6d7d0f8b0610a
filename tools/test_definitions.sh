#!/usr/bin/env bash
# Finds the source files that define GoogleTest tests, however the tests are written: TEST, TEST_F,
# TEST_P, TYPED_TEST, TYPED_TEST_P, GTEST_TEST, an instantiation of a parameterised suite or a test
# registered by RegisterTest, anywhere on a line, or a macro of the project's that expands to one of
# them (every #define of the files read is followed, a macro of macros too). Comments, strings and the
# #define lines themselves define no test.
#   bash tools/test_definitions.sh <source root> [<taken list>]
# prints the files (relative to the root) under the project's source folders that define tests; with
# a taken list (a file of paths relative to the root, one a line: what the test programs compile), it
# names only those the list does not hold, and ends with 1 when there is one. tests/CMakeLists.txt
# runs it when it configures the build and again whenever one of the files changes.
set -euo pipefail
root=$1
taken=${2:-}
cd "$root"
mapfile -t files < <(find core web controls dialogs pages shell bench tests -type f \
  \( -name '*.cpp' -o -name '*.cc' -o -name '*.cxx' -o -name '*.c++' -o -name '*.h' -o -name '*.hpp' \
  -o -name '*.hh' -o -name '*.inc' \) 2>/dev/null | sort)
[ "${#files[@]}" -gt 0 ] || exit 0

# The files are read twice: pass 1 gathers every #define, pass 2 looks for a test-defining name used
# outside them.
found=$(awk '
  BEGIN {
    split("TEST TEST_F TEST_P TYPED_TEST TYPED_TEST_P GTEST_TEST GTEST_TEST_ RegisterTest " \
          "INSTANTIATE_TEST_SUITE_P INSTANTIATE_TEST_CASE_P INSTANTIATE_TYPED_TEST_SUITE_P " \
          "INSTANTIATE_TYPED_TEST_CASE_P", names, " ")
    for (i in names) defining[names[i]] = 1
  }
  # Between the passes: a macro whose body uses a test-defining name defines tests too, until no
  # macro is added.
  pass == 2 && !closed {
    closed = 1
    do {
      added = 0
      for (name in defines) {
        if (name in defining) continue
        n = split(defines[name], word, " ")
        for (i = 1; i <= n; i++)
          if (word[i] in defining) { defining[name] = 1; added = 1; break }
      }
    } while (added)
  }
  FNR == 1 { block = 0; raw = ""; logical = "" }
  # A line of code without its comments, strings and character literals; a block comment or a raw
  # string may go on over lines.
  function code(line,    out, at, token, rest) {
    out = ""
    while (line != "") {
      if (raw != "") {
        at = index(line, ")" raw "\"")
        if (at == 0) return out
        line = substr(line, at + length(raw) + 2); raw = ""; out = out " "; continue
      }
      if (block) {
        at = index(line, "*/")
        if (at == 0) return out
        line = substr(line, at + 2); block = 0; out = out " "; continue
      }
      if (!match(line, /\/\/|\/\*|R"[^ ()\\"]*\(|"|\047/)) return out line
      token = substr(line, RSTART, RLENGTH)
      out = out substr(line, 1, RSTART - 1) " "
      rest = substr(line, RSTART + RLENGTH)
      if (token == "//") return out
      if (token == "/*") { block = 1; line = rest; continue }
      if (token ~ /^R/) { raw = substr(token, 3, length(token) - 3); line = rest; continue }
      if (token == "\"") { if (!match(rest, /^([^"\\]|\\.)*"/)) return out }
      else if (!match(rest, /^([^\047\\]|\\.)*\047/)) return out
      line = substr(rest, RLENGTH + 1)
    }
    return out
  }
  {
    text = $0
    if (sub(/\\$/, "", text)) { logical = logical text " "; next }
    text = code(logical text)
    logical = ""
    if (text ~ /^[ \t]*#[ \t]*define[ \t]/) {
      if (pass == 1) {
        sub(/^[ \t]*#[ \t]*define[ \t]+/, "", text)
        match(text, /^[A-Za-z_][A-Za-z0-9_]*/)
        name = substr(text, 1, RLENGTH)
        body = substr(text, RLENGTH + 1)
        sub(/^\([^)]*\)/, "", body)
        gsub(/[^A-Za-z0-9_]+/, " ", body)
        defines[name] = defines[name] " " body
      }
      next
    }
    if (pass != 2 || text ~ /^[ \t]*#/ || (FILENAME in seen)) next
    gsub(/[^A-Za-z0-9_]+/, " ", text)
    n = split(text, word, " ")
    for (i = 1; i <= n; i++)
      if (word[i] in defining) { seen[FILENAME] = 1; print FILENAME; break }
  }
' pass=1 "${files[@]}" pass=2 "${files[@]}")

if [ -z "$taken" ]; then
  [ -z "$found" ] || echo "$found"
  exit 0
fi
left_out=$(comm -23 <(echo "$found" | sed '/^$/d' | sort -u) <(sed 's|^\./||' "$taken" | sort -u))
[ -z "$left_out" ] && exit 0
echo "These files define tests that no test program compiles: a test file is named *_test.cpp and sits in a \
folder tests/CMakeLists.txt globs (its library's folder under tests/):"
sed 's/^/  /' <<<"$left_out"
exit 1
