"""A running viewer: started as a child process with pipes on its standard input and
output, driven with the typed commands, asked for its view, and ended."""

import atexit
import collections
import errno
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import weakref
from typing import Iterable, Iterator, Optional, Union

from . import _check
from . import protocol as P
from .commands import Commands
from .ops import _wrap, message_end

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
          replaying: bool = False, keep: bool = False) -> "Viewer":
    """Starts the viewer (found as find_viewer says) with the options, its standard input
    and output on pipes and its standard error in the file diagnostics (a temporary file
    by default). Use the Viewer as a context manager: leaving the block ends it.

    The viewer ends with the Viewer: one dropped without close, or still open when the
    script ends, is ended then (command 0, a signal if it does not go). keep=True
    leaves its window up for the user after that; so does waiting for the user to close
    it with wait(). The viewer runs in a process group of its own, so that a Ctrl-C
    typed at the terminal reaches the script (as KeyboardInterrupt) and not the
    viewer."""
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
                                   close_fds=True, **_OWN_GROUP)
    except OSError:
        log.close()
        raise
    return Viewer(process, log, binary, replaying, keep)


# The viewer's own process group: process_group from Python 3.11, setpgid before.
_OWN_GROUP = {"process_group": 0} if sys.version_info >= (3, 11) else \
    {"preexec_fn": os.setpgrp}


def record(path: str, *options: str, binary: Optional[str] = None,
           diagnostics: Optional[str] = None, keep: bool = False) -> "Viewer":
    """Starts a viewer that records every command it receives to path (orv -s); the
    recording holds everything sent before command 0. keep as for spawn."""
    if not isinstance(path, str) or not path:
        raise ValueError(f"path must be a file name, not {path!r}")
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder) or not os.access(folder, os.W_OK):
        raise ValueError(f"path {path!r}: folder {folder!r} cannot be written")
    return spawn(binary, *options, "-s", path, diagnostics=diagnostics, keep=keep)


def replay(path: str, *options: str, binary: Optional[str] = None,
           diagnostics: Optional[str] = None, keep: bool = False) -> "Viewer":
    """Starts a viewer that shows a recording (orv -r). It takes no commands; close()
    ends it with a signal and returns its status. keep as for spawn."""
    if not isinstance(path, str) or not os.path.isfile(path):
        raise ValueError(f"path {path!r} is not a recording file")
    return spawn(binary, *options, "-r", path, diagnostics=diagnostics, replaying=True,
                 keep=keep)


# How long an interrupted send waits for the viewer to take the rest of the message it
# was in, before the Viewer gives up on the stream.
FINISH_SECONDS = 2.0
# What a write waits at most before it looks again for a signal or the viewer's end.
_POLL_SECONDS = 0.25
# Bytes a pipe takes in one write that no other write can come between.
_PIPE_BUF = getattr(select, "PIPE_BUF", 512)
# The signals whose Python handlers wait, during a write, until the message being
# written is whole.
_DEFERRED_SIGNALS = tuple(getattr(signal, name) for name in ("SIGINT", "SIGTERM", "SIGHUP")
                          if hasattr(signal, name))


# Bytes the pipe to the viewer holds: with the 64 KiB a pipe starts with, a long send
# wakes for every few messages the viewer takes.
PIPE_BYTES = 256 * 1024


def _widen_pipe(fd: int) -> None:
    """Gives the pipe PIPE_BYTES where the system allows it (F_SETPIPE_SZ)."""
    try:
        import fcntl
        fcntl.fcntl(fd, getattr(fcntl, "F_SETPIPE_SZ", 1031), PIPE_BYTES)
    except (ImportError, OSError):
        pass


class _HeldSignals:
    """In the main thread, the Python handlers of _DEFERRED_SIGNALS replaced by one that
    notes the signal (pending); on leaving, the handlers come back and those of the
    signals noted run, in order. Elsewhere (signals reach only the main thread's
    handlers) it does nothing."""

    def __init__(self) -> None:
        self.pending = []
        self._saved = {}

    def _note(self, signum, frame) -> None:
        self.pending.append((signum, frame))

    def __enter__(self) -> "_HeldSignals":
        if threading.current_thread() is threading.main_thread():
            for signum in _DEFERRED_SIGNALS:
                handler = signal.getsignal(signum)
                if callable(handler):
                    self._saved[signum] = handler
                    signal.signal(signum, self._note)
        return self

    def __exit__(self, kind, value, traceback) -> None:
        for signum, handler in self._saved.items():
            signal.signal(signum, handler)
        if kind is None:
            for signum, frame in self.pending:
                self._saved[signum](signum, frame)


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

    Threads: a Viewer may be used from several threads at once. A lock is held while a
    message is numbered and written (add_object holds it across its three commands),
    so every message goes out whole and in the order of its number; query_view calls
    wait for each other's answers.

    Interrupts: a signal whose Python handler raises (Ctrl-C's KeyboardInterrupt, and
    SIGTERM or SIGHUP when a handler is set for them) that comes while a message is
    being written waits until that message is whole; the rest of the op list is not
    sent and the handler then runs, so the viewer keeps every whole message and takes
    later commands. If the viewer does not take the rest of the message within
    FINISH_SECONDS, or an exception cuts a message short some other way, the Viewer is
    marked broken: every later command raises a ViewerError that says so, and close()
    ends the viewer with a signal.

    Lifetime: the viewer ends with the Viewer. One dropped without close, or still
    open when the script ends, is ended (command 0, then a signal if it does not go),
    unless it was started with keep=True, which leaves the window up for the user;
    wait() waits for the user to close it."""

    def __init__(self, process: subprocess.Popen, log, binary: str, replaying: bool = False,
                 keep: bool = False):
        super().__init__()
        self.process = process
        self.binary = binary
        self.replaying = replaying
        self.keep = bool(keep)
        self._log = log
        self._to_child = process.stdin.fileno()
        self._from_child = process.stdout.fileno()
        # NOTE: written without blocking, so that a write can stop for a signal or a
        # viewer that has stopped reading.
        os.set_blocking(self._to_child, False)
        _widen_pipe(self._to_child)
        self._closed = False
        self._broken = None  # why the stream to the viewer was cut inside a message
        self._answers = threading.Lock()  # held while an answer to command 18 is awaited
        self._unread_answers = 0  # answers to command 18 not read yet
        self._events = collections.deque()  # events read while an answer was awaited
        self._asked_events = False  # report_events asked for some kind of event
        self._ready_kinds = 0  # the kinds of the viewer's answer to the overlay opt-in
        _open_viewers.add(self)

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

    @property
    def broken(self) -> Optional[str]:
        """Why the stream to the viewer was cut inside a message, or None while it is
        whole."""
        return self._broken

    def _write(self, pieces: Iterable) -> None:
        """Writes every piece whole (called with the lock held); a viewer gone is a
        ViewerError. Signals are held back while a message is half written (see the
        class's notes)."""
        if self._closed:
            raise ViewerError("the viewer has been closed")
        if self.replaying:
            raise ViewerError("a replaying viewer takes no commands")
        if self._broken:
            raise ViewerError(f"the stream to the viewer was cut inside a message "
                              f"({self._broken}): it takes no more commands; close() ends it")
        if isinstance(pieces, list) and len(pieces) == 1 and len(pieces[0]) <= _PIPE_BUF:
            # One short message: the pipe takes it whole or not at all.
            self._write_piece(memoryview(pieces[0]).cast("B"), None, atomic=True)
            return
        with _HeldSignals() as held:
            for piece in pieces:
                if not self._write_piece(memoryview(piece).cast("B"), held):
                    break

    def _write_piece(self, view: memoryview, held, atomic: bool = False) -> bool:
        """Writes the messages in view; False when a held signal stopped it at the end
        of a message. atomic: view is short enough to go whole or not at all."""
        fd = self._to_child
        position, size = 0, len(view)
        writing = False  # a write is under way whose count is not yet added
        try:
            while position < size:
                if held is not None and held.pending:
                    self._finish(view, position, message_end(view, position))
                    return False
                writing = True
                try:
                    n = os.write(fd, view[position:])
                except BlockingIOError:
                    n = 0
                position += n
                writing = False
                if n == 0:
                    select.select([], [fd], [], _POLL_SECONDS)
            return held is None or not held.pending
        except OSError as e:
            if e.errno in (errno.EPIPE, errno.EBADF):
                raise self._ended("has ended: it takes no more commands") from None
            if not atomic:
                self._cut(view, position, writing, e)
            raise
        except BaseException as e:
            if not atomic:
                self._cut(view, position, writing, e)
            raise

    def _cut(self, view: memoryview, position: int, writing: bool, error) -> None:
        """Marks the Viewer broken when an exception stopped a write inside a message (or
        during a write whose count it never learnt)."""
        if writing or message_end(view, position) != position:
            self._broken = f"{type(error).__name__} while a message was written"

    def _finish(self, view: memoryview, position: int, end: int) -> None:
        """Writes the rest of the message that ends at end, waiting FINISH_SECONDS at
        most; the Viewer is broken when it cannot."""
        fd = self._to_child
        deadline = time.monotonic() + FINISH_SECONDS
        while position < end:
            try:
                position += os.write(fd, view[position:end])
                continue
            except BlockingIOError:
                pass
            except OSError:
                self._broken = "a signal came, and the viewer did not take the rest of the message"
                return
            left = deadline - time.monotonic()
            if left <= 0:
                self._broken = (f"a signal came, and the viewer did not take the rest of "
                                f"the message within {FINISH_SECONDS} s")
                return
            select.select([], [fd], [], min(left, _POLL_SECONDS))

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
        with self._lock:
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
            self._note_ready(code, body)
            event = P.event_from(code, body)
            if event is not None:
                self._events.append(event)

    def _note_ready(self, code: int, body: bytes) -> None:
        """Notes the viewer's answer to the overlay opt-in when the message is one."""
        if code == P.OVERLAY_READY and len(body) == P.OVERLAY_READY_BYTES:
            self._ready_kinds = struct.unpack("<i", body)[0]

    @property
    def overlay_ready(self) -> bool:
        """The viewer said it draws the overlay (its answer to report_events with
        EVENTS_OVERLAY has been read: by query_view or while reading events, since it
        comes before any event)."""
        return bool(self._ready_kinds & P.EVENTS_OVERLAY)

    def query_view(self, timeout: float = 10.0) -> P.View:
        """Command 18: asks for the view frame and waits up to timeout seconds for the
        answer (TimeoutError after that; ViewerError when the viewer ends first). The
        viewer answers once its window has been shown and everything sent before has
        been carried out; answers to earlier send_query_view calls are skipped, and
        events that come before the answer are kept, in order, for events."""
        _check_timeout(timeout)
        deadline = time.monotonic() + timeout
        if not self._answers.acquire(timeout=timeout):
            raise TimeoutError("the viewer did not answer in time (another thread waits "
                               "for its answer)")
        try:
            self.send_query_view()
            while True:
                view = self._read_answer(deadline)
                with self._lock:
                    self._unread_answers -= 1
                    if self._unread_answers == 0:
                        return view
        finally:
            self._answers.release()

    def next_event(self, timeout: Optional[float] = None) -> Optional[Event]:
        """The next click (orv.protocol.Click) or key (orv.protocol.Key) the viewer
        reported after report_events: one kept by query_view, else the next to come
        within timeout seconds (None: no limit). None when none came in time or the
        viewer has ended (its status then tells). Answers to send_query_view calls not
        yet read are read and passed over."""
        if timeout is not None:
            _check_timeout(timeout, zero=True)
        deadline = None if timeout is None else time.monotonic() + timeout
        # NOTE: a query_view in another thread reads the same pipe; the two take turns.
        if not self._answers.acquire(timeout=-1 if timeout is None else timeout):
            return None
        try:
            return self._next_event_locked(deadline)
        finally:
            self._answers.release()

    def _next_event_locked(self, deadline: Optional[float]) -> Optional[Event]:
        """next_event's work, with the answers' lock held."""
        if self._events:
            return self._events.popleft()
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
            if code == P.CMD_FIT:
                with self._lock:
                    if self._unread_answers > 0:
                        self._unread_answers -= 1
                        continue
            self._note_ready(code, body)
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
        """Waits for the viewer to end by itself (its user closing the window): the way
        to leave the window up at the end of a script until the user is done with it.
        Its exit status; TimeoutError when it still runs after timeout seconds."""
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
        """Ends the viewer: command 0 (a replaying viewer, or one whose stream is broken,
        gets SIGTERM), then waits up to timeout seconds, and kills it after that. Returns
        its exit status; a viewer that had died before, that ended with a failure, or
        that would not end is a ViewerError."""
        if self._closed:
            return self.process.wait()
        ended_before = self.process.poll() is not None
        try:
            if self.replaying or self._broken:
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
            if self.replaying or self._broken:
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

    # -- lifetime --------------------------------------------------------------------

    def _end_unclosed(self) -> None:
        """Ends the viewer of a Viewer dropped or left open at exit (a kept one is only
        let go): command 0 when the stream is whole and the pipe takes it at once, else
        SIGTERM; a kill if it has not gone within two seconds. Never raises."""
        if getattr(self, "_closed", True):
            return
        self._closed = True
        if self.keep:
            self._release()  # the viewer reads the end of its input, as at exit
            return
        try:
            if self.process.poll() is None:
                quit_sent = False
                if not self.replaying and not self._broken and \
                        self._lock.acquire(blocking=False):
                    try:
                        message = _REPLY.pack(_wrap(self._sequence), 4, P.CMD_QUIT)
                        self._sequence += 1
                        quit_sent = os.write(self._to_child, message) == len(message)
                    except OSError:
                        pass
                    finally:
                        self._lock.release()
                if not quit_sent:
                    self.process.terminate()
                try:
                    self.process.wait(timeout=2.0)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
        except Exception:
            pass
        finally:
            self._release()

    def __del__(self) -> None:
        self._end_unclosed()


# The Viewers not yet closed, ended when the interpreter exits.
_open_viewers = weakref.WeakSet()


@atexit.register
def _end_open_viewers() -> None:
    for viewer in list(_open_viewers):
        viewer._end_unclosed()
