#!/usr/bin/env bash
# Frame times of the renderer under Mesa's software renderer at two sizes, the
# worst frame as the level-complete page opens, the window player's start-up
# to its first presented frame and its peak memory (under Xvfb), each with its
# ratio to its budget (see bench/render_bench.py). Run after a release build;
# BASE=path/to/bayline measures another build alongside, alternating.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 bench/render_bench.py ${BASE:+--base "$BASE"} "$@"
