#!/usr/bin/env bash
# Unpacking speed and memory of libkob, measured against gzip in the same run.
#
# 1. An archive of 200 compressed members totalling 100 MB of text-like data is unpacked with
#    libkob, and the very same gzip streams are expanded with `gzip -dc` (one process over all
#    members into one file: gzip's best case). Best of several runs each; ours must reach at least
#    0.8 of gzip's speed. The loop of one `gzip -dc` per member is printed for reference.
# 2. An archive with one 1 GB stored member is unpacked under /usr/bin/time -v; the peak resident
#    set must stay under 64 MB.
#
# The data lives in a temporary folder that is removed at the end. Environment:
#   KOB_BENCH_TOOL   a built kob_bench_tool (default: build it in build/kob-bench, Release)
#   KOB_BENCH_RUNS   runs per measurement (default 3)
#   TMPDIR           where the data goes (about 2.2 GB are needed)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
runs=${KOB_BENCH_RUNS:-3}

tool=${KOB_BENCH_TOOL:-}
if [ -z "$tool" ]; then
  build=$top/build/kob-bench
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVIO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target kob_bench_tool >/dev/null
  tool=$build/bin/kob_bench_tool
fi
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d "${TMPDIR:-/tmp}/kob-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
best() { printf '%s\n' "$@" | sort -g | head -n1; }

# --- 1. speed against gzip ----------------------------------------------------------------------
"$tool" text "$work/text" 200 $((100 * 1024 * 1024))
"$tool" pack-dir "$work/text" "$work/text.KOB" lecture >/dev/null
"$tool" members "$work/text.KOB" "$work/members"
compressed=$(cat "$work"/members/*.gz | wc -c)
expanded=$(cat "$work"/text/* | wc -c)
rm -rf "$work/text"
mkdir -p "$work/dest"

ours=() gzip_one=() gzip_loop=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/dest/lecture"
  t0=$(now); "$tool" unpack "$work/text.KOB" "$work/dest"; t1=$(now)
  ours+=("$(elapsed "$t0" "$t1")")

  rm -f "$work/gzip.out"
  t0=$(now); gzip -dc "$work"/members/*.gz >"$work/gzip.out"; t1=$(now)
  gzip_one+=("$(elapsed "$t0" "$t1")")

  rm -rf "$work/gzip"; mkdir -p "$work/gzip"
  t0=$(now)
  for f in "$work"/members/*.gz; do gzip -dc "$f" >"$work/gzip/$(basename "$f" .gz)"; done
  t1=$(now)
  gzip_loop+=("$(elapsed "$t0" "$t1")")
done
check=$(cat "$work"/dest/lecture/page*.qvo | wc -c)
[ "$check" -eq "$expanded" ] || { echo "unpacked $check bytes, expected $expanded" >&2; exit 1; }
rm -rf "$work/dest/lecture" "$work/gzip" "$work/gzip.out" "$work/members" "$work/text.KOB"

t_ours=$(best "${ours[@]}")
t_gzip=$(best "${gzip_one[@]}")
t_loop=$(best "${gzip_loop[@]}")
ratio=$(awk -v g="$t_gzip" -v o="$t_ours" 'BEGIN { printf "%.2f", g / o }')
echo "200 members, $((expanded / 1048576)) MB expanded from $((compressed / 1048576)) MB (best of $runs runs)"
echo "  libkob unpack           ${t_ours} s  $(awk -v b="$expanded" -v t="$t_ours" 'BEGIN { printf "%.0f", b / t / 1048576 }') MB/s"
echo "  gzip -dc, one process   ${t_gzip} s"
echo "  gzip -dc per member     ${t_loop} s"
echo "  speed relative to gzip  ${ratio} (target >= 0.80)"
speed_ok=$(awk -v r="$ratio" 'BEGIN { print (r >= 0.8) ? 1 : 0 }')

# --- 2. memory with a 1 GB stored member ---------------------------------------------------------
mkdir -p "$work/big"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$work/big/video.wmv"
"$tool" pack-dir "$work/big" "$work/big.KOB" big >/dev/null
rm -rf "$work/big"
/usr/bin/time -v "$tool" unpack "$work/big.KOB" "$work/dest" 2>"$work/time.txt"
size=$(stat -c %s "$work/dest/big/video.wmv")
[ "$size" -eq $((1024 * 1024 * 1024)) ] || { echo "unpacked $size bytes of 1 GB" >&2; exit 1; }
rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time.txt")
echo "1 GB stored member: peak RSS $((rss / 1024)) MB (target < 64 MB), wall ${wall}"
memory_ok=$((rss < 64 * 1024 ? 1 : 0))

[ "$speed_ok" -eq 1 ] && [ "$memory_ok" -eq 1 ] && echo "PASS" && exit 0
echo "FAIL"
exit 1
