#!/usr/bin/python3
"""What Modbus clients cost a live run of mx840-log on the simulated meter.

Usage: modbus_load.py MX840_LOG [SECONDS [FLOOR]]

The run's CPU (user + system, % of one core, from /proc) over SECONDS (30 by
default) with no client and with 10 clients each reading registers 0-21 ten
times a second; the request -> response time of those reads (p50, p99); and
the delay from a frame shown (the moment the web side's live message gives)
to a client polling at 10 Hz first seeing the frame counter move (p50, p99,
max: the aim is at most one poll period, 100 ms). With FLOOR (the bench's
modbus_floor), the same clients are then timed against that bare epoll
server, whose CPU is what the kernel alone costs for the requests here.
"""
import json
import os
import re
import subprocess
import sys
import threading
import time

import websocket
from pymodbus.client import ModbusTcpClient

LOG = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
TICK = os.sysconf("SC_CLK_TCK")
CLIENTS = 10
PERIOD = 0.1


def start():
    process = subprocess.Popen([LOG, "--simulate", "--modbus", "0", "--serve", "0"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    said = process.stderr.readline().decode() + process.stderr.readline().decode()
    modbus = int(re.search(r"Modbus TCP at 127\.0\.0\.1:(\d+)", said).group(1))
    web = int(re.search(r"http://127\.0\.0\.1:(\d+)/", said).group(1))
    threading.Thread(target=lambda: process.stderr.read(), daemon=True).start()
    return process, modbus, web


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def cpu_percent(pid, seconds):
    before, started = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - before) / (time.monotonic() - started)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100.0 * len(ordered)))]


def polled_cpu(pid, port, seconds):
    """The CPU of `pid` while the clients poll `port`."""
    stop = threading.Event()
    times = []
    threads = [threading.Thread(target=poller, args=(port, stop, times, None)) for _ in range(CLIENTS)]
    for thread in threads:
        thread.start()
    loaded = cpu_percent(pid, seconds)
    stop.set()
    for thread in threads:
        thread.join()
    return loaded


def floor_cpu(floor):
    process = subprocess.Popen([floor], stdout=subprocess.PIPE)
    port = int(re.search(rb"127\.0\.0\.1:(\d+)", process.stdout.readline()).group(1))
    loaded = polled_cpu(process.pid, port, SECONDS)
    process.kill()
    process.wait()
    return loaded


def poller(port, stop, times, counters):
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=5)
    client.connect()
    next_at = time.monotonic()
    while not stop.is_set():
        sent = time.monotonic()
        answer = client.read_input_registers(0, 22, slave=1)
        times.append(time.monotonic() - sent)
        if counters is not None:
            counters.append((time.time(), answer.registers[9]))
        next_at += PERIOD
        time.sleep(max(0.0, next_at - time.monotonic()))
    client.close()


def main():
    process, modbus, web = start()
    time.sleep(2)
    idle = cpu_percent(process.pid, SECONDS)

    shown = {}  # frame number (as both servers count them) -> moment shown, s since 1970
    live = websocket.create_connection("ws://127.0.0.1:%d/api/live" % web)
    stop = threading.Event()

    def listen():
        while not stop.is_set():
            message = json.loads(live.recv())
            if message.get("type") == "frame":
                shown[int(message["reading"]["frames"])] = message["at"] / 1000.0

    threading.Thread(target=listen, daemon=True).start()
    times, counters = [], []
    threads = [threading.Thread(target=poller, args=(modbus, stop, times, counters if i == 0 else None))
               for i in range(CLIENTS)]
    for thread in threads:
        thread.start()
    loaded = cpu_percent(process.pid, SECONDS)
    stop.set()
    for thread in threads:
        thread.join()
    process.terminate()
    process.wait()

    # Each frame against the first poll whose counter had reached it (both
    # servers count the frames from the run's start; a run this short stays
    # below 65,536).
    delays = []
    before = None
    for at, counter in counters:
        if before is not None:
            delays += [at - shown[frame] for frame in range(before + 1, counter + 1) if frame in shown]
        before = counter
    print("CPU of the run: no client %.2f %%, %d clients at 10 Hz %.2f %% (+%.2f)"
          % (idle, CLIENTS, loaded, loaded - idle))
    print("request -> response, %d reads: p50 %.2f ms, p99 %.2f ms"
          % (len(times), 1000 * percentile(times, 50), 1000 * percentile(times, 99)))
    if len(sys.argv) > 3:
        print("the bare epoll server under the same %d clients: %.2f %%" % (CLIENTS, floor_cpu(sys.argv[3])))
    if delays:
        print("frame shown -> counter seen at 10 Hz, %d frames: p50 %.1f ms, p99 %.1f ms, max %.1f ms"
              % (len(delays), 1000 * percentile(delays, 50), 1000 * percentile(delays, 99), 1000 * max(delays)))


if __name__ == "__main__":
    main()
