#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each one for a
# bounded time, all at once, then prints the executions of each target.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     default 60
#
# New inputs go to build/fuzz/corpus/<target>/ (the seeds in fuzz/corpus/ are
# only read); a crashing input is kept as build/fuzz/crashes/<target>/crash-*
# and can be replayed with: build/fuzz/fuzz/<target> <that file>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/deps.sh"
need_packages cmake ninja-build clang libclang-rt-14-dev
cd "$here"

seconds="${1:-60}"
build=build/fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
flags+=" -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DDEMANDARO_FUZZ=ON -DDEMANDARO_QT=OFF -DDEMANDARO_TESTS=OFF -DDEMANDARO_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" >/dev/null

declare -A max_len=([question_file_fuzzer]=16384 [list_line_fuzzer]=1000 [list_import_fuzzer]=8192
  [gift_reader_fuzzer]=8192 [aiken_reader_fuzzer]=8192 [moodle_xml_reader_fuzzer]=16384
  [csv_reader_fuzzer]=8192)
targets=(question_file_fuzzer list_line_fuzzer list_import_fuzzer gift_reader_fuzzer
  aiken_reader_fuzzer moodle_xml_reader_fuzzer csv_reader_fuzzer)
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/crashes/$target" "$build/logs"
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=20 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/crashes/$target/" \
    "$build/corpus/$target" "fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then result=clean; else result=FAILED; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log" | tail -1)
  echo "fuzz: $target: ${runs:-?} executions in ${seconds} s, $result"
  if [ "$result" = FAILED ]; then
    grep -E "ERROR|check failed|SUMMARY|Test unit written" "$build/logs/$target.log" | head -20
  fi
done
exit "$status"
