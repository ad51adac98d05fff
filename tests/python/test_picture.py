"""Pictures with no window: the PNG decoder on hand-made files of every filter and colour
type, a scene drawn by the real orvrender with no X server in reach (the same pixels as
the real viewer's window under Xvfb), the file written through a temporary file, the
view queried, scenes written as glTF binary and as a page, the README's example run
with and without a display, and every refusal naming its argument."""

import base64
import json
import os
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

import orv
import x_server

BACKGROUND = (0.2, 0.4, 0.6)
MARK = (1.0, 0.5, 0.0)
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def rgb255(colour):
    return tuple(round(255 * c) for c in colour)


def marked_scene() -> orv.Scene:
    """A background colour, a big unlit point at the origin (its colour exact) and a lit
    surface to its right."""
    scene = orv.Scene()
    scene.colours([BACKGROUND, MARK])
    scene.background(1)
    scene.add_object("$points$", orv.Ops().points([(0, 0, 0)], colour=2, size=40))
    scene.add_object("$wirefm$", orv.Ops().triangles(
        [[0.3, -0.5, 0], [0.8, -0.5, 0], [0.8, 0.5, 0], [0.3, 0.5, 0]],
        [[0, 1, 2], [0, 2, 3]], colour=2))
    return scene


def no_display_env() -> dict:
    """The environment with no X server named."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("ORV_TEST_DISPLAY", None)
    return env


# -- a PNG encoder for the decoder's fixtures: each row with the filter asked for ------


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def encode_png(rows, channels, colour_type, filters, interlace=0, depth=8):
    """rows: lists of byte values (width x channels each); filters: one type a row."""
    stride = len(rows[0])
    raw = bytearray()
    previous = [0] * stride
    for row, kind in zip(rows, filters):
        out = []
        for i, v in enumerate(row):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            predictor = [0, left, up, (left + up) >> 1, _paeth(left, up, up_left)][kind]
            out.append((v - predictor) & 0xFF)
        raw += bytes([kind] + out)
        previous = row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    width = stride // channels
    header = struct.pack(">IIBBBBB", width, len(rows), depth, colour_type, 0, 0, interlace)
    data = zlib.compress(bytes(raw))
    # NOTE: the image data split over two chunks, as encoders may write it.
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"tEXt", b"a\0b") +
            chunk(b"IDAT", data[:5]) + chunk(b"IDAT", data[5:]) + chunk(b"IEND", b""))


class Decoder(unittest.TestCase):
    """Rows made to exercise every predictor: wrap-arounds, and Paeth choosing left, up
    and up-left in turn."""

    WIDTH, HEIGHT = 7, 10

    def pixels(self):
        return [[((x * 73 + y * 151 + (x * y) % 5 * 40) % 256,
                  (255 - x * 37 + y * 11) % 256,
                  (x * x * 29 + y * y * 17) % 256) for x in range(self.WIDTH)]
                for y in range(self.HEIGHT)]

    def test_every_filter_and_colour_type(self):
        pixels = self.pixels()
        filters = [0, 1, 2, 3, 4, 4, 3, 2, 1, 0]
        for name, colour_type, channels, convert in (
                ("rgb", 2, 3, lambda p: list(p)),
                ("rgba", 6, 4, lambda p: list(p) + [(p[0] * 3) % 256]),
                ("grey", 0, 1, lambda p: [p[0]])):
            with self.subTest(name):
                rows = [[v for p in row for v in convert(p)] for row in pixels]
                picture = orv.Picture(encode_png(rows, channels, colour_type, filters))
                self.assertEqual(picture.size, (self.WIDTH, self.HEIGHT))
                expected = [tuple(p) if channels > 1 else (p[0],) * 3
                            for row in pixels for p in row]
                got = picture.rgb()
                self.assertEqual(len(got), self.WIDTH * self.HEIGHT * 3)
                self.assertEqual([tuple(got[i:i + 3]) for i in range(0, len(got), 3)], expected)
                self.assertEqual(picture.pixel(self.WIDTH - 1, self.HEIGHT - 1), expected[-1])
                np = orv._numpy.numpy()
                if np is None:
                    with self.assertRaisesRegex(RuntimeError, "numpy"):
                        picture.array()
                else:
                    array = picture.array()
                    self.assertEqual((array.shape, array.dtype), ((self.HEIGHT, self.WIDTH, 3),
                                                                  np.uint8))
                    self.assertEqual(tuple(array[3, 5]), expected[3 * self.WIDTH + 5])
                    array[0, 0] = 0  # the array is the caller's own
                    self.assertEqual(picture.pixel(0, 0), expected[0])

    def test_refusals_name_the_argument(self):
        rows = [[1, 2, 3] * 2] * 2
        good = encode_png(rows, 3, 2, [0, 0])
        picture = orv.Picture(good)
        for value, pattern, make in (
                ("not bytes", "png must be bytes", lambda: orv.Picture("x")),
                (b"GIF89a", "png: not a PNG", lambda: orv.Picture(b"GIF89a" + bytes(40))),
                ("16-bit", "png: bit depth 16", lambda: orv.Picture(
                    encode_png([[0] * 12] * 2, 6, 2, [0, 0], depth=16))),
                ("interlaced", "interlace 1", lambda: orv.Picture(
                    encode_png(rows, 3, 2, [0, 0], interlace=1))),
                ("x", "x = 2 is out of range 0 to 1", lambda: picture.pixel(2, 0)),
                ("y", "y = -1 is out of range", lambda: picture.pixel(0, -1))):
            with self.subTest(value):
                with self.assertRaisesRegex(ValueError, pattern):
                    make()

    def test_a_filter_byte_out_of_range(self):
        raw = bytes([7, 1, 2, 3])
        body = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + bytes(4)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", body) + chunk(b"IDAT", zlib.compress(raw))
        with self.assertRaisesRegex(ValueError, "unknown filter 7"):
            orv.Picture(png).rgb()


class MemoryPictures(unittest.TestCase):
    """The real orvrender, with no X server named in its environment."""

    def setUp(self):
        self._display = os.environ.pop("DISPLAY", None)

    def tearDown(self):
        if self._display is not None:
            os.environ["DISPLAY"] = self._display

    def test_scene_drawn_in_memory(self):
        scene = marked_scene()
        picture = scene.picture(width=240, height=160)
        self.assertEqual(picture.size, (240, 160))
        self.assertTrue(picture.png.startswith(b"\x89PNG"))
        self.assertEqual(picture._repr_png_(), picture.png)
        self.assertEqual(picture.pixel(120, 80), rgb255(MARK))
        self.assertEqual(picture.pixel(3, 3), rgb255(BACKGROUND))
        lit = picture.pixel(120 + 45, 80)
        self.assertNotEqual(lit, rgb255(BACKGROUND))
        self.assertGreater(lit[0], lit[2])  # the orange surface, shaded
        # The scene as message bytes and as a recording: the same picture.
        self.assertEqual(orv.render(scene.messages, 240, 160), picture)
        with tempfile.TemporaryDirectory() as folder:
            recording = os.path.join(folder, "-scene.rec")  # no option, though it looks like one
            with orv.RecordWriter(recording) as writer:
                scene.send_to(writer)
            here = os.getcwd()
            os.chdir(folder)
            try:
                self.assertEqual(orv.render("-scene.rec", width=240, height=160), picture)
            finally:
                os.chdir(here)
        # A turned camera, added to the same scene: another picture.
        scene.set_camera(azimuth=3.14159, dip=0.0)
        turned = scene.picture(width=240, height=160)
        self.assertNotEqual(turned, picture)
        self.assertEqual(turned.pixel(3, 3), rgb255(BACKGROUND))
        np = orv._numpy.numpy()
        if np is not None:
            array = picture.array()
            self.assertEqual(array.shape, (160, 240, 3))
            self.assertEqual(tuple(array[80, 120]), rgb255(MARK))
            # The mark, a 40-pixel point, is the only pure orange: a square about the centre.
            ys, xs = np.nonzero((array == rgb255(MARK)).all(axis=2))
            self.assertEqual((xs.min() + xs.max()) / 2, 119.5)
            self.assertEqual((ys.min() + ys.max()) / 2, 79.5)

    def test_query_view(self):
        scene = marked_scene()
        view = scene.query_view(width=200, height=100)
        self.assertEqual(view.centre, (0, 0, 0))
        self.assertAlmostEqual(view.width, 2 * view.height, places=5)
        scene.send_query_view()  # a query the scene holds is answered and passed over
        scene.set_camera(azimuth=0.3, dip=0.2, target=(1, 2, 3), distance=10)
        view = scene.query_view()
        self.assertAlmostEqual(view.azimuth, 0.3, places=6)
        self.assertAlmostEqual(view.dip, 0.2, places=6)
        for got, wanted in zip(view.target, (1, 2, 3)):
            self.assertAlmostEqual(got, wanted, places=5)
        kept = scene.messages
        scene.query_view()
        self.assertEqual(scene.messages, kept)  # the query itself is not kept

    def test_save_through_a_temporary_file(self):
        picture = marked_scene().picture(width=64, height=48)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "p.png")
            with open(path, "wb") as f:
                f.write(b"old")
            os.chmod(path, 0o600)
            self.assertEqual(picture.save(path), path)
            self.assertEqual(os.listdir(folder), ["p.png"])  # nothing left beside it
            self.assertEqual(orv.Picture.open(path), picture)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), picture.png)
            mask = os.umask(0)
            os.umask(mask)
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o666 & ~mask)
            for target, pattern in ((folder, "^path '.*' is not a regular file"),
                                    (os.path.join(folder, "none", "p.png"),
                                     "^path '.*/none/p.png': cannot write beside it"),
                                    ("", "^path must be a file name")):
                with self.subTest(target):
                    with self.assertRaisesRegex(ValueError, pattern):
                        picture.save(target)
            self.assertEqual(os.listdir(folder), ["p.png"])

    def test_scene_files(self):
        scene = marked_scene()
        with tempfile.TemporaryDirectory() as folder:
            glb = scene.save_scene(os.path.join(folder, "scene.glb"), origin=(500000.5, 7000000, 300))
            with open(glb, "rb") as f:
                data = f.read()
            magic, version, length = struct.unpack_from("<4sII", data)
            self.assertEqual((magic, version, length), (b"glTF", 2, len(data)))
            chunk_length, chunk_type = struct.unpack_from("<I4s", data, 12)
            document = json.loads(data[20:20 + chunk_length])
            self.assertEqual(chunk_type, b"JSON")
            groups = {node["extras"]["object"]: node for node in document["nodes"]
                      if "object" in node.get("extras", {})}
            self.assertEqual(sorted(groups), ["$points$", "$wirefm$"])
            self.assertEqual(groups["$wirefm$"]["name"], "Wireframes")
            for node in groups.values():
                self.assertEqual(node["translation"], [500000.5, 7000000, 300])
            background = document["nodes"][0]["extras"]["orv_view"]["background"]
            self.assertEqual([round(255 * c) for c in background[:3]], list(rgb255(BACKGROUND)))
            page = scene.save_scene(os.path.join(folder, "scene.HTML"), size=(320, 240))
            with open(page, encoding="utf-8") as f:
                text = f.read()
            # The page carries the scene as a GLB in base64, its camera fitted to the size.
            start = text.index('<script id="orv-scene" type="application/octet-stream">')
            embedded = base64.b64decode(text[text.index(">", start) + 1:
                                             text.index("</script>", start)])
            self.assertEqual(embedded[:4], b"glTF")
            document = json.loads(embedded[20:20 + struct.unpack_from("<I", embedded, 12)[0]])
            self.assertEqual(document["nodes"][0]["extras"]["orv_view"]["window"], [320, 240])
            self.assertEqual(sorted(node["extras"]["object"] for node in document["nodes"]
                                    if "object" in node.get("extras", {})),
                             ["$points$", "$wirefm$"])
            self.assertEqual(sorted(os.listdir(folder)), ["scene.HTML", "scene.glb"])

    def test_refusals(self):
        scene = marked_scene()
        with tempfile.TemporaryDirectory() as folder:
            for name, pattern, call in (
                    ("width", "width = 15", lambda: scene.picture(width=15)),
                    ("height", "height must be an integer", lambda: scene.picture(height=2.5)),
                    ("timeout", "timeout must be", lambda: scene.picture(timeout=0)),
                    ("source", "source must be", lambda: orv.render(42)),
                    ("recording", "source '/no/such.rec'", lambda: orv.render("/no/such.rec")),
                    ("suffix", "path 'a.png' must end in .glb or .html",
                     lambda: scene.save_scene("a.png")),
                    ("origin", "origin must be", lambda: scene.save_scene("a.glb", origin=(1, 2))),
                    ("origin[1]", r"origin\[1\]", lambda: scene.save_scene(
                        "a.glb", origin=(1, float("nan"), 2))),
                    ("size", r"size\[0\] = 9", lambda: scene.save_scene("a.html", size=(9, 100))),
                    ("target", "target must be", lambda: scene.send_to(object()))):
                with self.subTest(name):
                    with self.assertRaisesRegex(ValueError, pattern):
                        call()
            with self.assertRaisesRegex(FileNotFoundError, "binary '/no/orvrender'"):
                scene.picture(binary="/no/orvrender")
            with self.assertRaisesRegex(FileNotFoundError, "binary '/no/orvshot'"):
                scene.save_scene(os.path.join(folder, "a.glb"), binary="/no/orvshot")
            with self.assertRaisesRegex(FileNotFoundError, "path '/no/orvrender'"):
                orv.find_render("/no/orvrender")
            saved = os.environ.get("ORVRENDER")
            os.environ["ORVRENDER"] = "/no/such/orvrender"
            try:
                with self.assertRaisesRegex(FileNotFoundError, "ORVRENDER='/no/such/orvrender'"):
                    orv.find_render()
            finally:
                if saved is None:
                    del os.environ["ORVRENDER"]
                else:
                    os.environ["ORVRENDER"] = saved
            # A picture that cannot be drawn: orvrender's own words come back.
            with self.assertRaises(orv.ViewerError) as caught:
                orv.render(scene, binary="/bin/false")
            self.assertEqual(caught.exception.status, 1)
            # An orvshot that fails: its status, and nothing written.
            with self.assertRaises(orv.ViewerError) as caught:
                scene.save_scene(os.path.join(folder, "none", "a.glb"))
            self.assertNotEqual(caught.exception.status, 0)
            self.assertIn("none", str(caught.exception))
            self.assertEqual(os.listdir(folder), [])

    def test_found_in_the_tree(self):
        # NOTE: with no ORVRENDER, the build folder of the tree the package lies in.
        env = no_display_env()
        env.pop("ORVRENDER", None)
        env["PATH"] = "/nonexistent"
        found = subprocess.run([sys.executable, "-c", "import orv; print(orv.find_render())"],
                               env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(found.returncode, 0, found.stderr)
        self.assertEqual(os.path.realpath(found.stdout.strip()),
                         os.path.realpath(os.path.join(ROOT, "build", "orvrender")))


class SameAsTheWindow(unittest.TestCase):
    """The real viewer's window under Xvfb and the picture from memory, pixel for pixel."""

    SIZE = 120

    def test_same_pixels(self):
        screen = x_server.Screen(x_server.ensure_private_x_server())
        try:
            scene = marked_scene()
            scene.set_camera(azimuth=0.4, dip=0.7)
            memory = scene.picture(width=self.SIZE, height=self.SIZE)
            with orv.spawn(None, "-geometry", f"{self.SIZE}x{self.SIZE}+0+0") as viewer:
                scene.send_to(viewer)
                viewer.redraw()
                viewer.query_view()
                centre = self.SIZE // 2
                self.assertEqual(screen.wait_for(centre, centre, memory.pixel(centre, centre),
                                                 tolerance=0), memory.pixel(centre, centre))
                differ = [(x, y) for y in range(0, self.SIZE, 3) for x in range(0, self.SIZE, 3)
                          if screen.pixel(x, y) != memory.pixel(x, y)]
            self.assertEqual(differ, [])
        finally:
            screen.close()
            x_server.stop_private_x_server()


class ReadmeExample(unittest.TestCase):
    def run_example(self, env):
        example = os.path.join(ROOT, "python", "examples", "surface.py")
        with tempfile.TemporaryDirectory() as folder:
            run = subprocess.run([sys.executable, example], capture_output=True, text=True,
                                 timeout=120, cwd=folder, env=env)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(run.stdout, "azimuth 0.60, dip 0.90, looking at (0.0, 0.0, 0.0)\n"
                                         "surface.png: 800 x 600\n")
            picture = orv.Picture.open(os.path.join(folder, "surface.png"))
            self.assertEqual(os.listdir(folder), ["surface.png"])
        self.assertEqual(picture.size, (800, 600))
        self.assertEqual(picture.pixel(5, 5), (0, 0, 0))  # the viewer's black background
        centre = picture.pixel(400, 300)
        self.assertNotEqual(centre, (0, 0, 0))
        colours = {picture.pixel(x, y) for x in range(0, 800, 40) for y in range(0, 600, 40)}
        self.assertGreater(len(colours), 8)  # the ramp's bands, shaded

    def test_as_written_in_the_readme(self):
        example = os.path.join(ROOT, "python", "examples", "surface.py")
        with open(os.path.join(ROOT, "README.md")) as f:
            readme = f.read()
        with open(example) as f:
            self.assertIn("```python\n" + f.read() + "```", readme)

    def test_without_a_display(self):
        if orv._numpy.numpy() is None:
            self.skipTest("the example needs numpy")
        self.run_example(no_display_env())

    def test_with_a_window(self):
        if orv._numpy.numpy() is None:
            self.skipTest("the example needs numpy")
        try:
            env = dict(os.environ, DISPLAY=x_server.ensure_private_x_server())
            self.run_example(env)
        finally:
            x_server.stop_private_x_server()


if __name__ == "__main__":
    unittest.main()
