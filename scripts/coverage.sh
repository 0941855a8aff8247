#!/usr/bin/env bash
# make coverage: runs the test suite with the board counting the coverage of the firmware it
# runs (VELTRA_COVERAGE: every process that builds a board merges into one lcov tracefile as it
# ends), then writes the HTML report of the kit's own firmware (start-up, drivers, console,
# examples; not the tests' fixtures) to BUILD/coverage/index.html and prints a one-line summary.
# A report, not a gate: failing tests are reported, and the report is written all the same.
set -uo pipefail

build_dir=${1:-build}
jobs=${2:-$(nproc)}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out="$build_dir/coverage"
rm -rf "$out"
mkdir -p "$out"
all="$(cd "$out" && pwd)/all.info"
kit="$out/kit.info"

echo "coverage: running the test suite with VELTRA_COVERAGE=$all"
if ! VELTRA_COVERAGE="$all" ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure > "$out/ctest.log" 2>&1; then
  echo "coverage: some tests failed (see $out/ctest.log); the report covers the runs made"
fi
if [ ! -s "$all" ]; then
  echo "coverage: no board run wrote coverage to $all" >&2
  exit 1
fi

rc=(--rc lcov_branch_coverage=1)
lcov "${rc[@]}" -q --extract "$all" "$source_dir/firmware/*" "$source_dir/projects/*" -o "$kit"
genhtml "${rc[@]}" -q --branch-coverage --title "Veltra firmware kit" --prefix "$source_dir" \
  -o "$out" "$kit"
summary=$(lcov "${rc[@]}" --summary "$kit" 2>&1)
pick() { echo "$summary" | sed -n "s/^ *$1\.*: \(.*\)$/\1/p"; }
echo "coverage of the kit's firmware: lines $(pick lines), functions $(pick functions), branches $(pick branches); report in $out/index.html"
