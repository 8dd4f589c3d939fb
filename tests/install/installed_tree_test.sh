#!/usr/bin/env bash
# The installed tree, checked twice: from `cmake --install` into a temporary prefix,
# and from the Debian package that cpack makes, unpacked with dpkg-deb. Each holds
# the program, its manual page, its bash completion, the README, the copyright and
# the changelog, and nothing of the tests; the program prints the project's version,
# and the page renders without a warning. lintian finds nothing in the package, at
# any of its levels.
# Usage: installed_tree_test.sh BUILD_DIRECTORY VERSION [hardened|unhardened]
# A build made without Debian's hardening flags (the sanitizer build) is checked
# without lintian's hardening tags, which it has by design.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
flags=${3:-hardened}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

expected_files='bin/velmarik
share/bash-completion/completions/velmarik
share/doc/velmarik/README.md
share/doc/velmarik/changelog.gz
share/doc/velmarik/copyright
share/man/man1/velmarik.1.gz'

# Checks the tree below one prefix; $1 names it in messages.
check_tree() {
  local what=$1 prefix=$2
  local files
  files=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
  [ "$files" = "$expected_files" ] || fail "$what holds:"$'\n'"$files"$'\n'"instead of:"$'\n'"$expected_files"
  [ -x "$prefix/bin/velmarik" ] || fail "$what: bin/velmarik is not executable"

  local output status=0
  output=$("$prefix/bin/velmarik" --version </dev/null 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "$what: velmarik --version exited with $status"
  [ "$output" = "velmarik $version" ] || fail "$what: velmarik --version printed \"$output\""

  local page=$prefix/share/man/man1/velmarik.1.gz warnings rendered
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "$what: man -l failed"
  [ -z "$warnings" ] || fail "$what: man --warnings -l printed:"$'\n'"$warnings"
  rendered=$(MANWIDTH=80 MANPAGER=cat man -l "$page" 2>/dev/null)
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS 'THE MAIN MENU' 'LINE EDITING' 'DATABASE FILES' \
                 PRINTING ENVIRONMENT 'EXIT STATUS' EXAMPLES; do
    grep -qx "$heading" <<<"$rendered" || fail "$what: the page has no section $heading"
  done
  grep -q 'velmarik - parking-citation database' <<<"$rendered" || fail "$what: the page's NAME line is missing"
  cmp -s "$prefix/share/doc/velmarik/README.md" "$(dirname "$0")/../../README.md" \
    || fail "$what: share/doc/velmarik/README.md is not the README"
  local source=$(dirname "$0")/../..
  cmp -s "$prefix/share/doc/velmarik/copyright" "$source/doc/copyright" \
    || fail "$what: share/doc/velmarik/copyright is not doc/copyright"
  gzip -dc "$prefix/share/doc/velmarik/changelog.gz" | cmp -s - "$source/doc/changelog" \
    || fail "$what: share/doc/velmarik/changelog.gz is not doc/changelog"
  gzip -dc "$prefix/share/doc/velmarik/changelog.gz" | head -1 | grep -q "^velmarik ($version) " \
    || fail "$what: the changelog's latest entry is not of version $version"
  check_completion "$what" "$prefix/share/bash-completion/completions/velmarik"
}

# The completion, loaded into bash as bash-completion loads it, completes the options
# and the file names of a directory of our own.
check_completion() {
  local what=$1 completion=$2 directory=$work/completion line expected got
  mkdir -p "$directory"
  touch "$directory/citations.csv" "$directory/Velmarik"
  while IFS='|' read -r line expected; do
    got=$(cd "$directory" && COMPLETION_LINE=$line bash -c '
      source /usr/share/bash-completion/bash_completion && source "$0" || exit 1
      read -ra COMP_WORDS <<<"$COMPLETION_LINE"
      [[ $COMPLETION_LINE == *" " ]] && COMP_WORDS+=("")
      COMP_LINE=$COMPLETION_LINE COMP_POINT=${#COMPLETION_LINE} COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      _velmarik && printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " "' "$completion" 2>&1)
    [ "$got" = "$expected" ] || fail "$what: completing \"$line\" gave \"$got\", not \"$expected\""
  done <<'LINES'
velmarik --im|--import-csv
velmarik --v|--version
velmarik --import-csv |Velmarik citations.csv
velmarik --import-csv c|citations.csv
velmarik -- -|
velmarik --export-csv V|Velmarik
LINES
}

# 1. cmake --install into a prefix of our own.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
check_tree "cmake --install" "$prefix"

# 2. The Debian package, unpacked.
(cd "$work" && cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake") >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
shopt -s nullglob
packages=("$work/package"/velmarik_*.deb)
if [ ${#packages[@]} -ne 1 ]; then
  fail "cpack made ${#packages[@]} packages named velmarik_*.deb"
else
  deb=${packages[0]}
  [ "$(dpkg-deb -f "$deb" Package)" = velmarik ] || fail "the package is not named velmarik"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no maintainer"
  [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "the package has no description"
  # Its dependencies come from the libraries the program links, and libpq5, which it
  # loads when a server is named.
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libc6 libpq5 libstdc++6 libtinfo6; do
    grep -q "\b$library\b" <<<"$depends" || fail "the package's Depends ($depends) lacks $library"
  done
  # Every tag lintian knows, down to the pedantic and experimental ones.
  tags=$(lintian --allow-root --pedantic --display-info --display-experimental "$deb" 2>&1) \
    || fail "lintian failed on the package"
  [ "$flags" = hardened ] || tags=$(grep -v ': hardening-' <<<"$tags" || true)
  [ -z "$tags" ] || fail "lintian found in the package:"$'\n'"$tags"
  dpkg-deb -x "$deb" "$work/unpacked"
  check_tree "the unpacked package" "$work/unpacked/usr"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures checks of the installed tree failed" >&2
  exit 1
fi
echo "The installed tree and the package hold the program and its documents; lintian finds nothing."
