#!/usr/bin/env bash
# Frame time of the renderer under Mesa's software renderer at two sizes, the
# window player's start-up time to its first presented frame (under Xvfb), and
# peak memory. Targets: under 8 ms a frame at 540 x 960, first frame under
# 300 ms, under 200 MB. Run after a release build.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=build/release/bayline
script=$(mktemp)
python3 -c 'import json; print(json.dumps({"actions": json.load(open("tests/data/solutions.json"))["levels"]["3"]}))' > "$script"
for size in 540x960 1080x1920; do
  echo "== shot of level 3 at $size (every frame drawn)"
  /usr/bin/time -f '{"peak_rss_MB": %M}' "$exe" shot --scene gameplay --level 3 --input "$script" --seconds 6 \
    --size "$size" --out /tmp/bayline-bench.png --stats 2>&1 | sed 's/"peak_rss_MB": \([0-9]*\)/"peak_rss_KB": \1/'
done
echo "== the same at 540x960 with each way of smoothing edges (the default is chosen by the renderer)"
for aa in off filter msaa; do
  BAYLINE_AA=$aa "$exe" shot --scene gameplay --level 3 --input "$script" --seconds 6 --size 540x960 \
    --out /tmp/bayline-bench.png --stats | python3 -c 'import json,sys; d=json.load(sys.stdin); print(d["anti_aliasing"], round(d["mean_frame_ms"], 2), "ms")'
done
if command -v Xvfb >/dev/null; then
  echo "== window player under Xvfb"
  Xvfb :77 -screen 0 540x960x24 >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  DISPLAY=:77 /usr/bin/time -f '{"peak_rss_KB": %M}' "$exe" play --fresh --level 3 --quit-after 5 --stats 2>&1 || true
  kill "$xvfb"
fi
rm -f "$script"
