"""The 25 commands as typed methods over framed messages.

``Commands`` lays out each command's arguments little-endian, checks them first (a
ValueError naming the argument, nothing sent) and hands the message to ``_write``.
``MessageWriter`` writes the messages to a binary file (a stream the viewer can read
on its standard input); ``Viewer`` writes them to a running viewer.
"""

import math
import struct
import threading
from typing import BinaryIO, Iterable, Optional, Sequence, Tuple, Union

from . import _check
from . import fit as _fit
from . import protocol as P
from .ops import Ops, _wrap

_HEADER = struct.Struct("<iii")  # sequence number, length, code


class Commands:
    """Typed senders, one per command code; each returns None and raises ValueError
    for bad arguments before anything is written."""

    def __init__(self) -> None:
        self._sequence = 0  # number of the next message; rises with every message
        # Held while a message is numbered and written, so that messages from several
        # threads go out whole and in the order of their numbers.
        self._lock = threading.RLock()

    # -- framing -------------------------------------------------------------------------

    def _write(self, pieces: Iterable) -> None:
        """Writes the pieces in order, each of them whole messages (supplied by the
        subclass; called with the lock held)."""
        raise NotImplementedError

    def send(self, code: int, args: bytes = b"") -> None:
        """Sends one message: sequence number, length 4 + len(args), code, args. For
        codes without a typed method; the argument bytes go out unchecked."""
        code = _check.i32("code", code)
        if len(args) > P.ARG_AREA_BYTES:
            raise ValueError(f"args of {len(args)} bytes do not fit: at most "
                             f"{P.ARG_AREA_BYTES}")
        message = bytes(args)
        with self._lock:
            sequence = self._sequence
            self._sequence += 1
            self._write([_HEADER.pack(_wrap(sequence), 4 + len(message), code) + message])

    # -- commands ------------------------------------------------------------------------

    def quit(self) -> None:
        """Command 0: ends the viewer with exit status 0 (see Viewer.close)."""
        self.send(P.CMD_QUIT)

    def reset(self) -> None:
        """Command 1: deletes every object and gives the camera its reset values."""
        self.send(P.CMD_RESET)

    def redraw(self) -> None:
        """Command 2: asks for a repaint (camera commands alone do not repaint)."""
        self.send(P.CMD_REDRAW)

    def azimuth(self, azimuth: float) -> None:
        """Command 3: turn about the world z axis, radians from +y towards +x."""
        self.send(P.CMD_AZIMUTH, struct.pack("<f", _check.f32("azimuth", azimuth)))

    def dip(self, dip: float) -> None:
        """Command 4: angle of the line of sight from straight down, radians."""
        self.send(P.CMD_DIP, struct.pack("<f", _check.f32("dip", dip)))

    def fov(self, fov: float) -> None:
        """Command 5: field of view across the window's shorter side, radians, 0 (a
        parallel projection) to below pi."""
        v = _check.in_range("fov", _check.f32("fov", fov), 0.0, math.pi)
        if v == math.pi:
            raise ValueError("fov must be below pi")
        self.send(P.CMD_FOV, struct.pack("<f", v))

    def depth(self, near_z: float, far_z: float) -> None:
        """Command 6: eye-space z of the near and far clipping planes (negative in
        front of the eye)."""
        self.send(P.CMD_DEPTH, struct.pack("<2f", _check.f32("near_z", near_z),
                                           _check.f32("far_z", far_z)))

    def target(self, x: float, y: float, z: float) -> None:
        """Command 7: the world point looked at."""
        self.send(P.CMD_TARGET, struct.pack("<3f", _check.f32("x", x), _check.f32("y", y),
                                            _check.f32("z", z)))

    def eye(self, pan_x: float, pan_y: float, distance: float) -> None:
        """Command 8: sideways and upward shift of the eye and its distance from the
        target, world units; repaints."""
        self.send(P.CMD_EYE, struct.pack("<3f", _check.f32("pan_x", pan_x),
                                         _check.f32("pan_y", pan_y),
                                         _check.f32("distance", distance)))

    def fit(self, frame: Union[P.View, Sequence[float]]) -> None:
        """Command 9: sets the camera to see a view frame (a View, for instance one
        query_view gave, or its twelve numbers)."""
        if isinstance(frame, P.View):
            values = list(frame.centre) + list(frame.size) + list(frame.horizontal_axis) + \
                list(frame.vertical_axis)
        else:
            values = _check.number_list("frame", frame)
        if len(values) != 12:
            raise ValueError(f"frame must hold 12 numbers, not {len(values)}")
        self.send(P.CMD_FIT, struct.pack("<12f", *(_check.f32(f"frame[{i}]", v)
                                                   for i, v in enumerate(values))))

    def category(self, name: str) -> None:
        """Command 10: the category name of the objects begun from now on."""
        self.send(P.CMD_CATEGORY, _check.name_bytes("name", name))

    def reserved_11(self, name1: str = "", name2: str = "", name3: str = "",
                    value1: int = 0, value2: int = 0) -> None:
        """Command 11, which the viewer does not read: three names and two integers, as
        senders put them."""
        args = _check.name_bytes("name1", name1) + _check.name_bytes("name2", name2) + \
            _check.name_bytes("name3", name3) + \
            struct.pack("<2i", _check.i32("value1", value1), _check.i32("value2", value2))
        self.send(P.CMD_RESERVED_11, args)

    def delete(self, name: str) -> None:
        """Command 12: deletes the named object."""
        self.send(P.CMD_DELETE, _check.name_bytes("name", name))

    def colours(self, rgb: Iterable[Sequence[float]]) -> None:
        """Command 13: loads colour table entries 1 to n, each (red, green, blue) from 0
        to 1; n from 0 to 64."""
        rows = _rows("rgb", rgb)
        if len(rows) > P.PALETTE_SIZE:
            raise ValueError(f"rgb holds {len(rows)} colours: at most {P.PALETTE_SIZE}")
        values = []
        for i, row in enumerate(rows):
            for k, v in enumerate(_check.vector(f"rgb[{i}]", row)):
                values.append(_check.in_range(f"rgb[{i}][{k}]", v, 0.0, 1.0))
        self.send(P.CMD_COLOURS, struct.pack(f"<i{len(values)}f", len(rows), *values))

    def begin_object(self, name: str) -> None:
        """Command 14: finds or creates the named object, hides it and makes it the one
        that later op lists are appended to."""
        self.send(P.CMD_BEGIN_OBJECT, _check.name_bytes("name", name))

    def add_ops(self, units: Union[Ops, bytes]) -> None:
        """Command 15 as one message: at most OPS_PER_MESSAGE units (an Ops or their
        bytes); send_ops splits a longer list."""
        raw = units.to_bytes() if isinstance(units, Ops) else bytes(units)
        if len(raw) % P.OP_UNIT_BYTES:
            raise ValueError(f"units of {len(raw)} bytes are not whole 16-byte units")
        count = len(raw) // P.OP_UNIT_BYTES
        if count > P.OPS_PER_MESSAGE:
            raise ValueError(f"units holds {count} units: at most {P.OPS_PER_MESSAGE} in one "
                             "message (send_ops splits)")
        self.send(P.CMD_ADD_OPS, struct.pack("<i", count) + raw)

    def hide(self, name: str) -> None:
        """Command 16: hides the named object."""
        self.send(P.CMD_HIDE, _check.name_bytes("name", name))

    def show(self, name: str) -> None:
        """Command 17: shows the named object."""
        self.send(P.CMD_SHOW, _check.name_bytes("name", name))

    def send_query_view(self) -> None:
        """Command 18 without waiting for the answer (Viewer.query_view waits)."""
        self.send(P.CMD_QUERY_VIEW)

    def report_events(self, kinds: int = P.EVENTS_ALL) -> None:
        """Command 1000: asks the viewer to report clicks (EVENTS_CLICKS) and ordinary
        keys (EVENTS_KEYS) on its output from now on; 0 stops them. Read them with
        Viewer.events. A viewer without events ignores it. EVENTS_OVERLAY beside them
        asks for the overlay (see overlay), which the viewer answers."""
        kinds = _check.i32("kinds", kinds, 0, P.EVENTS_ALL | P.EVENTS_OVERLAY)
        self.send(P.CMD_EVENTS, struct.pack("<i", kinds))

    def overlay(self, items: Sequence[bytes] = ()) -> None:
        """Command 1001: the items (made by orv.overlay_text, overlay_marker and
        overlay_line) become the whole overlay, sent over as many messages as they need
        (the first replaces what was shown, the others add to it); none clears it. The
        viewer reads it only after report_events with EVENTS_OVERLAY."""
        items = [bytes(item) for item in items]
        for k, item in enumerate(items):
            if len(item) < P.OVERLAY_ITEM_BYTES or len(item) % 4:
                raise ValueError(f"items[{k}] is no overlay item ({len(item)} bytes)")
        first, flags = 0, P.OVERLAY_REPLACE
        # NOTE: a message no larger than a record's argument bytes, as the C++ library
        # sends them, so a recording keeps each whole.
        while True:
            body, n = b"", 0
            while (first + n < len(items) and P.OVERLAY_FIRST_OFFSET + len(body) +
                   len(items[first + n]) <= P.RECORD_ARG_BYTES):
                body += items[first + n]
                n += 1
            self.send(P.CMD_OVERLAY, struct.pack("<2i", flags, n) + body)
            first += n
            flags = 0
            if first >= len(items):
                return

    def light(self, a: float, b: float, level: float) -> None:
        """Command 19: the light's two angles (radians) and its level."""
        self.send(P.CMD_LIGHT, struct.pack("<3f", _check.f32("a", a), _check.f32("b", b),
                                           _check.f32("level", level)))

    def background(self, colour_index: int) -> None:
        """Command 20: background from colour table entry 1 to 64 (0: black)."""
        self.send(P.CMD_BACKGROUND,
                  struct.pack("<i", _check.i32("colour_index", colour_index, 0,
                                               P.PALETTE_SIZE)))

    def clip_planes(self, planes: Iterable[Sequence[float]]) -> None:
        """Command 21: 0 to 6 clip planes (a, b, c, d) in world coordinates; points with
        a x + b y + c z + d >= 0 stay visible."""
        rows = _rows("planes", planes)
        if len(rows) > P.CLIP_PLANES_MAX:
            raise ValueError(f"planes holds {len(rows)} planes: at most {P.CLIP_PLANES_MAX}")
        values = []
        for i, row in enumerate(rows):
            row = _check.number_list(f"planes[{i}]", row)
            if len(row) != 4:
                raise ValueError(f"planes[{i}] must hold 4 numbers, not {len(row)}")
            values += [_check.f64(f"planes[{i}][{k}]", v) for k, v in enumerate(row)]
        # The 4 bytes after the count are not read by the viewer; they go out as 0.
        self.send(P.CMD_CLIP_PLANES, struct.pack(f"<ii{len(values)}d", len(rows), 0, *values))

    def reserved_22(self) -> None:
        """Command 22, which the viewer does not read."""
        self.send(P.CMD_RESERVED_22)

    def transparency(self, alpha: float) -> None:
        """Command 23: the alpha (0 to 1) of every colour; objects are recompiled."""
        a = _check.in_range("alpha", _check.f32("alpha", alpha), 0.0, 1.0)
        self.send(P.CMD_TRANSPARENCY, struct.pack("<f", a))

    def object_mode(self, name: str, mode: int) -> None:
        """Command 24: the passes the named object is drawn in: 1 opaque, 2
        transparent, 3 both, 0 neither."""
        self.send(P.CMD_OBJECT_MODE, _check.name_bytes("name", name) +
                  struct.pack("<i", _check.i32("mode", mode, 0, 3)))

    # -- helpers over several commands ---------------------------------------------------

    def send_ops(self, ops: Ops) -> int:
        """Sends an op list in as many command-15 messages as it needs (at most
        OPS_PER_MESSAGE units each, a text entry always with its text) and returns
        how many; an empty list sends nothing."""
        if not isinstance(ops, Ops):
            raise ValueError(f"ops must be an Ops, not {type(ops).__name__}")
        with self._lock:
            pieces, messages = ops.framed(self._sequence)
            self._sequence += messages
            if messages:
                self._write(pieces)
        return messages

    def add_object(self, name: str, ops: Ops, show: bool = True) -> None:
        """Begins the named object, appends the op list, and shows it; no other
        thread's command comes between the three."""
        raw = _check.name_bytes("name", name)
        if not isinstance(ops, Ops):
            raise ValueError(f"ops must be an Ops, not {type(ops).__name__}")
        with self._lock:
            self.begin_object(raw)
            self.send_ops(ops)
            if show:
                self.show(raw)

    def set_camera(self, azimuth: Optional[float] = None, dip: Optional[float] = None,
                   fov: Optional[float] = None, depth: Optional[Tuple[float, float]] = None,
                   target: Optional[Sequence[float]] = None,
                   distance: Optional[float] = None, pan: Tuple[float, float] = (0.0, 0.0),
                   redraw: bool = True) -> None:
        """Sends the camera values given (angles in radians; depth is (near_z, far_z);
        distance goes with pan as command 8), then a redraw. Every value is checked
        before the first command goes out."""
        sends = []
        if azimuth is not None:
            sends.append((P.CMD_AZIMUTH, struct.pack("<f", _check.f32("azimuth", azimuth))))
        if dip is not None:
            sends.append((P.CMD_DIP, struct.pack("<f", _check.f32("dip", dip))))
        if fov is not None:
            v = _check.f32("fov", fov)
            if not 0 <= v < math.pi:
                raise ValueError(f"fov = {v!r} is out of range 0 to below pi")
            sends.append((P.CMD_FOV, struct.pack("<f", v)))
        if depth is not None:
            near_z, far_z = _check.vector("depth", depth, 2)
            sends.append((P.CMD_DEPTH, struct.pack("<2f", near_z, far_z)))
        if target is not None:
            sends.append((P.CMD_TARGET, struct.pack("<3f", *_check.vector("target", target))))
        if distance is not None:
            pan_x, pan_y = _check.vector("pan", pan, 2)
            sends.append((P.CMD_EYE, struct.pack("<3f", pan_x, pan_y,
                                                 _check.f32("distance", distance))))
        elif tuple(pan) != (0.0, 0.0):
            raise ValueError("pan needs distance (both travel in one command)")
        if redraw:
            sends.append((P.CMD_REDRAW, b""))
        for code, args in sends:
            self.send(code, args)

    def fit_box(self, lo: Sequence[float], hi: Sequence[float], azimuth: float = 0.0,
                dip: float = 0.0, zoom: float = 1.0, width: int = 0, height: int = 0,
                fov: float = _fit.DEFAULT_FOV, room_right: int = 0) -> _fit.FillView:
        """The fit every parent uses: the camera that makes the box lo..hi (world
        corners) fill a window of width x height pixels (0 x 0: the viewer's default
        500 x 500) at these angles, less room_right pixels kept free at the right for
        legends, the eye then closer by zoom, with a depth range that no turn cuts the
        box in. Sends commands 3, 4, 7, 8 and 6 (the last stores the camera for
        "Restore View"), the bytes the C++ orv_fit_box sends; returns the camera. Add a
        redraw to see it."""
        view = _fit.fill_view(lo, hi, azimuth, dip, zoom, width, height, fov, room_right)
        self.send(P.CMD_AZIMUTH, struct.pack("<f", view.azimuth))
        self.send(P.CMD_DIP, struct.pack("<f", view.dip))
        self.send(P.CMD_TARGET, struct.pack("<3f", *view.target))
        self.send(P.CMD_EYE, struct.pack("<3f", 0.0, 0.0, view.distance))
        self.send(P.CMD_DEPTH, struct.pack("<2f", view.near_z, view.far_z))
        return view


def _rows(name: str, rows) -> list:
    """A sequence of rows (numpy n x k arrays included) as a list of rows."""
    if hasattr(rows, "tolist"):
        rows = rows.tolist()
    return _check.number_list(name, rows)


class MessageWriter(Commands):
    """Writes command messages to a binary file instead of a viewer: a stream that
    ``orv < file`` carries out, or bytes to look at."""

    def __init__(self, file: BinaryIO) -> None:
        super().__init__()
        self.file = file

    def _write(self, pieces: Iterable) -> None:
        for piece in pieces:
            self.file.write(piece)


class RecordWriter(Commands):
    """Writes a recording without a viewer: each message becomes the 1024-byte record
    (code, 1020 argument bytes, zero-filled) that ``orv -s`` would store for it, and
    command 0 ends the recording as it ends the viewer's. ``orv -r`` replays the file.
    A context manager; the file is made at path and closed on leaving."""

    def __init__(self, path: str) -> None:
        super().__init__()
        if not isinstance(path, str) or not path:
            raise ValueError(f"path must be a file name, not {path!r}")
        self.file = open(path, "wb")
        self.ended = False  # command 0 has been written

    def _write(self, pieces: Iterable) -> None:
        if self.file.closed:
            raise ValueError("the recording has been closed")
        for piece in pieces:
            self._write_records(memoryview(piece).cast("B"))

    def _write_records(self, data: memoryview) -> None:
        """The records of the whole messages in data."""
        while data:
            length = struct.unpack_from("<i", data, 4)[0]
            if self.ended:
                pass
            elif struct.unpack_from("<i", data, 8)[0] == P.CMD_QUIT:
                self.ended = True
            else:
                self.file.write(bytes(data[8:8 + length][:P.RECORD_BYTES])
                                .ljust(P.RECORD_BYTES, b"\0"))
            data = data[8 + length:]

    def close(self) -> None:
        """Closes the file."""
        self.file.close()

    def __enter__(self) -> "RecordWriter":
        return self

    def __exit__(self, kind, value, traceback) -> None:
        self.close()
