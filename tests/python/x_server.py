"""A private X server (Xvfb) for the tests that open the viewer's window, and the
pixels of its screen read back through Xlib."""

import ctypes
import ctypes.util
import os
import signal
import subprocess
import time

_server = None


def _exists(path: str) -> bool:
    return os.path.exists(path)


def ensure_private_x_server() -> str:
    """Starts Xvfb on a free display number (once per process), points DISPLAY at it and
    returns the display name. ORV_TEST_DISPLAY names a server to use instead."""
    global _server
    shared = os.environ.get("ORV_TEST_DISPLAY")
    if shared:
        os.environ["DISPLAY"] = shared
        return shared
    if _server is not None:
        return _server[1]
    first = 200 + os.getpid() % 4000
    for attempt in range(20):
        number = first + attempt * 7
        if _exists(f"/tmp/.X{number}-lock") or _exists(f"/tmp/.X11-unix/X{number}"):
            continue
        libc = ctypes.CDLL(None)

        def die_with_parent():
            libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG

        process = subprocess.Popen(
            ["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if process.poll() is not None:
                break
            if _exists(f"/tmp/.X11-unix/X{number}"):
                _server = (process, f":{number}")
                os.environ["DISPLAY"] = f":{number}"
                return f":{number}"
            time.sleep(0.01)
        if process.poll() is None:
            process.kill()
            process.wait()
    raise RuntimeError("could not start a private X server (is Xvfb installed?)")


def stop_private_x_server() -> None:
    """Stops the server ensure_private_x_server started, if any."""
    global _server
    if _server is not None:
        _server[0].terminate()
        _server[0].wait()
        _server = None


class Screen:
    """The root window of the display, read pixel by pixel."""

    def __init__(self, display: str):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._x11 = x11
        self._display = x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display}")
        self._root = x11.XDefaultRootWindow(self._display)

    def pixel(self, x: int, y: int):
        """(red, green, blue), 0 to 255, of the screen at x, y."""
        image = self._x11.XGetImage(self._display, self._root, x, y, 1, 1, 0xFFFFFFFF, 2)
        if not image:
            raise RuntimeError("XGetImage failed")
        value = self._x11.XGetPixel(image, 0, 0)
        self._x11.XDestroyImage(image)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF

    def wait_for(self, x: int, y: int, wanted, tolerance: int = 8, timeout: float = 15.0):
        """Polls the pixel until it is within tolerance of wanted; the last pixel seen."""
        deadline = time.monotonic() + timeout
        while True:
            seen = self.pixel(x, y)
            if all(abs(a - b) <= tolerance for a, b in zip(seen, wanted)):
                return seen
            if time.monotonic() > deadline:
                return seen
            time.sleep(0.05)

    def _xtest(self):
        """The XTest library, loaded once, for real pointer and key events."""
        if getattr(self, "_tst", None) is None:
            tst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
            tst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                 ctypes.c_int, ctypes.c_ulong]
            tst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
            tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                              ctypes.c_ulong]
            self._x11.XStringToKeysym.restype = ctypes.c_ulong
            self._x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
            self._x11.XKeysymToKeycode.restype = ctypes.c_ubyte
            self._x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            self._x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
            self._tst = tst
        return self._tst

    def move(self, x: int, y: int) -> None:
        """Moves the pointer to screen position x, y."""
        self._xtest().XTestFakeMotionEvent(self._display, -1, x, y, 0)
        self._x11.XSync(self._display, 0)

    def click(self, x: int, y: int, button: int = 1) -> None:
        """A press and release of the X button at screen position x, y."""
        tst = self._xtest()
        self.move(x, y)
        tst.XTestFakeButtonEvent(self._display, button, 1, 0)
        tst.XTestFakeButtonEvent(self._display, button, 0, 0)
        self._x11.XSync(self._display, 0)

    def key(self, keysym: str) -> None:
        """A press and release of the key named keysym (as X names them: "a", "Escape")."""
        tst = self._xtest()
        code = self._x11.XKeysymToKeycode(self._display, self._x11.XStringToKeysym(keysym.encode()))
        tst.XTestFakeKeyEvent(self._display, code, 1, 0)
        tst.XTestFakeKeyEvent(self._display, code, 0, 0)
        self._x11.XSync(self._display, 0)

    def close(self) -> None:
        self._x11.XCloseDisplay(self._display)
