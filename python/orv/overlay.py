"""Items of the viewer's overlay (command 1001): texts, markers and lines drawn over the
finished frame in window pixels, each anchored at a point in the coordinates the ops were
sent in, which the viewer projects at every paint, or at a window pixel (window=True:
x and y from the top-left corner). Send them with Viewer.overlay after asking for the
overlay with report_events(kinds | EVENTS_OVERLAY); Viewer.overlay_ready says whether
the viewer answered."""
import struct
from typing import Sequence

from . import _check
from . import protocol as P

_ITEM = struct.Struct("<6i6di")


def _item(kind: int, colour: int, size: int, dx: int, dy: int, window: bool,
          a: Sequence[float], b: Sequence[float], text: bytes = b"") -> bytes:
    place = P.OVERLAY_WINDOW if window else P.OVERLAY_WORLD
    return (_ITEM.pack(kind, _check.i32("colour", colour), size, dx, dy, place, *a, *b,
                       len(text)) + text.ljust((len(text) + 3) // 4 * 4, b"\0"))


def _point(name: str, value) -> tuple:
    try:
        items = list(value)
    except TypeError:
        raise ValueError(f"{name} must be a sequence of 2 or 3 numbers, not {value!r}") from None
    if len(items) not in (2, 3):
        raise ValueError(f"{name} must hold 2 or 3 numbers, not {len(items)}")
    out = tuple(_check.f64(f"{name}[{i}]", x) for i, x in enumerate(items))
    return out + (0.0,) * (3 - len(out))


def overlay_text(at, text, colour: int, dx: int = 10, dy: int = -4,
                 window: bool = False) -> bytes:
    """Lines of text (split at newlines, 14 pixels apart), the first dx pixels right of
    and dy below the anchor at; at most 900 bytes of UTF-8 (the viewer draws Latin-1)."""
    raw = _check.text_bytes("text", text, P.OVERLAY_TEXT_MAX)
    return _item(P.OVERLAY_TEXT, colour, 0, _check.i32("dx", dx), _check.i32("dy", dy), window,
                 _point("at", at), (0.0, 0.0, 0.0), raw)


def overlay_marker(at, colour: int, size: int = 7, window: bool = False) -> bytes:
    """A filled square of size pixels centred on the anchor's pixel."""
    p = _point("at", at)
    return _item(P.OVERLAY_MARKER, colour, _check.i32("size", size, 1, 1000), 0, 0, window, p, p)


def overlay_line(start, end, colour: int, width: int = 2, window: bool = False) -> bytes:
    """A line width pixels wide between two anchors; between world points it goes
    through the camera, so the near plane cuts it."""
    return _item(P.OVERLAY_LINE, colour, _check.i32("width", width, 1, 1000), 0, 0, window,
                 _point("start", start), _point("end", end))
