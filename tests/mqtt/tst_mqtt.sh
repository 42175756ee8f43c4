#!/usr/bin/env bash
# Publishing to a real MQTT broker: a mosquitto of our own on 127.0.0.1 (a
# free port, a temporary configuration and persistence, stopped at the end)
# and mosquitto_sub as the subscriber.
#   - every row of a replay arrives on PREFIX/reading as --format jsonl prints it;
#   - the broker stopped mid-run and started again: every row from the first
#     to the last arrives (QoS 1 may deliver one twice: counted, allowed);
#   - the last alarm change stays on PREFIX/alarm, retained;
#   - kill -9 of mx840-log: PREFIX/status becomes "offline" (the last will);
#   - a wrong password: status 3 at the start; a broker that cannot be
#     reached: the run goes on, and a full queue is said once.
#
# usage: tst_mqtt.sh MX840_LOG MAKE_REPLAY
# Exits 77 (skipped) without mosquitto (packages mosquitto, mosquitto-clients).
set -euo pipefail
mx840_log=$1
make_replay=$2

skip() { echo "SKIP: $*"; exit 77; }
for tool in mosquitto mosquitto_sub mosquitto_passwd; do
  command -v $tool > /dev/null || [ -x /usr/sbin/$tool ] || skip "no $tool"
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
closed_port=$(free_port)
tls_port=$(free_port)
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

start_broker() {
  mosquitto -c "$work/mosquitto.conf" 2>> "$work/broker.err" & broker_pid=$!
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2> /dev/null && return
    sleep 0.1
  done
  fail "the broker does not listen on $port"
}
stop_broker() { kill "$broker_pid"; wait "$broker_pid" 2> /dev/null || true; broker_pid=; }

# Runs mx840-log with the arguments after the first three, its output into $1
# and its stderr into $2, until it has said $3 (at most 60 s: a sanitized build
# starts slowly), then ends it as Ctrl+C does. Returns 1 if it never said it.
run_until_said() {
  local out=$1 err=$2 said=$3 pid
  shift 3
  "$mx840_log" "$@" > "$out" 2> "$err" & pid=$!
  for _ in $(seq 600); do
    grep -q "$said" "$err" && break
    kill -0 $pid 2> /dev/null || break
    sleep 0.1
  done
  kill -INT $pid 2> /dev/null || true
  wait $pid 2> /dev/null || true
  grep -q "$said" "$err"
}

# Waits up to $2 seconds for file $1 to hold $3 lines.
wait_lines() {
  for _ in $(seq $(($2 * 10))); do
    [ "$(wc -l < "$1")" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

start_broker

echo "- a replay's rows arrive as jsonl prints them"
"$make_replay" 300 > "$work/replay.txt"
timeout 60 mosquitto_sub -p "$port" -h 127.0.0.1 -q 1 -t replay/reading > "$work/replay.sub" & pids+=($!)
sleep 0.5
status=0
timeout 60 "$mx840_log" --replay "$work/replay.txt" --format jsonl --mqtt "mqtt://127.0.0.1:$port/replay" \
  > "$work/replay.jsonl" 2> "$work/replay.err" || status=$?
[ $status -eq 0 ] || fail "the replay ended with $status: $(cat "$work/replay.err")"
rows=$(wc -l < "$work/replay.jsonl")
[ "$rows" -ge 100 ] || fail "the replay recorded $rows rows"
wait_lines "$work/replay.sub" 10 "$rows" || fail "$(wc -l < "$work/replay.sub") of $rows rows arrived"
cmp "$work/replay.sub" "$work/replay.jsonl" || fail "what arrived is not what jsonl prints"

echo "- the alarm's last state stays on PREFIX/alarm, retained"
status=0
timeout 60 "$mx840_log" --replay "$work/replay.txt" --alarm-above 0 --mqtt "mqtt://127.0.0.1:$port/alarmed" \
  > /dev/null 2> "$work/alarm.err" || status=$?
[ $status -eq 0 ] || fail "the alarmed replay ended with $status: $(cat "$work/alarm.err")"
last=$(grep '"event":"alarm"' "$work/alarm.err" | tail -1)
[ -n "$last" ] || fail "no alarm was raised: $(cat "$work/alarm.err")"
retained=$(timeout 10 mosquitto_sub -p "$port" -h 127.0.0.1 -t alarmed/alarm -C 1 -W 5) || true
[ "$retained" = "$last" ] || fail "retained '$retained', the last change said '$last'"

echo "- the broker stopped and started again mid-run: every row arrives"
timeout 120 mosquitto_sub -p "$port" -h 127.0.0.1 -q 1 -c -i keeper -t outage/reading > "$work/outage.sub" & pids+=($!)
sleep 0.5
timeout 120 "$mx840_log" --simulate --format jsonl --mqtt "mqtt://127.0.0.1:$port/outage" \
  > "$work/outage.jsonl" 2> "$work/outage.err" & log_pid=$!
pids+=($log_pid)
sleep 3
stop_broker
sleep 4
start_broker
sleep 4
kill -INT $log_pid
wait $log_pid || fail "the run ended with $?: $(cat "$work/outage.err")"
grep -q "the connection to the MQTT broker at 127.0.0.1:$port was lost" "$work/outage.err" ||
  fail "the loss was not said: $(cat "$work/outage.err")"
grep -q "is back" "$work/outage.err" || fail "the return was not said: $(cat "$work/outage.err")"
rows=$(wc -l < "$work/outage.jsonl")
for _ in $(seq 150); do
  python3 - "$work/outage.sub" "$rows" << 'PY' && break || sleep 0.1
import json, sys
nos = {json.loads(line)["No"] for line in open(sys.argv[1]) if line.strip()}
sys.exit(0 if nos >= set(range(1, int(sys.argv[2]) + 1)) else 1)
PY
done
python3 - "$work/outage.sub" "$work/outage.jsonl" << 'PY' || fail "rows were lost"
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

echo "- kill -9: the status becomes offline"
"$mx840_log" --simulate --mqtt "mqtt://127.0.0.1:$port/killed" > /dev/null 2> "$work/killed.err" &
log_pid=$!
pids+=($log_pid)
for _ in $(seq 100); do
  [ "$(timeout 5 mosquitto_sub -p "$port" -h 127.0.0.1 -t killed/status -C 1 -W 1 2> /dev/null || true)" = online ] && break
  sleep 0.1
done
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
MX840_MQTT_PASSWORD=right-password run_until_said /dev/null "$work/login.err" "publishing to the MQTT broker" \
  --simulate --mqtt "mqtt://bench@127.0.0.1:$secure_port/secured" || fail "the right password: $(cat "$work/login.err")"

echo "- TLS: a certificate the system's CAs do not vouch for is status 3; one they do publishes"
set +e
SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt timeout 30 "$mx840_log" --simulate \
  --mqtt "mqtts://127.0.0.1:$tls_port/tls" > /dev/null 2> "$work/tls.err"
status=$?
set -e
[ $status -eq 3 ] || fail "an unknown certificate gave status $status: $(cat "$work/tls.err")"
grep -q "was refused: the TLS handshake failed: certificate verify failed" "$work/tls.err" || fail "$(cat "$work/tls.err")"
SSL_CERT_FILE=$work/cert.pem run_until_said /dev/null "$work/tls.err" "publishing to the MQTT broker" \
  --simulate --mqtt "mqtts://127.0.0.1:$tls_port/tls" || fail "TLS with a known certificate: $(cat "$work/tls.err")"

echo "- no broker: the run records, and a full queue is said once"
run_until_said "$work/nowhere.tsv" "$work/nowhere.err" "the MQTT queue is full" \
  --simulate --mqtt "mqtt://127.0.0.1:$closed_port/nowhere" --mqtt-queue 5 || true
[ "$(wc -l < "$work/nowhere.tsv")" -gt 5 ] || fail "the run recorded $(wc -l < "$work/nowhere.tsv") rows"
grep -q "cannot be reached" "$work/nowhere.err" || fail "$(cat "$work/nowhere.err")"
[ "$(grep -c "the MQTT queue is full (5 rows)" "$work/nowhere.err")" -eq 1 ] || fail "$(cat "$work/nowhere.err")"
grep -q "rows were dropped" "$work/nowhere.err" || fail "$(cat "$work/nowhere.err")"
echo PASS
