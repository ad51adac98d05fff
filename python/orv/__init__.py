"""Drive the orv 3-D viewer from Python.

    import orv
    with orv.spawn() as viewer:          # finds build/orv, $ORV, or orv on PATH
        ops = orv.Ops().triangles(vertices, faces, colour=2)
        viewer.add_object("$wirefm$", ops)
        viewer.set_camera(azimuth=0.5, dip=0.8)
        print(viewer.query_view())

The typed commands (``viewer.azimuth``, ``viewer.colours``, ...), the op-list builder
``Ops`` with its bulk helpers, ``record``/``replay`` and the recording reader ``frames``
need only the standard library; numpy is used when it is installed (see ``use_numpy``).

Pictures need no window and no X server: a ``Scene`` keeps the same commands in memory
and ``scene.picture(width=, height=)`` draws them with orvrender into a ``Picture`` (PNG
bytes, ``pixel``, ``array`` with numpy, ``save``; a notebook shows it inline)::

    scene = orv.Scene()
    scene.add_object("$wirefm$", ops)
    scene.set_camera(azimuth=0.5, dip=0.8)
    scene.picture(width=800, height=600).save("scene.png")
"""

from . import protocol
from ._numpy import use_numpy
from .commands import Commands, MessageWriter, RecordWriter
from .fit import FillView, fill_view
from .grids import height_grid
from .ops import Ops, colour_indices
from .overlay import overlay_line, overlay_marker, overlay_text
from .picture import Picture, Scene, find_render, find_shot, render
from .protocol import View
from .recording import Frame, frames, listing, record_text
from .viewer import Viewer, ViewerError, find_viewer, record, replay, spawn


def _read_version() -> str:
    # NOTE: the file beside this one, a link to the tree's VERSION in the source tree and
    # a copy in an installed package, so the version has one source.
    import os
    with open(os.path.join(os.path.dirname(__file__), "VERSION"), encoding="ascii") as f:
        return f.read().strip()


__version__ = _read_version()


def ramp(n: int):
    """n colours of the ramp every legend uses, for ``Viewer.colours``: band centres
    spread evenly from blue through cyan, green and yellow to red (one colour: the
    middle one). The C++ parent library's orv_palette_add_ramp gives the same."""
    from . import _check
    n = _check.i32("n", n, 1, protocol.PALETTE_SIZE)
    return [ramp_colour(i / (n - 1) if n > 1 else 0.5) for i in range(n)]


def _f32(value: float) -> float:
    """The value as the nearest 32-bit float."""
    import struct
    return struct.unpack("<f", struct.pack("<f", value))[0]


# The ramp's five stops, blue to red, as the 32-bit floats they are kept in.
_RAMP_STOPS = [tuple(_f32(c) for c in stop) for stop in (
    (0.15, 0.25, 0.95), (0.1, 0.85, 0.95), (0.2, 0.85, 0.25), (0.98, 0.9, 0.15),
    (0.95, 0.15, 0.1))]


def ramp_colour(t: float):
    """The ramp's colour at fraction t (0 to 1, clamped; NaN takes 0): linear between the
    two stops around it, each channel rounded to a 32-bit float."""
    import math
    t = 0.0 if math.isnan(t) else min(max(float(t), 0.0), 1.0)
    position = t * 4
    stop = min(int(position), 3)
    f = position - stop
    low, high = _RAMP_STOPS[stop], _RAMP_STOPS[stop + 1]
    return tuple(_f32(low[k] * (1 - f) + high[k] * f) for k in range(3))


__all__ = ["Commands", "FillView", "Frame", "MessageWriter", "Ops", "Picture", "RecordWriter", "Scene",
           "View", "Viewer", "ViewerError", "colour_indices", "fill_view", "find_render", "find_shot",
           "find_viewer", "frames", "height_grid", "listing", "overlay_line", "overlay_marker",
           "overlay_text", "protocol", "ramp", "ramp_colour", "record", "record_text", "render",
           "replay", "spawn", "use_numpy"]
