"""The Python client's bytes against the C++ parent library's for the same calls, the
table of codes and sizes against the C++ protocol headers, and bad arguments refused
before anything is sent."""

import io
import math
import os
import subprocess
import unittest

import orv
from orv import protocol as P


def helper(mode: str) -> str:
    """Output of the C++ helper that prints what the parent library sends."""
    return subprocess.run([os.environ["ORV_WIRE_BYTES"], mode], check=True,
                          capture_output=True, text=True, timeout=60).stdout


def every_kind(ops: orv.Ops) -> None:
    """The same list as every_kind in wire_bytes.cpp."""
    ops.op(P.OP_BEGIN_POLYGON)
    ops.op_int(P.OP_COLOUR_INDEX, 5)
    ops.op_int(P.OP_MATERIAL_INDEX, 64)
    ops.op3(P.OP_NORMAL, 0, 0, 1)
    ops.op3(P.OP_VECTOR, 1.5, -2.25, 1e6)
    ops.op(P.OP_END_POLYGON)
    ops.line_width(3)
    ops.point_size(7)
    ops.style(2, 0.5)
    ops.op3(P.OP_STATIC_TEXT_POSITION, 1, 2, 3)
    ops.text("level 1200")
    ops.text("exactly 15 byte", P.OP_DYNAMIC_TEXT)
    ops.text("sixteen bytes ok")
    ops.op(P.OP_VECTOR | P.OP_NULLED)
    ops.op_int(P.OP_BLOCK_MODE, 2)
    ops.op3(P.OP_BLOCK_SIZE, 10, 10, 5)
    ops.op3(P.OP_BLOCK_CENTRE, 100, 200, -30)
    ops.op(P.OP_END_BLOCK_MODE)


def ops_of(fill) -> orv.Ops:
    ops = orv.Ops()
    fill(ops)
    return ops


def small_list() -> orv.Ops:
    return orv.Ops().colour(2).vector(1, 2, 3).text("hi")


# The cells and their values of wire_bytes.cpp's builder calls.
CELL_CENTRES = [(512000.5, 7000000.25, 300), (10, 20, 30), (11, 21, 31), (12, 22, 32),
                (13, 23, 33), (14, 24, 34), (-1e4, 0.125, 7)]
CELL_VALUES = [-3, 0, 2.5, 4.0, 9.999, 10, 42]

# The Python call for every call of wire_bytes.cpp, by its id.
CALLS = {
    "quit": lambda w: w.quit(),
    "reset": lambda w: w.reset(),
    "redraw": lambda w: w.redraw(),
    "azimuth": lambda w: w.azimuth(0.25),
    "dip": lambda w: w.dip(-1.5),
    "fov": lambda w: w.fov(0.6981317),
    "depth": lambda w: w.depth(-0.1, -3.4),
    "target": lambda w: w.target(100.5, 200.25, -50),
    "eye": lambda w: w.eye(1, 2, 10),
    "fit": lambda w: w.fit(orv.View((1, 2, 3), (4, 5, 6), (1, 0, 0), (0, 1, 0))),
    "category": lambda w: w.category("drill"),
    "reserved_11": lambda w: w.reserved_11("a", "bb", "ccc", 7, -9),
    "delete": lambda w: w.delete("$wirefm$"),
    "colours": lambda w: w.colours([(1, 0, 0), (0, 0.5, 0), (0.25, 0.75, 1)]),
    "colours_none": lambda w: w.colours([]),
    "begin_object": lambda w: w.begin_object("AB"),
    "add_ops": lambda w: w.add_ops(small_list()),
    "hide": lambda w: w.hide("x"),
    "show": lambda w: w.show("12345678"),
    "query_view": lambda w: w.send_query_view(),
    "events": lambda w: w.report_events(),
    "events_off": lambda w: w.report_events(0),
    "events_overlay": lambda w: w.report_events(P.EVENTS_CLICKS | P.EVENTS_OVERLAY),
    "overlay": lambda w: w.overlay(
        [orv.overlay_text((512000.5, 7000000.25, 300), "hole DH1\nAU=1.25", 5),
         orv.overlay_marker((1.5, -2, 3), 5),
         orv.overlay_line((0, 0, 0), (10, 20, -30), 4)] +
        [orv.overlay_text((8, 16 + 14 * k), "section east 512345.000 width 20.000", 2, dx=0,
                          dy=0, window=True) for k in range(3, 14)]),
    "overlay_none": lambda w: w.overlay(),
    "light": lambda w: w.light(0.5, 1.0, 0.8),
    "background": lambda w: w.background(3),
    "clip_planes": lambda w: w.clip_planes([(1, 0, 0, -10.5), (0, -1, 0, 1e9)]),
    "clip_planes_none": lambda w: w.clip_planes([]),
    "reserved_22": lambda w: w.reserved_22(),
    "transparency": lambda w: w.transparency(0.5),
    "object_mode": lambda w: w.object_mode("AB", 3),
    "sequence": lambda w: (w.begin_object("seq"), w.redraw(), w.show("seq")),
    "fit_box_terrain": lambda w: w.fit_box((-512.3, -401.7, 1180.25), (488.9, 402.1, 1433.6),
                                           azimuth=0.5236, dip=0.7854, width=800, height=600),
    "fit_box_legend": lambda w: w.fit_box((-512.3, -401.7, 1180.25), (488.9, 402.1, 1433.6),
                                          azimuth=-0.5, dip=1.0, width=900, height=700,
                                          room_right=115),
    "fit_box_tall_zoomed": lambda w: w.fit_box((0, 0, -900), (50, 80, 100), azimuth=2.5,
                                               dip=1.5, zoom=2.5, width=300, height=700),
    "fit_box_point_any_window": lambda w: w.fit_box((5, 5, 5), (5, 5, 5), azimuth=0.3,
                                                    dip=0.7),
    "fit_box_narrow_fov": lambda w: w.fit_box((10000.5, 20000.25, 300),
                                              (10400.75, 20300.5, 420), azimuth=4.0, dip=0.2,
                                              zoom=0.8, fov=0.35, width=640, height=480,
                                              room_right=40),
    "ramp_1": lambda w: w.colours(orv.ramp(1)),
    "ramp_2": lambda w: w.colours(orv.ramp(2)),
    "ramp_5": lambda w: w.colours(orv.ramp(5)),
    "ramp_10": lambda w: w.colours(orv.ramp(10)),
    "ramp_64": lambda w: w.colours(orv.ramp(64)),
    "build_polyline": lambda w: w.send_ops(orv.Ops().polyline(
        [(0.1, 0.2, 0.3), (1e5 + 0.25, -7.5, 12), (3, 1.0 / 3, -2e-7)], colour=7)),
    "build_points": lambda w: w.send_ops(orv.Ops().points(
        [(1, 2, 3), (-4.5, 5.25, 1e6 + 0.1), (0, 0, 0)], size=6)),
    "build_blocks_values": lambda w: w.send_ops(orv.Ops().blocks(
        CELL_CENTRES, (20, 20, 7.5), values=CELL_VALUES, colours=(12, 21), value_range=(0, 10))),
    "build_points_values": lambda w: w.send_ops(orv.Ops().points(
        CELL_CENTRES, values=CELL_VALUES, size=3, colours=(12, 21), value_range=(0, 10))),
    "build_blocks_one_colour": lambda w: w.send_ops(orv.Ops().blocks(
        CELL_CENTRES, (5, 6, 7), colour=33)),
    "build_triangles": lambda w: w.send_ops(orv.Ops().style(2).triangles(
        [(0, 0, 0), (10.5, 0, 1), (0, 20.25, 2), (10, 20, -3)], [(0, 1, 2), (1, 3, 2)],
        normals=[(0, 0, 1), (0.6, 0, 0.8), (0, 1, 0), (1, 0, 0)], colour=9)),
    "ops_every_kind": lambda w: w.send_ops(ops_of(every_kind)),
    "ops_200": lambda w: w.send_ops(ops_of(
        lambda o: [o.vector(i, 2 * i, -1) for i in range(200)])),
    "ops_text_boundary": lambda w: w.send_ops(ops_of(
        lambda o: ([o.colour(1 + i % 64) for i in range(60)],
                   o.text("a text of forty bytes, for the boundary"), o.op(P.OP_END_LINE)))),
    "ops_longest_text": lambda w: w.send_ops(ops_of(
        lambda o: (o.op(P.OP_BEGIN_LINE), o.text("x" * P.TEXT_MAX, P.OP_DYNAMIC_TEXT),
                   o.op(P.OP_END_LINE)))),
    "ops_63": lambda w: w.send_ops(ops_of(lambda o: [o.op(P.OP_NOOP) for _ in range(63)])),
    "ops_126": lambda w: w.send_ops(ops_of(
        lambda o: [o.normal(0, i, 0) for i in range(126)])),
}


def python_bytes(call) -> bytes:
    out = io.BytesIO()
    call(orv.MessageWriter(out))
    return out.getvalue()


class TableMatchesCpp(unittest.TestCase):
    """Codes, names, sizes and operand counts are the C++ protocol's."""

    @classmethod
    def setUpClass(cls):
        cls.lines = [line.split(" ", 3) for line in helper("table").splitlines()]

    def test_command_codes_and_names(self):
        cpp = {int(f[1]): f[2] for f in self.lines if f[0] == "command"}
        self.assertEqual(cpp, dict(enumerate(P.COMMAND_NAMES)))
        for code, name in cpp.items():
            self.assertEqual(getattr(P, name.replace("cmd_", "CMD_").upper()), code)

    def test_argument_layouts(self):
        cpp = {}
        for line in helper("table").splitlines():
            if line.startswith("layout "):
                _, code, *rest = line.split(" ", 2)
                cpp[int(code)] = rest[0] if rest else ""
        self.assertEqual(cpp, dict(enumerate(P.COMMAND_LAYOUTS)))

    def test_every_command_sends_the_bytes_its_layout_says(self):
        # Bytes per word of the layouts; "count x (...)" repeats its group count times.
        word = {"f32": 4, "i32": 4, "f64": 8, "name": 8}

        def fixed(text):
            total = 0
            text = text.split(":")[0]  # "12 f32: what they are" counts as "12 f32"
            for field in filter(None, (f.strip() for f in text.split(","))):
                head = field.split()
                if head[0].isdigit() and head[1] in word:      # "12 f32: ..."
                    total += int(head[0]) * word[head[1]]
                elif head[:2] == ["4", "unused"]:
                    total += 4
                elif head[0] == "16-byte":
                    total += 16
                else:
                    total += word[head[0]]
            return total

        self.assertEqual(fixed(P.EVENTS_COMMAND_LAYOUT), 4)
        self.assertEqual(fixed(P.CLICK_EVENT_LAYOUT), P.CLICK_EVENT_BYTES)
        self.assertEqual(fixed(P.KEY_EVENT_LAYOUT), P.KEY_EVENT_BYTES)

        def expected(layout, count):
            if " x " not in layout:
                return fixed(layout)
            before, group = layout.split(" x ", 1)
            before = before.rsplit(",", 1)[0]          # drop the trailing "count"
            return fixed(before) + count * fixed(group.strip("()").split(" (")[0])

        counts = {P.CMD_COLOURS: 3, P.CMD_ADD_OPS: 4, P.CMD_CLIP_PLANES: 2}
        for ident, call in CALLS.items():
            data = python_bytes(call)
            if ident.startswith("ops_") or ident == "sequence":
                continue
            length = int.from_bytes(data[4:8], "little")
            code = int.from_bytes(data[8:12], "little")
            if code == P.CMD_EVENTS:
                self.assertEqual(length - 4, fixed(P.EVENTS_COMMAND_LAYOUT))
                continue
            if code == P.CMD_OVERLAY:
                # Flags, count and whole items of 4-byte words, within a record's bytes.
                self.assertGreaterEqual(length - 4, P.OVERLAY_FIRST_OFFSET, ident)
                self.assertLessEqual(length - 4, P.RECORD_ARG_BYTES, ident)
                self.assertEqual((length - 4) % 4, 0, ident)
                continue
            count = int.from_bytes(data[12:16], "little") if code in counts else 0
            with self.subTest(call=ident):
                self.assertEqual(length - 4, expected(P.COMMAND_LAYOUTS[code], count))

    def test_event_codes_names_and_layouts(self):
        cpp = {int(f[1]): f[2] for f in self.lines if f[0] == "event"}
        self.assertEqual(cpp, {P.CMD_EVENTS: "cmd_events", P.EVENT_CLICK: "event_click",
                               P.EVENT_KEY: "event_key"})
        layouts = {}
        for line in helper("table").splitlines():
            if line.startswith("eventlayout "):
                _, code, rest = line.split(" ", 2)
                layouts[int(code)] = rest
        self.assertEqual(layouts, {P.CMD_EVENTS: P.EVENTS_COMMAND_LAYOUT,
                                   P.EVENT_CLICK: P.CLICK_EVENT_LAYOUT,
                                   P.EVENT_KEY: P.KEY_EVENT_LAYOUT})

    def test_sizes(self):
        cpp = {f[1]: int(f[2]) for f in self.lines if f[0] == "size"}
        self.assertGreaterEqual(len(cpp), 14)
        for name, value in cpp.items():
            self.assertEqual(getattr(P, name), value, name)

    def test_op_codes_names_and_operand_words(self):
        ops = [f for f in self.lines if f[0] == "op"]
        self.assertEqual(len(ops), 256)
        for _, code, words, name in ops:
            code = int(code)
            ours = P.op_name(code)
            self.assertEqual(ours.rstrip(" ") if ours else "-", name, code)
            self.assertEqual(P.op_operand_words(code), int(words), code)
        self.assertEqual(P.op_name(12), "static text ")
        self.assertEqual(P.op_name(13), "dynamic text ")

    def test_op_constants_follow_the_names(self):
        for code, name in enumerate(P.OP_NAMES):
            constant = "OP_" + name.strip().upper().replace(" ", "_").replace("-", "")
            self.assertEqual(getattr(P, constant), code, constant)


class BytesMatchCpp(unittest.TestCase):
    """Every command and the op builder's splitting give the parent library's bytes."""

    def test_every_call(self):
        cpp = {}
        for line in helper("calls").splitlines():
            _, ident, hexed = line.split(" ")
            cpp[ident] = bytes.fromhex(hexed)
        self.assertEqual(sorted(cpp), sorted(CALLS))
        for ident, call in CALLS.items():
            with self.subTest(call=ident):
                self.assertEqual(python_bytes(call).hex(), cpp[ident].hex())

    def test_every_command_code_is_covered(self):
        codes = set()
        for ident, call in CALLS.items():
            data = python_bytes(call)
            while data:
                length = int.from_bytes(data[4:8], "little")
                codes.add(int.from_bytes(data[8:12], "little"))
                data = data[8 + length:]
        self.assertEqual(codes, set(range(P.COMMAND_COUNT)) | {P.CMD_EVENTS, P.CMD_OVERLAY})


# Bad arguments: (the call, the argument its ValueError must name).
BAD = [
    (lambda w: w.azimuth(math.nan), "azimuth"),
    (lambda w: w.dip(math.inf), "dip"),
    (lambda w: w.fov(-0.1), "fov"),
    (lambda w: w.fov(4.0), "fov"),
    (lambda w: w.depth(-0.1, 1e39), "far_z"),
    (lambda w: w.target(0, "north", 0), "y"),
    (lambda w: w.eye(0, 0, math.nan), "distance"),
    (lambda w: w.fit([0] * 11), "frame"),
    (lambda w: w.fit([0] * 11 + [math.nan]), "frame[11]"),
    (lambda w: w.category("ninechars"), "name"),
    (lambda w: w.begin_object("abcdefgh!"), "name"),
    (lambda w: w.show("\u00e9\u00e9\u00e9\u00e9\u00e9"), "name"),   # 10 bytes in UTF-8
    (lambda w: w.hide("a\0b"), "name"),
    (lambda w: w.delete(5), "name"),
    (lambda w: w.reserved_11("a", "b", "c", 1 << 31, 0), "value1"),
    (lambda w: w.colours([(1, 0, 0)] * 65), "rgb"),
    (lambda w: w.colours([(1, 0, 0), (0, 2, 0)]), "rgb[1][1]"),
    (lambda w: w.colours([(1, 0)]), "rgb[0]"),
    (lambda w: w.add_ops(b"\0" * 17), "units"),
    (lambda w: w.add_ops(orv.Ops().to_bytes() + b"\0" * 16 * 64), "units"),
    (lambda w: w.light(0, 0, math.nan), "level"),
    (lambda w: w.background(65), "colour_index"),
    (lambda w: w.background(1.5), "colour_index"),
    (lambda w: w.clip_planes([(1, 0, 0, 0)] * 7), "planes"),
    (lambda w: w.clip_planes([(1, 0, 0)]), "planes[0]"),
    (lambda w: w.clip_planes([(1, 0, 0, math.inf)]), "planes[0][3]"),
    (lambda w: w.transparency(1.5), "alpha"),
    (lambda w: w.object_mode("AB", 4), "mode"),
    (lambda w: w.send_ops([1, 2]), "ops"),
    (lambda w: w.add_object("toolongname", orv.Ops()), "name"),
    (lambda w: w.set_camera(azimuth=0.5, dip=math.nan), "dip"),
    (lambda w: w.set_camera(azimuth=0.5, pan=(1, 0)), "pan"),
    (lambda w: w.set_camera(target=(0, 0)), "target"),
    (lambda w: w.fit_box((0, 0), (1, 1, 1)), "lo"),
    (lambda w: w.fit_box((0, 0, 0), (1, math.nan, 1)), "hi[1]"),
    (lambda w: w.fit_box((0, 0, 0), (1, 1, 1), fov=0), "fov"),
    (lambda w: w.fit_box((0, 0, 0), (1, 1, 1), width=-5), "width"),
    (lambda w: w.report_events(8), "kinds"),
    (lambda w: w.overlay([orv.overlay_text((0, 0, 0), "", 2)]), "text"),
    (lambda w: w.overlay([orv.overlay_text((0, 0, 0), "x" * 901, 2)]), "text"),
    (lambda w: w.overlay([orv.overlay_marker((0, math.nan, 0), 2)]), "at[1]"),
    (lambda w: w.overlay([orv.overlay_marker((0,), 2)]), "at"),
    (lambda w: w.overlay([orv.overlay_marker((0, 0), 2, size=0)]), "size"),
    (lambda w: w.overlay([orv.overlay_line((0, 0), (1, 1), 2, width=-1)]), "width"),
    (lambda w: w.overlay([b"\0" * 12]), "items[0]"),
]


class BadArguments(unittest.TestCase):
    def test_refused_naming_the_argument_with_nothing_sent(self):
        for call, argument in BAD:
            out = io.BytesIO()
            writer = orv.MessageWriter(out)
            with self.subTest(argument=argument):
                with self.assertRaises(ValueError) as caught:
                    call(writer)
                self.assertIn(argument, str(caught.exception))
                self.assertEqual(out.getvalue(), b"")
                # The sequence counter did not move: the next message is number 0.
                writer.redraw()
                self.assertEqual(out.getvalue()[:4], b"\0\0\0\0")

    def test_edges_that_are_accepted(self):
        for call in (lambda w: w.category("12345678"), lambda w: w.colours([(0, 0, 1)] * 64),
                     lambda w: w.clip_planes([(0, 0, 1, 0)] * 6), lambda w: w.fov(0),
                     lambda w: w.background(0), lambda w: w.transparency(0),
                     lambda w: w.azimuth(3.4e38), lambda w: w.object_mode("x", 0)):
            self.assertGreater(len(python_bytes(call)), 0)


if __name__ == "__main__":
    unittest.main()
