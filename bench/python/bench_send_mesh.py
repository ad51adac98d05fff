"""Times the Python client sending a triangle mesh to a running viewer: the op list built
from the vertex and face arrays with Ops.triangles (a face normal and three vertices per
triangle), sent with send_ops, then a view query. total_ms runs from the first op built
to the query's answer, send_ms from the first message. The mesh is the height grid of
bench_send_mesh.cpp.

Usage: python3 bench_send_mesh.py VIEWER [TRIANGLES [RUNS]]   (ORV_NO_NUMPY=1 for the
plain-Python path; needs a display)
"""

import math
import sys
import time

import orv
from orv import _numpy


def memory(reset_peak: bool = False):
    """(resident bytes, peak resident bytes) of this process from /proc/self/status;
    reset_peak first makes the peak the present size (Linux's clear_refs)."""
    if reset_peak:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
    figures = {}
    with open("/proc/self/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                figures[key] = int(value.split()[0]) * 1024
    return figures["VmRSS"], figures["VmHWM"]


def make_grid(columns: int, rows: int):
    """Vertices and faces of the grid, as numpy arrays when numpy is in use."""
    np = _numpy.numpy()
    if np is not None:
        x = (-1.0 + 2.0 * np.arange(columns + 1) / columns).astype(np.float32)
        y = (-1.0 + 2.0 * np.arange(rows + 1) / rows).astype(np.float32)
        gx, gy = np.meshgrid(x, y)
        xd = -1.0 + 2.0 * np.arange(columns + 1) / columns
        yd = -1.0 + 2.0 * np.arange(rows + 1) / rows
        gz = (0.2 * np.sin(3 * xd)[None, :] * np.cos(2 * yd)[:, None]).astype(np.float32)
        vertices = np.stack([gx.ravel(), gy.ravel(), gz.ravel()], axis=1)
        j, i = np.meshgrid(np.arange(rows), np.arange(columns), indexing="ij")
        a = (j * (columns + 1) + i).ravel()
        b, c = a + 1, a + columns + 1
        d = c + 1
        faces = np.stack([a, b, d, a, d, c], axis=1).reshape(-1, 3).astype(np.int32)
        return vertices, faces
    vertices = []
    for j in range(rows + 1):
        for i in range(columns + 1):
            x, y = -1.0 + 2.0 * i / columns, -1.0 + 2.0 * j / rows
            vertices.append((x, y, 0.2 * math.sin(3 * x) * math.cos(2 * y)))
    faces = []
    for j in range(rows):
        for i in range(columns):
            a = j * (columns + 1) + i
            b, c = a + 1, a + columns + 1
            faces.append((a, b, c + 1))
            faces.append((a, c + 1, c))
    return vertices, faces


def main() -> int:
    viewer_path = sys.argv[1]
    triangles = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    columns = 1000
    rows = max(1, triangles // 2 // columns)
    vertices, faces = make_grid(columns, rows)
    totals, sends = [], []
    for _ in range(runs):
        with orv.spawn(viewer_path, "-geometry", "400x400+0+0") as viewer:
            viewer.query_view(timeout=30)  # the window is up
            viewer.begin_object("$wirefm$")
            start = time.perf_counter()
            ops = orv.Ops().triangles(vertices, faces, colour=2)
            first_message = time.perf_counter()
            viewer.send_ops(ops)
            viewer.query_view(timeout=120)
            end = time.perf_counter()
            totals.append(1000 * (end - start))
            sends.append(1000 * (end - first_message))
    totals.sort()
    sends.sort()
    path = "numpy" if _numpy.numpy() is not None else "plain"
    print(f"python-{path} triangles={len(faces)} runs={runs} total_ms={totals[runs // 2]:.1f} "
          f"send_ms={sends[runs // 2]:.1f} (medians)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
