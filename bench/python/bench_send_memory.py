"""The peak memory of the Python client sending a triangle mesh: the op list built from
the vertex and face arrays with Ops.triangles and sent with send_ops, measured from
/proc/self/status. Prints the bytes sent, the resident size before the op list was
built (the interpreter and the arrays), the peak from there to the end of the send,
and the peak over the bytes sent.

Usage: python3 bench_send_memory.py RECEIVER TRIANGLES
RECEIVER is the viewer binary (it needs a display, and holds the whole mesh itself),
or "sink" for a child that reads the messages and throws them away (a shell running
cat), for sizes the viewer's own memory would not fit beside the client's.
"""

import os
import sys

import orv
from bench_send_mesh import make_grid, memory


def main() -> int:
    receiver, triangles = sys.argv[1], int(sys.argv[2])
    columns = 1000
    vertices, faces = make_grid(columns, max(1, triangles // 2 // columns))
    if receiver == "sink":
        viewer = orv.spawn("/bin/sh", "-c", "exec cat >/dev/null")
    else:
        viewer = orv.spawn(receiver, "-geometry", "400x400+0+0")
        viewer.query_view(timeout=30)
    with viewer:
        viewer.begin_object("$wirefm$")
        before = memory(reset_peak=True)[0]
        ops = orv.Ops().triangles(vertices, faces, colour=2)
        sent = 16 * len(ops) + 16 * viewer.send_ops(ops)
        if receiver != "sink":
            viewer.query_view(timeout=600)
        peak = memory()[1]
    mb = 1024 * 1024
    print(f"python-memory triangles={len(faces)} receiver={os.path.basename(receiver)} "
          f"sent_mb={sent / mb:.0f} before_mb={before / mb:.0f} peak_mb={peak / mb:.0f} "
          f"peak/sent={peak / sent:.2f} (peak-before)/sent={(peak - before) / sent:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
