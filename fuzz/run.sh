#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for a fixed number of
# inputs with its seeds and dictionary, from a fresh corpus, with a fixed seed
# each: the same inputs on any machine, however fast or busy, so the verdict
# never depends on the clock. Prints per target the inputs run and whether a
# crash was found; a crash (or a leak, timeout or out-of-memory) prints the
# input and the sanitizer report and makes the script exit 1.
#   bash fuzz/run.sh [TARGET...]        targets: loader script prefs (all by default)
#   FUZZ_RUNS=1000000 bash fuzz/run.sh  more inputs per target (default: about 20 s each)
#   FUZZ_SECONDS=300 bash fuzz/run.sh   run for a time instead, for long hunts by hand
# The store target stops at a wrong value read without a word, as at a crash;
# BAYLINE_STORE_DAMAGE_REQUIRED=0 makes it count them and go on (scripts/test
# can set it to report only); the counts are printed.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(loader script prefs)

declare -A seed=([loader]=101 [script]=202 [prefs]=303)
declare -A dict=([loader]=loader.dict [script]=script.dict [prefs]=prefs.dict)
# Inputs per target: about 20 s each on one core of a development machine.
declare -A runs=([loader]=30000 [script]=200000 [prefs]=2000)
for t in "${targets[@]}"; do
  if [ -z "${seed[$t]+x}" ]; then
    echo "fuzz/run.sh: unknown target '$t' (loader, script, prefs)" >&2
    exit 2
  fi
done

cmake --preset fuzz -DBAYLINE_WERROR=ON >/dev/null || exit 2
# Only what the fuzzing needs: not the window player.
cmake --build --preset fuzz -j "$(nproc)" --target fuzz_make_seeds "${targets[@]/#/fuzz_}" || exit 2

bin="$PWD/build/fuzz/fuzz"
work="$PWD/build/fuzz/fuzz-run"
rm -rf "$work"
mkdir -p "$work"
"$bin/fuzz_make_seeds" . "$work/seeds" || exit 2

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# Reports with file and line: Debian's clang keeps its symbolizer under its own name.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && ! command -v llvm-symbolizer >/dev/null && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi

# One target a core at once (each fuzzer is one process); every target's
# verdict is its own, so running them side by side changes none.
fuzz_one() {
  local t=$1 args
  mkdir -p "$work/corpus/$t" "$work/artifacts/$t"
  # -timeout only catches an input that hangs.
  args=(-rss_limit_mb=2048 -timeout=60 -seed="${seed[$t]}" -print_final_stats=1 -artifact_prefix="$work/artifacts/$t/")
  if [ -n "$seconds" ]; then args+=(-max_total_time="$seconds"); else args+=(-runs="${FUZZ_RUNS:-${runs[$t]}}"); fi
  [ -n "${dict[$t]}" ] && args+=(-dict="$work/seeds/${dict[$t]}")
  # libFuzzer runs in the scratch folder so that nothing strays into the tree.
  (cd "$work" && TMPDIR="$PWD" "$bin/fuzz_$t" "${args[@]}" "corpus/$t" "seeds/$t") >"$work/$t.log" 2>&1
  echo $? >"$work/$t.rc"
}
at_once=$(nproc)
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n; done
  fuzz_one "$t" &
done
wait

failed=()
for t in "${targets[@]}"; do
  log="$work/$t.log"
  rc=$(cat "$work/$t.rc" 2>/dev/null || echo 2)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(grep -Eo 'exec/s: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+')
  artifact=$(find "$work/artifacts/$t" -type f | head -1)
  if [ $rc -eq 0 ] && [ -z "$artifact" ]; then
    printf '%-7s %10s inputs run (%s/s), no crash\n' "$t" "${runs:-?}" "${speed:-?}"
    # What a target counted without stopping (the store's wrong values, for now).
    grep -E "^fuzz_$t: [0-9]+ of [0-9]+ inputs" "$log" | sed 's/^/        /'
    continue
  fi
  failed+=("$t")
  printf '%-7s %10s inputs run (%s/s), CRASH (exit %d)\n' "$t" "${runs:-?}" "${speed:-?}" "$rc"
  echo "----- $t: sanitizer report (full log: $log)"
  # The report, without the progress lines and the dictionary listing.
  grep -Ev '^(#[0-9]+|INFO:|[[:space:]]+NEW_FUNC|"|###### |MS: |0x[0-9a-f]+,|Base64:|stat::)' "$log" | cut -c1-240 | head -n 60
  if [ -n "$artifact" ]; then
    size=$(stat -c %s "$artifact")
    echo "----- $t: the input ($size bytes, first 512 shown; kept in $artifact)"
    head -c 512 "$artifact" | od -A d -c -w32
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: crash found in: ${failed[*]}"
  exit 1
fi
echo "fuzz: no crash in ${targets[*]}"
