#!/usr/bin/python3
"""The web side of mx840-log with real clients: curl, a WebSocket client,
promtool and headless Chromium over its DevTools protocol.

Usage: tst_web.py MX840_LOG MAKE_REPLAY
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import websocket  # Debian's python3-websocket

LOG, MAKE_REPLAY = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_for(predicate, seconds=20.0, step=0.05):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


class Run:
    """mx840-log started with --serve 0; the port it says it took."""

    def __init__(self, args, env=None, port=0):
        self.err_lines = []
        self.process = subprocess.Popen([LOG, "--serve", str(port), *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env={**os.environ, **(env or {})})
        self.out = []
        threading.Thread(target=self._read_out, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()
        said = wait_for(lambda: next((l for l in self.err_lines if "serving the reading at" in l), None))
        if not said:
            self.stop()
            raise SystemExit("mx840-log did not say where it serves: %r" % self.err_lines)
        self.port = int(re.search(r":(\d+)/", said).group(1))
        self.base = "http://127.0.0.1:%d" % self.port

    def _read_out(self):
        for line in self.process.stdout:
            self.out.append(line.decode().rstrip("\n"))

    def _read_err(self):
        for line in self.process.stderr:
            self.err_lines.append(line.decode().rstrip("\n"))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        return self.process.wait(timeout=30)


def curl(url, *extra):
    """Status and body of one request."""
    result = subprocess.run(["curl", "-s", "-m", "10", "-o", "-", "-w", "\n%{http_code}", *extra, url],
                            capture_output=True, timeout=20)
    body, _, status = result.stdout.rpartition(b"\n")
    return int(status or 0), body


def live_client(run, query="", **options):
    return websocket.create_connection("ws://127.0.0.1:%d/api/live%s" % (run.port, query), timeout=10, **options)


def requests_and_bounds(work):
    run = Run(["--simulate"])
    try:
        wait_for(lambda: json.loads(curl(run.base + "/api/reading")[1]).get("frames", 0) >= 3)
        status, body = curl(run.base + "/api/reading")
        reading = json.loads(body)
        check(status == 200 and reading["connected"] and reading["unit"] == "RPM"
              and reading["value"] == float(reading["reading"]), "/api/reading: the frame shown, connected")
        status, body = curl(run.base + "/api/rows?from=0&count=3")
        rows = json.loads(body)["rows"]
        check(status == 200 and [r["No"] for r in rows] == [1, 2, 3] and rows[0]["timestamp"],
              "/api/rows: the first rows as jsonl objects")
        status, body = curl(run.base + "/api/rows?from=99999999&count=5")
        check(status == 200 and json.loads(body)["rows"] == [], "/api/rows past the end: an empty list")
        status, body = curl(run.base + "/api/trend?columns=4")
        trend = json.loads(body)
        check(status == 200 and len(trend["columns"]) == 4 and trend["first"]["row"] == 0,
              "/api/trend: four columns from the first row")
        for bad in ["/api/rows?count=10001", "/api/rows?from=-1", "/api/rows?count=1e3", "/api/trend?columns=0",
                    "/api/trend?columns=4097", "/api/trend?columns=%00"]:
            check(curl(run.base + bad)[0] == 400, "bad number refused with 400: " + bad)
        for unknown in ["/nothing", "/api/../etc/passwd", "/..%2f..%2fetc/passwd", "/api/reading/../../x"]:
            check(curl(run.base + unknown, "--path-as-is")[0] == 404, "unknown path is 404: " + unknown)
        check(curl(run.base + "/api/reading", "-X", "POST", "-d", "x")[0] == 405, "POST refused with 405")
        # HEAD: the headers alone, so the next answer on the connection stands where it should.
        with socket.create_connection(("127.0.0.1", run.port)) as s:
            s.sendall(b"HEAD /api/stats HTTP/1.1\r\nHost: x\r\n\r\n"
                      b"GET /api/trend?columns=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            s.settimeout(10)
            received = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                received += chunk
        first, _, rest = received.partition(b"\r\n\r\n")
        second, _, body = rest.partition(b"\r\n\r\n")
        check(first.startswith(b"HTTP/1.1 200") and second.startswith(b"HTTP/1.1 200")
              and json.loads(body)["columns"] is not None, "HEAD answers headers alone; Connection: close closes")
        check(curl(run.base + "/api/reading", "-H", "X-Big: " + "a" * 100000)[0] in (0, 400, 431),
              "a 100 kB header is not answered as a request")
        check(curl(run.base + "/api/stats")[0] == 200, "still answering after a huge header")
        # A request body that never ends is cut off, and the run goes on.
        with socket.create_connection(("127.0.0.1", run.port)) as s:
            s.sendall(b"GET /api/reading HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n")
            s.settimeout(10)
            try:
                for _ in range(100000000 // 65536):
                    s.sendall(b"x" * 65536)
                cut = False
            except OSError:
                cut = True
        check(cut, "a request of 100 MB is cut off")
        status, metrics = curl(run.base + "/metrics")
        path = os.path.join(work, "metrics.txt")
        with open(path, "wb") as f:
            f.write(metrics)
        promtool = subprocess.run(["promtool", "check", "metrics"], stdin=open(path, "rb"), capture_output=True)
        check(status == 200 and promtool.returncode == 0, "promtool accepts /metrics " + promtool.stderr.decode())
        check(b'mx840_reading{unit="RPM"}' in metrics and b"mx840_connected 1" in metrics,
              "/metrics: the reading by unit, connected")
        # 64 connections are served; the 65th is told 503.
        held = [socket.create_connection(("127.0.0.1", run.port)) for _ in range(64)]
        time.sleep(0.5)
        status, _ = curl(run.base + "/api/reading")
        check(status == 503, "the 65th client gets 503 (got %d)" % status)
        for s in held:
            s.close()
        check(wait_for(lambda: curl(run.base + "/api/reading")[0] == 200, 10), "served again once they left")
        # A slow client that never finishes its request is let go.
        with socket.create_connection(("127.0.0.1", run.port)) as s:
            s.sendall(b"GET /api/reading HTTP/1.1\r\n")
            s.settimeout(20)
            started = time.monotonic()
            try:
                closed = s.recv(100) == b""
            except OSError:
                closed = True
            check(closed and time.monotonic() - started < 15, "an unfinished request is closed after 10 s")
        check(run.process.poll() is None, "the run went on through all of it")
    finally:
        status = run.stop()
    check(status == 0, "the run ends with status 0 (%s)" % status)


def token():
    run = Run(["--simulate"], env={"MX840_SERVE_TOKEN": "s3cret-token"})
    try:
        check(curl(run.base + "/api/reading")[0] == 401, "no token: 401")
        check(curl(run.base + "/api/reading", "-H", "Authorization: Bearer wrong")[0] == 401, "wrong token: 401")
        check(curl(run.base + "/api/reading", "-H", "Authorization: Bearer s3cret-token")[0] == 200,
              "the token as a bearer: 200")
        check(curl(run.base + "/?token=s3cret-token")[0] == 200, "the page with ?token=: 200")
        try:
            live_client(run, "?token=wrong")
            refused = 0
        except websocket.WebSocketBadStatusException as e:
            refused = e.status_code
        check(refused == 401, "a live client with a wrong token is refused with 401 (%s)" % refused)
        client = live_client(run, "?token=s3cret-token")
        check(json.loads(client.recv())["type"] == "hello", "a live client with the token is greeted")
        client.close()
    finally:
        run.stop()


def every_row_live(work):
    """A replay through a FIFO: a live client hears every row, in order, none twice,
    while a client that never reads is dropped; the rows printed are all there."""
    replay = os.path.join(work, "replay.txt")
    with open(replay, "wb") as f:
        subprocess.run([MAKE_REPLAY, "20000"], stdout=f, check=True)
    fifo = os.path.join(work, "replay.fifo")
    os.mkfifo(fifo)
    run = Run(["--replay", fifo, "--format", "jsonl"])
    heard, listening = [], threading.Event()
    client = live_client(run)

    def listen():
        listening.set()
        while True:
            try:
                message = json.loads(client.recv())
            except Exception:
                return
            if message["type"] == "row":
                heard.append(message["row"]["No"])

    threading.Thread(target=listen, daemon=True).start()
    listening.wait()
    stalled = socket.socket()
    stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    stalled.connect(("127.0.0.1", run.port))
    stalled.sendall(b"GET /api/live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    time.sleep(0.5)
    with open(fifo, "wb") as writer:
        # Faster than a meter, slow enough for a client that reads.
        with open(replay, "rb") as source:
            lines = source.read().splitlines(keepends=True)
        for start in range(0, len(lines), 1000):
            writer.write(b"".join(lines[start:start + 1000]))
            writer.flush()
            time.sleep(0.02)
        # The replay is written, the run still open: the stalled client was dropped.
        stalled.settimeout(30)
        dropped = False
        try:
            while True:
                chunk = stalled.recv(65536)
                if not chunk:
                    dropped = True
                    break
        except ConnectionResetError:
            dropped = True
        except socket.timeout:
            pass
        check(dropped and run.process.poll() is None, "a client that does not read is dropped, the run goes on")
    status = run.process.wait(timeout=60)
    printed = [json.loads(line)["No"] for line in run.out if line.startswith("{")]
    wait_for(lambda: len(heard) >= len(printed), 5)
    check(status == 0 and len(printed) > 1000, "the run printed its rows (%d, status %s)" % (len(printed), status))
    check(heard == printed, "the live client heard every row, in order, none twice (%d of %d)"
          % (len(heard), len(printed)))


class Chromium:
    """Headless Chromium driven over its DevTools protocol."""

    def __init__(self, work, width, height):
        self.process = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--remote-debugging-port=0",
             "--user-data-dir=" + os.path.join(work, "chromium-%d" % width), "--window-size=%d,%d" % (width, height),
             "about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        line = wait_for(lambda: self._devtools_line(), 30, 0)
        if not line:
            raise SystemExit("Chromium did not start")
        target = json.loads(subprocess.run(["curl", "-s", line.replace("ws://", "http://").split("/devtools")[0]
                                            + "/json/list"], capture_output=True).stdout)
        page = next(t for t in target if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=20)
        self.next_id = 0

    def _devtools_line(self):
        line = self.process.stderr.readline().decode()
        return re.search(r"(ws://\S+)", line).group(1) if "DevTools listening" in line else None

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            answer = json.loads(self.socket.recv())
            if answer.get("id") == self.next_id:
                return answer.get("result", {})

    def evaluate(self, expression):
        return self.call("Runtime.evaluate", expression=expression, returnByValue=True)["result"].get("value")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=20)


def page_in_a_browser(work):
    run = Run(["--simulate", "--alarm-above", "2"])
    try:
        browser = Chromium(work, 390, 844)
        try:
            # A phone's screen (the window itself cannot be made that narrow).
            browser.call("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=3,
                         mobile=True)
            browser.call("Page.navigate", url=run.base + "/")
            shown = wait_for(lambda: (browser.evaluate("document.getElementById('reading').textContent") or "")
                             .endswith("RPM") or None, 20)
            check(bool(shown), "the page shows the reading as text")
            # The page's digits follow the frames: equal to what the API says, live.
            first = browser.evaluate("document.getElementById('digits').textContent")
            changed = wait_for(lambda: browser.evaluate("document.getElementById('digits').textContent") != first,
                               10)
            check(bool(changed), "the digits change as frames come")
            same = wait_for(lambda: json.loads(curl(run.base + "/api/reading")[1])["display"] ==
                            browser.evaluate("document.getElementById('digits').textContent"), 10, 0.02)
            check(bool(same), "the page's digits are the frame's")
            alarm = wait_for(lambda: "ALARM" in browser.evaluate("document.getElementById('alarm').textContent"), 30)
            check(bool(alarm) and browser.evaluate("document.getElementById('alarm').className") == "above",
                  "the alarm shows in words when the reading passes 2 RPM")
            check(wait_for(lambda: browser.evaluate("document.getElementById('span').textContent")
                           .endswith("rows"), 10), "the trend says its rows")
            wide = browser.evaluate("document.documentElement.scrollWidth")
            browser.call("Page.captureScreenshot")  # laid out and painted at that width
            check(wide is not None and wide <= 390, "no sideways scrolling at 390 px (%s)" % wide)
            run.stop()
            check(wait_for(lambda: "Not connected" in browser.evaluate(
                "document.getElementById('link').textContent"), 10), "the page says the program went")
            # The program back on the same port: the page finds it by itself.
            run = Run(["--simulate"], port=run.port)
            check(wait_for(lambda: browser.evaluate("document.getElementById('link').textContent")
                           == "Meter connected", 20), "the page reconnects when the program is back")
        finally:
            browser.close()
    finally:
        run.stop()


def main():
    work = tempfile.mkdtemp()
    try:
        requests_and_bounds(work)
        token()
        every_row_live(work)
        if shutil.which("chromium"):
            page_in_a_browser(work)
        else:
            check(False, "chromium is installed")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
