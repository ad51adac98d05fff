"""The client against the real viewer under a private Xvfb: an object built, shown and
seen on the screen, the view queried, command 0 ending it with status 0; a recording
read back and replayed; a dead or silent viewer an exception, never a hang."""

import math
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import orv
import x_server

SIZE = 200  # the window, at the screen's top left corner
GEOMETRY = ("-geometry", f"{SIZE}x{SIZE}+0+0")
BACKGROUND = (0.2, 0.4, 0.6)
MARK = (1.0, 0.5, 0.0)


def rgb255(colour):
    return tuple(round(255 * c) for c in colour)


def scene(viewer) -> None:
    """A background colour and a big unlit point at the origin (its colour exact)."""
    viewer.colours([BACKGROUND, MARK])
    viewer.background(1)
    ops = orv.Ops().points([(0, 0, 0)], colour=2, size=40)
    viewer.add_object("$points$", ops)
    viewer.redraw()


def setUpModule():
    global screen
    screen = x_server.Screen(x_server.ensure_private_x_server())


def tearDownModule():
    screen.close()
    x_server.stop_private_x_server()


class RoundTrip(unittest.TestCase):
    def test_show_query_pixel_quit(self):
        viewer = orv.spawn(None, *GEOMETRY)
        with viewer:
            scene(viewer)
            # A lit surface beside the point, from numpy arrays or plain lists.
            viewer.add_object("$wirefm$", orv.Ops().triangles(
                [[0.3, -0.5, 0], [0.8, -0.5, 0], [0.8, 0.5, 0], [0.3, 0.5, 0]],
                [[0, 1, 2], [0, 2, 3]], colour=2))
            view = viewer.query_view()
            self.assertEqual(view.centre, (0, 0, 0))
            self.assertAlmostEqual(view.width, 2 * math.tan(0.6981317 / 2) * 2.5, places=5)
            self.assertEqual(view.width, view.height)  # a square window
            self.assertEqual(screen.wait_for(SIZE // 2, SIZE // 2, rgb255(MARK)), rgb255(MARK))
            self.assertEqual(screen.wait_for(5, 5, rgb255(BACKGROUND)), rgb255(BACKGROUND))
            lit = screen.pixel(SIZE // 2 + 55, SIZE // 2)
            self.assertNotEqual(lit, rgb255(BACKGROUND))
            self.assertGreater(lit[0], lit[2])  # the orange surface, shaded

            viewer.send_query_view()  # its answer (the old view) is skipped below
            viewer.set_camera(azimuth=0.3, dip=0.2, target=(1, 2, 3), distance=10)
            view = viewer.query_view()
            self.assertAlmostEqual(view.azimuth, 0.3, places=6)
            self.assertAlmostEqual(view.dip, 0.2, places=6)
            for got, wanted in zip(view.target, (1, 2, 3)):
                self.assertAlmostEqual(got, wanted, places=5)
            self.assertAlmostEqual(view.width, 2 * math.tan(0.6981317 / 2) * 10, places=4)
            viewer.fit(view)  # a frame the viewer gave goes back as command 9
            self.assertAlmostEqual(viewer.query_view().dip, 0.2, places=6)
        self.assertEqual(viewer.status, 0)

    def test_record_frames_and_replay(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "run.rec")
            with orv.record(path, *GEOMETRY) as viewer:
                scene(viewer)
                viewer.query_view()
            self.assertEqual(viewer.status, 0)
            # The same commands written without a viewer give the same file.
            written = os.path.join(folder, "written.rec")
            with orv.RecordWriter(written) as writer:
                scene(writer)
                writer.send_query_view()
                writer.quit()
                writer.redraw()  # after command 0: not recorded
            with open(path, "rb") as a, open(written, "rb") as b:
                self.assertEqual(a.read(), b.read())
            frames = list(orv.frames(path))
            self.assertEqual([f.name for f in frames],
                             ["cmd_colours", "cmd_background", "cmd_begin_object", "cmd_add_ops",
                              "cmd_show", "cmd_redraw", "cmd_query_view"])
            self.assertEqual(os.path.getsize(path), 7 * 1024)
            self.assertEqual(frames[2].text, '2: cmd_begin_object "$points$"')
            self.assertIn("    1: point size 40", frames[3].text)

            with orv.replay(path, *GEOMETRY) as shown:
                self.assertEqual(screen.wait_for(SIZE // 2, SIZE // 2, rgb255(MARK)),
                                 rgb255(MARK))
                with self.assertRaises(orv.ViewerError):
                    shown.redraw()  # a replaying viewer takes no commands
            self.assertIsNotNone(shown.status)


class Failures(unittest.TestCase):
    def test_a_killed_viewer_is_an_exception_not_a_hang(self):
        viewer = orv.spawn(None, *GEOMETRY, "-v")
        viewer.query_view()
        os.kill(viewer.pid, signal.SIGKILL)
        viewer.process.wait()
        started = time.monotonic()
        with self.assertRaises(orv.ViewerError) as caught:
            viewer.query_view(timeout=30)
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(caught.exception.status, -signal.SIGKILL)
        self.assertIn("do_cmd cmd=18", caught.exception.diagnostics)
        # Sending a long op list to it fails too, and so does leaving the block.
        ops = orv.Ops()
        for i in range(5000):
            ops.vector(i, 0, 0)
        with self.assertRaises(orv.ViewerError):
            viewer.send_ops(ops)
        with self.assertRaises(orv.ViewerError) as caught:
            with viewer:
                pass
        self.assertIn("exit status -9", str(caught.exception))

    def test_a_silent_viewer_times_out(self):
        viewer = orv.spawn("/bin/sleep", "30")
        started = time.monotonic()
        with self.assertRaises(TimeoutError):
            viewer.query_view(timeout=0.5)
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(viewer.kill(), -signal.SIGKILL)

    def test_finding_the_viewer(self):
        real = os.environ["ORV"]
        try:
            os.environ["ORV"] = "/nonexistent/orv"
            with self.assertRaises(FileNotFoundError) as caught:
                orv.spawn()
            self.assertIn("ORV", str(caught.exception))
            # An argument comes before $ORV.
            self.assertEqual(orv.find_viewer(real), real)
            with self.assertRaises(FileNotFoundError) as caught:
                orv.spawn("/nonexistent/orv2")
            self.assertIn("path", str(caught.exception))
            os.environ["ORV"] = real
            self.assertEqual(orv.find_viewer(), real)
        finally:
            os.environ["ORV"] = real
        with self.assertRaises(ValueError) as caught:
            orv.spawn(None, "-geometry", 200)
        self.assertIn("options[1]", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
