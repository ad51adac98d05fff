"""The op builder: its splitting into messages, the bulk helpers' entries (the same with
and without numpy), and bad input refused with the list unchanged."""

import io
import math
import os
import random
import struct
import unittest

import orv
from orv import _numpy
from orv import protocol as P


def units(ops: orv.Ops):
    """The list as (op word, three words as floats, three words as ints) per unit."""
    data = ops.to_bytes()
    out = []
    for i in range(0, len(data), 16):
        f = struct.unpack_from("<3f", data, i)
        w = struct.unpack_from("<4i", data, i)
        out.append((w[3], f, w[:3]))
    return out


def messages(ops: orv.Ops):
    """The command-15 messages send_ops writes: a list of (sequence, count, unit bytes)."""
    out = io.BytesIO()
    writer = orv.MessageWriter(out)
    writer.redraw()  # the ops start at sequence number 1
    sent = writer.send_ops(ops)
    data = out.getvalue()[12:]
    found = []
    while data:
        seq, length, code, count = struct.unpack_from("<4i", data)
        assert code == P.CMD_ADD_OPS and length == 8 + 16 * count
        found.append((seq, count, data[16:8 + length]))
        data = data[8 + length:]
    assert len(found) == sent
    return found


class NumpySwitch(unittest.TestCase):
    def test_environment_switch_decides_the_path(self):
        import importlib.util
        off = os.environ.get("ORV_NO_NUMPY", "") not in ("", "0")
        installed = importlib.util.find_spec("numpy") is not None
        self.assertEqual(_numpy.numpy() is not None, installed and not off)


class Splitting(unittest.TestCase):
    def test_random_lists_split_at_63_without_parting_a_text(self):
        rng = random.Random(13)
        for trial in range(40):
            ops = orv.Ops()
            texts = {}
            for _ in range(rng.randrange(0, 400)):
                if rng.random() < 0.1:
                    length = rng.choice([1, 15, 16, 17, 100, 500, P.TEXT_MAX])
                    texts[len(ops)] = length
                    ops.text("t" * length)
                else:
                    ops.vector(rng.random(), 0, 0)
            sent = messages(ops)
            with self.subTest(trial=trial):
                self.assertEqual(b"".join(m[2] for m in sent), ops.to_bytes())
                self.assertEqual([m[0] for m in sent], list(range(1, 1 + len(sent))))
                start = 0
                for i, (_, count, _) in enumerate(sent):
                    self.assertTrue(1 <= count <= P.OPS_PER_MESSAGE)
                    end = start + count
                    for first, length in texts.items():
                        group = 1 + (length + 16) // 16
                        inside = start <= first < end
                        self.assertTrue(not inside or first + group <= end,
                                        f"text at {first} parted")
                    # A message ends early only where the next text would not fit.
                    if i + 1 < len(sent) and count < P.OPS_PER_MESSAGE:
                        self.assertIn(end, texts)
                        self.assertGreater(count + 1 + (texts[end] + 16) // 16,
                                           P.OPS_PER_MESSAGE)
                    start = end

    def test_large_list_frames_in_bulk_like_one_by_one(self):
        # 10 000 entries: the numpy framing (no texts) and the per-message framing of a
        # list with a text at its end must agree on every message before the text.
        plain = orv.Ops()
        for i in range(10000):
            plain.vector(i, -i, 0.5)
        with_text = orv.Ops()
        with_text._units += plain.to_bytes()
        with_text.text("end")
        a, b = messages(plain), messages(with_text)
        self.assertEqual(len(a), math.ceil(10000 / 63))
        self.assertEqual(a[:-1], b[:len(a) - 1])
        self.assertEqual(a[-1][1], 10000 % 63)

    def test_empty_list_sends_nothing(self):
        self.assertEqual(messages(orv.Ops()), [])

    def test_sequence_numbers_wrap_as_signed_32_bit(self):
        out = io.BytesIO()
        writer = orv.MessageWriter(out)
        writer._sequence = (1 << 31) - 1
        writer.send_ops(orv.Ops().vector(0, 0, 0))
        writer.redraw()
        data = out.getvalue()
        self.assertEqual(struct.unpack_from("<i", data)[0], (1 << 31) - 1)
        self.assertEqual(struct.unpack_from("<i", data, 8 + 4 + 4 + 16)[0], -(1 << 31))


class BulkHelpers(unittest.TestCase):
    def test_triangles_with_face_normals(self):
        vertices = [[0, 0, 0], [2, 0, 0], [0, 2, 0], [0, 0, 3]]
        faces = [[0, 1, 2], [0, 1, 3], [1, 1, 1]]
        got = units(orv.Ops().triangles(vertices, faces, colour=7))
        self.assertEqual([u[0] for u in got],
                         [P.OP_COLOUR_INDEX, P.OP_BEGIN_TRIANGLES] + [7, 8, 8, 8] * 3 +
                         [P.OP_END_TRIANGLES])
        self.assertEqual(got[0][2][0], 7)
        self.assertEqual(got[2][1], (0, 0, 1))
        self.assertEqual(got[6][1], (0, -1, 0))
        self.assertEqual(got[10][1], (0, 0, 1))  # degenerate: (0, 0, 1)
        self.assertEqual([got[k][1] for k in (7, 8, 9)], [(0, 0, 0), (2, 0, 0), (0, 0, 3)])

    def test_triangles_with_vertex_normals_and_values(self):
        vertices = [[0, 0, 0], [1, 0, 0], [0, 1, 0]]
        normals = [[0, 0, 1], [0, 1, 0], [1, 0, 0]]
        got = units(orv.Ops().triangles(vertices, [[2, 1, 0], [0, 1, 2]], normals=normals,
                                        values=[10.0, 20.0], colours=(3, 6)))
        ops = [u[0] for u in got]
        self.assertEqual(ops, [21] + [10, 7, 8, 7, 8, 7, 8] * 2 + [22])
        self.assertEqual((got[1][2][0], got[8][2][0]), (3, 6))
        self.assertEqual((got[2][1], got[3][1]), ((1, 0, 0), (0, 1, 0)))

    def test_polyline_points_blocks(self):
        got = units(orv.Ops().polyline([(0, 0, 0), (1, 1, 1)], colour=2, closed=True, width=3))
        self.assertEqual([u[0] for u in got], [10, 14, 2, 8, 8, 5])
        got = units(orv.Ops().points([(1, 2, 3), (4, 5, 6), (7, 8, 9)], values=[0, 1, 2],
                                     size=4, colours=(1, 3)))
        self.assertEqual([u[0] for u in got], [23, 17, 10, 16, 10, 16, 10, 16, 18])
        self.assertEqual([got[k][2][0] for k in (2, 4, 6)], [1, 2, 3])
        self.assertEqual(got[7][1], (7, 8, 9))
        got = units(orv.Ops().blocks([(0, 0, 0), (10, 0, 0)], (5, 5, 2), colour=9))
        self.assertEqual([u[0] for u in got], [10, 17, 15, 16, 16, 18])
        self.assertEqual((got[1][2][0], got[2][1]), (2, (5, 5, 2)))
        got = units(orv.Ops().blocks([(0, 0, 0), (10, 0, 0)], [(1, 1, 1), (2, 2, 2)],
                                     values=[2, 6], value_range=(0, 10), colours=(1, 2)))
        self.assertEqual([u[0] for u in got], [17, 10, 15, 16, 10, 15, 16, 18])
        self.assertEqual((got[1][2][0], got[4][2][0]), (1, 2))

    def test_height_grid_faces_up_the_same_with_and_without_numpy(self):
        heights = [[0, 0, 0], [0, 0, 0]]
        vertices, faces = orv.height_grid(heights, (10, 14), (-1, 1))
        self.assertEqual([tuple(v) for v in vertices][:4], [(10, -1, 0), (12, -1, 0), (14, -1, 0),
                                                        (10, 1, 0)])
        self.assertEqual(len(faces), 4)
        got = units(orv.Ops().triangles(vertices, faces))
        self.assertEqual({u[1] for u in got[1:-1:4]}, {(0, 0, 1)})  # every normal up
        plain_faces = [tuple(f) for f in faces]
        _numpy.use_numpy(False)
        try:
            v2, f2 = orv.height_grid(heights, (10, 14), (-1, 1))
        finally:
            _numpy.use_numpy(True)
        self.assertEqual([tuple(map(float, v)) for v in vertices], v2)
        self.assertEqual([tuple(map(int, f)) for f in plain_faces], f2)
        with self.assertRaises(ValueError) as caught:
            orv.height_grid([[1, 2]])
        self.assertIn("heights", str(caught.exception))

    def test_colour_indices_spread_over_the_range(self):
        got = list(orv.colour_indices([0, 0.49, 0.5, 0.99, 1.0, -5, 50], 1, 2, (0, 1)))
        self.assertEqual(got, [1, 1, 2, 2, 2, 1, 2])
        self.assertEqual(list(orv.colour_indices([3, 3], 4, 8)), [4, 4])

    def test_plain_sequences_and_numpy_arrays_give_the_same_bytes(self):
        np = _numpy.numpy()
        if np is None:
            self.skipTest("numpy switched off or missing")
        rng = np.random.default_rng(5)
        vertices = rng.uniform(-1000, 1000, (300, 3))
        faces = rng.integers(0, 300, (500, 3))
        normals = rng.uniform(-1, 1, (300, 3))
        values = rng.uniform(0, 1, 500)
        calls = [
            lambda o, a: o.triangles(a(vertices), a(faces), normals=a(normals), values=a(values)),
            lambda o, a: o.polyline(a(vertices), colour=3),
            lambda o, a: o.points(a(vertices), values=a(values[:300])),
            lambda o, a: o.blocks(a(vertices), a(np.abs(normals) + 0.1), values=a(values[:300])),
            lambda o, a: o.blocks(a(vertices), (1, 2, 3)),
        ]
        for k, call in enumerate(calls):
            fast = call(orv.Ops(), lambda x: x).to_bytes()
            _numpy.use_numpy(False)
            try:
                slow = call(orv.Ops(), lambda x: x.tolist()).to_bytes()
            finally:
                _numpy.use_numpy(True)
            self.assertEqual(fast, slow, k)
        # Face normals: the two paths round differently, by an ulp or so.
        fast = units(orv.Ops().triangles(vertices, faces))
        _numpy.use_numpy(False)
        try:
            slow = units(orv.Ops().triangles(vertices.tolist(), faces.tolist()))
        finally:
            _numpy.use_numpy(True)
        self.assertEqual([u[0] for u in fast], [u[0] for u in slow])
        for a, b in zip(fast, slow):
            for x, y in zip(a[1], b[1]):
                self.assertAlmostEqual(x, y, places=4)


BAD = [
    (lambda o: o.triangles([[0, 0]], [[0, 0, 0]]), "vertices"),
    (lambda o: o.triangles([[0, 0, math.nan]], [[0, 0, 0]]), "vertices"),
    (lambda o: o.triangles([[0, 0, 1e39]], [[0, 0, 0]]), "vertices"),
    (lambda o: o.triangles([[0, 0, 0]], [[0, 0, 1]]), "faces"),
    (lambda o: o.triangles([[0, 0, 0]], [[0, 0]]), "faces"),
    (lambda o: o.triangles([[0, 0, 0]], [[0, 0, -1]]), "faces"),
    (lambda o: o.triangles([[0, 0, 0]], [[0.5, 0, 0]]), "faces"),
    (lambda o: o.triangles([[0, 0, 0]], [[0, 0, 0]], normals=[[0, 0, 1]] * 2), "normals"),
    (lambda o: o.triangles([[0, 0, 0]], [[0, 0, 0]], values=[1, 2]), "values"),
    (lambda o: o.triangles([[0, 0, 0]], [[0, 0, 0]], values=[math.inf]), "values"),
    (lambda o: o.triangles([[0, 0, 0]], [[0, 0, 0]], colour=65), "colour"),
    (lambda o: o.triangles([[0, 0, 0]], [[0, 0, 0]], colours=(5, 2)), "colours[1]"),
    (lambda o: o.polyline([(0, 0, 0), (1, 1)]), "points"),
    (lambda o: o.polyline([(0, 0, 0)], width=0), "width"),
    (lambda o: o.points([(0, 0, math.nan)]), "xyz"),
    (lambda o: o.points([(0, 0, 0)], values=[1, 2]), "values"),
    (lambda o: o.points([(0, 0, 0)], size=100), "size"),
    (lambda o: o.blocks([(0, 0, 0)], (1, 1)), "sizes"),
    (lambda o: o.blocks([(0, 0, 0)], [(1, 1, 1)] * 2), "sizes"),
    (lambda o: o.blocks([(0, 0, 0)], (1, 0, 1)), "sizes"),
    (lambda o: o.blocks([(0, 0, 0), (1, 1, 1)], [(1, 1, 1), (1, -1, 1)]), "sizes"),
    (lambda o: o.blocks([(0, 0, 0)], (1, 1, 1), values=[0], value_range=(1, 0)),
     "value_range"),
    (lambda o: o.text(""), "text"),
    (lambda o: o.text("x" * (P.TEXT_MAX + 1)), "text"),
    (lambda o: o.text("a\0b"), "text"),
    (lambda o: o.text("ok", op=8), "op"),
    (lambda o: o.op(P.OP_STATIC_TEXT), "op"),
    (lambda o: o.op(256), "op"),
    (lambda o: o.op3(8, 0, math.nan, 0), "y"),
    (lambda o: o.op_int(10, 1 << 31), "value"),
    (lambda o: o.colour(0), "index"),
    (lambda o: o.label((0, 0), "x"), "position"),
]


def complex_cases():
    """Calls with a complex number where a real one belongs, and the argument named."""
    cases = [
        (lambda o: o.triangles([[0, 0, 1j]], [[0, 0, 0]]), "vertices"),
        (lambda o: o.triangles([[0, 0, 0]], [[0, 0, 0]], normals=[[0, 0, 1 + 0j]]), "normals"),
        (lambda o: o.triangles([[0, 0, 0]], [[0, 0, 0]], values=[1 + 0j]), "values"),
        (lambda o: o.polyline([(0, 0, 0), (1, 2j, 0)]), "points"),
        (lambda o: o.points([(0, 0, 0)], values=[2j]), "values"),
        (lambda o: o.blocks([(0, 0, 0)], (1, 1, 1j)), "sizes"),
        (lambda o: o.blocks([(1j, 0, 0)], (1, 1, 1)), "centres"),
        (lambda o: o.blocks([(0, 0, 0)], [(1, 1, 1j)]), "sizes"),
        (lambda o: o.op3(8, 0, 1j, 0), "y"),
        (lambda o: o.label((0, 0, 1j), "x"), "position"),
        (lambda o: orv.height_grid([[0, 0], [0, 1j]]), "heights"),
        (lambda o: orv.colour_indices([0.5, 1j]), "values"),
    ]
    try:
        import numpy as np
    except ImportError:
        return cases
    # numpy's own complex types, as arrays and as numbers in plain lists: float() would
    # take their real part with only a warning.
    return cases + [
        (lambda o: o.triangles(np.zeros((3, 3), dtype=complex), [[0, 1, 2]]), "vertices"),
        (lambda o: o.triangles(np.eye(3), [[0, 1, 2]], values=np.ones(1, np.complex64)),
         "values"),
        (lambda o: o.points(np.zeros((2, 3), dtype=np.complex64)), "xyz"),
        (lambda o: o.points([(np.complex128(1), 0, 0)]), "xyz"),
        (lambda o: o.polyline([(0, 0, 0), (0, np.complex64(1), 0)]), "points"),
        (lambda o: o.vector(np.complex128(1), 0, 0), "x"),
        (lambda o: orv.height_grid(np.zeros((2, 2), dtype=complex)), "heights"),
    ]


class BadInput(unittest.TestCase):
    def test_complex_numbers_refused_not_cut_to_their_real_part(self):
        import warnings
        with warnings.catch_warnings():
            warnings.simplefilter("error")  # a ComplexWarning would be an error too
            for i, (call, argument) in enumerate(complex_cases()):
                ops = orv.Ops().vector(1, 2, 3)
                before = ops.to_bytes()
                with self.subTest(case=i, argument=argument):
                    with self.assertRaises(ValueError) as caught:
                        call(ops)
                    self.assertIn(argument, str(caught.exception))
                    self.assertIn("complex", str(caught.exception))
                    self.assertEqual(ops.to_bytes(), before)
        # Commands take real numbers only too.
        writer = orv.MessageWriter(io.BytesIO())
        for call in (lambda: writer.target(0, 1j, 0), lambda: writer.colours([(1, 0, 0j)]),
                     lambda: writer.clip_planes([(0, 0, 1, 1j)])):
            with self.assertRaises(ValueError) as caught:
                call()
            self.assertIn("complex", str(caught.exception))
        self.assertEqual(writer.file.getvalue(), b"")


    def test_refused_naming_the_argument_list_unchanged(self):
        for call, argument in BAD:
            ops = orv.Ops().vector(1, 2, 3)
            before = ops.to_bytes()
            with self.subTest(argument=argument):
                with self.assertRaises(ValueError) as caught:
                    call(ops)
                self.assertIn(argument, str(caught.exception))
                self.assertEqual(ops.to_bytes(), before)
                self.assertEqual(len(ops), 1)


if __name__ == "__main__":
    unittest.main()
