#!/usr/bin/python3
"""What serving costs a live run of mx840-log on the simulated meter.

Usage: web_load.py MX840_LOG [SECONDS] [--stalled MINUTES]

For 0, 1 and 20 WebSocket clients: the run's CPU (user + system, % of one
core, from /proc) over SECONDS (30 by default), and, with clients, the delay
from a frame shown to its message reaching each client (p50, p99; the frame
message carries the moment it was shown). With --stalled, one client that
never reads is held for MINUTES while the run's resident memory is sampled.
"""
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

import websocket

LOG = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 and not sys.argv[2].startswith("--") else 30.0
TICK = os.sysconf("SC_CLK_TCK")


def start():
    process = subprocess.Popen([LOG, "--simulate", "--serve", "0"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    line = process.stderr.readline().decode()
    port = int(re.search(r":(\d+)/", line).group(1))
    threading.Thread(target=lambda: process.stderr.read(), daemon=True).start()
    return process, port


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def rss_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def client(port, delays, stop):
    ws = websocket.create_connection("ws://127.0.0.1:%d/api/live" % port, timeout=10)
    while not stop.is_set():
        try:
            message = json.loads(ws.recv())
        except Exception:
            return
        if message["type"] == "frame":
            delays.append(time.time() * 1000 - message["at"])
    ws.close()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))] if ordered else float("nan")


def measure(clients):
    process, port = start()
    delays, stop = [], threading.Event()
    threads = [threading.Thread(target=client, args=(port, delays, stop), daemon=True) for _ in range(clients)]
    for t in threads:
        t.start()
    time.sleep(3)  # settled
    delays.clear()
    before, started = cpu_seconds(process.pid), time.monotonic()
    time.sleep(SECONDS)
    used = (cpu_seconds(process.pid) - before) / (time.monotonic() - started) * 100
    stop.set()
    process.send_signal(signal.SIGINT)
    process.wait()
    line = "%2d clients: CPU %.2f %% of a core" % (clients, used)
    if clients:
        line += ", frame -> message p50 %.1f ms, p99 %.1f ms (%d messages)" % (
            percentile(delays, 50), percentile(delays, 99), len(delays))
    print(line, flush=True)


def stalled(minutes):
    process, port = start()
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(("127.0.0.1", port))
    s.sendall(b"GET /api/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    started = time.monotonic()
    while time.monotonic() - started < minutes * 60:
        print("%5.0f s: RSS %d KiB" % (time.monotonic() - started, rss_kib(process.pid)), flush=True)
        time.sleep(60)
    print("%5.0f s: RSS %d KiB" % (time.monotonic() - started, rss_kib(process.pid)), flush=True)
    process.send_signal(signal.SIGINT)
    process.wait()


if "--stalled" in sys.argv:
    stalled(float(sys.argv[sys.argv.index("--stalled") + 1]))
else:
    for n in (0, 1, 20):
        measure(n)
