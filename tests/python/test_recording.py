"""frames() against the orvlist tool: the same text for every record of hand-made and
random recordings, and the same verdict on files that are not recordings."""

import os
import random
import struct
import subprocess
import tempfile
import unittest

import orv
from orv import protocol as P


def orvlist(path: str):
    """orvlist's exit status and standard output for the file."""
    run = subprocess.run([os.environ["ORVLIST"], path], capture_output=True, text=True,
                         timeout=60)
    return run.returncode, run.stdout


def record(code: int, args: bytes = b"") -> bytes:
    return struct.pack("<i", code) + args.ljust(P.RECORD_ARG_BYTES, b"\0")[:P.RECORD_ARG_BYTES]


def unit(op: int, a=0, b=0, c=0, floats=False) -> bytes:
    return struct.pack("<3fi" if floats else "<3ii", a, b, c, op)


def add_ops(count: int, body: bytes = b"") -> bytes:
    return record(P.CMD_ADD_OPS, struct.pack("<i", count) + body)


NEG_NAN = struct.unpack("<f", b"\x00\x00\xc0\xff")[0]

EDGES = [
    record(P.CMD_AZIMUTH, struct.pack("<f", 0.1)),
    record(P.CMD_DIP, b"\x00\x00\xc0\xff"),                 # a negative NaN
    record(P.CMD_FOV, struct.pack("<f", -0.0)),
    record(P.CMD_TRANSPARENCY, struct.pack("<f", 1e-40)),  # a subnormal
    record(P.CMD_DEPTH, struct.pack("<2f", -0.1, -3.4e38)),
    record(P.CMD_TARGET, struct.pack("<3f", 123456.789, float("inf"), -1e-5)),
    record(P.CMD_EYE, struct.pack("<3f", 1, 2, 10)),
    record(P.CMD_FIT, struct.pack("<12f", *range(12))),
    record(P.CMD_CATEGORY, b"ab  cd  "),
    record(P.CMD_DELETE, b"A\0junk!!"),
    record(P.CMD_BEGIN_OBJECT, b'q"\\\x01\x7f\xff  '),
    record(P.CMD_HIDE, b"        "),
    record(P.CMD_SHOW, b"12345678extra"),
    record(P.CMD_OBJECT_MODE, b"obj\0\0\0\0\0" + struct.pack("<i", -7)),
    record(P.CMD_COLOURS, struct.pack("<i6f", 2, 1, 0, 0, 0, 0.5, 1)),
    record(P.CMD_COLOURS, struct.pack("<i", 90) + b"\x01" * 1016),
    record(P.CMD_COLOURS, struct.pack("<i", -3)),
    record(P.CMD_LIGHT, struct.pack("<3f", 0.5, 1, 0.8)),
    record(P.CMD_BACKGROUND, struct.pack("<i", -2)),
    record(P.CMD_CLIP_PLANES, struct.pack("<ii8d", 2, 99, 1, 0, 0, -10.5, 0, -1, 0, 1e300)),
    record(P.CMD_CLIP_PLANES, struct.pack("<i", 40)),
    record(P.CMD_QUIT), record(P.CMD_RESET), record(P.CMD_REDRAW),
    record(P.CMD_QUERY_VIEW), record(P.CMD_RESERVED_11, b"abc"), record(P.CMD_RESERVED_22),
    record(25), record(-1), record(1 << 30),
    add_ops(9, unit(8, 1.5, -2, 3, True) + unit(8 | 0x80, 1, 2, 3, True) + unit(0x80) +
            unit(300) + unit(-1) + unit(27, 0, 0, 0) + unit(14, -1) + unit(23, 5) + unit(99)),
    add_ops(4, unit(27) + unit(12, 5) + b"hello\0\0\0\0\0\0\0\0\0\0\0" + unit(13, 3) +
            b"a\0c" + b"\0" * 13),
    add_ops(2, unit(12, 0) + unit(8)),                         # length 0 ends the list
    add_ops(2, unit(13, 5000)),                                # above the text limit
    add_ops(2, unit(12, 2000) + b"x" * 1000),                  # runs past the record
    add_ops(62, unit(8) * 61 + unit(12, 20) + b"y" * 20),      # runs past the record
    add_ops(61, unit(8) * 60 + unit(12, 40) + b"z" * 18),      # NUL inside the record
    add_ops(2, unit(12, 40) + b"w" * 40),                      # runs past the count
    add_ops(100, unit(10, 3) * 63),                            # count past the record
    add_ops(-5),
    add_ops(0),
]


class MatchesOrvlist(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def check(self, data: bytes, name: str = "rec.bin"):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(data)
        status, listed = orvlist(path)
        self.assertEqual(status, 0)
        ours = list(orv.frames(path))
        self.assertEqual("".join(f.text + "\n" for f in ours), listed)
        self.assertEqual(orv.listing(path), listed)
        return ours

    def test_hand_made_edges(self):
        got = self.check(b"".join(EDGES) + b"\x09\x00\x00\x00cut short")
        self.assertEqual(len(got), len(EDGES) + 1)
        self.assertEqual((got[0].code, got[0].name, got[0].number), (3, "cmd_azimuth", 0))
        self.assertFalse(got[-1].complete)
        self.assertIsNone(got[-1].code)
        self.assertIsNone(got[EDGES.index(record(25))].name)
        self.assertIn("-nan", got[1].text)

    def test_random_records(self):
        rng = random.Random(2026)
        records = []
        for _ in range(300):
            code = rng.randrange(-2, 27)
            args = bytes(rng.randrange(256) for _ in range(rng.choice([0, 16, 100, 1020])))
            if code == P.CMD_ADD_OPS and args:
                # Mostly small counts and small op words, so the entries are listed.
                units = [unit(rng.choice([7, 8, 10, 12, 13, 14, 27, 136, 140, 200]),
                              rng.randrange(0, 70)) + bytes(rng.randrange(256) for _ in range(16))
                         for _ in range(30)]
                args = struct.pack("<i", rng.randrange(0, 70)) + b"".join(
                    u[:16] for u in units)
            records.append(record(code if records else rng.randrange(0, 25), args))
        self.check(b"".join(records))

    def test_a_recording_written_by_the_client(self):
        path = os.path.join(self.folder.name, "written.rec")
        ops = orv.Ops().triangles([[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[0, 1, 2]], colour=3)
        for i in range(70):
            ops.label((i, 0, 1), "top %d" % i)
        with orv.RecordWriter(path) as writer:
            writer.begin_object("$wirefm$")
            self.assertGreater(writer.send_ops(ops), 2)
            writer.show("$wirefm$")
            writer.fit(orv.View((1, 2, 3), (4, 5, 6), (1, 0, 0), (0, 1, 0)))
            writer.clip_planes([(1, 0, 0, -1)] * 6)
        with open(path, "rb") as f:
            data = f.read()
        got = self.check(data, "written.rec")
        self.assertEqual(len(data), 1024 * len(got))
        self.assertEqual(got[1].text.splitlines()[1:4],
                         ["    0: colour index 3", "    1: begin triangles", "    2: normal 0 0 1"])
        self.assertIn('static text "top 69"', got[-4].text)
        self.assertEqual([f.name for f in got[-3:]], ["cmd_show", "cmd_fit", "cmd_clip_planes"])

    def test_a_recording_that_begins_with_the_events_opt_in(self):
        path = os.path.join(self.folder.name, "events.rec")
        with orv.RecordWriter(path) as writer:
            writer.report_events()
            writer.redraw()
            writer.report_events(0)
        with open(path, "rb") as f:
            got = self.check(f.read(), "events.rec")
        self.assertEqual([f.text for f in got],
                         ["0: cmd_events kinds=3", "1: cmd_redraw", "2: cmd_events kinds=0"])
        self.assertEqual(got[0].name, "cmd_events")

    def test_empty_file_is_an_empty_recording(self):
        self.assertEqual(self.check(b""), [])

    def test_not_a_recording(self):
        for data in (b"\x01\x00", record(25), record(-1) + record(0)):
            path = os.path.join(self.folder.name, "other.bin")
            with open(path, "wb") as f:
                f.write(data)
            self.assertEqual(orvlist(path)[0], 1)
            with self.assertRaises(ValueError) as caught:
                list(orv.frames(path))
            self.assertIn("source", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
