"""The fit every parent uses: the camera that makes a box fill the window at chosen
angles, with a depth range that no turn about the target cuts the box in.

The arithmetic is the C++ parent library's orv_fill_compute step for step, in double
precision with the inputs taken as the 32-bit floats the commands carry, so that both
send the same bytes for the same box.
"""

import math
import struct
from typing import NamedTuple, Sequence, Tuple

from . import _check

# The viewer's field of view until a parent changes it (command 5), radians.
DEFAULT_FOV = struct.unpack("<f", struct.pack("<f", 0.6981317))[0]
# Share of the window's half-width and half-height the box may fill, and the pixels
# kept free right of and above it for the texts bitmap labels draw there.
FILL_SHARE = 0.95
FILL_TEXT_RIGHT = 36
FILL_TEXT_UP = 14
# Window size taken when the caller does not know it (0 x 0): the viewer's own.
FILL_WIDTH = 500
FILL_HEIGHT = 500
_ROUNDS = 40


class FillView(NamedTuple):
    """The camera of a fill, as commands 3, 4, 7, 8 and 6 set it."""
    azimuth: float
    dip: float
    target: Tuple[float, float, float]
    distance: float
    near_z: float
    far_z: float


def _f32(value: float) -> float:
    """value rounded to the nearest 32-bit float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def fill_view(lo: Sequence[float], hi: Sequence[float], azimuth: float = 0.0,
              dip: float = 0.0, zoom: float = 1.0, width: int = 0, height: int = 0,
              fov: float = DEFAULT_FOV, room_right: int = 0) -> FillView:
    """The camera that shows the box lo..hi (world corners) as large as the window of
    width x height pixels allows at these angles: its corners fill FILL_SHARE of the
    window on the binding side and are centred in the rest, less FILL_TEXT_RIGHT plus
    room_right pixels at the right and FILL_TEXT_UP at the top; the eye then comes
    closer by zoom. The depth range holds the sphere about the target through the
    box's farthest corner and the window's plane through the target."""
    lo = [_f32(v) for v in _check.vector("lo", lo)]
    hi = [_f32(v) for v in _check.vector("hi", hi)]
    a = _f32(_check.f32("azimuth", azimuth))
    d = _f32(_check.f32("dip", dip))
    zoom = _f32(_check.f32("zoom", zoom))
    fov = _f32(_check.in_range("fov", _check.f32("fov", fov), 1e-6, 3.1))
    width = _check.i32("width", width, 0, 1 << 16)
    height = _check.i32("height", height, 0, 1 << 16)
    room_right = _check.i32("room_right", room_right, 0, 1 << 16)
    if width <= 0 or height <= 0:
        width, height = FILL_WIDTH, FILL_HEIGHT
    largest = 0.0
    for k in range(3):
        if hi[k] - lo[k] > largest:
            largest = hi[k] - lo[k]
    least = largest * 0.001 if largest > 0 else 1.0
    for k in range(3):
        if hi[k] - lo[k] < least:
            pad = (least - (hi[k] - lo[k])) * 0.5
            lo[k] = lo[k] - pad
            hi[k] = hi[k] + pad
    across = (math.cos(a), -math.sin(a), 0.0)
    up = (math.cos(d) * math.sin(a), math.cos(d) * math.cos(a), math.sin(d))
    toward = (-math.sin(d) * math.sin(a), -math.sin(d) * math.cos(a), math.cos(d))
    corners = [(hi[0] if c & 1 else lo[0], hi[1] if c & 2 else lo[1],
                hi[2] if c & 4 else lo[2]) for c in range(8)]
    t = math.tan(fov * 0.5)
    aspect = width / height
    half_width = t * (aspect if aspect > 1.0 else 1.0)
    half_height = t * (1.0 / aspect if aspect < 1.0 else 1.0)
    want_lo = [-FILL_SHARE, -FILL_SHARE]
    want_hi = [FILL_SHARE - 2.0 * (FILL_TEXT_RIGHT + room_right) / width,
               FILL_SHARE - 2.0 * FILL_TEXT_UP / height]
    for k in range(2):
        if want_hi[k] < want_lo[k] + 0.2:
            want_hi[k] = want_lo[k] + 0.2
    target = [0.0, 0.0, 0.0]
    radius = 0.0
    for k in range(3):
        target[k] = (lo[k] + hi[k]) * 0.5
        radius += (hi[k] - lo[k]) * (hi[k] - lo[k])
    radius = math.sqrt(radius) * 0.5
    distance = radius / (half_width if half_width < half_height else half_height) + radius
    for _ in range(_ROUNDS):
        low = [1e300, 1e300]
        high = [-1e300, -1e300]
        nearest = -1e300
        for corner in corners:
            x = y = z = 0.0
            for k in range(3):
                r = corner[k] - target[k]
                x = x + r * across[k]
                y = y + r * up[k]
                z = z + r * toward[k]
            depth = distance - z
            screen = (x / (depth * half_width), y / (depth * half_height))
            for k in range(2):
                if screen[k] < low[k]:
                    low[k] = screen[k]
                if screen[k] > high[k]:
                    high[k] = screen[k]
            if z > nearest:
                nearest = z
        closest = distance - nearest
        shift_x = ((low[0] + high[0]) - (want_lo[0] + want_hi[0])) * 0.5 * closest * half_width
        shift_y = ((low[1] + high[1]) - (want_lo[1] + want_hi[1])) * 0.5 * closest * \
            half_height
        for k in range(3):
            target[k] = target[k] + (shift_x * across[k] + shift_y * up[k])
        spread_x = (high[0] - low[0]) / (want_hi[0] - want_lo[0])
        spread_y = (high[1] - low[1]) / (want_hi[1] - want_lo[1])
        spread = spread_x if spread_x > spread_y else spread_y
        distance = nearest + (distance - nearest) * spread
    farthest = 0.0
    for corner in corners:
        r2 = 0.0
        for k in range(3):
            r2 = r2 + (corner[k] - target[k]) * (corner[k] - target[k])
        if r2 > farthest:
            farthest = r2
    farthest = math.sqrt(farthest)
    plane = distance * math.sqrt(half_width * half_width + half_height * half_height)
    if plane > farthest:
        farthest = plane
    if zoom > 0:
        distance = distance / zoom
    far_distance = distance + farthest
    near_distance = distance - farthest
    if near_distance < far_distance * 0.001:
        near_distance = far_distance * 0.001
    return FillView(a, d, tuple(_f32(v) for v in target), _f32(distance),
                    _f32(-near_distance), _f32(-far_distance))
