"""What the Python suites share for the processes and ports they start:
each started process ended whatever the outcome, a free port on 127.0.0.1,
and a FIFO's writing end once its reader is there."""
import errno
import os
import socket
import subprocess
import time


def ended_with(stack, process):
    """`process`, ended when `stack` closes, whatever the test's outcome."""
    def end():
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    stack.callback(end)
    return process


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), 0.2).close()
        return True
    except OSError:
        return False


def writer_of(fifo, process):
    """The writing end of `fifo` once `process` reads it, or None if it ends
    first (a plain open would wait for a reader for ever)."""
    while process.poll() is None:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            if error.errno != errno.ENXIO:  # ENXIO: no reader yet
                raise
            time.sleep(0.05)
            continue
        os.set_blocking(fd, True)
        return os.fdopen(fd, "wb", buffering=0)
    return None
