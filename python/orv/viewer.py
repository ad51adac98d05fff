"""A running viewer: started as a child process with pipes on its standard input and
output, driven with the typed commands, asked for its view, and ended."""

import collections
import errno
import os
import select
import shutil
import struct
import subprocess
import tempfile
import time
from typing import Iterator, Optional, Union

from . import _check
from . import protocol as P
from .commands import Commands

_REPLY = struct.Struct("<iii")  # sequence number, length, code


class ViewerError(RuntimeError):
    """The viewer ended, or misbehaved; status is its exit status (None while it runs,
    negative for a signal) and diagnostics the tail of what it wrote on stderr."""

    def __init__(self, message: str, status: Optional[int] = None, diagnostics: str = ""):
        text = message
        if status is not None:
            text += f" (exit status {status})"
        if diagnostics:
            text += "\nlast diagnostics of the viewer:\n" + diagnostics
        super().__init__(text)
        self.status = status
        self.diagnostics = diagnostics


def find_viewer(path: Optional[str] = None) -> str:
    """The viewer binary: path when given, else $ORV, else the build folder of the tree
    this package lies in, else orv on PATH. FileNotFoundError when none is there."""
    if path is not None:
        if not os.path.isfile(path) or not os.access(path, os.X_OK):
            raise FileNotFoundError(f"path {path!r} is not an executable viewer")
        return path
    from_env = os.environ.get("ORV")
    if from_env:
        if not os.path.isfile(from_env) or not os.access(from_env, os.X_OK):
            raise FileNotFoundError(f"ORV={from_env!r} is not an executable viewer")
        return from_env
    tree = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    built = os.path.join(tree, "build", "orv")
    if os.path.isfile(built) and os.access(built, os.X_OK):
        return built
    on_path = shutil.which("orv")
    if on_path:
        return on_path
    raise FileNotFoundError("no orv viewer found: pass path=, set ORV, build the tree "
                            "(build/orv), or put orv on PATH")


def spawn(path: Optional[str] = None, *options: str, diagnostics: Optional[str] = None,
          replaying: bool = False) -> "Viewer":
    """Starts the viewer (found as find_viewer says) with the options, its standard input
    and output on pipes and its standard error in the file diagnostics (a temporary file
    by default). Use the Viewer as a context manager: leaving the block ends it."""
    binary = find_viewer(path)
    for i, option in enumerate(options):
        if not isinstance(option, str):
            raise ValueError(f"options[{i}] must be a str, not {type(option).__name__}")
    if diagnostics is None:
        log = tempfile.TemporaryFile(prefix="orv-", suffix=".log")
    else:
        log = open(diagnostics, "w+b")
    try:
        process = subprocess.Popen([binary, *options], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=log, bufsize=0,
                                   close_fds=True)
    except OSError:
        log.close()
        raise
    return Viewer(process, log, binary, replaying)


def record(path: str, *options: str, binary: Optional[str] = None,
           diagnostics: Optional[str] = None) -> "Viewer":
    """Starts a viewer that records every command it receives to path (orv -s); the
    recording holds everything sent before command 0."""
    if not isinstance(path, str) or not path:
        raise ValueError(f"path must be a file name, not {path!r}")
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder) or not os.access(folder, os.W_OK):
        raise ValueError(f"path {path!r}: folder {folder!r} cannot be written")
    return spawn(binary, *options, "-s", path, diagnostics=diagnostics)


def replay(path: str, *options: str, binary: Optional[str] = None,
           diagnostics: Optional[str] = None) -> "Viewer":
    """Starts a viewer that shows a recording (orv -r). It takes no commands; close()
    ends it with a signal and returns its status."""
    if not isinstance(path, str) or not os.path.isfile(path):
        raise ValueError(f"path {path!r} is not a recording file")
    return spawn(binary, *options, "-r", path, diagnostics=diagnostics, replaying=True)


Event = Union[P.Click, P.Key]


def _check_timeout(timeout, zero: bool = False) -> None:
    """A timeout must be a number of seconds above 0 (or at least 0 when zero is true)."""
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)) or \
            not (timeout >= 0 if zero else timeout > 0):
        kind = "a non-negative" if zero else "a positive"
        raise ValueError(f"timeout must be {kind} number of seconds, not {timeout!r}")


class Viewer(Commands):
    """A running viewer. The typed methods of Commands send to it; query_view asks for
    its view; report_events asks for clicks and keys, which events and next_event read;
    close (or leaving a with block) sends command 0 and waits. A viewer that has ended
    turns every later call into a ViewerError, never a hang.

    A Viewer is not to be shared between threads without a lock of the caller's. An
    interrupt (KeyboardInterrupt) inside a read may leave part of a message unread;
    the viewer then has to be closed."""

    def __init__(self, process: subprocess.Popen, log, binary: str, replaying: bool = False):
        super().__init__()
        self.process = process
        self.binary = binary
        self.replaying = replaying
        self._log = log
        self._to_child = process.stdin.fileno()
        self._from_child = process.stdout.fileno()
        self._closed = False
        self._unread_answers = 0  # answers to command 18 not read yet
        self._events = collections.deque()  # events read while an answer was awaited
        self._asked_events = False  # report_events asked for some kind of event

    # -- process ---------------------------------------------------------------------

    @property
    def pid(self) -> int:
        """The viewer's process id."""
        return self.process.pid

    @property
    def status(self) -> Optional[int]:
        """Exit status once the viewer has ended (negative for a signal), else None."""
        return self.process.poll()

    def diagnostics(self, lines: int = 20) -> str:
        """The last lines of what the viewer wrote on its standard error."""
        try:
            self._log.flush()
            size = os.fstat(self._log.fileno()).st_size
            start = max(0, size - 8192)
            data = os.pread(self._log.fileno(), size - start, start)
        except (OSError, ValueError):
            return ""
        text = data.decode("utf-8", "replace")
        return "\n".join(text.splitlines()[-lines:])

    def _ended(self, what: str) -> ViewerError:
        """The error for a viewer found gone while doing what: its status (waited for
        briefly) and its last diagnostics."""
        try:
            status = self.process.wait(timeout=2.0)
        except subprocess.TimeoutExpired:
            status = None
        return ViewerError(f"the viewer {what}", status, self.diagnostics())

    def _write(self, buffers: list) -> None:
        """Writes every buffer whole; a viewer gone is a ViewerError."""
        if self._closed:
            raise ViewerError("the viewer has been closed")
        if self.replaying:
            raise ViewerError("a replaying viewer takes no commands")
        fd = self._to_child
        for buffer in buffers:
            view = memoryview(buffer).cast("B")
            while view:
                try:
                    n = os.write(fd, view)
                except InterruptedError:
                    continue
                except OSError as e:
                    if e.errno in (errno.EPIPE, errno.EBADF):
                        raise self._ended("has ended: it takes no more commands") from None
                    raise
                view = view[n:]

    def _read(self, n: int, deadline: float) -> bytes:
        """Exactly n bytes of the viewer's output before the deadline."""
        parts = []
        while n > 0:
            left = deadline - time.monotonic()
            if left <= 0:
                if self.process.poll() is not None:
                    raise self._ended("ended before it answered")
                raise TimeoutError("the viewer did not answer in time")
            ready, _, _ = select.select([self._from_child], [], [], min(left, 0.25))
            if not ready:
                if self.process.poll() is not None:
                    raise self._ended("ended before it answered")
                continue
            data = os.read(self._from_child, n)
            if not data:
                raise self._ended("closed its output before it answered")
            parts.append(data)
            n -= len(data)
        return b"".join(parts)

    def send_query_view(self) -> None:
        """Command 18 without waiting; the next query_view skips its answer."""
        super().send_query_view()
        self._unread_answers += 1

    def _read_message(self, deadline: float):
        """One framed message: its code and argument bytes."""
        _, length, code = _REPLY.unpack(self._read(12, deadline))
        if length < 4 or length > P.PAYLOAD_MAX:
            raise ViewerError(f"the viewer wrote a message of length {length}")
        body = self._read(length - 4, deadline) if length > 4 else b""
        return code, body

    def _read_answer(self, deadline: float) -> P.View:
        """One answer to command 18: a code-9 message with a 48-byte view frame. Events
        before it are kept for events and next_event; other codes are passed over."""
        while True:
            code, body = self._read_message(deadline)
            if code == P.CMD_FIT:
                if len(body) != P.VIEW_FRAME_BYTES:
                    raise ViewerError(f"the viewer answered code {code} with {len(body)} "
                                      "bytes, not a view frame")
                return P.View.from_bytes(body)
            event = P.event_from(code, body)
            if event is not None:
                self._events.append(event)

    def query_view(self, timeout: float = 10.0) -> P.View:
        """Command 18: asks for the view frame and waits up to timeout seconds for the
        answer (TimeoutError after that; ViewerError when the viewer ends first). The
        viewer answers once its window has been shown and everything sent before has
        been carried out; answers to earlier send_query_view calls are skipped, and
        events that come before the answer are kept, in order, for events."""
        _check_timeout(timeout)
        self.send_query_view()
        deadline = time.monotonic() + timeout
        while True:
            view = self._read_answer(deadline)
            self._unread_answers -= 1
            if self._unread_answers == 0:
                return view

    def next_event(self, timeout: Optional[float] = None) -> Optional[Event]:
        """The next click (orv.protocol.Click) or key (orv.protocol.Key) the viewer
        reported after report_events: one kept by query_view, else the next to come
        within timeout seconds (None: no limit). None when none came in time or the
        viewer has ended (its status then tells). Answers to send_query_view calls not
        yet read are read and passed over."""
        if timeout is not None:
            _check_timeout(timeout, zero=True)
        if self._events:
            return self._events.popleft()
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            wait = None if deadline is None else max(0.0, deadline - time.monotonic())
            try:
                ready, _, _ = select.select([self._from_child], [], [], wait)
            except (ValueError, OSError):
                return None  # the pipe has been closed
            if not ready:
                return None
            try:
                # NOTE: the viewer writes each message whole, so once its first byte is
                # here the rest follows at once.
                code, body = self._read_message(time.monotonic() + 10.0)
            except ViewerError:
                return None
            if code == P.CMD_FIT and self._unread_answers > 0:
                self._unread_answers -= 1
                continue
            event = P.event_from(code, body)
            if event is not None:
                return event

    def events(self, timeout: Optional[float] = None) -> Iterator[Event]:
        """The clicks and keys the viewer reports, as they come (ask for them first
        with report_events). The iteration ends when none comes within timeout seconds
        of the last (None: no limit) or when the viewer ends; breaking out of it loses
        nothing. Each Click has the window pixel, button, modifiers, the world point and
        the object's name under the pointer (None when nothing is there), and the count
        of events dropped before it while the reader was behind."""
        while True:
            event = self.next_event(timeout)
            if event is None:
                return
            yield event

    def clicks(self, count: int, timeout: Optional[float] = None) -> list:
        """Waits for count clicks (keys in between are passed over) and returns them;
        fewer when timeout seconds pass without one or the viewer ends. Asks for clicks
        first when no report_events call was made."""
        count = _check.i32("count", count, 0)
        if not self._asked_events:
            self.report_events(P.EVENTS_CLICKS)
        out = []
        while len(out) < count:
            event = self.next_event(timeout)
            if event is None:
                break
            if isinstance(event, P.Click):
                out.append(event)
        return out

    def on_pick(self, callback, count: Optional[int] = None,
                timeout: Optional[float] = None) -> int:
        """Calls callback(click) for each click as it comes, in this thread, until
        count clicks (None: no limit), timeout seconds without one (None: no limit),
        the viewer's end, or a callback that returns False. Returns the clicks handled.
        Asks for clicks first when no report_events call was made."""
        if count is not None:
            count = _check.i32("count", count, 0)
        if not callable(callback):
            raise ValueError(f"callback must be callable, not {callback!r}")
        if not self._asked_events:
            self.report_events(P.EVENTS_CLICKS)
        handled = 0
        while count is None or handled < count:
            event = self.next_event(timeout)
            if event is None:
                break
            if not isinstance(event, P.Click):
                continue
            handled += 1
            if callback(event) is False:
                break
        return handled

    def report_events(self, kinds: int = P.EVENTS_ALL) -> None:
        """Command 1000, as Commands.report_events; clicks then waits for them."""
        super().report_events(kinds)
        self._asked_events = kinds != 0

    def wait(self, timeout: Optional[float] = None) -> int:
        """Waits for the viewer to end by itself; its exit status. TimeoutError when it
        still runs after timeout seconds."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"the viewer still runs after {timeout} s") from None

    def kill(self) -> int:
        """Kills the viewer, releases its pipes and returns its status."""
        if self.process.poll() is None:
            self.process.kill()
        status = self.process.wait()
        self._closed = True
        self._release()
        return status

    def _release(self) -> None:
        """Closes the pipes and the diagnostics file."""
        for stream in (self.process.stdin, self.process.stdout, self._log):
            try:
                stream.close()
            except OSError:
                pass

    def close(self, timeout: float = 10.0) -> int:
        """Ends the viewer: command 0 (a replaying viewer gets SIGTERM), then waits up to
        timeout seconds, and kills it after that. Returns its exit status; a viewer that
        had died before, that ended with a failure, or that would not end is a
        ViewerError."""
        if self._closed:
            return self.process.wait()
        ended_before = self.process.poll() is not None
        try:
            if self.replaying:
                if not ended_before:
                    self.process.terminate()
            elif not ended_before:
                try:
                    self.quit()
                except ViewerError:
                    ended_before = True
            self._closed = True
            try:
                self.process.stdin.close()
            except OSError:
                pass
            try:
                status = self.process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise ViewerError(f"the viewer did not end within {timeout} s of command 0; "
                                  "killed", self.process.returncode, self.diagnostics()) from None
            if self.replaying:
                return status
            if ended_before:
                raise ViewerError("the viewer had ended before it was closed", status,
                                  self.diagnostics())
            if status != 0:
                raise ViewerError("the viewer ended with a failure", status, self.diagnostics())
            return status
        finally:
            self._closed = True
            self._release()

    def __enter__(self) -> "Viewer":
        return self

    def __exit__(self, kind, value, traceback) -> None:
        if kind is None:
            self.close()
            return
        # The block failed: end the viewer without hiding the block's exception.
        try:
            self.close(timeout=5.0)
        except ViewerError:
            pass
