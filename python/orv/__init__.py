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
"""

from . import protocol
from ._numpy import use_numpy
from .commands import Commands, MessageWriter, RecordWriter
from .fit import FillView, fill_view
from .grids import height_grid
from .ops import Ops, colour_indices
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
    """n colours from blue through green to red, for ``Viewer.colours``."""
    from . import _check
    n = _check.i32("n", n, 1, protocol.PALETTE_SIZE)
    out = []
    for i in range(n):
        t = i / (n - 1) if n > 1 else 0.0
        if t < 0.5:
            out.append((0.0, 2 * t, 1.0 - 2 * t))
        else:
            out.append((2 * t - 1.0, 2.0 - 2 * t, 0.0))
    return out


__all__ = ["Commands", "FillView", "Frame", "MessageWriter", "Ops", "RecordWriter", "View", "Viewer",
           "ViewerError", "colour_indices", "fill_view", "find_viewer", "frames", "height_grid", "listing",
           "protocol", "ramp", "record", "record_text", "replay", "spawn", "use_numpy"]
