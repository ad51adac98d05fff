"""Checks of arguments before anything is sent: each failure is a ValueError that names
the argument."""

import math
import numbers
import struct

from . import protocol

F32_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]
I32_MIN = -(1 << 31)
I32_MAX = (1 << 31) - 1


def f32(name: str, value) -> float:
    """value as a finite float that a 32-bit float holds."""
    v = f64(name, value)
    if abs(v) > F32_MAX:
        raise ValueError(f"{name} = {v!r} is out of range for a 32-bit float")
    return v


def is_complex(value) -> bool:
    """Is value a complex number (Python's or numpy's), which float() would either
    refuse or cut to its real part?"""
    return isinstance(value, numbers.Complex) and not isinstance(value, numbers.Real)


def f64(name: str, value) -> float:
    """value as a finite float; a complex number is refused, whatever its imaginary
    part."""
    if type(value) is not float and type(value) is not int and is_complex(value):
        raise ValueError(f"{name} must be a real number, not the complex {value!r}")
    try:
        v = float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a number, not {value!r}") from None
    if not math.isfinite(v):
        raise ValueError(f"{name} must be finite, not {v!r}")
    return v


def i32(name: str, value, low: int = I32_MIN, high: int = I32_MAX) -> int:
    """value as an integer from low to high (a 32-bit integer by default)."""
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise ValueError(f"{name} must be an integer, not {value!r}")
    v = value.__index__()
    if not low <= v <= high:
        raise ValueError(f"{name} = {v} is out of range {low} to {high}")
    return v


def in_range(name: str, value: float, low: float, high: float) -> float:
    """A float already checked, refused outside low to high."""
    if not low <= value <= high:
        raise ValueError(f"{name} = {value!r} is out of range {low} to {high}")
    return value


def number_list(name: str, values) -> list:
    """A plain sequence of numbers as a list (the numbers themselves checked later); a
    text or a non-sequence is refused."""
    if isinstance(values, (str, bytes)):
        raise ValueError(f"{name} must be a sequence of numbers")
    try:
        return list(values)
    except TypeError:
        raise ValueError(f"{name} must be a sequence of numbers, not {values!r}") from None


def vector(name: str, value, n: int = 3) -> tuple:
    """A sequence of n finite 32-bit floats."""
    try:
        items = list(value)
    except TypeError:
        raise ValueError(f"{name} must be a sequence of {n} numbers, not {value!r}") from None
    if len(items) != n:
        raise ValueError(f"{name} must hold {n} numbers, not {len(items)}")
    return tuple(f32(f"{name}[{i}]", x) for i, x in enumerate(items))


def _utf8(name: str, text) -> bytes:
    """A str as its UTF-8 bytes, or bytes as they are; anything else is refused."""
    if isinstance(text, str):
        return text.encode("utf-8")
    if isinstance(text, (bytes, bytearray)):
        return bytes(text)
    raise ValueError(f"{name} must be a str, not {type(text).__name__}")


def name_bytes(name_of_argument: str, name) -> bytes:
    """An object or category name as its 8 blank-padded wire bytes: at most 8 bytes
    (UTF-8), no NUL, and not empty once the viewer drops its trailing blanks."""
    raw = _utf8(name_of_argument, name)
    if len(raw) > protocol.OBJECT_NAME_BYTES:
        raise ValueError(f"{name_of_argument} {name!r} is longer than "
                         f"{protocol.OBJECT_NAME_BYTES} bytes")
    if b"\0" in raw:
        raise ValueError(f"{name_of_argument} {name!r} holds a NUL byte")
    return raw.ljust(protocol.OBJECT_NAME_BYTES, b" ")


def text_bytes(name: str, text, limit: int) -> bytes:
    """A text of 1 to limit bytes (UTF-8) without a NUL byte."""
    raw = _utf8(name, text)
    if not raw:
        raise ValueError(f"{name} is empty")
    if len(raw) > limit:
        raise ValueError(f"{name} of {len(raw)} bytes does not fit: at most {limit}")
    if b"\0" in raw:
        raise ValueError(f"{name} holds a NUL byte")
    return raw
