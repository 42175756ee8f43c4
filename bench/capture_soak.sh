#!/usr/bin/env bash
# Triggered capture over a long live run: mx840-log on the simulated meter
# playing a minute of 50.00 RPM with a 5-second excursion to 150.00 RPM, in
# a loop, for MINUTES; then the capture files, their rows, the rows the
# run recorded and its peak memory.
#
# usage: bench/capture_soak.sh BUILD_DIR MINUTES
set -euo pipefail
build=$1
minutes=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/captures"
"$build/bench/make_replay" 540 540 45 > "$work/minute.replay"
status=0
/usr/bin/time -f '%M' -o "$work/peak" timeout -s INT "$((minutes * 60))" \
  "$build/app/mx840-log" --simulate="$work/minute.replay" --format jsonl --alarm-above 100 \
  --capture "$work/captures" --limit limitless --out "$work/run.xls" > "$work/run.jsonl" 2> "$work/run.err" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 124 ] || { echo "mx840-log ended with $status"; cat "$work/run.err"; exit 1; }
files=$(find "$work/captures" -name '*.xls' | wc -l)
captured=$(cat "$work/captures"/*.xls 2> /dev/null | grep -c $'\tRPM' || true)
events=$(grep -c '"event":"capture"' "$work/run.jsonl" || true)
recorded=$(grep -c '"No"' "$work/run.jsonl" || true)
echo "minutes $minutes: $files capture files ($events announced), $captured rows in them," \
  "$recorded rows recorded, peak resident $(($(tail -1 "$work/peak") / 1024)) MiB"
