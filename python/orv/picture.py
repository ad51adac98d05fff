"""Pictures with no window and no X server: a scene built in Python as command messages
kept in memory (``Scene``), drawn by orvrender (the viewer's own logic and renderer on an
off-screen buffer) into a ``Picture``: PNG bytes, pixels, a numpy array, shown inline by a
notebook, saved to a file. ``Scene.save_scene`` writes the scene as glTF binary or as one
HTML page through orvshot.

A Scene keeps every command it is given and plays them all, in order, into a fresh
orvrender for each picture or view query, so a picture is what a viewer's window would
show after the same commands; a script changes the camera and takes another picture."""

import os
import shutil
import stat
import struct
import subprocess
import tempfile
import zlib
from typing import Optional, Sequence, Union

from . import _check
from . import _numpy
from . import protocol as P
from .commands import Commands, RecordWriter
from .ops import _wrap
from .viewer import ViewerError

SIDE_MIN, SIDE_MAX = 16, 8192  # a picture's side in pixels, as the picture tools take it
DEFAULT_WIDTH, DEFAULT_HEIGHT = 800, 600

_PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_HEADER = struct.Struct("<iii")  # sequence number, length, code


def _find_tool(name: str, variable: str, path: Optional[str], argument: str) -> str:
    """The tool name: path when given, else $variable, else the build folder of the tree
    this package lies in, else name on PATH. FileNotFoundError naming where it looked."""
    if path is not None:
        if not isinstance(path, str) or not os.path.isfile(path) or not os.access(path, os.X_OK):
            raise FileNotFoundError(f"{argument} {path!r} is not an executable {name}")
        return path
    from_env = os.environ.get(variable)
    if from_env:
        if not os.path.isfile(from_env) or not os.access(from_env, os.X_OK):
            raise FileNotFoundError(f"{variable}={from_env!r} is not an executable {name}")
        return from_env
    tree = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    built = os.path.join(tree, "build", name)
    if os.path.isfile(built) and os.access(built, os.X_OK):
        return built
    on_path = shutil.which(name)
    if on_path:
        return on_path
    raise FileNotFoundError(f"no {name} found: pass {argument}=, set {variable}, build the "
                            f"tree (build/{name}), or put {name} on PATH")


def find_render(path: Optional[str] = None) -> str:
    """The in-memory picture tool orvrender: path when given, else $ORVRENDER, else the
    build folder of this tree, else orvrender on PATH. FileNotFoundError when none is."""
    return _find_tool("orvrender", "ORVRENDER", path, "path")


def find_shot(path: Optional[str] = None) -> str:
    """The scene writer orvshot, found as find_render finds orvrender ($ORVSHOT)."""
    return _find_tool("orvshot", "ORVSHOT", path, "path")


def _side(name: str, value) -> int:
    return _check.i32(name, value, SIDE_MIN, SIDE_MAX)


def _paeth(a: int, b: int, c: int) -> int:
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(data: bytes, width: int, height: int, channels: int) -> bytearray:
    """The rows of a non-interlaced 8-bit PNG with their filters undone, top first."""
    stride = width * channels
    if len(data) < height * (stride + 1):
        raise ValueError("the PNG's image data is cut short")
    out = bytearray(height * stride)
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = data[start]
        row = bytearray(data[start + 1:start + 1 + stride])
        if kind == 0:
            pass
        elif kind == 1:  # Sub: the byte one pixel to the left
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 0xFF
        elif kind == 2:  # Up: the byte above
            row = bytearray((r + p) & 0xFF for r, p in zip(row, previous))
        elif kind == 3:  # Average of left and above
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:  # Paeth of left, above and above-left
            for i in range(stride):
                if i >= channels:
                    row[i] = (row[i] + _paeth(row[i - channels], previous[i],
                                              previous[i - channels])) & 0xFF
                else:
                    row[i] = (row[i] + previous[i]) & 0xFF
        else:
            raise ValueError(f"the PNG's row {y} has an unknown filter {kind}")
        out[y * stride:(y + 1) * stride] = row
        previous = row
    return out


class Picture:
    """A picture as PNG bytes. ``width``, ``height``; ``pixel(x, y)`` and ``rgb()`` (the
    8-bit RGB rows from the top) decode it with the standard library; ``array()`` is the
    H x W x 3 uint8 numpy array; ``save(path)`` writes the file; a notebook shows the
    picture inline (``_repr_png_``). Made by Scene.picture or orv.render, or from any
    8-bit non-interlaced PNG (grey, RGB or RGBA; the alpha is dropped)."""

    def __init__(self, png: bytes) -> None:
        if not isinstance(png, (bytes, bytearray, memoryview)):
            raise ValueError(f"png must be bytes, not {type(png).__name__}")
        png = bytes(png)
        if not png.startswith(_PNG_SIGNATURE) or len(png) < 33 or png[12:16] != b"IHDR":
            raise ValueError("png: not a PNG file (no signature and header)")
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", png[16:29])
        if width == 0 or height == 0:
            raise ValueError(f"png: a picture of {width} x {height} pixels")
        if depth != 8 or colour not in (0, 2, 6) or interlace != 0:
            raise ValueError(f"png: bit depth {depth}, colour type {colour}, interlace "
                             f"{interlace}: only 8-bit grey, RGB or RGBA, not interlaced")
        self.png = png
        self.width = width
        self.height = height
        self._channels = {0: 1, 2: 3, 6: 4}[colour]
        self._rgb = None

    @classmethod
    def open(cls, path: str) -> "Picture":
        """The PNG file at path."""
        with open(path, "rb") as f:
            return cls(f.read())

    @property
    def size(self) -> tuple:
        """(width, height) in pixels."""
        return self.width, self.height

    def _image_data(self) -> bytes:
        """The IDAT chunks joined and inflated."""
        parts, at, png = [], 8, self.png
        while at + 8 <= len(png):
            length, kind = struct.unpack(">I4s", png[at:at + 8])
            if at + 12 + length > len(png):
                raise ValueError("png: a chunk runs past the end of the file")
            if kind == b"IDAT":
                parts.append(png[at + 8:at + 8 + length])
            elif kind == b"IEND":
                break
            at += 12 + length
        try:
            return zlib.decompress(b"".join(parts))
        except zlib.error as error:
            raise ValueError(f"png: the image data does not inflate: {error}") from None

    def rgb(self) -> bytes:
        """The pixels: width x height x 3 bytes, 8-bit RGB rows from the top."""
        if self._rgb is None:
            rows = _unfilter(self._image_data(), self.width, self.height, self._channels)
            n = self._channels
            if n == 3:
                self._rgb = bytes(rows)
            elif n == 1:
                self._rgb = bytes(v for v in rows for _ in range(3))
            else:
                out = bytearray(self.width * self.height * 3)
                out[0::3], out[1::3], out[2::3] = rows[0::4], rows[1::4], rows[2::4]
                self._rgb = bytes(out)
        return self._rgb

    def pixel(self, x: int, y: int) -> tuple:
        """(red, green, blue), 0 to 255, of the pixel x from the left, y from the top."""
        x = _check.i32("x", x, 0, self.width - 1)
        y = _check.i32("y", y, 0, self.height - 1)
        at = (y * self.width + x) * 3
        return tuple(self.rgb()[at:at + 3])

    def array(self):
        """The pixels as a numpy array of height x width x 3 uint8 (a copy of its own).
        RuntimeError when numpy is not in use (not installed, or switched off)."""
        np = _numpy.numpy()
        if np is None:
            raise RuntimeError("Picture.array needs numpy (not installed, or switched off by "
                               "ORV_NO_NUMPY or use_numpy(False)); rgb() and pixel() do not")
        return np.frombuffer(self.rgb(), dtype=np.uint8).reshape(self.height, self.width, 3).copy()

    def save(self, path: str) -> str:
        """Writes the PNG to path through a temporary file beside it, renamed over it
        when whole; returns path. A path that is not a regular file (a folder, a device)
        or whose folder cannot be written is a ValueError naming it."""
        if not isinstance(path, (str, os.PathLike)) or not os.fspath(path):
            raise ValueError(f"path must be a file name, not {path!r}")
        path = os.fspath(path)
        try:
            if not stat.S_ISREG(os.stat(path).st_mode):
                raise ValueError(f"path {path!r} is not a regular file")
        except FileNotFoundError:
            pass
        folder = os.path.dirname(os.path.abspath(path))
        try:
            fd, temp = tempfile.mkstemp(dir=folder, prefix=os.path.basename(path) + ".")
        except OSError as error:
            raise ValueError(f"path {path!r}: cannot write beside it: {error.strerror}") from None
        try:
            with os.fdopen(fd, "wb") as f:
                f.write(self.png)
            mask = os.umask(0)
            os.umask(mask)
            os.chmod(temp, 0o666 & ~mask)
            os.replace(temp, path)
        except BaseException:
            try:
                os.unlink(temp)
            except OSError:
                pass
            raise
        return path

    def _repr_png_(self) -> bytes:
        return self.png

    def __eq__(self, other) -> bool:
        """The same size and pixels (however the PNGs were compressed)."""
        if not isinstance(other, Picture):
            return NotImplemented
        return self.size == other.size and self.rgb() == other.rgb()

    __hash__ = None

    def __repr__(self) -> str:
        return f"<orv.Picture {self.width} x {self.height}, {len(self.png)} bytes of PNG>"


def _run_render(args: list, stream: bytes, width: int, height: int, binary: Optional[str],
                timeout: float, what: str) -> tuple:
    """Runs orvrender on args with stream on its standard input and a picture in a
    temporary folder; (the PNG bytes, its standard output)."""
    program = _find_tool("orvrender", "ORVRENDER", binary, "binary")
    with tempfile.TemporaryDirectory(prefix="orv-picture-") as folder:
        output = os.path.join(folder, "picture.png")
        try:
            # NOTE: the operands after "--", so a file named "-x" is no option.
            run = subprocess.run([program, "--output", output, "--size", f"{width}x{height}",
                                  "--", *args], input=stream, capture_output=True,
                                 timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"orvrender did not finish {what} within {timeout} s") from None
        diagnostics = run.stderr.decode("utf-8", "replace").strip()
        if run.returncode != 0 or not os.path.isfile(output):
            raise ViewerError(f"orvrender could not draw {what}", run.returncode, diagnostics)
        with open(output, "rb") as f:
            return f.read(), run.stdout


def _check_timeout(timeout) -> float:
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)) or not timeout > 0:
        raise ValueError(f"timeout must be a positive number of seconds, not {timeout!r}")
    return float(timeout)


def render(source: Union["Scene", bytes, str, os.PathLike], width: int = DEFAULT_WIDTH,
           height: int = DEFAULT_HEIGHT, binary: Optional[str] = None,
           timeout: float = 120.0) -> Picture:
    """The picture a viewer's window of width x height pixels would show after source:
    a Scene, the bytes of framed command messages (as MessageWriter writes them), or the
    path of a recording (orv -s, RecordWriter). Drawn in memory by orvrender (found as
    find_render says, or binary): no window and no X server. A failed picture is a
    ViewerError with orvrender's diagnostics; TimeoutError after timeout seconds."""
    width, height = _side("width", width), _side("height", height)
    timeout = _check_timeout(timeout)
    if isinstance(source, Scene):
        source = source.messages
    if isinstance(source, (bytes, bytearray, memoryview)):
        png, _ = _run_render([], bytes(source), width, height, binary, timeout, "the scene")
    elif isinstance(source, (str, os.PathLike)):
        path = os.fspath(source)
        if not os.path.isfile(path):
            raise ValueError(f"source {path!r} is not a recording file")
        png, _ = _run_render([path], b"", width, height, binary, timeout, path)
    else:
        raise ValueError(f"source must be a Scene, message bytes or a recording path, not "
                         f"{type(source).__name__}")
    return Picture(png)


class Scene(Commands):
    """Commands kept in memory instead of sent to a viewer: every typed method of
    Commands (``colours``, ``add_object``, ``set_camera``, ``fit_box``, ...) adds its
    messages to the scene. ``picture`` draws them with no window; ``query_view`` asks
    for the view they leave; ``send_to`` sends them to a running viewer; ``save_scene``
    writes them as a scene file anyone can open; ``messages`` are the bytes a viewer
    reads on its standard input. A command 0 (quit) ends the stream: later commands are
    kept but not carried out."""

    def __init__(self) -> None:
        super().__init__()
        self._stream = bytearray()

    def _write(self, buffers: list) -> None:
        for buffer in buffers:
            self._stream += buffer

    @property
    def messages(self) -> bytes:
        """The framed messages so far, in order."""
        with self._lock:
            return bytes(self._stream)

    def picture(self, width: int = DEFAULT_WIDTH, height: int = DEFAULT_HEIGHT,
                binary: Optional[str] = None, timeout: float = 120.0) -> Picture:
        """What a viewer's window of width x height pixels (16 to 8192 a side) shows after
        the scene's commands, drawn in memory (see orv.render)."""
        return render(self, width, height, binary, timeout)

    def query_view(self, width: int = DEFAULT_WIDTH, height: int = DEFAULT_HEIGHT,
                   binary: Optional[str] = None, timeout: float = 120.0) -> P.View:
        """The view frame a viewer's window of width x height pixels answers with after
        the scene's commands (command 18, as Viewer.query_view; the query is not kept)."""
        width, height = _side("width", width), _side("height", height)
        timeout = _check_timeout(timeout)
        with self._lock:
            # NOTE: numbered as the next message: the channel passes over a number out of
            # turn.
            stream = self.messages + _HEADER.pack(_wrap(self._sequence), 4, P.CMD_QUERY_VIEW)
        _, answers = _run_render([], stream, width, height, binary, timeout, "the scene's view")
        view = None
        at = 0
        while at + 12 <= len(answers):
            _, length, code = _HEADER.unpack_from(answers, at)
            body = answers[at + 12:at + 8 + length]
            if code == P.CMD_FIT and len(body) == P.VIEW_FRAME_BYTES:
                view = P.View.from_bytes(body)  # the last: earlier queries' answers first
            at += 8 + length
        if view is None:
            raise ViewerError("orvrender did not answer the view query")
        return view

    def send_to(self, target: Commands) -> None:
        """Sends the scene's commands, in order, to target (a Viewer, a MessageWriter, a
        RecordWriter or another Scene), numbered as target numbers its own."""
        if not isinstance(target, Commands):
            raise ValueError(f"target must be a viewer or a writer, not {type(target).__name__}")
        data, at = self.messages, 0
        while at + 12 <= len(data):
            _, length, code = _HEADER.unpack_from(data, at)
            target.send(code, bytes(data[at + 12:at + 8 + length]))
            at += 8 + length

    def save_scene(self, path: str, origin: Optional[Sequence[float]] = None,
                   size: Optional[Sequence[int]] = None, binary: Optional[str] = None,
                   timeout: float = 120.0) -> str:
        """Writes the scene to path as glTF binary (.glb) or as one self-contained HTML
        page that shows it in a browser (.html), through orvshot (found as find_shot
        says, or binary); no X server. origin: the local origin the coordinates are
        relative to (x, y, z), kept as the scene's true coordinates; size: the page's
        (width, height). Returns path; a failure is a ViewerError with orvshot's words."""
        if not isinstance(path, (str, os.PathLike)) or not os.fspath(path):
            raise ValueError(f"path must be a file name, not {path!r}")
        path = os.fspath(path)
        if os.path.splitext(path)[1].lower() not in (".glb", ".html"):
            raise ValueError(f"path {path!r} must end in .glb or .html")
        timeout = _check_timeout(timeout)
        options = []
        if origin is not None:
            if isinstance(origin, (str, bytes)) or len(origin) != 3:
                raise ValueError(f"origin must be (x, y, z), not {origin!r}")
            x, y, z = (_check.f64(f"origin[{i}]", v) for i, v in enumerate(origin))
            options += ["--origin", f"{x!r},{y!r},{z!r}"]
        if size is not None:
            if isinstance(size, (str, bytes)) or len(size) != 2:
                raise ValueError(f"size must be (width, height), not {size!r}")
            options += ["--size", f"{_side('size[0]', size[0])}x{_side('size[1]', size[1])}"]
        program = _find_tool("orvshot", "ORVSHOT", binary, "binary")
        with tempfile.TemporaryDirectory(prefix="orv-scene-") as folder:
            recording = os.path.join(folder, "scene.rec")
            with RecordWriter(recording) as writer:
                self.send_to(writer)
            try:
                run = subprocess.run([program, "--output", path, *options, "--", recording],
                                     capture_output=True, timeout=timeout)
            except subprocess.TimeoutExpired:
                raise TimeoutError(f"orvshot did not write {path!r} within {timeout} s") from None
        if run.returncode != 0:
            raise ViewerError(f"orvshot could not write {path!r}", run.returncode,
                              run.stderr.decode("utf-8", "replace").strip())
        return path
