#!/usr/bin/env bash
# The companion's commands as whole processes on a generated bank of a
# million questions, each beside a floor or reference timed the same way in
# the same run: the median of three runs of each, wall time (and peak
# resident memory where it matters), printed as a Markdown table. Only
# public tools time them: bash's own clock and GNU time.
#
#   process_bench.sh DEMANDARO_CLI [BANK_TOOL]
#
# BANK_TOOL defaults to bench/bank_tool beside the companion's build folder.
# RECORDS (default 1000000) and RUNS (default 3) may be set in the
# environment. Everything is written to a temporary folder, removed at the
# end. The bank is read from the page cache, as it is once a first command
# has read it.

# The setups below are single-quoted on purpose: measure evaluates them.
# shellcheck disable=SC2016

set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: process_bench.sh DEMANDARO_CLI [BANK_TOOL]" >&2
  exit 2
fi
CLI=$(realpath "$1")
BANK_TOOL=$(realpath "${2:-$(dirname "$CLI")/../bench/bank_tool}")
RECORDS=${RECORDS:-1000000}
RUNS=${RUNS:-3}
TIME=/usr/bin/time
TIMEFORMAT=%3R
[[ -x $TIME ]] || { echo "process_bench.sh: needs GNU time at $TIME" >&2; exit 1; }

DIR=$(mktemp -d "${TMPDIR:-/tmp}/demandaro-process-XXXXXX")
trap 'rm -rf "$DIR"' EXIT
BANK=$DIR/BANK    # the generated bank
COPY=$DIR/COPY    # the bank an import makes from the list
LIST=$DIR/LIST.LIS
SMALL=$DIR/SMALL  # a bank of 10,000 questions, for the lookup beside it

say() { echo "process_bench: $*" >&2; }

say "writing a bank of $RECORDS questions"
"$BANK_TOOL" "$BANK.DAT" "$RECORDS"
SIZE=$(stat -c %s "$BANK.DAT")
"$CLI" --prefix "$BANK" export "$LIST" >/dev/null
LINES=$(wc -l <"$LIST")

# The last record's key: a lookup by scan reads the whole file to reach it.
IFS=$'\t' read -r LAST_KATEG LAST_NOMBRO _ < <("$CLI" --prefix "$BANK" list | tail -n 1)
QUESTION="Kiu estas la plej longa rivero de la suda kontinento?"

# The median of RUNS values, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure SETUP COMMAND...: runs SETUP (untimed, through eval), then
# COMMAND with its output thrown away, RUNS times; sets SECONDS_ and KIB_ to
# the medians of its wall time and peak resident memory.
measure() {
  local setup=$1 times=() kibs=() i
  shift
  for ((i = 0; i < RUNS; i++)); do
    eval "$setup"
    # Bash times the wall clock to the millisecond, GNU time the memory.
    if ! { time "$TIME" -f '%M' -o "$DIR/memory" "$@" >/dev/null 2>"$DIR/err"; } 2>"$DIR/time"
    then
      say "failed: $*"
      cat "$DIR/err" "$DIR/memory" >&2
      exit 1
    fi
    local t m
    read -r t <"$DIR/time"
    read -r m <"$DIR/memory"
    times+=("$t")
    kibs+=("$m")
  done
  SECONDS_=$(printf '%s\n' "${times[@]}" | median)
  KIB_=$(printf '%s\n' "${kibs[@]}" | median)
}

ROWS=()
# row WORK OURS FLOOR UNIT: UNIT s or MiB.
row() {
  local ratio
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }')
  ROWS+=("| $1 | $2 $4 | $3 $4 | $ratio |")
}
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

say "reading the file alone"
measure : cat "$BANK.DAT"
cat_s=$SECONDS_

say "search"
measure : "$CLI" --prefix "$BANK" search --question "$QUESTION"
row "\`search --question\` / \`cat BANK.DAT\`" "$SECONDS_" "$cat_s" s
ours=$SECONDS_
measure : env DEMANDARO_THREADS=1 "$CLI" --prefix "$BANK" search --question "$QUESTION"
row "\`search --question\` / the same on one thread (\`DEMANDARO_THREADS=1\`)" "$ours" \
  "$SECONDS_" s

say "show"
measure : "$CLI" --prefix "$BANK" show "$LAST_KATEG" "$LAST_NOMBRO"
row "\`show\` of the last record / \`cat BANK.DAT\`" "$SECONDS_" "$cat_s" s
ours=$SECONDS_
# A lookup reads the bank once at most: beside the same on a small bank.
"$BANK_TOOL" "$SMALL.DAT" 10000
IFS=$'\t' read -r SMALL_KATEG SMALL_NOMBRO _ < <("$CLI" --prefix "$SMALL" list | tail -n 1)
measure : "$CLI" --prefix "$SMALL" show "$SMALL_KATEG" "$SMALL_NOMBRO"
row "\`show\` of the last record / the same on 10,000 questions" "$ours" "$SECONDS_" s

# Both append one record to the bank, which is cut back before each run.
say "add"
restore='truncate -s "$SIZE" "$BANK.DAT"'
measure "$restore" "$CLI" --prefix "$BANK" add --category "$LAST_KATEG" --question "$QUESTION" \
  --answer "Nilo" --answer "Amazono" --answer "Danubo" --correct b
ours=$SECONDS_
measure "$restore" sh -c 'cat "$1" && head -c 433 /dev/zero |
  dd of="$1" oflag=append conv=notrunc,fdatasync status=none' sh "$BANK.DAT"
row "\`add\`, the next free number / \`cat\` and one record appended, flushed" "$ours" \
  "$SECONDS_" s
eval "$restore"

say "import of $LINES lines"
measure 'rm -f "$COPY.DAT"' "$CLI" --prefix "$COPY" import "$LIST"
ours=$SECONDS_
if [[ $(stat -c %s "$COPY.DAT") != "$SIZE" ]]; then
  say "the import did not record every line"
  exit 1
fi
measure 'rm -f "$DIR/OUT.LIS"' "$CLI" --prefix "$COPY" export "$DIR/OUT.LIS"
row "\`import\` of the list into an empty bank / \`export\` of that bank" "$ours" "$SECONDS_" s
rm -f "$COPY.DAT" "$DIR/OUT.LIS"

say "duplicates"
measure : "$CLI" --prefix "$BANK" duplicates --min-similarity 0.8
ours=$SECONDS_
ours_kib=$KIB_
measure : "$CLI" --prefix "$BANK" list
row "\`duplicates --min-similarity 0.8\` / \`list\` (every record printed)" "$ours" "$SECONDS_" s
row "\`duplicates\`, peak memory / the question file's size" "$(mib "$ours_kib")" \
  "$(mib $((SIZE / 1024)))" MiB

echo
echo "Whole processes on $RECORDS questions ($(mib $((SIZE / 1024))) MiB), median of $RUNS runs:"
echo
echo "| work | ours | floor/reference | ratio |"
echo "| --- | --- | --- | --- |"
printf '%s\n' "${ROWS[@]}"
