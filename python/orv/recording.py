"""Reading recordings made with ``orv -s`` (or ``orv.record``): headerless 1024-byte
records, each a little-endian command code and 1020 argument bytes. ``frames`` yields
them with the text the ``orvlist`` tool prints for each."""

import math
import os
import struct
from typing import Iterator, List, NamedTuple, Optional, Union

from . import protocol as P

_ADD_OPS_UNITS_FIT = (P.RECORD_ARG_BYTES - 4) // P.OP_UNIT_BYTES      # 63
_COLOURS_FIT = (P.RECORD_ARG_BYTES - 4) // P.COLOUR_ENTRY_BYTES       # 84
_CLIP_PLANES_FIT = (P.RECORD_ARG_BYTES - 8) // P.CLIP_PLANE_BYTES     # 31


class Frame(NamedTuple):
    """One record of a recording: its number (from 0), command code and 1020 argument
    bytes, and its listing as orvlist prints it (lines without their final newline).
    A last record cut short has code None, its bytes as they are, and complete False."""
    number: int
    code: Optional[int]
    args: bytes
    text: str
    complete: bool = True

    @property
    def name(self) -> Optional[str]:
        """The command's name ("cmd_show", "cmd_events"), or None for a code outside 0
        to 24 other than cmd_events."""
        if self.code == P.CMD_EVENTS:
            return "cmd_events"
        if self.code is None or not 0 <= self.code < P.COMMAND_COUNT:
            return None
        return P.COMMAND_NAMES[self.code]

    def __str__(self) -> str:
        return self.text


def _g(v: float) -> str:
    """A number as C's printf "%g" prints it."""
    if math.isnan(v):
        return "-nan" if math.copysign(1.0, v) < 0 else "nan"
    return "%g" % v


def _f32(data: bytes, offset: int) -> float:
    return struct.unpack_from("<f", data, offset)[0]


def _i32(data: bytes, offset: int) -> int:
    return struct.unpack_from("<i", data, offset)[0]


def _quoted(data: bytes) -> str:
    """Bytes in double quotes, quotes and backslashes escaped, others as \\xNN."""
    out = ['"']
    for c in data:
        if c in (0x22, 0x5C):
            out.append("\\" + chr(c))
        elif 0x20 <= c < 0x7F:
            out.append(chr(c))
        else:
            out.append("\\x%02x" % c)
    out.append('"')
    return "".join(out)


def _name(data: bytes, offset: int) -> str:
    """An object name as the viewer reads it: at most 8 bytes, up to a NUL, without its
    trailing blanks."""
    raw = data[offset:offset + P.OBJECT_NAME_BYTES].split(b"\0", 1)[0]
    return _quoted(raw.rstrip(b" "))


def _floats(data: bytes, offset: int, count: int) -> str:
    return "(" + " ".join(_g(_f32(data, offset + 4 * i)) for i in range(count)) + ")"


def _op_name(code: int) -> str:
    name = P.op_name(code)
    return "op %d" % code if name is None else name.rstrip(" ")


def _operands(unit: bytes, op: int) -> str:
    words = P.op_operand_words(op)
    code = op & 0x7F
    out = []
    for k in range(words):
        if words == 3 or (code == P.OP_RENDERING_STYLE and k == 1):
            out.append(" " + _g(_f32(unit, 4 * k)))
        elif code in (P.OP_LINE_WIDTH, P.OP_POINT_SIZE):
            out.append(" %d" % (_i32(unit, 4 * k) & 0xFFFFFFFF))
        else:
            out.append(" %d" % _i32(unit, 4 * k))
    return "".join(out)


def _list_ops(args: bytes) -> List[str]:
    """The indented lines of a command-15 record, read as the viewer reads them."""
    lines = []
    n = _i32(args, 0)
    limit = min(n, _ADD_OPS_UNITS_FIT)
    i = 0
    while i < limit:
        base = 4 + P.OP_UNIT_BYTES * i
        unit = args[base:base + P.OP_UNIT_BYTES]
        op = _i32(unit, 12)
        line = "    %d: " % i
        if P.op_is_text(op):
            length = _i32(unit, 0)
            line += _op_name(op)
            if length < 1 or length > P.OP_TEXT_MAX:
                lines.append(line + " [text length %d outside 1 to %d: the rest is dropped]"
                             % (length, P.OP_TEXT_MAX))
                return lines
            room = P.RECORD_ARG_BYTES - (4 + P.OP_UNIT_BYTES * (i + 1))
            readable = min(length, room)
            text = args[base + P.OP_UNIT_BYTES:base + P.OP_UNIT_BYTES + readable]
            nul = text.find(b"\0")
            if nul < 0 and length > room:
                lines.append(line + " [text of %d bytes runs past the record]" % length)
                return lines
            shown = text[:nul] if nul >= 0 else text[:length]
            line += " " + _quoted(shown)
            following = i + 1 + (length + P.OP_UNIT_BYTES) // P.OP_UNIT_BYTES
            if following > n:
                line += " [text runs past the count]"
            lines.append(line)
            i = following
            continue
        if op & ~0xFF:
            lines.append(line + "op %d" % op)
        else:
            if op & P.OP_NULLED:
                line += "[nulled] "
            lines.append(line + _op_name(op & 0x7F) + _operands(unit, op))
        i += 1
    if n > _ADD_OPS_UNITS_FIT:
        lines.append("    [count %d runs past the record: %d units fit]" % (n, _ADD_OPS_UNITS_FIT))
    return lines


def record_text(number: int, record: bytes) -> str:
    """The listing of one whole 1024-byte record, as orvlist prints it."""
    code = _i32(record, 0)
    args = record[4:]
    if code == P.CMD_EVENTS:
        return "%d: cmd_events kinds=%d" % (number, _i32(args, 0))
    if code < 0 or code >= P.COMMAND_COUNT:
        return "%d: unknown code=%d" % (number, code)
    head = "%d: %s" % (number, P.COMMAND_NAMES[code])
    if code in (P.CMD_AZIMUTH, P.CMD_DIP, P.CMD_FOV, P.CMD_TRANSPARENCY):
        return head + " " + _g(_f32(args, 0))
    if code == P.CMD_DEPTH:
        return head + " near=%s far=%s" % (_g(_f32(args, 0)), _g(_f32(args, 4)))
    if code == P.CMD_TARGET:
        return head + " " + _floats(args, 0, 3)
    if code == P.CMD_EYE:
        return head + " pan=(%s %s) distance=%s" % (_g(_f32(args, 0)), _g(_f32(args, 4)),
                                                    _g(_f32(args, 8)))
    if code == P.CMD_FIT:
        return head + " centre=%s size=%s horizontal=%s vertical=%s" % (
            _floats(args, 0, 3), _floats(args, 12, 3), _floats(args, 24, 3),
            _floats(args, 36, 3))
    if code in (P.CMD_CATEGORY, P.CMD_DELETE, P.CMD_BEGIN_OBJECT, P.CMD_HIDE, P.CMD_SHOW):
        return head + " " + _name(args, 0)
    if code == P.CMD_OBJECT_MODE:
        return head + " %s mode=%d" % (_name(args, 0), _i32(args, 8))
    if code == P.CMD_COLOURS:
        n = _i32(args, 0)
        text = head + " n=%d" % n
        for i in range(max(0, min(n, _COLOURS_FIT))):
            text += " " + _floats(args, 4 + P.COLOUR_ENTRY_BYTES * i, 3)
        if n > _COLOURS_FIT:
            text += " [count runs past the record: %d entries fit]" % _COLOURS_FIT
        return text
    if code == P.CMD_LIGHT:
        return head + " a=%s b=%s level=%s" % (_g(_f32(args, 0)), _g(_f32(args, 4)),
                                               _g(_f32(args, 8)))
    if code == P.CMD_BACKGROUND:
        return head + " %d" % _i32(args, 0)
    if code == P.CMD_CLIP_PLANES:
        n = _i32(args, 0)
        text = head + " n=%d" % n
        for i in range(max(0, min(n, _CLIP_PLANES_FIT))):
            plane = struct.unpack_from("<4d", args, 8 + P.CLIP_PLANE_BYTES * i)
            text += " (%s)" % " ".join(_g(v) for v in plane)
        if n > _CLIP_PLANES_FIT:
            text += " [count runs past the record: %d planes fit]" % _CLIP_PLANES_FIT
        return text
    if code == P.CMD_ADD_OPS:
        return "\n".join([head + " n=%d" % _i32(args, 0)] + _list_ops(args))
    return head


def frames(source: Union[str, bytes, "os.PathLike"]) -> Iterator[Frame]:
    """Yields the records of a recording file in order. A file whose first record does
    not begin with a command code (0 to 24, or cmd_events) is not a recording:
    ValueError naming it.
    A last record cut short is yielded with complete False and orvlist's line for it."""
    with open(source, "rb") as f:
        number = 0
        while True:
            record = f.read(P.RECORD_BYTES)
            if not record:
                return
            if number == 0:
                if len(record) < 4:
                    raise ValueError(f"source {source!r} is not a recording: {len(record)} "
                                     "bytes cannot hold a command code")
                code = _i32(record, 0)
                if not 0 <= code < P.COMMAND_COUNT and code != P.CMD_EVENTS:
                    raise ValueError(f"source {source!r} is not a recording: its first record "
                                     f"begins with {code}, not a command code (0 to 24)")
            if len(record) < P.RECORD_BYTES:
                yield Frame(number, None, record,
                            "record %d cut short: %d of %d bytes, not listed"
                            % (number, len(record), P.RECORD_BYTES), False)
                return
            yield Frame(number, _i32(record, 0), record[4:], record_text(number, record))
            number += 1


def listing(source) -> str:
    """The whole text orvlist prints for a recording."""
    return "".join(frame.text + "\n" for frame in frames(source))
