#!/usr/bin/python3
"""A plant's day, compressed into a few minutes: mx840-log with the service's
shipped options (read from the file the package installs), plus MQTT to a
real mosquitto, the web page, Modbus and triggered capture, fed a day of
readings with alarms in it. Meanwhile Chromium loads the page at phone and
wall sizes, live clients join and leave, a Modbus client polls, the logger is
killed with SIGKILL and started again, the broker is restarted, and midnight
passes (the logger's clock is set just before it). At the end every row
recorded is in exactly one table, published, in order; every capture is
whole and replaces nothing; the logger's memory stayed within its bound.

usage: tst_plantday.py MX840_LOG MAKE_REPLAY SHIPPED_OPTIONS FRAMES MOST_MEMORY_MB
"""
import contextlib
import glob
import json
import logging
import os
import re
import shlex
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import websocket  # Debian's python3-websocket
from pymodbus.client import ModbusTcpClient

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from processes import ended_with, free_port, listening, writer_of  # noqa: E402

MX840_LOG, MAKE_REPLAY, SHIPPED, FRAMES = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
MOST_MEMORY_MB = int(sys.argv[5])  # the logger's peak resident memory (the sanitizers' own included)
FRAMES = int(os.environ.get("MX840_PLANT_DAY_FRAMES", FRAMES))  # a shorter day for a quick look
SECONDS_OF_FEEDING = 150  # the day goes by in this time
MIDNIGHT_AFTER = 80       # seconds into the feeding, on the logger's clock
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
PREFIX = "plant/line1"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wait_for(predicate, seconds=30.0, step=0.05):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()





def shipped_arguments(out):
    """The service's options, as the package ships them, with its folder
    replaced by `out` and the cable by a replay; the rest as it stands."""
    with open(SHIPPED) as f:
        line = next(l for l in f if l.startswith("MX840_LOG_ARGS="))
    # The file's quotes hold the value; systemd then splits it into words.
    words = shlex.split(shlex.split(line.split("=", 1)[1])[0])
    arguments = []
    for word in words:
        if word == "--wait-for-cable":
            continue  # a replay has no cable to wait for
        arguments.append(word.replace("/var/lib/mx840-log/", out + "/"))
    check("--cable" in arguments, "the shipped options record the cable: %s" % " ".join(words))
    return arguments


class Broker:
    """mosquitto on 127.0.0.1 with its sessions kept across a restart, and a
    QoS 1 subscriber to the run's topics whose session survives it too."""

    def __init__(self, work, stack):
        self.work, self.stack = work, stack
        self.port = free_port()
        self.config = os.path.join(work, "mosquitto.conf")
        with open(self.config, "w") as f:
            f.write("persistence true\npersistence_location %s/\nlog_dest none\nlistener %d 127.0.0.1\n"
                    "allow_anonymous true\nmax_queued_messages 0\n" % (work, self.port))
        self.start()
        self.received = os.path.join(work, "received")
        self.read_to, self.published = 0, []
        into = stack.enter_context(open(self.received, "w"))
        # Line-buffered: what it heard is in the file, not in its buffer.
        ended_with(stack, subprocess.Popen(["stdbuf", "-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", str(self.port), "-q", "1", "-c",
                                            "-i", "plant-day", "-F", "%t %p", "-t", PREFIX + "/#"], stdout=into))

    def start(self):
        self.process = ended_with(self.stack, subprocess.Popen(["mosquitto", "-c", self.config]))
        if not wait_for(lambda: listening(self.port), 10):
            raise SystemExit("FAIL: the broker does not listen on %d" % self.port)

    def restart(self):
        self.process.terminate()
        self.process.wait(10)
        self.start()

    def caught_up(self):
        """Whether the subscriber has heard all the broker will ever send it of
        what was published until now: a marker published after it reached
        the subscriber (the broker keeps a subscriber's order; one published
        while the subscriber is away is lost, as rows are, so it is sent again
        until one comes)."""
        self.markers_sent = getattr(self, "markers_sent", 0) + 1
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(self.port), "-q", "1",
                        "-t", PREFIX + "/test-marker", "-m", str(self.markers_sent)], check=False, timeout=10)
        with open(self.received, "rb") as f:
            f.seek(max(0, os.path.getsize(self.received) - 65536))  # the logger has ended: it is near the end
            return (PREFIX + "/test-marker ").encode() in f.read()

    def rows(self):
        """The rows published so far, as (No, Value, timestamp), in the order they came."""
        prefix = PREFIX + "/reading "
        with open(self.received) as f:
            f.seek(self.read_to)
            for line in f:
                if not line.endswith("\n"):
                    break  # the rest of it is still being written
                self.read_to += len(line.encode())
                if line.startswith(prefix):
                    row = json.loads(line[len(prefix):])
                    self.published.append((row["No"], row["Value"], row["timestamp"]))
        return self.published


class Logger:
    """mx840-log reading a FIFO, its clock set so that midnight comes when
    the test wants it; the rows it prints and the events it tells."""

    def __init__(self, stack, arguments, clock_offset):
        env = {**os.environ, "LD_PRELOAD": FAKETIME, "FAKETIME": "%+ds" % clock_offset,
               "DONT_FAKE_MONOTONIC": "1", "FAKETIME_DONT_RESET": "1"}
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0").lstrip(":")
        self.process = ended_with(stack, subprocess.Popen([MX840_LOG] + arguments, stdout=subprocess.PIPE,
                                                          stderr=subprocess.PIPE, env=env))
        self.rows, self.captures, self.said = [], [], []
        self.peak_memory_mb = 0
        self.readers = [threading.Thread(target=t, daemon=True) for t in (self._out, self._err, self._sample_memory)]
        for reader in self.readers:
            reader.start()

    def wait(self, seconds):
        """Its status once it ended and all it said was read."""
        status = self.process.wait(seconds)
        for reader in self.readers:
            reader.join(30)
        return status

    def _out(self):
        for line in self.process.stdout:
            event = json.loads(line)
            if "event" not in event:
                self.rows.append((event["No"], event["Value"]))
            elif event["event"] == "capture":
                self.captures.append(event)

    def _err(self):
        for line in self.process.stderr:
            self.said.append(line.decode(errors="replace").rstrip("\n"))

    def _sample_memory(self):
        while self.process.poll() is None:
            try:
                with open("/proc/%d/status" % self.process.pid) as f:
                    peak = re.search(r"VmHWM:\s+(\d+) kB", f.read())
                if peak:
                    self.peak_memory_mb = max(self.peak_memory_mb, int(peak.group(1)) // 1024)
            except OSError:
                return  # it ended
            time.sleep(1)

    def settled(self):
        """No row came for a moment: what the input held is shown."""
        count = len(self.rows)
        time.sleep(0.3)
        return len(self.rows) == count



def started_writer(fifo, logger):
    writer = writer_of(fifo, logger.process)
    if writer is None:
        raise SystemExit("FAIL: the logger ended before it read its input: %s" % "\n".join(logger.said))
    return writer


class Visitors:
    """What comes to the logger from outside while the day goes by: page
    loads in Chromium, live clients that join and leave, a Modbus poller."""

    def __init__(self, work, web_port, modbus_port):
        self.work, self.web_port, self.modbus_port = work, web_port, modbus_port
        self.stopping = threading.Event()
        self.pages = self.live = self.polls = 0
        self.threads = [threading.Thread(target=t, daemon=True) for t in (self._browse, self._join, self._poll)]
        for thread in self.threads:
            thread.start()

    def came(self):
        """Two loads of the page in each size, live clients, Modbus polls."""
        return self.pages >= 4 and self.live >= 10 and self.polls >= 100

    def stop(self):
        self.stopping.set()
        for thread in self.threads:
            thread.join(120)

    def _browse(self):
        base = "http://127.0.0.1:%d/" % self.web_port
        n = 0
        # The first two rounds at once (what the day must have seen), then
        # one every 20 s.
        while not self.stopping.wait(0 if n < 4 else 20):
            loads = []
            for width, height in ((390, 844), (1920, 1080)):
                n += 1
                shot = os.path.join(self.work, "page-%d.png" % n)
                loads.append((shot, subprocess.Popen(
                    ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
                     "--user-data-dir=" + os.path.join(self.work, "chromium-%d" % width),
                     "--window-size=%d,%d" % (width, height), "--screenshot=" + shot,
                     "--timeout=5000", base], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)))
            for shot, load in loads:
                try:
                    load.wait(60)
                except subprocess.TimeoutExpired:
                    load.kill()
                    load.wait()
                if os.path.exists(shot) and os.path.getsize(shot) > 0:
                    self.pages += 1

    def _join(self):
        url = "ws://127.0.0.1:%d/api/live" % self.web_port
        while not self.stopping.is_set():
            try:
                client = websocket.create_connection(url, timeout=5)
                for _ in range(3):
                    client.recv()
                if self.live % 2:
                    client.close()
                else:
                    client.sock.shutdown(socket.SHUT_RDWR)  # gone without a word
                    client.sock.close()
                self.live += 1
            except (OSError, websocket.WebSocketException):
                time.sleep(0.2)  # the logger is starting again

    def _poll(self):
        logging.getLogger("pymodbus").setLevel(logging.CRITICAL)  # refusals while the logger starts again
        client = ModbusTcpClient("127.0.0.1", port=self.modbus_port, timeout=2, retries=0)
        while not self.stopping.wait(0.1):
            try:
                if not client.read_input_registers(0, 22, slave=1).isError():
                    self.polls += 1
            except Exception:  # the logger is starting again
                client.close()
        client.close()


def rows_on_disk(out):
    return sum(len(table_rows(path)) for path in glob.glob(os.path.join(out, "*.xls*")))


def table_rows(path):
    with open(path, encoding="latin-1") as f:
        lines = f.read().splitlines()
    return [tuple(line.split("\t")) for line in lines[1:] if line]


def day(work, stack):
    out = os.path.join(work, "out")
    captures = os.path.join(work, "captures")
    os.mkdir(out)
    os.mkdir(captures)
    day_frames = stack.enter_context(subprocess.Popen(
        [MAKE_REPLAY, str(FRAMES), "20000", "300", "varying"], stdout=subprocess.PIPE)).stdout

    def next_frames(count):
        """The next `count` frames of the day: five reports each, and the
        tick that may follow one."""
        lines = []
        for _ in range(count * 5):
            line = day_frames.readline()
            if not line:
                break
            lines.append(line)
            if line.startswith(b"tick"):
                lines.append(day_frames.readline())
        return b"".join(lines)

    broker = Broker(work, stack)
    web_port, modbus_port = free_port(), free_port()
    fifo = os.path.join(work, "meter.fifo")
    os.mkfifo(fifo)
    arguments = [fifo if a == "--cable" else a for a in shipped_arguments(out)]
    arguments[arguments.index(fifo):arguments.index(fifo)] = ["--replay"]
    arguments += ["--format", "jsonl", "--mqtt", "mqtt://127.0.0.1:%d/%s" % (broker.port, PREFIX),
                  "--serve", "127.0.0.1:%d" % web_port, "--modbus", "127.0.0.1:%d" % modbus_port,
                  "--alarm-above", "100", "--capture", captures, "--capture-before", "2", "--capture-after", "2"]
    now = time.time()
    midnight = time.mktime(time.localtime(now + 86400)[:3] + (0, 0, 0, 0, 0, -1))
    clock_offset = int(midnight - now - MIDNIGHT_AFTER)

    logger = Logger(stack, arguments, clock_offset)
    check(wait_for(lambda: listening(web_port) and listening(modbus_port), 30), "the logger serves web and Modbus")
    visitors = Visitors(work, web_port, modbus_port)
    printed = []  # the rows of the runs before the one going on
    captured = []
    writer = started_writer(fifo, logger)
    pace = FRAMES / SECONDS_OF_FEEDING
    started = time.monotonic()
    killed = broker_restarted = False
    fed = lost = 0
    while fed < FRAMES:
        due = min(FRAMES, int((time.monotonic() - started) * pace) + 500)
        writer.write(next_frames(due - fed))
        fed = due
        if not killed and fed > 0.35 * FRAMES:
            # The rows printed are on disk and published before the kill. A
            # frame is shown once the next one begins: the last one fed
            # goes with the killed run, as a meter's frame would.
            check(wait_for(lambda: len(logger.rows) >= fed - 1 and logger.settled(), 60),
                  "the first run caught up with the meter (%d rows of %d frames): %s"
                  % (len(logger.rows), fed, logger.said[-3:]))
            lost = fed - len(logger.rows)
            check(wait_for(lambda: rows_on_disk(out) == len(logger.rows), 30, 0.5), "put what it recorded on disk")
            check(wait_for(lambda: len(broker.rows()) >= len(logger.rows), 60), "and published it")
            os.kill(logger.process.pid, signal.SIGKILL)
            logger.wait(30)
            writer.close()  # after the kill: its end would end the run cleanly
            printed += logger.rows
            printed_before_kill = list(printed)
            captured += logger.captures
            logger = Logger(stack, arguments, clock_offset)
            writer = started_writer(fifo, logger)
            killed = True
        if not broker_restarted and fed > 0.7 * FRAMES:
            broker_restarted_at = len(printed) + len(logger.rows)
            broker.restart()
            broker_restarted = True
        time.sleep(0.2)
    # On a busy machine Chromium may be slow to load the page: the day ends
    # once its visitors have come (or after two minutes more).
    wait_for(visitors.came, 120, step=0.5)
    writer.close()  # the day's input ends, and with it the run
    status = logger.wait(120)
    # What was published is checked below, once all the broker will deliver
    # has come (the last rows may be in the broker's own gap, if it
    # restarted near the end).
    check(wait_for(broker.caught_up, 120, step=0.5), "the subscriber heard all the broker will send it")
    visitors.stop()
    printed += logger.rows
    captured += logger.captures
    check(len(printed) == FRAMES - lost, "every frame of the day became a row but what the kill took "
          "(%d rows, %d frames, %d lost)" % (len(printed), FRAMES, lost))
    memory = logger.peak_memory_mb
    check(status == 0, "the logger ends with status 0 (%s): %s" % (status, "\n".join(logger.said[-5:])))
    check(memory < MOST_MEMORY_MB, "the logger's memory stayed under %d MB (peak %d MB)" % (MOST_MEMORY_MB, memory))
    check(visitors.came(),
          "visitors were served: %d page loads, %d live clients, %d Modbus polls"
          % (visitors.pages, visitors.live, visitors.polls))

    # Every row recorded in exactly one table, the tables in the order they were started.
    tables = sorted(glob.glob(os.path.join(out, "*.xls")), key=lambda p: os.path.basename(p)[:28])
    check(not glob.glob(os.path.join(out, "*.partial")) and not glob.glob(os.path.join(out, "*.unreadable-*")),
          "no partial or unreadable file is left")
    check(any(".recovered-" in t for t in tables), "the killed run's rows were recovered: %s" % tables)
    check(len({os.path.basename(t)[9:19] for t in tables}) == 2, "midnight began a table of the new day")
    kept = []
    for table in tables:
        rows = table_rows(table)
        check([int(r[0]) for r in rows] == list(range(1, len(rows) + 1)),
              "%s is numbered from 1" % os.path.basename(table))
        kept += [r[2] for r in rows]
    check(kept == [value for _, value in printed], "the tables hold every row printed, each once, in order "
          "(%d kept, %d printed)" % (len(kept), len(printed)))
    published = list(dict.fromkeys(broker.rows()))  # a QoS 1 message may come twice, never a row twice
    values = [value for _, value, _ in published]
    expected = [value for _, value in printed]
    # The broker's own gap: mosquitto 2.0 restores a persistent session at a
    # restart but queues nothing for it until that client connects again,
    # so rows it takes (and acknowledges) from the logger in between never
    # reach the subscriber (5 to 176 seen; the same with mosquitto_pub alone
    # in place of the logger). Every other row must arrive, in order.
    apart = next((i for i, (a, b) in enumerate(zip(values, expected)) if a != b), len(values))
    gap = len(expected) - len(values)
    # The subscriber is back within about a second of the broker: the gap is
    # at most the rows of a second of the day (at least 500).
    most_gap = max(500, FRAMES // SECONDS_OF_FEEDING)
    check(values == expected or (0 < gap <= most_gap and abs(apart - broker_restarted_at) <= most_gap
                                 and values[apart:] == expected[apart + gap:]),
          "every row was published, once, in order, but for %d in flight when the broker stopped (row %d of the "
          "day; the broker restarted at %d)" % (gap, apart, broker_restarted_at))
    check(values[:len(printed_before_kill)] == expected[:len(printed_before_kill)],
          "every row of the killed run was published before the kill")

    # Every capture whole, each file its own.
    events = captured
    names = [event["file"] for event in events]
    # An excursion every 20,000 frames; one open at the kill is never
    # announced, and is on the disk with the rows written before it.
    check(len(events) >= max(1, FRAMES // 20000 - 1) and len(set(names)) == len(names)
          and not set(names) & set(tables),
          "%d captures, each in a file of its own" % len(events))
    check(all(len(table_rows(event["file"])) == event["rows"] for event in events if "error" not in event),
          "every capture holds the rows it announced")
    cut_at_kill = sorted(set(glob.glob(os.path.join(captures, "*.xls"))) - set(names))
    check(len(cut_at_kill) <= 1 and all(table_rows(name) for name in cut_at_kill),
          "at most the capture open at the kill unannounced, holding its rows: %s" % cut_at_kill)


def main():
    with tempfile.TemporaryDirectory() as work, contextlib.ExitStack() as stack:
        day(work, stack)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
