"""numpy when it is installed and not switched off; the package works without it.

Set ORV_NO_NUMPY=1 in the environment before the import, or call use_numpy(False), to
take the plain-Python paths even where numpy is installed.
"""

import os

try:
    if os.environ.get("ORV_NO_NUMPY", "") not in ("", "0"):
        raise ImportError("switched off by ORV_NO_NUMPY")
    import numpy as _numpy
except ImportError:
    _numpy = None

_enabled = _numpy is not None


def numpy():
    """The numpy module when it is in use, else None."""
    return _numpy if _enabled else None


def use_numpy(enabled: bool) -> bool:
    """Turns the numpy paths on or off; returns whether numpy is in use afterwards
    (turning it on without numpy installed leaves it off)."""
    global _enabled
    _enabled = bool(enabled) and _numpy is not None
    return _enabled


def is_array(value) -> bool:
    """Is value a numpy array (whether or not numpy is in use)?"""
    return _numpy is not None and isinstance(value, _numpy.ndarray)
