#!/usr/bin/python3
"""mx840-log --modbus with real clients: pymodbus and mbpoll read a replay's
values as the test works them out from the frames it writes; writes and other
units get their exceptions; a 33rd client, one that floods the server with
requests and never reads, and one that sends half a request are let go while
good clients are served, and the run records the same rows as without Modbus
and publishes every one of them to a mosquitto of the test's own on 127.0.0.1.

usage: tst_modbus.py MX840_LOG MAKE_REPLAY
"""
import contextlib
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

from pymodbus.client import ModbusTcpClient

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from processes import ended_with, free_port, listening, writer_of  # noqa: E402

MX840_LOG, MAKE_REPLAY = sys.argv[1], sys.argv[2]


def check(condition, what):
    if not condition:
        raise SystemExit("FAIL: " + what)
    print("ok:", what)


def wait_for(predicate, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return predicate()


def frames(count, value):
    """A replay of `count` frames all showing `value` (50.00 or 150.00 RPM)."""
    arguments = [str(count), "1", "1" if value == 150 else "0"]
    replay = subprocess.run([MAKE_REPLAY] + arguments, check=True, capture_output=True).stdout
    return replay


def words_of_float(value, high_first=True):
    high, low = struct.unpack(">HH", struct.pack(">f", value))
    return [high, low] if high_first else [low, high]


def words_of_int(value):
    return list(struct.unpack(">HH", struct.pack(">i", value)))


def row_of(line):
    """A printed row without its times, which are the clock's."""
    row = json.loads(line)
    return row["No"], row["Value"], row["Unit"]


def closed_by_server(connection):
    try:
        return connection.recv(1) == b""
    except ConnectionResetError:
        return True


def mbpoll(port, kind, reference, *extra):
    out = subprocess.run(["mbpoll", "-m", "tcp", "-p", str(port), "-a", "1", "-0", "-1", "-t", kind,
                          "-r", str(reference)] + list(extra) + ["127.0.0.1"],
                         capture_output=True, text=True, timeout=20)
    for line in out.stdout.splitlines():
        if line.startswith("[%d]:" % reference):
            return line.split(":", 1)[1].strip()
    raise SystemExit("FAIL: mbpoll said nothing of %d:\n%s%s" % (reference, out.stdout, out.stderr))





class Broker:
    """A mosquitto on 127.0.0.1 with a configuration in `work`, and a QoS 1
    subscriber to `topic` that has subscribed once the `with` has begun;
    both are ended when it ends, or when the start fails."""

    def __init__(self, work, topic):
        self.work = work
        self.topic = topic
        self.port = free_port()
        self.received = os.path.join(work, "received")

    def __enter__(self):
        with contextlib.ExitStack() as stack:
            config = os.path.join(self.work, "mosquitto.conf")
            with open(config, "w") as f:
                f.write("persistence false\nlog_dest none\nlistener %d 127.0.0.1\nallow_anonymous true\n" % self.port)
            ended_with(stack, subprocess.Popen(["mosquitto", "-c", config]))
            check(wait_for(self.listening, 10), "the broker listens on %d" % self.port)
            marker = "ready/%d" % os.getpid()
            subprocess.run(["mosquitto_pub", "-p", str(self.port), "-h", "127.0.0.1", "-r", "-t", marker, "-m", "ready"],
                           check=True, timeout=10)
            into = stack.enter_context(open(self.received, "w"))
            ended_with(stack, subprocess.Popen(["mosquitto_sub", "-p", str(self.port), "-h", "127.0.0.1", "-q", "1",
                                                "-F", "%t %p", "-t", self.topic, "-t", marker], stdout=into))
            check(wait_for(lambda: marker + " ready" in open(self.received).read(), 20), "the subscription stands")
            self.ending = stack.pop_all()
        return self

    def __exit__(self, *_):
        self.ending.close()

    def listening(self):
        return listening(self.port)

    def payloads(self):
        prefix = self.topic + " "
        return [line[len(prefix):] for line in open(self.received).read().splitlines() if line.startswith(prefix)]


def main():
    # Whatever happens, nothing the test started outlives it: a process left
    # behind would keep ctest waiting for its output until the timeout.
    with tempfile.TemporaryDirectory() as work, Broker(work, "plc/reading") as broker, \
            contextlib.ExitStack() as stack:
        test(work, broker, stack)


def test(work, broker, stack):
    fifo = os.path.join(work, "replay.fifo")
    os.mkfifo(fifo)
    run = ended_with(stack, subprocess.Popen([MX840_LOG, "--replay", fifo, "--modbus", "0", "--format", "jsonl",
                                              "--mqtt", "mqtt://127.0.0.1:%d/plc" % broker.port],
                                             stdout=subprocess.PIPE, stderr=subprocess.PIPE))
    writer = writer_of(fifo, run)
    if writer is None:
        raise SystemExit("FAIL: the run ended with %d before it read the replay: %s"
                         % (run.returncode, run.stderr.read().decode().strip()))
    stack.enter_context(writer)
    said = run.stderr.readline().decode()
    while said and "Modbus" not in said:  # the broker's connection may be said first
        said = run.stderr.readline().decode()
    check("serving Modbus TCP at 127.0.0.1:" in said, "the port is said: " + said.strip())
    port = int(said.rsplit(":", 1)[1].split(",")[0])
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=5)
    check(client.connect(), "pymodbus connects")

    # A frame is shown once the report after it has come: while the replay
    # waits, the last frame written is not shown yet.
    first = 40
    writer.write(frames(first, 50))
    shown = wait_for(lambda: client.read_input_registers(9, 1, slave=1).registers[0] == first - 1)
    check(shown, "the frame counter is %d after %d frames" % (first - 1, first))
    words = client.read_input_registers(0, 22, slave=1).registers
    check(words[0:2] == words_of_float(50.0), "float32 high word first: 50.00")
    check(words[2:4] == words_of_float(50.0, high_first=False), "float32 low word first: 50.00")
    check(words[4:6] == words_of_int(5000) and words[6] == 2, "scaled int32 5000, 2 decimals")
    check(words[7] == 1, "unit RPM")
    check(words[8] & 0b11 == 0b11 and words[8] & 0b1100_0000_0100 == 0, "connected and fresh; no overload, alarm, capture")
    holding = client.read_holding_registers(0, 22, slave=1).registers
    check(holding[:9] == words[:9], "holding registers mirror the input registers")
    bits = client.read_discrete_inputs(0, 11, slave=1).bits[:11]
    check(bits == [bool(words[8] >> i & 1) for i in range(11)], "discrete inputs are the status bits")

    second = 25
    writer.write(frames(second, 150))
    check(wait_for(lambda: client.read_input_registers(9, 1, slave=1).registers[0] == first + second - 1),
          "the counter moves with the frames: %d" % (first + second - 1))
    check(mbpoll(port, "3:float", 0, "-B").startswith("150"), "mbpoll reads 150.00 as float32, high word first")
    check(mbpoll(port, "3:float", 2).startswith("150"), "mbpoll reads 150.00 low word first")
    check(mbpoll(port, "3:int", 4, "-B") == "15000", "mbpoll reads the scaled int32 15000")
    time.sleep(1.2)
    check(client.read_input_registers(9, 1, slave=1).registers[0] == first + second - 1,
          "the counter stays while no frame comes")

    refused = client.write_register(0, 5, slave=1)
    check(refused.isError() and refused.exception_code == 1, "a write gets exception 01")
    past = client.read_input_registers(20, 5, slave=1)
    check(past.isError() and past.exception_code == 2, "a read past the map gets exception 02")
    other = client.read_input_registers(0, 1, slave=7)
    check(other.isError() and other.exception_code == 0x0B, "another unit gets exception 0B")

    held = [socket.create_connection(("127.0.0.1", port)) for _ in range(31)]  # with the client, 32
    extra = socket.create_connection(("127.0.0.1", port))
    extra.settimeout(5)
    check(closed_by_server(extra), "a 33rd client is closed")
    for s in held:
        s.close()
    flood = socket.create_connection(("127.0.0.1", port))  # asks and asks, never reads

    def ask_forever():
        try:
            flood.sendall(bytes.fromhex("000100000006010400000016") * 200000)
        except OSError:
            pass  # let go: what this test wants

    flooding = threading.Thread(target=ask_forever, daemon=True)
    flooding.start()
    check(client.read_input_registers(0, 2, slave=1).registers == words_of_float(150.0),
          "a good client is answered during a flood of requests")
    flooding.join(60)
    check(not flooding.is_alive() and closed_by_server(flood), "the flooding client is let go")
    half = socket.create_connection(("127.0.0.1", port))
    half.sendall(bytes.fromhex("0001000000060104"))
    half.settimeout(20)
    check(closed_by_server(half), "a client that sends half a request is let go")
    check(client.read_input_registers(0, 2, slave=1).registers == words_of_float(150.0),
          "the next good request is answered")
    client.close()

    writer.close()
    out, err = run.communicate(timeout=30)
    check(run.returncode == 0, "the run ends well (%d): %s" % (run.returncode, err.decode().strip()))
    printed = [line for line in out.decode().splitlines() if '"No"' in line]
    rows = [row_of(line) for line in printed]
    replay = os.path.join(work, "replay.txt")
    with open(replay, "wb") as whole:
        whole.write(frames(first, 50) + frames(second, 150))
    alone = subprocess.run([MX840_LOG, "--replay", replay, "--format", "jsonl"], capture_output=True, timeout=60)
    expected = [row_of(line) for line in alone.stdout.decode().splitlines() if '"No"' in line]
    check(len(rows) >= 2 and rows == expected,
          "the run recorded the same %d rows as the replay read without Modbus" % len(rows))
    check(wait_for(lambda: len(broker.payloads()) >= len(printed), 30) and broker.payloads() == printed,
          "MQTT published the %d rows as printed, none lost or twice" % len(printed))


if __name__ == "__main__":
    main()
