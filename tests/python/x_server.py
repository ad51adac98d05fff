"""A private X server (Xvfb) for the tests that open the viewer's window, and the
pixels of its screen read back through Xlib."""

import ctypes
import ctypes.util
import os
import signal
import subprocess
import time

_server = None


def _helper() -> str:
    """The build's orv-xvfb: ORV_XVFB (set by CTest), else the one in build/."""
    named = os.environ.get("ORV_XVFB")
    if named:
        return named
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build",
                        "orv-xvfb")


def ensure_private_x_server() -> str:
    """Starts Xvfb on a free display number (once per process) through orv-xvfb, the
    helper made from the same code as the C++ tests' server, points DISPLAY at it and
    returns the display name. The server ends when stop_private_x_server closes the
    helper's standard input, or when this process ends and the pipe closes with it.
    ORV_TEST_DISPLAY names a server to use instead."""
    global _server
    shared = os.environ.get("ORV_TEST_DISPLAY")
    if shared:
        os.environ["DISPLAY"] = shared
        return shared
    if _server is not None:
        return _server[1]
    helper = _helper()
    try:
        process = subprocess.Popen([helper], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    except OSError as error:
        raise RuntimeError(f"could not start a private X server: {helper}: {error}") from error
    # NOTE: the helper prints the name once the server accepts clients, or ends saying why.
    name = process.stdout.readline().decode().strip()
    if not name:
        process.stdin.close()
        process.wait()
        raise RuntimeError("could not start a private X server (is Xvfb installed?)")
    _server = (process, name)
    os.environ["DISPLAY"] = name
    return name


def stop_private_x_server() -> None:
    """Stops the server ensure_private_x_server started, if any."""
    global _server
    if _server is not None:
        process = _server[0]
        process.stdin.close()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGTERM)
            process.wait()
        process.stdout.close()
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
