#!/usr/bin/env bash
# Publishing to a real MQTT broker: a mosquitto of our own on 127.0.0.1 (a
# free port, a temporary configuration and persistence, stopped at the end)
# and mosquitto_sub as the subscriber.
#   - every row of a replay arrives on PREFIX/reading as --format jsonl prints it;
#   - the broker stopped mid-run and back just before the end: every row from
#     the first to the last arrives (QoS 1 may deliver one twice: counted,
#     allowed), the back-off notwithstanding;
#   - PREFIX/alarm holds each run's own state, retained, from its start to
#     its end, and again after a broker that lost it restarts;
#   - each capture's event is published on PREFIX/capture;
#   - two runs on one prefix each say so, and the status stays online while
#     one of them lives;
#   - kill -9 of mx840-log: PREFIX/status becomes "offline" (the last will),
#     also while an --on-alarm command runs, which holds none of the run's
#     descriptors (all close-on-exec);
#   - a wrong password: status 3 at the start; a broker that cannot be
#     reached: the run goes on, a full queue is said once, and the run ends
#     with status 5 saying why and where the rows are;
#   - a signal while the run waits for the broker's first answer ends it
#     cleanly;
#   - "online" only once the run records: a start refused for its table
#     publishes nothing, a replay that meets bad input ends "offline".
#
# usage: tst_mqtt.sh MX840_LOG MAKE_REPLAY
# Exits 77 (skipped) without mosquitto (packages mosquitto, mosquitto-clients);
# fails instead with CI=true or MX840_REQUIRE_SERVICES=1.
set -euo pipefail
mx840_log=$1
make_replay=$2

# shellcheck source=tests/support/require.sh
source "$(dirname "$0")/../support/require.sh"
for tool in mosquitto mosquitto_sub mosquitto_passwd; do
  command -v $tool > /dev/null || [ -x /usr/sbin/$tool ] ||
    unavailable "no $tool (packages mosquitto, mosquitto-clients)"
done
PATH=$PATH:/usr/sbin

work=$(mktemp -d)
broker_pid=
pids=()
finish() {
  for pid in "${pids[@]}" $broker_pid; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*"; exit 1; }

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
secure_port=$(free_port)
tls_port=$(free_port)
volatile_port=$(free_port)
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2> /dev/null
mosquitto_passwd -b -c "$work/passwords" bench right-password 2> /dev/null
chmod 0600 "$work/passwords"
cat > "$work/mosquitto.conf" << CONF
user $(id -un)
per_listener_settings true
persistence true
persistence_location $work/
autosave_interval 1
log_dest file $work/broker.log
listener $port 127.0.0.1
allow_anonymous true
listener $secure_port 127.0.0.1
allow_anonymous false
password_file $work/passwords
listener $tls_port 127.0.0.1
allow_anonymous true
certfile $work/cert.pem
keyfile $work/key.pem
CONF

cat > "$work/volatile.conf" << CONF
user $(id -un)
persistence false
log_dest none
listener $volatile_port 127.0.0.1
allow_anonymous true
CONF

wait_listening() {
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $1), 0.2)" 2> /dev/null && return
    sleep 0.1
  done
  fail "nothing listens on $1"
}
start_broker() {
  mosquitto -c "$work/mosquitto.conf" 2>> "$work/broker.err" & broker_pid=$!
  wait_listening $port
}
stop_broker() { kill "$broker_pid"; wait "$broker_pid" 2> /dev/null || true; broker_pid=; }

# The retained message of topic $1 on the broker at port $2 (the main one by default), or nothing.
retained() { timeout 5 mosquitto_sub -p "${2:-$port}" -h 127.0.0.1 -t "$1" -C 1 -W 1 2> /dev/null || true; }
# Waits up to $3 seconds for the retained message of topic $1 to match the pattern $2 (port $4).
# A deadline, not a count of looks: each look may itself take a second.
wait_retained() {
  local deadline=$((SECONDS + $3))
  until [[ "$(retained "$1" "${4:-$port}")" == $2 ]]; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
# Waits up to $3 seconds for file $1 to hold the text $2.
wait_said() {
  for _ in $(seq $(($3 * 10))); do
    grep -q -- "$2" "$1" 2> /dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Runs mx840-log with the arguments after the first three, its output into $1
# and its stderr into $2, until the command $3 succeeds (at most 60 s: a
# sanitized build starts slowly), then ends it as Ctrl+C does. Sets
# run_status to the run's exit status; returns 1 if $3 never succeeded.
run_until() {
  local out=$1 err=$2 condition=$3 pid
  shift 3
  "$mx840_log" "$@" > "$out" 2> "$err" & pid=$!
  for _ in $(seq 600); do
    $condition && break
    kill -0 $pid 2> /dev/null || break
    sleep 0.1
  done
  kill -INT $pid 2> /dev/null || true
  run_status=0
  wait $pid || run_status=$?
  $condition
}

# Subscribes to topic $2 on port $3 (QoS 1, with the mosquitto_sub options
# after it) into file $1, a "TOPIC PAYLOAD" line a message, and returns once
# the subscription stands: a retained marker on a topic of its own has come.
subscribe() {
  local into=$1 topic=$2 at=$3 marker=ready/$RANDOM$RANDOM
  shift 3
  mosquitto_pub -p "$at" -h 127.0.0.1 "$@" -r -t "$marker" -m ready
  timeout 120 mosquitto_sub -p "$at" -h 127.0.0.1 "$@" -q 1 -F '%t %p' -t "$topic" -t "$marker" > "$into" &
  pids+=($!)
  wait_said "$into" "^$marker ready" 30 || fail "the subscription to $topic did not stand"
}
# The payloads of topic $2 in the subscriber's file $1.
payloads() { sed -n "s|^$2 ||p" "$1"; }

# Waits up to $2 seconds for file $1 to hold $3 lines.
wait_lines() {
  for _ in $(seq $(($2 * 10))); do
    [ "$(wc -l < "$1")" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

# A port nothing may listen on while the test runs: bound here, never listened
# on, so a connection to it is refused (a port merely found free could be
# taken by another test running beside this one).
python3 -c "
import socket, time
s = socket.socket(); s.bind(('127.0.0.1', 0))
print(s.getsockname()[1], flush=True); time.sleep(600)" > "$work/closed.port" & pids+=($!)
wait_said "$work/closed.port" "[0-9]" 10 || fail "no port could be held closed"
closed_port=$(head -1 "$work/closed.port")

start_broker

echo "- a replay's rows arrive as jsonl prints them"
"$make_replay" 300 > "$work/replay.txt"
subscribe "$work/replay.sub" replay/reading "$port"
status=0
timeout 60 "$mx840_log" --replay "$work/replay.txt" --format jsonl --mqtt "mqtt://127.0.0.1:$port/replay" \
  > "$work/replay.jsonl" 2> "$work/replay.err" || status=$?
[ $status -eq 0 ] || fail "the replay ended with $status: $(cat "$work/replay.err")"
rows=$(wc -l < "$work/replay.jsonl")
[ "$rows" -ge 100 ] || fail "the replay recorded $rows rows"
arrived() { [ "$(payloads "$work/replay.sub" replay/reading | wc -l)" -ge "$rows" ]; }
for _ in $(seq 100); do arrived && break || sleep 0.1; done
payloads "$work/replay.sub" replay/reading > "$work/replay.arrived"
cmp "$work/replay.arrived" "$work/replay.jsonl" || fail "$(wc -l < "$work/replay.arrived") of $rows rows arrived, or not as jsonl prints them"

echo "- the alarm's last state stays on PREFIX/alarm, retained"
status=0
timeout 60 "$mx840_log" --replay "$work/replay.txt" --alarm-above 0 --mqtt "mqtt://127.0.0.1:$port/alarmed" \
  > /dev/null 2> "$work/alarm.err" || status=$?
[ $status -eq 0 ] || fail "the alarmed replay ended with $status: $(cat "$work/alarm.err")"
last=$(grep '"event":"alarm"' "$work/alarm.err" | tail -1)
[ -n "$last" ] || fail "no alarm was raised: $(cat "$work/alarm.err")"
retained=$(retained alarmed/alarm)
[ "$retained" = "$last" ] || fail "retained '$retained', the last change said '$last'"
for run in "none:" "clear:--alarm-above 1e9"; do
  # shellcheck disable=SC2086 # the options are words
  timeout 60 "$mx840_log" --replay "$work/replay.txt" ${run#*:} --mqtt "mqtt://127.0.0.1:$port/alarmed" \
    > /dev/null 2>> "$work/alarm.err" || fail "the run ended with $?: $(cat "$work/alarm.err")"
  [[ "$(retained alarmed/alarm)" == *"\"state\":\"${run%%:*}\""* ]] ||
    fail "after a run with ${run#*:}: '$(retained alarmed/alarm)'"
done

echo "- each capture's event arrives on PREFIX/capture as jsonl prints it"
mkdir "$work/captures"
subscribe "$work/capture.sub" captured/capture "$port"
timeout 60 "$mx840_log" --replay "$work/replay.txt" --format jsonl --alarm-above 0 --capture "$work/captures" \
  --mqtt "mqtt://127.0.0.1:$port/captured" > "$work/capture.jsonl" 2> "$work/capture.err" ||
  fail "the captured replay ended with $?: $(cat "$work/capture.err")"
grep '"event":"capture"' "$work/capture.jsonl" > "$work/capture.printed" || fail "no capture: $(cat "$work/capture.err")"
for _ in $(seq 100); do [ -n "$(payloads "$work/capture.sub" captured/capture)" ] && break || sleep 0.1; done
payloads "$work/capture.sub" captured/capture > "$work/capture.arrived"
cmp "$work/capture.arrived" "$work/capture.printed" || fail "published '$(cat "$work/capture.arrived")'"

echo "- a broker restarted without its store has the raised alarm again"
mosquitto -c "$work/volatile.conf" 2> /dev/null & volatile_pid=$!
pids+=($volatile_pid)
wait_listening $volatile_port
"$mx840_log" --simulate --alarm-above 0 --mqtt "mqtt://127.0.0.1:$volatile_port/volatile" \
  > /dev/null 2> "$work/volatile.err" & log_pid=$!
pids+=($log_pid)
wait_retained volatile/alarm '*"state":"above"*' 60 $volatile_port || fail "no alarm: $(cat "$work/volatile.err")"
raised=$(retained volatile/alarm $volatile_port)
kill $volatile_pid
wait $volatile_pid 2> /dev/null || true
mosquitto -c "$work/volatile.conf" 2> /dev/null & volatile_pid=$!
pids+=($volatile_pid)
wait_listening $volatile_port
# The reconnection's back-off reaches 16 s only at its fifth try.
wait_retained volatile/alarm '*"state":"above"*' 30 $volatile_port ||
  fail "the alarm was not published again: $(cat "$work/volatile.err")"
# The same message, its time and all: a new change of the alarm would be published anyway.
again=$(retained volatile/alarm $volatile_port)
[ "$again" = "$raised" ] || fail "before the restart '$raised', after it '$again': $(cat "$work/volatile.err")"
kill -INT $log_pid
wait $log_pid || fail "the run ended with $?: $(cat "$work/volatile.err")"

echo "- an honest status: a refused start never says online, a failed run ends offline"
"$mx840_log" --simulate --out "$work/held.xls" > /dev/null 2> "$work/holder.err" & holder=$!
pids+=($holder)
wait_said "$work/holder.err" "recording into" 60 || fail "$(cat "$work/holder.err")"
status=0
timeout 60 "$mx840_log" --replay "$work/replay.txt" --out "$work/held.xls" \
  --mqtt "mqtt://127.0.0.1:$port/refused" > /dev/null 2> "$work/refused.err" || status=$?
kill -INT $holder
wait $holder || fail "the run holding the table ended with $?: $(cat "$work/holder.err")"
[ $status -eq 3 ] || fail "a start refused for its table ended with $status: $(cat "$work/refused.err")"
[ -z "$(retained refused/status)" ] || fail "a refused start published '$(retained refused/status)'"
{ cat "$work/replay.txt"; echo "R 00  F7 3"; } > "$work/bad-replay.txt"
status=0
timeout 60 "$mx840_log" --replay "$work/bad-replay.txt" --mqtt "mqtt://127.0.0.1:$port/badinput" \
  > /dev/null 2> "$work/badinput.err" || status=$?
[ $status -eq 2 ] || fail "a replay with a bad line ended with $status: $(cat "$work/badinput.err")"
[ "$(retained badinput/status)" = offline ] || fail "after bad input the status is '$(retained badinput/status)'"
grep -q "rows published to the MQTT broker" "$work/badinput.err" ||
  fail "the end did not say what was published: $(cat "$work/badinput.err")"

echo "- two runs on one prefix: both say so, the status stays online while one lives"
"$mx840_log" --simulate --mqtt "mqtt://127.0.0.1:$port/twin" > /dev/null 2> "$work/twin1.err" & first=$!
pids+=($first)
wait_said "$work/twin1.err" "publishing to the MQTT broker" 60 || fail "$(cat "$work/twin1.err")"
"$mx840_log" --simulate --mqtt "mqtt://127.0.0.1:$port/twin" > /dev/null 2> "$work/twin2.err" & second=$!
pids+=($second)
for err in twin1 twin2; do
  wait_said "$work/$err.err" "another run publishes under twin/" 60 || fail "$err: $(cat "$work/$err.err")"
done
kill -INT $first
wait $first || fail "the first run ended with $?: $(cat "$work/twin1.err")"
wait_retained twin/status online 10 || fail "the status stayed '$(retained twin/status)' while a run lives"
kill -INT $second
wait $second || fail "the second run ended with $?: $(cat "$work/twin2.err")"
[ "$(retained twin/status)" = offline ] || fail "the status after both is '$(retained twin/status)'"

echo "- the broker stopped mid-run, back just before the end: every row arrives"
subscribe "$work/outage.sub" outage/reading "$port" -c -i keeper
timeout 120 "$mx840_log" --simulate --format jsonl --mqtt "mqtt://127.0.0.1:$port/outage" \
  > "$work/outage.jsonl" 2> "$work/outage.err" & log_pid=$!
pids+=($log_pid)
wait_said "$work/outage.err" "publishing to the MQTT broker" 60 || fail "$(cat "$work/outage.err")"
wait_lines "$work/outage.jsonl" 30 3 || fail "no rows recorded"
stop_broker
wait_said "$work/outage.err" "was lost" 30 || fail "the loss was not said: $(cat "$work/outage.err")"
sleep 4 # the scenario's outage: the publisher's back-off grows past the moment the broker is back
start_broker
kill -INT $log_pid # at once, while the publisher still waits out its back-off
wait $log_pid || fail "the run ended with $?: $(cat "$work/outage.err")"
! grep -q "were not published" "$work/outage.err" || fail "$(cat "$work/outage.err")"
grep -q "the connection to the MQTT broker at 127.0.0.1:$port was lost" "$work/outage.err" ||
  fail "the loss was not said: $(cat "$work/outage.err")"
grep -q "is back" "$work/outage.err" || fail "the return was not said: $(cat "$work/outage.err")"
rows=$(wc -l < "$work/outage.jsonl")
for _ in $(seq 150); do
  payloads "$work/outage.sub" outage/reading > "$work/outage.arrived"
  python3 - "$work/outage.arrived" "$rows" << 'PY' && break || sleep 0.1
import json, sys
nos = {json.loads(line)["No"] for line in open(sys.argv[1]) if line.strip()}
sys.exit(0 if nos >= set(range(1, int(sys.argv[2]) + 1)) else 1)
PY
done
payloads "$work/outage.sub" outage/reading > "$work/outage.arrived"
python3 - "$work/outage.arrived" "$work/outage.jsonl" << 'PY' || fail "rows were lost"
import json, sys
arrived = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
printed = [json.loads(line) for line in open(sys.argv[2]) if line.strip()]
wanted = {row["No"]: row for row in printed}
got = {row["No"]: row for row in arrived}
missing = sorted(set(wanted) - set(got))
wrong = [no for no in got if no in wanted and got[no] != wanted[no]]
print(f"  {len(printed)} rows recorded, {len(arrived)} messages, {len(arrived) - len(got)} duplicates, "
      f"{len(missing)} missing")
sys.exit(1 if missing or wrong else 0)
PY

echo "- kill -9 while an --on-alarm command runs: the status becomes offline"
# Started with nothing open but 0, 1 and 2, so that every other descriptor is the run's own.
python3 -c 'import os, sys; os.closerange(3, 65536); os.execv(sys.argv[1], sys.argv[1:])' \
  "$mx840_log" --simulate --mqtt "mqtt://127.0.0.1:$port/killed" --alarm-above 0 \
  --on-alarm "echo \$\$ >> $work/command.pid; exec sleep 60" > /dev/null 2> "$work/killed.err" &
log_pid=$!
pids+=($log_pid)
wait_retained killed/status online 60 || fail "never online: $(cat "$work/killed.err")"
wait_said "$work/command.pid" "" 60 || fail "the command did not run: $(cat "$work/killed.err")"
command_pid=$(head -1 "$work/command.pid")
pids+=($command_pid)
for fd in /proc/$log_pid/fdinfo/*; do
  number=${fd##*/}
  [ "$number" -le 2 ] && continue
  flags=$(awk '/^flags:/ { print $2 }' "$fd" 2> /dev/null) || continue
  [ -n "$flags" ] || continue # closed meanwhile
  (((8#$flags & 8#2000000) != 0)) || fail "fd $number ($(readlink /proc/$log_pid/fd/$number)) is not close-on-exec"
done
held=$(for fd in /proc/$command_pid/fd/*; do readlink "$fd"; done)
! grep -q "socket:" <<< "$held" || fail "the command holds a socket: $held"
kill -9 $log_pid
wait $log_pid 2> /dev/null || true
for _ in $(seq 50); do
  status=$(timeout 5 mosquitto_sub -p "$port" -h 127.0.0.1 -t killed/status -C 1 -W 1 2> /dev/null || true)
  [ "$status" = offline ] && break
  sleep 0.2
done
[ "$status" = offline ] || fail "the status after kill -9 is \"$status\""

echo "- a wrong password: status 3 at the start; the right one publishes"
set +e
MX840_MQTT_PASSWORD=wrong timeout 30 "$mx840_log" --simulate \
  --mqtt "mqtt://bench@127.0.0.1:$secure_port/secured" > /dev/null 2> "$work/login.err"
status=$?
set -e
[ $status -eq 3 ] || fail "a wrong password gave status $status: $(cat "$work/login.err")"
grep -q "was refused: Connection Refused: not authorised" "$work/login.err" || fail "no reason given: $(cat "$work/login.err")"
# The right one: a row arrives at a subscriber, and the run ends with status 0.
timeout 120 mosquitto_sub -p "$secure_port" -h 127.0.0.1 -u bench -P right-password -q 1 -t secured/reading -C 1 \
  > "$work/secured.sub" & pids+=($!)
secured_row() { grep -q '"No"' "$work/secured.sub"; }
MX840_MQTT_PASSWORD=right-password run_until /dev/null "$work/login.err" secured_row \
  --simulate --mqtt "mqtt://bench@127.0.0.1:$secure_port/secured" || fail "the right password: $(cat "$work/login.err")"
[ $run_status -eq 0 ] || fail "the right password: status $run_status: $(cat "$work/login.err")"

echo "- a password without a user is said to be unused"
said_unused() { grep -q "the password is not used" "$work/nouser.err"; }
MX840_MQTT_PASSWORD=unused run_until /dev/null "$work/nouser.err" said_unused \
  --simulate --mqtt "mqtt://127.0.0.1:$port/nouser" || fail "$(cat "$work/nouser.err")"
[ $run_status -eq 0 ] || fail "status $run_status: $(cat "$work/nouser.err")"

echo "- TLS: a certificate the system's CAs do not vouch for is status 3; one they do publishes"
set +e
SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt timeout 30 "$mx840_log" --simulate \
  --mqtt "mqtts://127.0.0.1:$tls_port/tls" > /dev/null 2> "$work/tls.err"
status=$?
set -e
[ $status -eq 3 ] || fail "an unknown certificate gave status $status: $(cat "$work/tls.err")"
grep -q "was refused: the TLS handshake failed: certificate verify failed" "$work/tls.err" || fail "$(cat "$work/tls.err")"
timeout 120 mosquitto_sub -p "$tls_port" -h 127.0.0.1 --cafile "$work/cert.pem" -q 1 -t tls/reading -C 1 \
  > "$work/tls.sub" & pids+=($!)
tls_row() { grep -q '"No"' "$work/tls.sub"; }
SSL_CERT_FILE=$work/cert.pem run_until /dev/null "$work/tls.err" tls_row \
  --simulate --mqtt "mqtts://127.0.0.1:$tls_port/tls" || fail "TLS with a known certificate: $(cat "$work/tls.err")"
[ $run_status -eq 0 ] || fail "TLS with a known certificate: status $run_status: $(cat "$work/tls.err")"

echo "- no broker: the run records, a full queue is said once, the end says where the rows are"
# Long enough for twenty rows to be dropped, so that "once" means something.
many_dropped() { [ "$(wc -l < "$work/nowhere.tsv")" -ge 25 ]; }
run_until "$work/nowhere.tsv" "$work/nowhere.err" many_dropped \
  --simulate --mqtt "mqtt://127.0.0.1:$closed_port/nowhere" --mqtt-queue 5 || fail "$(cat "$work/nowhere.err")"
[ $run_status -eq 5 ] || fail "status $run_status: $(cat "$work/nowhere.err")"
grep -q "cannot be reached" "$work/nowhere.err" || fail "$(cat "$work/nowhere.err")"
[ "$(grep -c "the MQTT queue is full (5 rows)" "$work/nowhere.err")" -eq 1 ] || fail "$(cat "$work/nowhere.err")"
dropped=$(sed -n 's/.* \([0-9]*\) rows were dropped from the full MQTT queue.*/\1/p' "$work/nowhere.err")
[ "${dropped:-0}" -ge 20 ] || fail "dropped '$dropped': $(cat "$work/nowhere.err")"
grep -q "rows were not published: .*Connection refused (they are only in the rows printed on standard output)" \
  "$work/nowhere.err" || fail "$(cat "$work/nowhere.err")"

echo "- a run that never reaches its broker ends with status 5 and the likely cause"
# A port taken by something else: it answers in another tongue and hangs up.
python3 -c "
import socket
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(5)
print('listening on', s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept(); c.recv(100); c.sendall(b'HTTP/1.1 400 Bad Request\r\n\r\n'); c.close()" > "$work/taken.out" &
pids+=($!)
wait_said "$work/taken.out" listening 10 || fail "the other listener did not start"
taken_port=$(sed -n 's/^listening on //p' "$work/taken.out")
for case in "$tls_port/plain:if port $tls_port is for TLS, give mqtts://" \
  "$taken_port/taken:could not be reached: the connection was closed" \
  "$closed_port/table:(they are in $work/unsent.xls)"; do
  status=0
  timeout 60 "$mx840_log" --replay "$work/replay.txt" --out "$work/unsent.xls" \
    --mqtt "mqtt://127.0.0.1:${case%%:*}" > /dev/null 2> "$work/unsent.err" || status=$?
  [ $status -eq 5 ] || fail "status $status: $(cat "$work/unsent.err")"
  grep -qF "${case#*:}" "$work/unsent.err" || fail "$(cat "$work/unsent.err")"
done

echo "- a signal while the run waits for the broker's first answer ends it cleanly"
python3 -c "
import socket, sys, time
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(5)
print('listening on', s.getsockname()[1], flush=True)
connection, _ = s.accept(); print('accepted', flush=True); time.sleep(60)" > "$work/silent.out" & pids+=($!)
wait_said "$work/silent.out" listening 10 || fail "the silent listener did not start"
silent_port=$(sed -n 's/^listening on //p' "$work/silent.out")
"$mx840_log" --simulate --mqtt "mqtt://127.0.0.1:$silent_port/silent" > /dev/null 2> "$work/silent.err" &
log_pid=$!
wait_said "$work/silent.out" accepted 60 || fail "mx840-log did not connect: $(cat "$work/silent.err")"
kill -INT $log_pid
status=0
wait $log_pid || status=$?
[ $status -eq 0 ] || fail "a signal during the start ended the run with $status: $(cat "$work/silent.err")"
echo PASS
