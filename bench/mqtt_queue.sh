#!/usr/bin/env bash
# What publishing costs a replay, measured from outside: the same replay
# without --mqtt, with a local broker present, and with the broker away (every
# row then waits in the queue to the end). Prints wall time and peak resident
# memory of each, and the bytes a waiting row costs (away minus without).
#
#   bench/mqtt_queue.sh MX840_LOG MAKE_REPLAY [FRAMES]
#
# FRAMES (200000 by default) makes about half as many rows.
set -euo pipefail
mx840_log=$1
make_replay=$2
frames=${3:-200000}
PATH=$PATH:/usr/sbin
work=$(mktemp -d)
broker=
trap '[ -n "$broker" ] && kill $broker 2> /dev/null; rm -rf "$work"' EXIT
"$make_replay" "$frames" > "$work/replay.txt"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\nlog_dest none\n' "$port" > "$work/mosquitto.conf"

# Runs the replay with the given options; prints "SECONDS KB ROWS".
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$mx840_log" --replay "$work/replay.txt" --limit limitless "$@" \
    > "$work/rows" 2> /dev/null || true
  echo "$(tail -1 "$work/time") $(wc -l < "$work/rows")" # time says a non-zero status first
}
read -r plain_s plain_kb rows <<< "$(measure)"
mosquitto -c "$work/mosquitto.conf" & broker=$!
python3 -c "import socket, time
for _ in range(100):
    try: socket.create_connection(('127.0.0.1', $port), 0.2); break
    except OSError: time.sleep(0.1)"
read -r present_s present_kb _ <<< "$(measure --mqtt "mqtt://127.0.0.1:$port/bench")"
kill $broker
wait $broker 2> /dev/null || true
broker=
read -r away_s away_kb _ <<< "$(measure --mqtt "mqtt://127.0.0.1:$port/bench")"
echo "$rows rows"
echo "without --mqtt:  $plain_s s, peak RSS $((plain_kb / 1024)) MiB"
echo "broker present:  $present_s s, peak RSS $((present_kb / 1024)) MiB"
echo "broker away:     $away_s s, peak RSS $((away_kb / 1024)) MiB, $(((away_kb - plain_kb) * 1024 / rows)) bytes a waiting row"
