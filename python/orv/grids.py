"""Triangle meshes from height grids, for Ops.triangles."""

from typing import Tuple

from . import _check, _numpy


def height_grid(heights, x_range: Tuple[float, float] = (0.0, 1.0),
                y_range: Tuple[float, float] = (0.0, 1.0)):
    """The vertices and faces of a surface over a rows x columns grid of heights (row j
    at y, column i at x, both spread evenly over their ranges; at least 2 x 2): two
    triangles per cell, counter-clockwise seen from above. numpy arrays (float64 n x 3,
    int32 m x 3) when numpy is in use, else lists of tuples."""
    x0, x1 = _check.vector("x_range", x_range, 2)
    y0, y1 = _check.vector("y_range", y_range, 2)
    np = _numpy.numpy()
    if np is not None:
        from .ops import _real_array
        z = _real_array(np, "heights", heights).astype(np.float64, copy=False)
        if z.ndim != 2 or z.shape[0] < 2 or z.shape[1] < 2:
            raise ValueError(f"heights must be a grid of at least 2 x 2, not of shape {z.shape}")
        if not np.isfinite(z).all():
            raise ValueError("heights must be finite")
        rows, columns = z.shape
        gx, gy = np.meshgrid(np.linspace(x0, x1, columns), np.linspace(y0, y1, rows))
        vertices = np.column_stack([gx.ravel(), gy.ravel(), z.ravel()])
        j, i = np.meshgrid(np.arange(rows - 1), np.arange(columns - 1), indexing="ij")
        a = (j * columns + i).ravel()
        b, c = a + 1, a + columns
        faces = np.stack([a, b, c + 1, a, c + 1, c], axis=1).reshape(-1, 3).astype(np.int32)
        return vertices, faces
    try:
        z = [[_check.f64(f"heights[{j}][{i}]", v) for i, v in enumerate(row)]
             for j, row in enumerate(heights)]
    except TypeError:
        raise ValueError("heights must be a grid (a sequence of rows) of numbers") from None
    rows = len(z)
    columns = len(z[0]) if rows else 0
    if rows < 2 or columns < 2 or any(len(row) != columns for row in z):
        raise ValueError("heights must be a grid of at least 2 x 2 with rows of one length")
    vertices = [(x0 + (x1 - x0) * i / (columns - 1), y0 + (y1 - y0) * j / (rows - 1), z[j][i])
                for j in range(rows) for i in range(columns)]
    faces = []
    for j in range(rows - 1):
        for i in range(columns - 1):
            a = j * columns + i
            b, c = a + 1, a + columns
            faces.append((a, b, c + 1))
            faces.append((a, c + 1, c))
    return vertices, faces
