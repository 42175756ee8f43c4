#!/usr/bin/env python3
"""Publishing a long run to a local broker, measured from outside.

    bench/mqtt_publish.py MX840_LOG SECONDS [SOURCE...]

Starts a mosquitto of its own on 127.0.0.1 (a free port, a temporary
configuration), a QoS 1 subscriber (mosquitto_sub, each message stamped on
arrival) and `MX840_LOG --simulate --limit limitless --format jsonl --mqtt ...`
(or the SOURCE arguments given instead of --simulate). Each printed row is
stamped as it leaves mx840-log: the row is recorded and queued for the broker
at that moment. After SECONDS the run gets SIGTERM; the script then waits for
the subscriber to catch up and prints the run's CPU (user + system over the
wall time, from wait4), its peak resident memory, the rows recorded, the
messages that arrived, duplicates, rows lost, and the publish latency (row
printed -> message at the subscriber) at p50, p99 and the maximum.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port):
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return
        except OSError:
            time.sleep(0.1)
    sys.exit(f"the broker does not listen on {port}")


def stamp_lines(stream, into):
    """Appends (arrival time, line) for every line of stream."""
    for line in stream:
        into.append((time.time(), line))


def percentile(sorted_values, p):
    return sorted_values[min(len(sorted_values) - 1, int(p / 100 * len(sorted_values)))]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    mx840_log, seconds = sys.argv[1], float(sys.argv[2])
    source = sys.argv[3:] or ["--simulate"]
    mosquitto = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
    work = tempfile.mkdtemp()
    port = free_port()
    with open(os.path.join(work, "mosquitto.conf"), "w") as conf:
        conf.write(f"listener {port} 127.0.0.1\nallow_anonymous true\nlog_dest none\n")
    broker = subprocess.Popen([mosquitto, "-c", os.path.join(work, "mosquitto.conf")])
    try:
        wait_listening(port)
        # mosquitto_sub writes through stdio: line-buffer it so that a message
        # is stamped when it arrives, not when a buffer fills.
        subscriber = subprocess.Popen(
            ["stdbuf", "-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-q", "1",
             "-t", "bench/reading", "-F", "%p"],
            stdout=subprocess.PIPE, text=True)
        arrived = []
        threading.Thread(target=stamp_lines, args=(subscriber.stdout, arrived), daemon=True).start()
        time.sleep(0.5)

        started = time.time()
        log = subprocess.Popen(
            [mx840_log, *source, "--limit", "limitless", "--format", "jsonl",
             "--mqtt", f"mqtt://127.0.0.1:{port}/bench"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        printed = []
        reader = threading.Thread(target=stamp_lines, args=(log.stdout, printed), daemon=True)
        reader.start()
        time.sleep(seconds)
        log.send_signal(signal.SIGTERM)
        _, status, usage = os.wait4(log.pid, 0)
        wall = time.time() - started
        reader.join()
        # Reaped by wait4 (for its rusage): tell Popen so.
        log.returncode = os.waitstatus_to_exitcode(status)

        for _ in range(100):
            if len(arrived) >= len(printed):
                break
            time.sleep(0.1)
        time.sleep(1)
        subscriber.terminate()
        subscriber.wait()
    finally:
        broker.terminate()
        broker.wait()
        shutil.rmtree(work, ignore_errors=True)

    sent_at = {json.loads(line)["No"]: at for at, line in printed}
    delays, seen, duplicates = [], set(), 0
    for at, line in arrived:
        no = json.loads(line)["No"]
        if no in seen:
            duplicates += 1
            continue
        seen.add(no)
        if no in sent_at:
            delays.append((at - sent_at[no]) * 1000)
    delays.sort()
    cpu = usage.ru_utime + usage.ru_stime
    print(f"exit status {log.returncode} after {wall:.0f} s")
    print(f"CPU {cpu:.1f} s = {100 * cpu / wall:.3f} % of one core; peak RSS {usage.ru_maxrss / 1024:.1f} MiB")
    print(f"rows recorded {len(printed)}, messages {len(arrived)}, duplicates {duplicates}, "
          f"lost {len(set(sent_at) - seen)}")
    if delays:
        print(f"latency p50 {percentile(delays, 50):.2f} ms, p99 {percentile(delays, 99):.2f} ms, "
              f"max {delays[-1]:.2f} ms")


if __name__ == "__main__":
    main()
