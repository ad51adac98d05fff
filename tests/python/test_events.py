"""Events from the real viewer under a private Xvfb, driven with real X pointer and key
events: a click's world point and object name, a key with the pointer's place, view
answers read with events between them, the iterator's time-out, and a viewer never
asked that writes nothing but its view answers."""

import math
import os
import re
import select
import subprocess
import sys
import time
import unittest

import orv
from orv import protocol as P
import x_server

SIZE = 200  # the window, at the screen's top left corner
GEOMETRY = ("-geometry", f"{SIZE}x{SIZE}+0+0")
RED = (1.0, 0.0, 0.0)


def setUpModule():
    global screen
    screen = x_server.Screen(x_server.ensure_private_x_server())


def tearDownModule():
    screen.close()
    x_server.stop_private_x_server()


def square_scene(viewer, name="$wirefm$", z=0.5):
    """A parallel plan view of an unlit red square from -0.5 to 0.5 at height z: pixel
    (x, y) looks down on world (x / 100 - 1, 1 - y / 100)."""
    viewer.colours([RED])
    viewer.fov(0.0)
    viewer.depth(-1.0, -4.0)
    ops = orv.Ops().colour(1).op(P.OP_BEGIN_POLYGON)
    for x, y in ((-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5)):
        ops.op3(P.OP_VECTOR, x, y, z)
    ops.op(P.OP_END_POLYGON)
    viewer.add_object(name, ops)
    viewer.redraw()
    seen = screen.wait_for(SIZE // 2, SIZE // 2, (255, 0, 0), tolerance=60)
    assert seen[0] > 150, seen


class Events(unittest.TestCase):
    def test_clicks_give_world_point_and_name(self):
        with orv.spawn(None, *GEOMETRY) as viewer:
            square_scene(viewer, "pit", z=0.5)
            viewer.report_events()
            viewer.query_view()  # the opt-in has been carried out
            for x, y in ((100, 100), (70, 130)):
                screen.click(x, y)
            screen.click(10, 10)
            clicks = viewer.clicks(3, timeout=10)
            self.assertEqual(len(clicks), 3)
            for click, (x, y) in zip(clicks, ((100, 100), (70, 130))):
                self.assertEqual((click.x, click.y, click.button), (x, y, 0))
                self.assertTrue(click.hit)
                self.assertEqual(click.name, "pit")
                self.assertEqual(click.dropped, 0)
                want = ((x + 0.5) / 100 - 1, 1 - (y + 0.5) / 100, 0.5)
                self.assertLess(math.dist(click.world, want), 2.0 / SIZE, click.world)
            self.assertFalse(clicks[2].hit)
            self.assertIsNone(clicks[2].name)
            self.assertIsNone(clicks[2].world)

    def test_overlay_answered_drawn_at_its_anchor_and_cleared(self):
        with orv.spawn(None, *GEOMETRY) as viewer:
            viewer.report_events(P.EVENTS_CLICKS)
            viewer.query_view()
            self.assertFalse(viewer.overlay_ready, "answered without the overlay bit")
            square_scene(viewer, "pit", z=0.5)
            viewer.colours([RED, (1.0, 1.0, 0.0)])
            viewer.report_events(P.EVENTS_CLICKS | P.EVENTS_OVERLAY)
            viewer.query_view()
            self.assertTrue(viewer.overlay_ready)
            # World (0.3, 0.2) at pixel (130, 80), over the square.
            viewer.overlay([orv.overlay_marker((0.3, 0.2, 0.5), 2, size=5),
                            orv.overlay_text((5, 190), "keys:", 2, dx=0, dy=0, window=True)])
            self.assertEqual(screen.wait_for(130, 80, (255, 255, 0), tolerance=60)[:2],
                             (255, 255))
            self.assertEqual(screen.pixel(136, 80)[:2], (255, 0), "the square beside it")
            screen.click(130, 80)
            (click,) = viewer.clicks(1, timeout=10)
            self.assertEqual(click.name, "pit", "the pick sees through the marker")
            viewer.overlay()
            self.assertEqual(screen.wait_for(130, 80, (255, 0, 0), tolerance=60)[:2], (255, 0))

    def test_a_click_on_a_long_run_of_triangles_names_it(self):
        # NOTE: 20 x 10 squares, 1200 corners: a run the viewer draws from a buffer.
        with orv.spawn(None, *GEOMETRY) as viewer:
            square_scene(viewer, "pit", z=0.0)
            ops = orv.Ops().colour(1).op(P.OP_BEGIN_TRIANGLES)
            for j in range(10):
                for i in range(20):
                    x0, y0 = -0.9 + 0.04 * i, -0.4 + 0.08 * j
                    x1, y1 = x0 + 0.04, y0 + 0.08
                    for x, y in ((x0, y0), (x1, y0), (x1, y1), (x0, y0), (x1, y1), (x0, y1)):
                        ops.op3(P.OP_NORMAL, 0.0, 0.0, 1.0)
                        ops.op3(P.OP_VECTOR, x, y, 0.5)
            ops.op(P.OP_END_TRIANGLES)
            viewer.add_object("topo", ops)
            viewer.redraw()
            seen = screen.wait_for(30, 100, (255, 0, 0), tolerance=60)
            self.assertGreater(seen[0], 150, seen)
            viewer.report_events()
            viewer.query_view()
            for x, y in ((30, 100), (80, 70), (120, 100)):
                screen.click(x, y)
            clicks = viewer.clicks(3, timeout=10)
            self.assertEqual([c.name for c in clicks], ["topo", "topo", "pit"])
            for click, z in zip(clicks, (0.5, 0.5, 0.0)):
                self.assertAlmostEqual(click.world[2], z, delta=0.01)

    def test_on_pick_calls_back_until_told_to_stop(self):
        with orv.spawn(None, *GEOMETRY) as viewer:
            square_scene(viewer, "pit")
            viewer.report_events(P.EVENTS_CLICKS)
            viewer.query_view()
            seen = []
            for x in (90, 100, 110):
                screen.click(x, 100)
            handled = viewer.on_pick(lambda c: seen.append(c.x) or len(seen) < 2, timeout=10)
            self.assertEqual((handled, seen), (2, [90, 100]))
            self.assertEqual(viewer.on_pick(lambda c: seen.append(c.name), timeout=0.5), 1)
            self.assertEqual(seen[-1], "pit")

    def test_keys_and_view_answers_interleaved(self):
        with orv.spawn(None, *GEOMETRY) as viewer:
            square_scene(viewer)
            viewer.report_events(P.EVENTS_KEYS)
            viewer.query_view()
            screen.move(40, 50)
            for k in "xyz":
                screen.key(k)
            time.sleep(0.5)  # the keys reach the viewer before the next command
            viewer.eye(0.0, 0.0, 3.0)
            self.assertEqual(viewer.query_view().centre, (0, 0, 0))
            keys = list(viewer.events(timeout=0.5))
            self.assertEqual([k.char for k in keys], ["x", "y", "z"])
            self.assertEqual({(k.x, k.y, k.modifiers) for k in keys}, {(40, 50, 0)})
            # A click is no event here: only keys were asked for; the iterator ends.
            screen.click(100, 100)
            started = time.monotonic()
            self.assertEqual(list(viewer.events(timeout=0.5)), [])
            self.assertLess(time.monotonic() - started, 5.0)

    def test_without_opt_in_only_view_answers(self):
        with orv.spawn(None, *GEOMETRY) as viewer:
            square_scene(viewer)
            viewer.query_view()
            screen.click(100, 100)
            screen.key("a")
            time.sleep(0.5)
            ready, _, _ = select.select([viewer.process.stdout], [], [], 0.3)
            self.assertEqual(ready, [], "the viewer wrote without being asked")
            self.assertIsInstance(viewer.query_view(), P.View)
            self.assertIsNone(viewer.next_event(timeout=0.3))

    def test_the_picks_example_prints_true_coordinates(self):
        try:
            import numpy  # noqa: F401  (the example builds its hill with numpy)
        except ImportError:
            self.skipTest("the example needs numpy")
        example = os.path.join(os.path.dirname(__file__), "..", "..", "python", "examples",
                               "picks.py")
        env = dict(os.environ, PYTHONPATH=os.path.join(os.path.dirname(example), ".."))
        env.pop("ORV_NO_NUMPY", None)
        with subprocess.Popen([sys.executable, example], env=env, stdout=subprocess.PIPE,
                              text=True) as p:
            try:
                self.assertEqual(p.stdout.readline(), "click three times in the window\n")
                # The hill fills the middle of its 600 x 500 window; a corner is empty.
                deadline = time.monotonic() + 15
                while screen.pixel(300, 250) == (0, 0, 0) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertNotEqual(screen.pixel(300, 250), (0, 0, 0), "the hill is not drawn")
                for x, y in ((300, 250), (250, 300), (3, 3)):
                    screen.click(x, y)
                out, _ = p.communicate(timeout=30)
            finally:
                if p.poll() is None:
                    p.kill()
        self.assertEqual(p.returncode, 0)
        lines = out.splitlines()
        self.assertEqual(len(lines), 3, out)
        for line, pixel in zip(lines[:2], ("300,250", "250,300")):
            m = re.fullmatch(r"hill at E ([\d.]+) N ([\d.]+) RL ([\d.]+) \(pixel (\d+,\d+)\)",
                             line)
            self.assertIsNotNone(m, line)
            e, n, z = (float(v) for v in m.groups()[:3])
            self.assertTrue(511800 <= e <= 512200 and 7000800 <= n <= 7001200, line)
            self.assertTrue(300 <= z <= 340.5, line)
            self.assertEqual(m.group(4), pixel)
        self.assertEqual(lines[2], "nothing at pixel 3,3")

    def test_timeouts_are_checked(self):
        with orv.spawn(None, *GEOMETRY) as viewer:
            with self.assertRaisesRegex(ValueError, "timeout"):
                viewer.next_event(timeout=-1)
            with self.assertRaisesRegex(ValueError, "kinds"):
                viewer.report_events(8)


if __name__ == "__main__":
    unittest.main()
