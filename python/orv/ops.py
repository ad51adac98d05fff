"""Op-code lists for command 15: 16-byte units in wire order, built one entry at a time
or in bulk from numpy arrays or plain sequences, and split into messages that never part
a text entry from its text.

An entry is four little-endian 32-bit words: three operand words, then the op word.
"""

import math
import struct
import sys
from array import array
from bisect import bisect_right
from typing import Iterable, Iterator, Optional, Sequence, Tuple

from . import _check, _numpy
from . import protocol as P

_UNIT = struct.Struct("<3fi")
_UNIT_INT = struct.Struct("<3ii")
_UNIT_STYLE = struct.Struct("<ifii")
_HEADER = struct.Struct("<iiii")  # sequence number, length, code 15, unit count
_NEED_SWAP = sys.byteorder != "little"
# Triangles the numpy path makes at a time (2 MiB of entries for four to a triangle).
TRIANGLE_CHUNK = 32768


def _op_as_float(op: int) -> float:
    """The float whose 32 bits are the op word, so a whole entry fits an array('f')."""
    return struct.unpack("<f", struct.pack("<i", op))[0]


_OP_NORMAL_F = _op_as_float(P.OP_NORMAL)
_OP_VECTOR_F = _op_as_float(P.OP_VECTOR)
_OP_COLOUR_F = _op_as_float(P.OP_COLOUR_INDEX)
_OP_CENTRE_F = _op_as_float(P.OP_BLOCK_CENTRE)
_OP_SIZE_F = _op_as_float(P.OP_BLOCK_SIZE)


def _int_as_float(value: int) -> float:
    """The float whose 32 bits are the integer (for colour indices in a float array)."""
    return struct.unpack("<f", struct.pack("<i", value))[0]


class Ops:
    """A growable op-code list with the op codes, names and text entries of the viewer.

    Appenders check their arguments and raise ValueError naming the argument; nothing
    is added when a check fails. Send the list with ``Viewer.send_ops``.
    """

    def __init__(self) -> None:
        self._units = bytearray()
        # (first unit, units) of every text entry with its text units, in list order.
        self._texts = []

    def __len__(self) -> int:
        """Units in the list: op entries and the text units behind text entries."""
        return len(self._units) // P.OP_UNIT_BYTES

    def to_bytes(self) -> bytes:
        """The units in wire order."""
        return bytes(self._units)

    def clear(self) -> None:
        """Empties the list."""
        self._units = bytearray()
        self._texts = []

    # -- single entries ---------------------------------------------------------------

    def op(self, op: int) -> "Ops":
        """Appends an entry without operands; bit 7 (OP_NULLED) may be set. The text op
        codes need ``text``."""
        op = _check.i32("op", op, 0, 0xFF)
        if P.op_is_text(op):
            raise ValueError(f"op {op} is a text entry: use text()")
        self._units += _UNIT_INT.pack(0, 0, 0, op)
        return self

    def op3(self, op: int, x: float, y: float, z: float) -> "Ops":
        """Appends an entry with three float operands (normal, vector, positions, block
        size and centre)."""
        op = _check.i32("op", op, 0, 0xFF)
        if P.op_is_text(op):
            raise ValueError(f"op {op} is a text entry: use text()")
        self._units += _UNIT.pack(_check.f32("x", x), _check.f32("y", y), _check.f32("z", z), op)
        return self

    def op_int(self, op: int, value: int) -> "Ops":
        """Appends an entry with one integer operand (colour index, line width, block
        mode, point size)."""
        op = _check.i32("op", op, 0, 0xFF)
        if P.op_is_text(op):
            raise ValueError(f"op {op} is a text entry: use text()")
        self._units += _UNIT_INT.pack(_check.i32("value", value), 0, 0, op)
        return self

    def style(self, style: int, value: float = 0.0) -> "Ops":
        """Appends a rendering style entry: the style (2 smooth, 3 unchanged, else flat)
        and the float the viewer carries but does not use."""
        self._units += _UNIT_STYLE.pack(_check.i32("style", style), _check.f32("value", value),
                                        0, P.OP_RENDERING_STYLE)
        return self

    def text(self, text: str, op: int = P.OP_STATIC_TEXT) -> "Ops":
        """Appends a text entry (op 12 or 13) and its (length + 16) / 16 zero-padded text
        units. The text is UTF-8, 1 to TEXT_MAX bytes, without a NUL."""
        op = _check.i32("op", op)
        if not P.op_is_text(op):
            raise ValueError(f"op {op} is not a text entry (12 or 13)")
        raw = _check.text_bytes("text", text, P.TEXT_MAX)
        text_units = (len(raw) + P.OP_UNIT_BYTES) // P.OP_UNIT_BYTES
        self._texts.append((len(self), 1 + text_units))
        self._units += _UNIT_INT.pack(len(raw), 0, 0, op)
        self._units += raw.ljust(text_units * P.OP_UNIT_BYTES, b"\0")
        return self

    def colour(self, index: int) -> "Ops":
        """Appends a colour index entry (1 to 64, an entry of the colour table)."""
        return self.op_int(P.OP_COLOUR_INDEX, _check.i32("index", index, 1, P.PALETTE_SIZE))

    def vector(self, x: float, y: float, z: float) -> "Ops":
        """Appends a vertex."""
        return self.op3(P.OP_VECTOR, x, y, z)

    def normal(self, x: float, y: float, z: float) -> "Ops":
        """Appends a normal."""
        return self.op3(P.OP_NORMAL, x, y, z)

    def line_width(self, pixels: int) -> "Ops":
        """Appends a line width entry (1 to 64 pixels)."""
        return self.op_int(P.OP_LINE_WIDTH, _check.i32("pixels", pixels, 1, 64))

    def point_size(self, pixels: int) -> "Ops":
        """Appends a point size entry (1 to 64 pixels)."""
        return self.op_int(P.OP_POINT_SIZE, _check.i32("pixels", pixels, 1, 64))

    def label(self, position: Sequence[float], text: str) -> "Ops":
        """Appends a static text position and the text drawn there."""
        x, y, z = _check.vector("position", position)
        raw = _check.text_bytes("text", text, P.TEXT_MAX)
        return self.op3(P.OP_STATIC_TEXT_POSITION, x, y, z).text(raw)

    # -- bulk helpers ------------------------------------------------------------------

    def triangles(self, vertices, faces, normals=None, colour: Optional[int] = None,
                  values=None, colours: Tuple[int, int] = (1, P.PALETTE_SIZE),
                  value_range: Optional[Tuple[float, float]] = None) -> "Ops":
        """Appends a lit triangle list: "begin triangles", per triangle its normal(s) and
        three vertices, "end triangles".

        vertices: n x 3 coordinates; faces: m x 3 vertex indices (0 to n - 1); normals:
        n x 3 per-vertex normals, or None for one face normal per triangle (cross
        product of its edges, (0, 0, 1) for a degenerate one). colour: one colour index
        for all; values: m numbers, one per triangle, mapped onto the colour indices
        colours[0] to colours[1] over value_range (their own range by default).
        numpy arrays or plain sequences."""
        first, last = _colour_span(colours)
        if colour is not None:
            colour = _check.i32("colour", colour, 1, P.PALETTE_SIZE)
        np = _numpy.numpy()
        if np is not None:
            fill, per, count = _triangles_numpy(np, vertices, faces, normals, values, first,
                                                last, value_range)
        else:
            block = _triangles_plain(vertices, faces, normals, values, first, last,
                                     value_range)
        start = len(self._units)
        try:
            if colour is not None:
                self.colour(colour)
            self.op(P.OP_BEGIN_TRIANGLES)
            if np is not None:
                self._append_filled(np, fill, per, count)
            else:
                self._units += memoryview(block)
            self.op(P.OP_END_TRIANGLES)
        except BaseException:
            # An interrupt (or memory running out) halfway leaves the list as it was.
            del self._units[start:]
            raise
        return self

    def _append_filled(self, np, fill, per: int, count: int) -> None:
        """Appends count groups of per entries, made TRIANGLE_CHUNK groups at a time by
        fill(out, lo, hi) into one reused buffer: the temporaries stay small however
        long the list grows, and each chunk is worked on while it is in the cache."""
        if count == 0:
            return
        buffer = np.zeros((min(TRIANGLE_CHUNK, count), per, 4), dtype="<f4")
        for lo in range(0, count, TRIANGLE_CHUNK):
            hi = min(lo + TRIANGLE_CHUNK, count)
            out = buffer[:hi - lo]
            fill(out, lo, hi)
            self._units += memoryview(out).cast("B")

    def polyline(self, points, colour: Optional[int] = None, closed: bool = False,
                 width: Optional[int] = None) -> "Ops":
        """Appends an open (or closed) line through n x 3 points, with an optional colour
        index and line width."""
        if colour is not None:
            colour = _check.i32("colour", colour, 1, P.PALETTE_SIZE)
        if width is not None:
            width = _check.i32("width", width, 1, 64)
        np = _numpy.numpy()
        if np is not None:
            xyz = _points_array(np, "points", points)
            block = _entries_numpy(np, [(xyz, P.OP_VECTOR)])
        else:
            xyz = _points_list("points", points)
            flat = []
            for p in xyz:
                flat.extend(p)
                flat.append(_OP_VECTOR_F)
            block = _float_bytes(flat)
        if colour is not None:
            self.colour(colour)
        if width is not None:
            self.line_width(width)
        self.op(P.OP_BEGIN_CLOSED_LINE if closed else P.OP_BEGIN_LINE)
        self._units += memoryview(block)
        self.op(P.OP_END_CLOSED_LINE if closed else P.OP_END_LINE)
        return self

    def points(self, xyz, values=None, colour: Optional[int] = None,
               size: Optional[int] = None, colours: Tuple[int, int] = (1, P.PALETTE_SIZE),
               value_range: Optional[Tuple[float, float]] = None) -> "Ops":
        """Appends n x 3 points as block-mode-0 cells, each in one colour index (colour)
        or in the colour its value maps to (values, as for triangles), with an optional
        point size in pixels."""
        first, last = _colour_span(colours)
        if colour is not None:
            colour = _check.i32("colour", colour, 1, P.PALETTE_SIZE)
        if size is not None:
            size = _check.i32("size", size, 1, 64)
        block = _cells(xyz, "xyz", values, first, last, value_range, None)
        if colour is not None:
            self.colour(colour)
        if size is not None:
            self.point_size(size)
        self.op_int(P.OP_BLOCK_MODE, 0)
        self._units += memoryview(block)
        self.op(P.OP_END_BLOCK_MODE)
        return self

    def blocks(self, centres, sizes, values=None, colour: Optional[int] = None,
               colours: Tuple[int, int] = (1, P.PALETTE_SIZE),
               value_range: Optional[Tuple[float, float]] = None) -> "Ops":
        """Appends lit boxes (block mode 2): n x 3 centres, sizes either one (dx, dy, dz)
        for all or n x 3, each box in one colour index or the colour of its value."""
        first, last = _colour_span(colours)
        if colour is not None:
            colour = _check.i32("colour", colour, 1, P.PALETTE_SIZE)
        one_size = _is_single_size(sizes)
        if one_size:
            size = _check.vector("sizes", list(sizes))
            if min(size) <= 0:
                raise ValueError(f"sizes must be positive, not {list(size)}")
            per_cell = None
        else:
            size = None
            per_cell = sizes
        block = _cells(centres, "centres", values, first, last, value_range, per_cell)
        if colour is not None:
            self.colour(colour)
        self.op_int(P.OP_BLOCK_MODE, 2)
        if size is not None:
            self.op3(P.OP_BLOCK_SIZE, *size)
        self._units += memoryview(block)
        self.op(P.OP_END_BLOCK_MODE)
        return self

    # -- splitting ---------------------------------------------------------------------

    def message_spans(self) -> Iterator[Tuple[int, int]]:
        """(first unit, unit count) of each command-15 message the list goes out in:
        at most OPS_PER_MESSAGE units each, a text entry always with its text."""
        total = len(self)
        starts = [t[0] for t in self._texts]
        start = 0
        while start < total:
            end = min(start + P.OPS_PER_MESSAGE, total)
            # A text group that begins before end and reaches past it moves whole into
            # the next message.
            k = bisect_right(starts, end - 1) - 1
            if k >= 0:
                group_start, group_units = self._texts[k]
                if group_start >= start and group_start + group_units > end:
                    end = group_start if group_start > start else group_start + group_units
            yield start, end - start
            start = end

    def framed(self, first_sequence: int) -> Tuple[Iterable, int]:
        """The list as framed command-15 messages numbered from first_sequence: the
        pieces to write in order, made one at a time as they are taken (each holds
        whole messages, about SEND_PIECE_BYTES of them, so a long list is never copied
        whole), and the number of messages."""
        total = len(self)
        if total == 0:
            return [], 0
        np = _numpy.numpy()
        if np is not None and not self._texts:
            return _pieces_numpy(np, self._units, total, first_sequence), \
                -(-total // P.OPS_PER_MESSAGE)
        spans = list(self.message_spans())
        return _pieces_plain(self._units, spans, first_sequence), len(spans)


# Bytes of messages framed at a time for a write.
SEND_PIECE_BYTES = 1 << 20


def _wrap(sequence: int) -> int:
    """A sequence counter as the signed 32-bit number on the wire."""
    sequence &= 0xFFFFFFFF
    return sequence - (1 << 32) if sequence >= 1 << 31 else sequence


def _pieces_plain(units: bytearray, spans: list, first_sequence: int) -> Iterator[bytes]:
    """The messages of spans, each header before its units, gathered into pieces of
    about SEND_PIECE_BYTES."""
    piece = bytearray()
    sequence = first_sequence
    for start, count in spans:
        piece += _HEADER.pack(_wrap(sequence), 8 + 16 * count, P.CMD_ADD_OPS, count)
        piece += units[16 * start:16 * (start + count)]
        sequence += 1
        if len(piece) >= SEND_PIECE_BYTES:
            yield piece
            piece = bytearray()
    if piece:
        yield piece


def _pieces_numpy(np, units: bytearray, total: int, first_sequence: int) -> Iterator:
    """Frames a list without texts in bulk, a piece at a time in one reused buffer:
    full messages of OPS_PER_MESSAGE units, then the rest."""
    per = P.OPS_PER_MESSAGE
    size = 16 + per * 16
    full = total // per
    if full:
        step = min(full, max(1, SEND_PIECE_BYTES // size))
        out = np.empty((step, size), dtype=np.uint8)
        header = out[:, :16].view("<i4")
        header[:, 1] = 8 + 16 * per
        header[:, 2] = P.CMD_ADD_OPS
        header[:, 3] = per
        for lo in range(0, full, step):
            k = min(step, full - lo)
            seq = (np.arange(lo, lo + k, dtype=np.int64) + first_sequence) & 0xFFFFFFFF
            header[:k, 0] = seq.astype(np.uint32).view(np.int32)
            body = np.frombuffer(units, dtype=np.uint8, count=k * per * 16,
                                 offset=lo * per * 16)
            out[:k, 16:] = body.reshape(k, per * 16)
            del body  # the list's buffer is not held between pieces
            yield memoryview(out[:k]).cast("B")
    rest = total - full * per
    if rest:
        yield _HEADER.pack(_wrap(first_sequence + full), 8 + 16 * rest, P.CMD_ADD_OPS,
                           rest) + bytes(units[16 * full * per:])


def message_end(data, offset: int) -> int:
    """The end of the message that the byte at offset lies in, in data that begins with
    a message and holds whole messages (offset itself when a message begins there)."""
    position = 0
    while position < offset:
        position += 8 + struct.unpack_from("<i", data, position + 4)[0]
    return position


def _colour_span(colours) -> Tuple[int, int]:
    """The colour index range of a value mapping, checked."""
    try:
        first, last = colours
    except (TypeError, ValueError):
        raise ValueError(f"colours must be (first, last), not {colours!r}") from None
    first = _check.i32("colours[0]", first, 1, P.PALETTE_SIZE)
    last = _check.i32("colours[1]", last, first, P.PALETTE_SIZE)
    return first, last


def colour_indices(values, first: int = 1, last: int = P.PALETTE_SIZE,
                   value_range: Optional[Tuple[float, float]] = None, name: str = "values"):
    """Colour indices first to last for values spread evenly over value_range (the
    values' own range by default); a list, or a numpy int32 array when numpy is in use."""
    np = _numpy.numpy()
    if np is not None:
        v = _real_array(np, name, values).astype(np.float64, copy=False)
        if v.ndim != 1:
            raise ValueError(f"{name} must be a flat sequence, not of shape {v.shape}")
        if not np.isfinite(v).all():
            raise ValueError(f"{name} must be finite")
        lo, hi = _value_span(value_range, (float(v.min()), float(v.max())) if v.size else (0, 1))
        steps = last - first + 1
        scaled = np.floor((v - lo) / (hi - lo) * steps) if hi > lo else np.zeros_like(v)
        return (first + np.clip(scaled, 0, steps - 1)).astype(np.int32)
    v = [_check.f64(f"{name}[{i}]", x) for i, x in enumerate(_check.number_list(name, values))]
    lo, hi = _value_span(value_range, (min(v), max(v)) if v else (0, 1))
    steps = last - first + 1
    out = []
    for x in v:
        k = math.floor((x - lo) / (hi - lo) * steps) if hi > lo else 0
        out.append(first + min(max(k, 0), steps - 1))
    return out


def _colours_for(values, count: int, each: str, first: int, last: int, value_range):
    """The colour indices of values (colour_indices), which must hold one number for each
    of count things (each names one, for the error); None without values."""
    if values is None:
        return None
    colours = colour_indices(values, first, last, value_range)
    if len(colours) != count:
        raise ValueError(f"values must hold one number per {each} ({count}), "
                         f"not {len(colours)}")
    return colours


def _value_span(value_range, own):
    """The value range given, checked, or the values' own."""
    if value_range is None:
        return own
    try:
        lo, hi = value_range
    except (TypeError, ValueError):
        raise ValueError(f"value_range must be (low, high), not {value_range!r}") from None
    lo = _check.f64("value_range[0]", lo)
    hi = _check.f64("value_range[1]", hi)
    if hi < lo:
        raise ValueError(f"value_range ({lo}, {hi}) runs backwards")
    return lo, hi


def _is_single_size(sizes) -> bool:
    """Is sizes one (dx, dy, dz) rather than one per cell?"""
    if _numpy.is_array(sizes):
        return sizes.ndim == 1
    try:
        first = sizes[0]
    except (TypeError, IndexError, KeyError):
        return True
    return not hasattr(first, "__len__")


# -- numpy paths -----------------------------------------------------------------------

def _real_array(np, name: str, value):
    """value as a numpy array of real numbers: complex numbers are refused (casting
    would drop their imaginary parts), anything else not numeric is made float64."""
    try:
        a = np.asarray(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be an array of numbers") from None
    if a.dtype.kind == "c":
        raise ValueError(f"{name} holds complex numbers ({a.dtype}): give real numbers")
    if a.dtype.kind not in "fiub":
        try:
            a = a.astype(np.float64)
        except (TypeError, ValueError):
            raise ValueError(f"{name} must be an array of real numbers") from None
    return a


def _points_array(np, name: str, value, width: int = 3):
    """An n x width array of finite 32-bit-range coordinates: float32 arrays as they
    are (they need no range check), anything else as float64. The checks make no
    temporary the size of the array unless they fail."""
    a = _real_array(np, name, value)
    if a.ndim != 2 or a.shape[1] != width:
        raise ValueError(f"{name} must be of shape (n, {width}), not {a.shape}")
    if a.dtype != np.float32:
        a = a.astype(np.float64, copy=False)
    if a.size:
        # min and max are NaN when a NaN is there and infinite at an infinity.
        lo, hi = float(a.min()), float(a.max())
        if not (math.isfinite(lo) and math.isfinite(hi)):
            bad = int(np.argwhere(~np.isfinite(a))[0][0])
            raise ValueError(f"{name} must be finite: row {bad} is {a[bad].tolist()}")
        if max(-lo, hi) > _check.F32_MAX:
            raise ValueError(f"{name} holds values out of range for a 32-bit float")
    return a


def _faces_array(np, faces, n_vertices: int):
    """An m x 3 array of vertex indices, each 0 to n_vertices - 1 (in the integer type
    it came in: the triangles take their indices a chunk at a time)."""
    f = np.asarray(faces)
    if f.ndim != 2 or f.shape[1] != 3:
        raise ValueError(f"faces must be of shape (m, 3), not {f.shape}")
    if f.size and f.dtype.kind not in "iu":
        raise ValueError(f"faces must hold integers, not {f.dtype}")
    if f.size and (f.min() < 0 or f.max() >= n_vertices):
        raise ValueError(f"faces must index the {n_vertices} vertices (0 to {n_vertices - 1})")
    return f


def _entries_numpy(np, columns, colours=None):
    """Op entries in bulk: columns is a list of (n x 3 coordinates, op code), interleaved
    row by row; colours, when given, puts a colour index entry before each row. The
    entries' bytes, as a flat uint8 array."""
    n = columns[0][0].shape[0]
    per = len(columns) + (1 if colours is not None else 0)
    out = np.empty((n, per, 4), dtype="<f4")
    ops = out.view("<i4")
    k = 0
    if colours is not None:
        ops[:, 0, 0] = colours
        ops[:, 0, 1:3] = 0
        ops[:, 0, 3] = P.OP_COLOUR_INDEX
        k = 1
    for xyz, op in columns:
        out[:, k, :3] = xyz
        ops[:, k, 3] = op
        k += 1
    return out.reshape(-1).view(np.uint8)


def _triangles_numpy(np, vertices, faces, normals, values, first, last, value_range):
    """Checks the arrays and returns (fill, per, m): fill(out, lo, hi) writes the entries
    of triangles lo to hi - 1 into out, an (hi - lo) x per x 4 float32 array (its op
    words as floats with their bits), per entries to a triangle, m triangles."""
    v = _points_array(np, "vertices", vertices).astype(np.float32, copy=False)
    f = _faces_array(np, faces, v.shape[0])
    m, nv = f.shape[0], v.shape[0]
    colours = _colours_for(values, m, "face", first, last, value_range)
    if colours is not None:
        colours = np.asarray(colours, dtype=np.int32).view(np.float32)
    k0 = 1 if colours is not None else 0
    colour_f, normal_f, vector_f = (np.array([op], dtype="<u4").view("<f4")[0] for op in
                                    (P.OP_COLOUR_INDEX, P.OP_NORMAL, P.OP_VECTOR))

    def colour_entries(out, lo, hi):
        if colours is not None:
            out[:, 0, 0] = colours[lo:hi]
            out[:, 0, 1:3] = 0
            out[:, 0, 3] = colour_f

    if normals is None:
        # The coordinates as three columns: the gathers and the arithmetic below then
        # run over contiguous float32 columns.
        vx, vy, vz = (np.ascontiguousarray(v[:, k]) for k in range(3))

        def fill(out, lo, hi):
            colour_entries(out, lo, hi)
            i0, i1, i2 = (f[lo:hi, k].astype(np.intp, copy=False) for k in range(3))
            x0, y0, z0 = vx.take(i0), vy.take(i0), vz.take(i0)
            x1, y1, z1 = vx.take(i1), vy.take(i1), vz.take(i1)
            x2, y2, z2 = vx.take(i2), vy.take(i2), vz.take(i2)
            # The face normal: the cross product of the edges in float32, made unit
            # length; (0, 0, 1) for a degenerate triangle.
            ax, ay, az = x1 - x0, y1 - y0, z1 - z0
            bx, by, bz = x2 - x0, y2 - y0, z2 - z0
            nx = ay * bz - az * by
            ny = az * bx - ax * bz
            nz = ax * by - ay * bx
            length = np.sqrt(nx * nx + ny * ny + nz * nz)
            flat = length == 0
            if flat.any():
                length[flat] = 1
                nx[flat], ny[flat], nz[flat] = 0, 0, 1
            entry = out[:, k0]
            entry[:, 0], entry[:, 1], entry[:, 2] = nx / length, ny / length, nz / length
            entry[:, 3] = normal_f
            for k, (x, y, z) in enumerate(((x0, y0, z0), (x1, y1, z1), (x2, y2, z2))):
                entry = out[:, k0 + 1 + k]
                entry[:, 0], entry[:, 1], entry[:, 2], entry[:, 3] = x, y, z, vector_f

        return fill, k0 + 4, m

    n = _points_array(np, "normals", normals).astype(np.float32, copy=False)
    if n.shape[0] != nv:
        raise ValueError(f"normals must hold one row per vertex ({nv}), not {n.shape[0]}")
    # Each vertex and each normal as its whole entry, gathered by the triangles.
    vt = np.empty((nv, 4), dtype="<f4")
    vt[:, :3], vt[:, 3] = v, vector_f
    nt = np.empty((nv, 4), dtype="<f4")
    nt[:, :3], nt[:, 3] = n, normal_f

    def fill_with_normals(out, lo, hi):
        colour_entries(out, lo, hi)
        for k in range(3):
            index = f[lo:hi, k].astype(np.intp, copy=False)
            np.take(nt, index, axis=0, out=out[:, k0 + 2 * k], mode="clip")
            np.take(vt, index, axis=0, out=out[:, k0 + 2 * k + 1], mode="clip")

    return fill_with_normals, k0 + 6, m


def _cells(centres, name, values, first, last, value_range, sizes):
    """Block-centre entries, each after its colour index (values) and its block size
    (sizes, one per cell), by numpy or plain Python."""
    np = _numpy.numpy()
    if np is not None:
        c = _points_array(np, name, centres)
        colours = _colours_for(values, c.shape[0], f"row of {name}", first, last, value_range)
        columns = []
        if sizes is not None:
            s = _points_array(np, "sizes", sizes)
            if s.size and s.min() <= 0:
                raise ValueError("sizes must be positive")
            if s.shape[0] != c.shape[0]:
                raise ValueError(f"sizes must hold one row per row of {name} ({c.shape[0]}), "
                                 f"not {s.shape[0]}")
            columns.append((s, P.OP_BLOCK_SIZE))
        columns.append((c, P.OP_BLOCK_CENTRE))
        return _entries_numpy(np, columns, colours)
    c = _points_list(name, centres)
    colours = _colours_for(values, len(c), f"row of {name}", first, last, value_range)
    s = None
    if sizes is not None:
        s = _points_list("sizes", sizes)
        if any(min(row) <= 0 for row in s):
            raise ValueError("sizes must be positive")
        if len(s) != len(c):
            raise ValueError(f"sizes must hold one row per row of {name} ({len(c)}), "
                             f"not {len(s)}")
    flat = []
    for i, p in enumerate(c):
        if colours is not None:
            flat += (_int_as_float(colours[i]), 0.0, 0.0, _OP_COLOUR_F)
        if s is not None:
            flat.extend(s[i])
            flat.append(_OP_SIZE_F)
        flat.extend(p)
        flat.append(_OP_CENTRE_F)
    return _float_bytes(flat)


# -- plain-Python paths ----------------------------------------------------------------

class _Complex(Exception):
    """A complex number found among coordinates."""


def _points_list(name: str, value) -> list:
    """A list of (x, y, z) tuples of finite 32-bit-range floats."""
    rows = _check.number_list(name, value)
    out = []
    limit = _check.F32_MAX
    isfinite = math.isfinite
    plain = (float, int)
    for i, row in enumerate(rows):
        try:
            x, y, z = row
            if not (type(x) in plain and type(y) in plain and type(z) in plain):
                if any(_check.is_complex(c) for c in (x, y, z)):
                    raise _Complex
            x, y, z = float(x), float(y), float(z)
        except _Complex:
            raise ValueError(f"{name}[{i}] holds a complex number: {row!r}") from None
        except (TypeError, ValueError):
            raise ValueError(f"{name}[{i}] must be three numbers, not {row!r}") from None
        if not (isfinite(x) and isfinite(y) and isfinite(z)):
            raise ValueError(f"{name} must be finite: row {i} is {[x, y, z]}")
        if abs(x) > limit or abs(y) > limit or abs(z) > limit:
            raise ValueError(f"{name}[{i}] is out of range for a 32-bit float")
        out.append((x, y, z))
    return out


def _float_bytes(flat) -> bytes:
    """Little-endian bytes of a list of floats (op words stand in it as the floats
    with their bits)."""
    a = array("f", flat)
    if _NEED_SWAP:
        a.byteswap()
    return a.tobytes()


def _triangles_plain(vertices, faces, normals, values, first, last, value_range):
    """The entries between "begin triangles" and "end triangles", without numpy."""
    v = _points_list("vertices", vertices)
    n_vertices = len(v)
    face_rows = _check.number_list("faces", faces)
    f = []
    for i, row in enumerate(face_rows):
        try:
            a, b, c = row
            a, b, c = a.__index__(), b.__index__(), c.__index__()
        except (TypeError, ValueError, AttributeError):
            raise ValueError(f"faces[{i}] must be three integers, not {row!r}") from None
        if not (0 <= a < n_vertices and 0 <= b < n_vertices and 0 <= c < n_vertices):
            raise ValueError(f"faces must index the {n_vertices} vertices "
                             f"(0 to {n_vertices - 1}): faces[{i}] is {[a, b, c]}")
        f.append((a, b, c))
    colours = _colours_for(values, len(f), "face", first, last, value_range)
    # Each vertex as its entry's four words, the op word as a float with its bits; the
    # coordinates rounded to f32 first, as the numpy path computes normals from them.
    rounded = array("f", [c for p in v for c in p]).tolist()
    vt = [(rounded[3 * i], rounded[3 * i + 1], rounded[3 * i + 2], _OP_VECTOR_F)
          for i in range(n_vertices)]
    # The floats go into bytes a chunk of triangles at a time: a list of Python floats
    # takes eight times the bytes they become.
    out = bytearray()
    flat = []
    extend = flat.extend
    sqrt = math.sqrt
    if normals is None:
        for i, (a, b, c) in enumerate(f):
            pa, pb, pc = vt[a], vt[b], vt[c]
            ux, uy, uz = pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]
            wx, wy, wz = pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]
            nx, ny, nz = uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx
            length = sqrt(nx * nx + ny * ny + nz * nz)
            if length == 0:
                nx, ny, nz, length = 0.0, 0.0, 1.0, 1.0
            if colours is not None:
                extend((_int_as_float(colours[i]), 0.0, 0.0, _OP_COLOUR_F))
            extend((nx / length, ny / length, nz / length, _OP_NORMAL_F))
            extend(pa)
            extend(pb)
            extend(pc)
            if i % TRIANGLE_CHUNK == TRIANGLE_CHUNK - 1:
                out += _float_bytes(flat)
                flat.clear()
        out += _float_bytes(flat)
        return out
    nv = _points_list("normals", normals)
    if len(nv) != n_vertices:
        raise ValueError(f"normals must hold one row per vertex ({n_vertices}), not {len(nv)}")
    nt = [(x, y, z, _OP_NORMAL_F) for x, y, z in nv]
    for i, (a, b, c) in enumerate(f):
        if colours is not None:
            extend((_int_as_float(colours[i]), 0.0, 0.0, _OP_COLOUR_F))
        extend(nt[a])
        extend(vt[a])
        extend(nt[b])
        extend(vt[b])
        extend(nt[c])
        extend(vt[c])
        if i % TRIANGLE_CHUNK == TRIANGLE_CHUNK - 1:
            out += _float_bytes(flat)
            flat.clear()
    out += _float_bytes(flat)
    return out
