#!/usr/bin/env bash
# Counts the instructions of one headless level under callgrind and compares
# them with the budget in bench/callgrind_budget.txt: exit 1 when the count is
# more than 15 % over it. Instruction counts do not depend on the clock or on
# what else the machine runs, so this holds on a busy two-core CI machine.
#   bash bench/callgrind_gate.sh BAYLINE            check (scripts/test, stage budget)
#   bash bench/callgrind_gate.sh --update BAYLINE   write the count as the new budget
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
budget_file="$here/callgrind_budget.txt"
update=0
if [ "${1:-}" = "--update" ]; then update=1; shift; fi
bayline="${1:?usage: callgrind_gate.sh [--update] BAYLINE}"
command -v valgrind >/dev/null || { echo "callgrind_gate: valgrind is not installed (bash scripts/setup --test)" >&2; exit 2; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
python3 -c 'import json, sys; print(json.dumps({"actions": json.load(open(sys.argv[1]))["levels"]["3"]}))' \
  "$here/../tests/data/solutions.json" > "$tmp/solution.json"
valgrind --tool=callgrind --callgrind-out-file="$tmp/callgrind.out" \
  "$bayline" run --scene gameplay --level 3 --fresh --seconds 600 --input "$tmp/solution.json" \
  > "$tmp/report.json" 2> "$tmp/stderr" || { cat "$tmp/stderr" >&2; echo "callgrind_gate: the run failed" >&2; exit 1; }
grep -q '"state": "LC"' "$tmp/report.json" || { echo "callgrind_gate: level 3 was not won" >&2; exit 1; }
count=$(sed -n 's/^summary: *//p' "$tmp/callgrind.out")
[ -n "$count" ] || { echo "callgrind_gate: no instruction count in callgrind's output" >&2; exit 1; }

if [ "$update" = 1 ]; then
  tmpb="$(mktemp)"
  grep '^#' "$budget_file" > "$tmpb"
  echo "$count" >> "$tmpb"
  mv "$tmpb" "$budget_file"
  echo "callgrind_gate: budget set to $count instructions ($budget_file)"
  exit 0
fi
budget=$(grep -v '^#' "$budget_file" | tr -d ' \n')
python3 - "$count" "$budget" <<'PY'
import sys
count, budget = int(sys.argv[1]), int(sys.argv[2])
ratio = count / budget
print(f"callgrind_gate: {count:,} instructions, {ratio:.3f} of the budget of {budget:,} (fails above 1.150)")
if ratio > 1.15:
    print("callgrind_gate: more than 15 % over the budget: find what grew (callgrind_annotate), or, if the cost "
          "is meant, update bench/callgrind_budget.txt in the same commit (README, Benchmarks)", file=sys.stderr)
    sys.exit(1)
PY
