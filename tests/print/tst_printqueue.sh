#!/usr/bin/env bash
# Prints reports through a real print queue: a CUPS scheduler of our own on
# 127.0.0.1 (a temporary configuration, spool and port, stopped at the end)
# with a cups-pdf queue. What comes out of the queue must put every line and
# word of ink where the PDF export puts it (within 0.6 mm), on A4; a queue
# that refuses jobs, or does not exist, gives status 3 and the reason; a print
# system that stops answering is given up after 30 seconds, or at once on a
# signal, with that reason. The queue is a cups-pdf instance of its own
# (/etc/cups/cups-pdf-NAME.conf, removed at the end) writing into the test's
# folder, so no other job's file can be taken for the test's.
#
# usage: tst_printqueue.sh MX840_LOG INKPLACES_PY
# Exits 77 (skipped) where it cannot run: no cupsd, no cups-pdf, not root
# (the cups-pdf backend runs as root to write the user's file), no mosquitto;
# fails instead with CI=true or MX840_REQUIRE_SERVICES=1.
set -euo pipefail
mx840_log=$1
inkplaces=$2

# shellcheck source=tests/support/require.sh
source "$(dirname "$0")/../support/require.sh"
command -v cupsd > /dev/null || unavailable "no cupsd (package cups)"
[ -x /usr/lib/cups/backend/cups-pdf ] || unavailable "no cups-pdf backend (package printer-driver-cups-pdf)"
[ "$(id -u)" -eq 0 ] || unavailable "the cups-pdf backend runs only under a scheduler started as root"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

work=$(mktemp -d)
cupsd_pid=
queue=mx840test$$
instance_conf=/etc/cups/cups-pdf-$queue.conf
finish() {
  [ -n "$cupsd_pid" ] && kill -CONT "$cupsd_pid" 2> /dev/null && kill "$cupsd_pid" 2> /dev/null &&
    wait "$cupsd_pid" 2> /dev/null || true
  rm -f "$instance_conf"
  rm -rf "$work"
}
trap finish EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work"/{conf,spool/tmp,cache,state,log,runtime}
chmod 0700 "$work/runtime"
cat > "$work/conf/cupsd.conf" << CONF
Listen 127.0.0.1:$port
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$work/conf/cups-files.conf" << CONF
ServerRoot $work/conf
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
User lp
Group lp
SystemGroup root
Sandboxing Relaxed
CONF
chmod 0755 "$work"
chown -R root:lp "$work/spool"
chmod 0710 "$work/spool"
chmod 1770 "$work/spool/tmp"

cupsd -f -c "$work/conf/cupsd.conf" -s "$work/conf/cups-files.conf" > "$work/log/cupsd" 2>&1 &
cupsd_pid=$!
export CUPS_SERVER=127.0.0.1:$port
# lpstat -r exits 0 whether the scheduler runs or not: wait for what it says.
for _ in $(seq 100); do
  lpstat -r 2> /dev/null | grep -q "scheduler is running" && break
  sleep 0.1
done
lpstat -r | grep -q "scheduler is running" || { cat "$work/log/cupsd" "$work/log/error_log" 2> /dev/null; exit 1; }
out_dir=$work/pdf
mkdir -m 0777 "$out_dir"
# Its spool too: two instances at once would each spool their job 1 to the
# same file in the shared one.
mkdir -m 0755 "$work/cups-pdf-spool"
printf 'Out %s\nAnonDirName %s\nSpool %s\nLabel 0\n' "$out_dir" "$out_dir" "$work/cups-pdf-spool" > "$instance_conf"
lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P "$ppd" 2> /dev/null
# A queue whose paper is Letter: the report must still come out on A4.
lpadmin -p "$queue" -o PageSize=Letter

# A table of 75 rows: two pages of the data report and the start of a third.
{
  printf 'No\tTime\tValue\tUnit\r\n'
  for i in $(seq 75); do printf '%d\t09:00:%02d\t%d.5\tRPM\r\n' "$i" $((i % 60)) $((1000 + i)); done
} > "$work/table.xls"

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime
"$mx840_log" --open "$work/table.xls" --report data --export "$work/exported.pdf"
"$mx840_log" --open "$work/table.xls" --report data --print "$queue"

# cups-pdf writes the job's PDF into the instance's folder once the job completes.
printed=
for _ in $(seq 300); do
  for f in "$out_dir"/*.pdf; do
    [ -e "$f" ] && printed=$f
  done
  [ -n "$printed" ] && ! lpstat -o "$queue" | grep -q . && break
  sleep 0.1
done
[ -n "$printed" ] || { echo "no PDF came out of the queue"; tail "$work/log/error_log"; exit 1; }
mv "$printed" "$work/printed.pdf"
# The page count of the PDF $1; fails where pdfinfo does or gives none.
pages() { pdfinfo "$1" | sed -n 's/^Pages: *//p' | grep -xE '[0-9]+'; }
printed_pages=$(pages "$work/printed.pdf") || { echo "no page count for the printed PDF"; exit 1; }
exported_pages=$(pages "$work/exported.pdf") || { echo "no page count for the exported PDF"; exit 1; }
[ "$printed_pages" = "$exported_pages" ] || { echo "$printed_pages pages printed, $exported_pages exported"; exit 1; }
pdfinfo "$work/printed.pdf" | grep -q "(A4)" || { echo "not printed on A4"; exit 1; }
for page in 1 3; do
  # The check's own status decides: a placement off by more than 0.6 mm fails the test.
  placed=$(python3 "$inkplaces" "$work/exported.pdf" "$work/printed.pdf" "$page" 0.6) || { echo "page $page: $placed"; exit 1; }
  echo "page $page: $placed"
done

# Refusals: status 3, before anything is recorded, with the reason.
expect_refusal() {
  local reason=$1
  shift
  set +e
  message=$("$mx840_log" --open "$work/table.xls" --report data --print "$@" 2>&1 > /dev/null)
  status=$?
  set -e
  [ "$status" -eq 3 ] && grep -q "$reason" <<< "$message" || {
    echo "expected status 3 and \"$reason\", got $status: $message"
    exit 1
  }
  echo "refused: $message"
}
cupsreject "$queue"
expect_refusal "not accepting jobs" "$queue"
cupsaccept "$queue"
expect_refusal "no printer queue \"no-such-queue\"" no-such-queue
CUPS_SERVER=127.0.0.1:1 expect_refusal "cannot be reached" "$queue"

# A print system that stops answering (its scheduler stopped).
kill -STOP "$cupsd_pid"
timeout 90 bash -c "$(declare -f expect_refusal); mx840_log='$mx840_log' work='$work'
  expect_refusal 'did not answer within 30 seconds' '$queue'" || exit 1
# Waits until process $1 (or the report engine it runs) holds a connection
# to the scheduler; $2 is its stderr.
wait_connected() {
  for _ in $(seq 600); do
    for pid in $1 $(pgrep -P "$1"); do
      grep -q "pid=$pid," <<< "$(ss -Htnp state established "( dport = :$port )")" && return 0
    done
    kill -0 "$1" 2> /dev/null || break
    sleep 0.1
  done
  echo "mx840-log never connected to the print system: $(cat "$2")"
  exit 1
}
# A signal ends the wait at once, before the run ...
"$mx840_log" --simulate --report data --print "$queue" > /dev/null 2> "$work/stopped.err" &
log_pid=$!
wait_connected $log_pid "$work/stopped.err"
kill -INT $log_pid
status=0
timeout 10 tail --pid=$log_pid -f /dev/null || { echo "a signal did not end the wait"; exit 1; }
wait $log_pid || status=$?
[ $status -eq 3 ] && grep -q "interrupted by a signal" "$work/stopped.err" || {
  echo "status $status: $(cat "$work/stopped.err")"
  exit 1
}
# ... and after it, when the report is printed: by then the MQTT broker has
# heard the end (status offline), so nothing waits on the print system. The
# run says it publishes once the queue has been looked at.
kill -CONT "$cupsd_pid"
PATH=$PATH:/usr/sbin
for tool in mosquitto mosquitto_sub; do
  command -v $tool > /dev/null ||
    unavailable "no $tool (packages mosquitto, mosquitto-clients): the print after a run was not tried"
done
mqtt_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'user %s\nlistener %s 127.0.0.1\nallow_anonymous true\nlog_dest none\n' "$(id -un)" "$mqtt_port" \
  > "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" 2> /dev/null &
broker_pid=$!
trap 'kill $broker_pid 2> /dev/null; finish' EXIT
mkfifo "$work/replay.fifo"
"$mx840_log" --replay "$work/replay.fifo" --report data --print "$queue" \
  --mqtt "mqtt://127.0.0.1:$mqtt_port/printing" > /dev/null 2> "$work/end.err" &
log_pid=$!
exec 7> "$work/replay.fifo"
for _ in $(seq 600); do
  grep -q "publishing to the MQTT broker" "$work/end.err" && break
  kill -0 $log_pid 2> /dev/null || break
  sleep 0.1
done
grep -q "publishing to the MQTT broker" "$work/end.err" || { echo "the run did not start: $(cat "$work/end.err")"; exit 1; }
kill -STOP "$cupsd_pid"
exec 7>&- # the end of the replay: the report goes to the stopped print system
wait_connected $log_pid "$work/end.err"
status=$(timeout 5 mosquitto_sub -p "$mqtt_port" -h 127.0.0.1 -t printing/status -C 1 -W 2 2> /dev/null || true)
[ "$status" = offline ] || { echo "the status while printing is \"$status\": $(cat "$work/end.err")"; exit 1; }
kill -INT $log_pid
timeout 10 tail --pid=$log_pid -f /dev/null || { echo "a signal did not end the print"; exit 1; }
status=0
wait $log_pid || status=$?
[ $status -eq 3 ] && grep -q "interrupted by a signal" "$work/end.err" || {
  echo "status $status: $(cat "$work/end.err")"
  exit 1
}
kill -CONT "$cupsd_pid"
echo "PASS"
