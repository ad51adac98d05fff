"""The wire protocol of the viewer: command codes, sizes, op codes and their names.

Every number here has a twin in the C++ protocol headers; the tests compare the two
tables, so they cannot drift apart.
"""

import struct
from typing import NamedTuple, Optional, Sequence, Tuple

# Command codes, in code order; the name of code n is COMMAND_NAMES[n].
COMMAND_NAMES = (
    "cmd_quit", "cmd_reset", "cmd_redraw", "cmd_azimuth", "cmd_dip",
    "cmd_fov", "cmd_depth", "cmd_target", "cmd_eye", "cmd_fit",
    "cmd_category", "cmd_reserved_11", "cmd_delete", "cmd_colours", "cmd_begin_object",
    "cmd_add_ops", "cmd_hide", "cmd_show", "cmd_query_view", "cmd_light",
    "cmd_background", "cmd_clip_planes", "cmd_reserved_22", "cmd_transparency",
    "cmd_object_mode",
)
COMMAND_COUNT = len(COMMAND_NAMES)

# Each command's argument layout in wire order, in the words of the C++ protocol table:
# "f32", "i32", "f64" numbers and "name" (8 bytes, blank-padded).
COMMAND_LAYOUTS = (
    "", "", "", "f32 azimuth", "f32 dip", "f32 fov", "f32 near, f32 far",
    "f32 x, f32 y, f32 z", "f32 pan_x, f32 pan_y, f32 distance",
    "12 f32: centre, size, horizontal axis, vertical axis (view_frame)",
    "name", "name, name, name, i32, i32", "name",
    "i32 count, count x (f32 red, f32 green, f32 blue)", "name",
    "i32 count, count x 16-byte op unit (a text entry's text follows it)", "name", "name", "",
    "f32 azimuth, f32 elevation, f32 ambient", "i32 colour index",
    "i32 count, 4 unused bytes, count x (f64 a, f64 b, f64 c, f64 d)", "", "f32 alpha",
    "name, i32 mode",
)

CMD_QUIT = 0
CMD_RESET = 1
CMD_REDRAW = 2
CMD_AZIMUTH = 3
CMD_DIP = 4
CMD_FOV = 5
CMD_DEPTH = 6
CMD_TARGET = 7
CMD_EYE = 8
CMD_FIT = 9  # also the code of the answer to CMD_QUERY_VIEW
CMD_CATEGORY = 10
CMD_RESERVED_11 = 11
CMD_DELETE = 12
CMD_COLOURS = 13
CMD_BEGIN_OBJECT = 14
CMD_ADD_OPS = 15
CMD_HIDE = 16
CMD_SHOW = 17
CMD_QUERY_VIEW = 18
CMD_LIGHT = 19
CMD_BACKGROUND = 20
CMD_CLIP_PLANES = 21
CMD_RESERVED_22 = 22
CMD_TRANSPARENCY = 23
CMD_OBJECT_MODE = 24

# Events: codes in a range of their own, far above the 25 commands (a viewer without
# events ignores the opt-in like any unknown code, and so never sends one).
CMD_EVENTS = 1000   # parent to viewer: i32 kinds (EVENTS_ bits); 0 turns events off
EVENT_CLICK = 1100  # viewer to parent: a click, CLICK_EVENT_BYTES of Click
EVENT_KEY = 1101    # viewer to parent: an ordinary key, KEY_EVENT_BYTES of Key
EVENTS_CLICKS = 1
EVENTS_KEYS = 2
EVENTS_ALL = EVENTS_CLICKS | EVENTS_KEYS
EVENT_SHIFT = 1     # modifier bits of an event
EVENT_CTRL = 2
EVENT_ALT = 4
CLICK_EVENT_BYTES = 56
KEY_EVENT_BYTES = 20
EVENTS_COMMAND_LAYOUT = "i32 kinds"
CLICK_EVENT_LAYOUT = ("i32 x, i32 y, i32 button, i32 modifiers, i32 dropped, i32 hit, "
                      "f64 x, f64 y, f64 z, name")
KEY_EVENT_LAYOUT = "i32 key, i32 x, i32 y, i32 modifiers, i32 dropped"

# The overlay: texts, markers and lines the viewer draws over its frame, anchored at world
# points it projects each paint. Asked for with EVENTS_OVERLAY in command 1000, answered
# with OVERLAY_READY; only then is command 1001 read.
EVENTS_OVERLAY = 4
CMD_OVERLAY = 1001     # parent to viewer: i32 flags, i32 count, then the items
OVERLAY_READY = 1102   # viewer to parent: i32 kinds, the EVENTS_ bits in force
OVERLAY_READY_BYTES = 4
OVERLAY_REPLACE = 1    # command 1001's flag: the items replace those shown
OVERLAY_TEXT, OVERLAY_MARKER, OVERLAY_LINE = 1, 2, 3
OVERLAY_WORLD, OVERLAY_WINDOW = 0, 1
OVERLAY_ITEM_BYTES = 76
OVERLAY_TEXT_MAX = 900
OVERLAY_FIRST_OFFSET = 8
OVERLAY_COMMAND_LAYOUT = "i32 flags, i32 count, items"

MESSAGE_HEADER_BYTES = 8   # sequence number, length
PAYLOAD_MAX = 1028         # code and at most 1024 argument bytes
ARG_AREA_BYTES = 1024      # the argument area of a live command
RECORD_BYTES = 1024        # one record of a recording
RECORD_ARG_BYTES = 1020    # argument bytes a record keeps
OBJECT_NAME_BYTES = 8
OP_UNIT_BYTES = 16
COLOUR_ENTRY_BYTES = 12
CLIP_PLANE_BYTES = 32
VIEW_FRAME_BYTES = 48

PALETTE_SIZE = 64          # colour table entries 1 to 64
CLIP_PLANES_MAX = 6        # planes the viewer keeps

# Units one command-15 message carries at most: 4 + 63 x 16 bytes fit the 1020 bytes a
# record of a recording keeps, so a recorded list replays whole.
OPS_PER_MESSAGE = 63
# Longest text the viewer takes in a text entry.
OP_TEXT_MAX = 4096
# Longest text the op builder accepts: its entry and its (length + 16) / 16 text units
# must travel in one message.
TEXT_MAX = (OPS_PER_MESSAGE - 1) * OP_UNIT_BYTES - OP_UNIT_BYTES + 15

# Op codes.
OP_NOOP = 0
OP_BEGIN_LINE = 1
OP_BEGIN_CLOSED_LINE = 2
OP_BEGIN_POLYGON = 3
OP_END_LINE = 4
OP_END_CLOSED_LINE = 5
OP_END_POLYGON = 6
OP_NORMAL = 7
OP_VECTOR = 8
OP_MATERIAL_INDEX = 9
OP_COLOUR_INDEX = 10
OP_STATIC_TEXT_POSITION = 11
OP_STATIC_TEXT = 12
OP_DYNAMIC_TEXT = 13
OP_LINE_WIDTH = 14
OP_BLOCK_SIZE = 15
OP_BLOCK_CENTRE = 16
OP_BLOCK_MODE = 17
OP_END_BLOCK_MODE = 18
OP_BEGIN_MARKERS = 19
OP_END_MARKERS = 20
OP_BEGIN_TRIANGLES = 21
OP_END_TRIANGLES = 22
OP_POINT_SIZE = 23
OP_BEGIN_SEGMENTS = 24
OP_END_SEGMENTS = 25
OP_DYNAMIC_TEXT_POSITION = 26
OP_RENDERING_STYLE = 27
OP_BEGIN_CLOSED_LINE_ALT = 28
OP_END_LINE_ALT = 29
OP_NULLED = 0x80  # bit 7: stored, never drawn
OP_CODE_COUNT = 30

# Names of the op codes 0 to 27 (28 and 29 have none); the two text names end in a blank.
OP_NAMES = (
    "no-op", "begin line", "begin closed line", "begin polygon", "end line",
    "end closed line", "end polygon", "normal", "vector", "material index",
    "colour index", "static text position", "static text ", "dynamic text ",
    "line width", "block size", "block centre", "block mode", "end block mode",
    "begin markers", "end markers", "begin triangles", "end triangles", "point size",
    "begin segments", "end segments", "dynamic text position", "rendering style",
)

_THREE_WORDS = frozenset((OP_NORMAL, OP_VECTOR, OP_STATIC_TEXT_POSITION, OP_BLOCK_SIZE,
                          OP_BLOCK_CENTRE, OP_DYNAMIC_TEXT_POSITION))
_ONE_WORD = frozenset((OP_MATERIAL_INDEX, OP_COLOUR_INDEX, OP_STATIC_TEXT, OP_DYNAMIC_TEXT,
                       OP_LINE_WIDTH, OP_BLOCK_MODE, OP_POINT_SIZE))


def op_name(code: int):
    """The name-table entry of an op code (bits 0-6), or None for a code without one."""
    return OP_NAMES[code] if 0 <= code < len(OP_NAMES) else None


def op_operand_words(op: int) -> int:
    """Operand words (3, 2, 1 or 0) an entry with this op word carries, as the viewer
    copies them; 0 for an op word with a bit above bit 7."""
    if op & ~0xFF:
        return 0
    code = op & 0x7F
    if code in _THREE_WORDS:
        return 3
    if code == OP_RENDERING_STYLE:
        return 2
    if code in _ONE_WORD:
        return 1
    return 0


def op_is_text(op: int) -> bool:
    """Is this op word a text entry (exactly 12 or 13, not nulled)?"""
    return op in (OP_STATIC_TEXT, OP_DYNAMIC_TEXT)


Vector3 = Tuple[float, float, float]


class View(NamedTuple):
    """The view frame the viewer reports (and command 9 takes): twelve f32 on the wire.

    ``centre`` is the point at the middle of the view (the target moved by the pan),
    ``size`` the extents across, up and in depth, ``horizontal_axis`` and
    ``vertical_axis`` the window's rightward and upward directions in world coordinates.
    """
    centre: Vector3
    size: Vector3
    horizontal_axis: Vector3
    vertical_axis: Vector3

    @property
    def target(self) -> Vector3:
        """The point looked at, as the frame holds it (the target with the pan added)."""
        return self.centre

    @property
    def azimuth(self) -> float:
        """Turn about the world z axis in radians, from the horizontal axis
        (cos a, -sin a, 0); in -pi to pi."""
        import math
        return math.atan2(-self.horizontal_axis[1], self.horizontal_axis[0])

    @property
    def dip(self) -> float:
        """Angle of the line of sight from straight down in radians, from the vertical
        axis (cos d sin a, cos d cos a, sin d); in -pi to pi."""
        import math
        a = self.azimuth
        v = self.vertical_axis
        return math.atan2(v[2], v[0] * math.sin(a) + v[1] * math.cos(a))

    @property
    def width(self) -> float:
        """Extent of the view across the window at the target's distance."""
        return self.size[0]

    @property
    def height(self) -> float:
        """Extent of the view up the window at the target's distance."""
        return self.size[1]

    @property
    def depth(self) -> float:
        """Extent of the view along the line of sight."""
        return self.size[2]

    def to_bytes(self) -> bytes:
        """The 48 wire bytes of the frame."""
        return _FRAME.pack(*self.centre, *self.size, *self.horizontal_axis,
                           *self.vertical_axis)

    @classmethod
    def from_bytes(cls, data: bytes) -> "View":
        """The frame held by 48 wire bytes."""
        v = _FRAME.unpack(bytes(data[:VIEW_FRAME_BYTES]))
        return cls(v[0:3], v[3:6], v[6:9], v[9:12])


_FRAME = struct.Struct("<12f")


_CLICK = struct.Struct("<6i3d8s")
_KEY = struct.Struct("<5i")


class Click(NamedTuple):
    """A click in the viewer's window: a press and release of the left (button 0) or
    middle (1) button at one pixel, with no drag between.

    ``x`` and ``y`` are the window pixel from the top-left corner, ``modifiers`` the
    EVENT_ bits held at the press, ``dropped`` the events the viewer could not write
    (its reader was behind) since the last one it wrote. ``world`` is the drawn point
    nearest the eye at the pixel's centre in the coordinates the ops were sent in, and
    ``name`` the object drawn there; both None when nothing is there.
    """
    x: int
    y: int
    button: int
    modifiers: int
    dropped: int
    world: Optional[Vector3]
    name: Optional[str]

    @property
    def hit(self) -> bool:
        """Is something drawn under the click?"""
        return self.world is not None

    def true_point(self, origin: Sequence[float] = (0.0, 0.0, 0.0)) -> Optional[Vector3]:
        """The world point in true coordinates, for a scene sent relative to a local
        origin (its ops hold coordinates minus origin); None when nothing is there."""
        if self.world is None:
            return None
        if len(origin) != 3:
            raise ValueError(f"origin must hold 3 coordinates, not {len(origin)}")
        return tuple(float(w) + float(o) for w, o in zip(self.world, origin))

    @classmethod
    def from_bytes(cls, data: bytes) -> "Click":
        """The click held by 56 wire bytes."""
        x, y, button, modifiers, dropped, hit, wx, wy, wz, name = _CLICK.unpack(bytes(data))
        if not hit:
            return cls(x, y, button, modifiers, dropped, None, None)
        text = name.split(b"\0", 1)[0].rstrip(b" ").decode("latin-1")
        return cls(x, y, button, modifiers, dropped, (wx, wy, wz), text)


class Key(NamedTuple):
    """An ordinary key pressed in the viewer's window: its character code (0 to 255),
    the pointer's window position, the EVENT_ modifier bits held and the events dropped
    before it (see Click)."""
    key: int
    x: int
    y: int
    modifiers: int
    dropped: int

    @property
    def char(self) -> str:
        """The key as a one-character string."""
        return chr(self.key)

    @classmethod
    def from_bytes(cls, data: bytes) -> "Key":
        """The key held by 20 wire bytes."""
        return cls(*_KEY.unpack(bytes(data)))


def event_from(code: int, body: bytes):
    """The Click or Key a message of this code and argument bytes holds, or None for
    any other code or a body of another size."""
    if code == EVENT_CLICK and len(body) == CLICK_EVENT_BYTES:
        return Click.from_bytes(body)
    if code == EVENT_KEY and len(body) == KEY_EVENT_BYTES:
        return Key.from_bytes(body)
    return None
