"""The sending path and the lifetime of a Viewer against the real viewer under a private
Xvfb: two threads sending at once, Ctrl-C (a real SIGINT) in the middle of a long send,
the peak memory of a long send, and a viewer left without close."""

import json
import os
import signal
import struct
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest

import orv
import x_server
from orv import protocol as P

GEOMETRY = ("-geometry", "200x200+0+0")


def setUpModule():
    x_server.ensure_private_x_server()


def tearDownModule():
    x_server.stop_private_x_server()


def recorded(path: str) -> list:
    """(code, argument bytes) of each record of a recording."""
    with open(path, "rb") as f:
        data = f.read()
    return [(struct.unpack_from("<i", data, i)[0], data[i + 4:i + P.RECORD_BYTES])
            for i in range(0, len(data) - P.RECORD_BYTES + 1, P.RECORD_BYTES)]


def alive(pid: int) -> bool:
    """Does the process run (a zombie counts as ended)?"""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def wait_gone(pid: int, seconds: float) -> bool:
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not alive(pid):
            return True
        time.sleep(0.05)
    return not alive(pid)


class Threads(unittest.TestCase):
    def test_two_threads_sending_at_once_lose_nothing(self):
        # One thread sends small commands, one long op lists to its object, one short
        # objects of its own, all as fast as they can with the interpreter switching
        # threads often: the viewer must take every message, each thread's in its order,
        # and each op list must land in its own object.
        names, lists, units, marks = 3000, 40, 2000, 300
        ops = orv.Ops()
        for i in range(units):
            ops.vector(i, 0, 0)
        per_list = -(-units // P.OPS_PER_MESSAGE)
        switching = sys.getswitchinterval()
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "threads.rec")
            sys.setswitchinterval(1e-6)
            try:
                with orv.record(path, *GEOMETRY) as viewer:
                    viewer.query_view(timeout=30)
                    failures = []

                    def run(send):
                        try:
                            send()
                        except BaseException as e:  # reported below, in the test's thread
                            failures.append(e)

                    mark = orv.Ops().points([(0, 0, 0)], colour=1)
                    threads = [threading.Thread(target=run, args=(send,)) for send in (
                        lambda: [viewer.category(f"c{i}") for i in range(names)],
                        lambda: [viewer.add_object("$lines$", ops, show=False)
                                 for _ in range(lists)],
                        lambda: [viewer.add_object("$points$", mark) for _ in range(marks)])]
                    for t in threads:
                        t.start()
                    for t in threads:
                        t.join()
                    self.assertEqual(failures, [])
                    viewer.query_view(timeout=30)
            finally:
                sys.setswitchinterval(switching)
            records = recorded(path)
        categories = [args[:8].rstrip(b" ").decode() for code, args in records
                      if code == P.CMD_CATEGORY]
        self.assertEqual(categories, [f"c{i}" for i in range(names)])
        added = {}  # object name: (messages, units) appended to it
        current = None
        for code, args in records:
            if code == P.CMD_BEGIN_OBJECT:
                current = args[:8].rstrip(b" ").decode()
            elif code == P.CMD_ADD_OPS:
                messages, count = added.get(current, (0, 0))
                added[current] = (messages + 1, count + struct.unpack_from("<i", args)[0])
        self.assertEqual(added, {"$lines$": (lists * per_list, lists * units),
                                 "$points$": (marks, marks * len(mark))})

    def test_query_view_from_several_threads(self):
        with orv.spawn(None, *GEOMETRY) as viewer:
            viewer.query_view(timeout=30)
            views, failures = [], []

            def ask():
                try:
                    for _ in range(20):
                        views.append(viewer.query_view(timeout=30))
                except BaseException as e:
                    failures.append(e)

            threads = [threading.Thread(target=ask) for _ in range(4)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(failures, [])
            self.assertEqual(len(views), 80)
            self.assertEqual(set(v.centre for v in views), {(0.0, 0.0, 0.0)})


# A child that sends a long op list (entries and labels, so that messages have many
# lengths) over and over until it is interrupted, then reports what it finds. With the
# viewer stopped, the pipe fills at no message's end (whether it holds 64 KiB, 256 KiB
# or 1 MiB), so the signal comes inside a message.
INTERRUPTED_SEND = """
    import json, os, signal, sys
    import orv
    path, stop_viewer = sys.argv[1], sys.argv[2] == "stop"
    ops = orv.Ops()
    for i in range(60000):
        ops.vector(i, 0, 0)
        if i % 89 == 0:
            ops.label((i, 1, 0), "label %d" % i)
    viewer = orv.record(path, "-geometry", "200x200+0+0")
    viewer.query_view(timeout=30)
    viewer.begin_object("$lines$")
    if stop_viewer:
        os.kill(viewer.pid, signal.SIGSTOP)  # it takes no more bytes
    print("sending", viewer.pid, flush=True)
    report = {}
    try:
        while True:
            viewer.send_ops(ops)
    except KeyboardInterrupt:
        report["interrupted"] = True
    report["broken"] = getattr(viewer, "broken", None)
    if stop_viewer:
        try:
            viewer.redraw()
        except orv.ViewerError as e:
            report["next_call"] = str(e)
        os.kill(viewer.pid, signal.SIGCONT)
    else:
        viewer.show("$lines$")
        report["centre"] = viewer.query_view(timeout=20).centre
    report["status"] = viewer.close()
    print(json.dumps(report), flush=True)
"""


class Interrupts(unittest.TestCase):
    def interrupt(self, folder: str, delay: float, stop_viewer: bool = False):
        """Runs INTERRUPTED_SEND, sends it SIGINT delay seconds after it begins sending,
        and returns its report and the recording."""
        path = os.path.join(folder, "sent.rec")
        child = subprocess.Popen(
            [sys.executable, "-c", textwrap.dedent(INTERRUPTED_SEND), path,
             "stop" if stop_viewer else "go"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        viewer = None
        try:
            word, viewer = child.stdout.readline().split()
            self.assertEqual(word, "sending")
            time.sleep(delay)
            os.kill(child.pid, signal.SIGINT)
            out, err = child.communicate(timeout=60)
        finally:
            if child.poll() is None:
                child.kill()
                child.communicate()
            if viewer is not None and alive(int(viewer)):
                os.kill(int(viewer), signal.SIGKILL)  # a stopped one would stay for ever
        self.assertEqual(child.returncode, 0, err)
        return json.loads(out), recorded(path)

    def test_ctrl_c_in_a_long_send_leaves_whole_messages(self):
        # Trials at several moments: after each, the viewer answers, carries out what
        # comes next, and every op list it recorded is whole.
        with tempfile.TemporaryDirectory() as folder:
            for delay in (0.05, 0.13, 0.21, 0.34, 0.55, 0.8):
                with self.subTest(delay=delay):
                    report, records = self.interrupt(folder, delay)
                    self.assertTrue(report["interrupted"])
                    self.assertIsNone(report["broken"])
                    self.assertEqual(report["centre"], [0.0, 0.0, 0.0])
                    self.assertEqual(report["status"], 0)
                    codes = [code for code, _ in records]
                    self.assertEqual(codes[-2:], [P.CMD_SHOW, P.CMD_QUERY_VIEW])
                    self.assertEqual(set(codes[:-2]), {P.CMD_QUERY_VIEW, P.CMD_BEGIN_OBJECT,
                                                       P.CMD_ADD_OPS})
                    for code, args in records:
                        if code == P.CMD_ADD_OPS:
                            self.assertTrue(1 <= struct.unpack_from("<i", args)[0] <=
                                            P.OPS_PER_MESSAGE)

    def test_a_viewer_that_takes_nothing_more_marks_the_viewer_broken(self):
        with tempfile.TemporaryDirectory() as folder:
            started = time.monotonic()
            report, _ = self.interrupt(folder, 0.3, stop_viewer=True)
            self.assertLess(time.monotonic() - started, 40)
        self.assertTrue(report["interrupted"])
        self.assertIn("did not take the rest of the message", report["broken"])
        self.assertIn("cut inside a message", report["next_call"])
        self.assertIn("close() ends it", report["next_call"])
        self.assertEqual(report["status"], -signal.SIGTERM)


# A child that sends a mesh of sys.argv[1] triangles and reports the bytes it sent, its
# memory before the op list was built and the peak from then to the end of the send.
MEASURED_SEND = """
    import json, sys
    import orv
    sys.path.insert(0, sys.argv[2])
    from bench_send_mesh import make_grid, memory
    vertices, faces = make_grid(1000, int(sys.argv[1]) // 2000)
    with orv.spawn(None, "-geometry", "200x200+0+0") as viewer:
        viewer.query_view(timeout=30)
        viewer.begin_object("$wirefm$")
        before = memory(reset_peak=True)[0]
        ops = orv.Ops().triangles(vertices, faces, colour=2)
        sent = 16 * len(ops) + 16 * viewer.send_ops(ops)
        viewer.query_view(timeout=120)
        peak = memory()[1]
    print(json.dumps({"sent": sent, "before": before, "peak": peak}))
"""


class Memory(unittest.TestCase):
    def test_a_long_send_peaks_within_one_and_a_half_times_its_bytes(self):
        # 2 000 000 triangles (130 MB sent) unless ORV_TEST_SEND_TRIANGLES says more;
        # bench/python/memory sends 50 million. What the op list and its sending take
        # beyond the arrays it is made from.
        triangles = int(os.environ.get("ORV_TEST_SEND_TRIANGLES", "2000000"))
        if orv._numpy.numpy() is None:
            self.skipTest("plain lists of tuples take more memory than the bytes sent")
        bench = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
            os.path.abspath(__file__)))), "bench", "python")
        run = subprocess.run([sys.executable, "-c", textwrap.dedent(MEASURED_SEND),
                              str(triangles), bench], capture_output=True, text=True,
                             timeout=170 + triangles / 50000)
        self.assertEqual(run.returncode, 0, run.stderr)
        figures = json.loads(run.stdout)
        self.assertGreater(figures["sent"], 64 * triangles)
        self.assertLess(figures["peak"] - figures["before"], 1.5 * figures["sent"], figures)


# A child that starts a viewer, shows something, prints its process id and ends.
LEFT_OPEN = """
    import sys
    import orv
    kept = {"keep": True} if sys.argv[1] == "keep" else {}
    viewer = orv.spawn(None, "-geometry", "200x200+0+0", **kept)
    viewer.add_object("$points$", orv.Ops().points([(0, 0, 0)], colour=1))
    viewer.query_view(timeout=30)
    print(viewer.pid, flush=True)
"""


class Lifetime(unittest.TestCase):
    def left_open(self, keep: bool) -> int:
        run = subprocess.run([sys.executable, "-c", textwrap.dedent(LEFT_OPEN),
                              "keep" if keep else "end"], capture_output=True, text=True,
                             timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        return int(run.stdout)

    def test_a_script_that_ends_without_close_ends_its_viewer(self):
        pid = self.left_open(keep=False)
        self.assertTrue(wait_gone(pid, 5), "the viewer still runs after its script ended")

    def test_keep_leaves_the_window_up(self):
        pid = self.left_open(keep=True)
        try:
            time.sleep(1)
            self.assertTrue(alive(pid))
        finally:
            if alive(pid):
                os.kill(pid, signal.SIGKILL)

    def test_a_dropped_viewer_is_ended_with_command_0(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "dropped.rec")
            viewer = orv.record(path, *GEOMETRY)
            viewer.redraw()
            viewer.query_view(timeout=30)
            process = viewer.process
            del viewer
            self.assertEqual(process.wait(timeout=5), 0)  # command 0, not a signal
            self.assertEqual([code for code, _ in recorded(path)],
                             [P.CMD_REDRAW, P.CMD_QUERY_VIEW])
        # A kept one is left running when dropped.
        viewer = orv.spawn(None, *GEOMETRY, keep=True)
        process = viewer.process
        del viewer
        time.sleep(0.5)
        self.assertIsNone(process.poll())
        process.kill()
        process.wait()


if __name__ == "__main__":
    unittest.main()
