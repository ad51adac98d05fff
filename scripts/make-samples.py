#!/usr/bin/env python3
"""Writes the sample files of samples/ (standard library only, seeded, so every run
writes the same bytes): a drillhole set of three tables (collars, surveys, assays), a
block model, a point file and a pit-shell surface, all on one mine grid around
easting 512 000 and northing 7 000 000, where single-precision floats lose the
centimetre. Usage: make-samples.py [FOLDER] (default: samples/ beside scripts/)."""
import math
import os
import random
import sys

EAST, NORTH = 512000.0, 7000000.0  # south-west corner of the area
SIZE = 600.0                       # metres along east and north
TOP = 320.0                        # level of the ground in the middle


def ground(x, y):
    """Height of the ground at a local x, y (0..SIZE)."""
    return TOP + 12.0 * math.sin(x / 140.0) * math.cos(y / 170.0) + 0.02 * y


def pit(x, y):
    """Height of the pit shell: the ground, cut by a cone-shaped pit in the middle."""
    cx, cy = SIZE / 2, SIZE / 2 + 20
    r = math.hypot((x - cx) / 1.3, y - cy)
    floor = TOP - 140.0
    wall = floor + max(0.0, r - 60.0) * 0.9
    return min(ground(x, y), wall)


def grade(x, y, z):
    """A made-up gold grade (g/t): an inclined lens below the pit."""
    d = (z - (TOP - 170.0 + 0.25 * (x - SIZE / 2))) / 45.0
    lateral = math.hypot((x - SIZE / 2) / 220.0, (y - SIZE / 2) / 160.0)
    return max(0.0, 4.0 * math.exp(-d * d) * math.exp(-lateral * lateral * 2.0))


def write(folder, name, lines):
    path = os.path.join(folder, name)
    with open(path + ".tmp", "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(path + ".tmp", path)
    return path


def drillholes(rng, folder):
    collars = ["HOLEID,EAST,NORTH,RL,DEPTH"]
    surveys = ["HOLEID,DEPTH,AZIMUTH,DIP"]
    assays = ["HOLEID,FROM,TO,AU,CU"]
    n = 0
    for i in range(4):
        for j in range(3):
            n += 1
            hole = "DH%03d" % n
            x = 90.0 + 140.0 * i + rng.uniform(-15, 15)
            y = 110.0 + 190.0 * j + rng.uniform(-15, 15)
            z = ground(x, y)
            length = round(rng.uniform(220, 320), 1)
            collars.append("%s,%.2f,%.2f,%.2f,%.1f" % (hole, EAST + x, NORTH + y, z, length))
            azimuth = rng.uniform(0, 360)
            dip = -rng.uniform(55, 85)
            turn = rng.uniform(-0.08, 0.08)  # degrees per metre
            lift = rng.uniform(0.0, 0.04)
            depth = 0.0
            while depth <= length:
                surveys.append("%s,%.1f,%.2f,%.2f" % (hole, depth, azimuth % 360, dip))
                depth += 30.0
                azimuth += turn * 30.0
                dip = min(-30.0, dip + lift * 30.0)
            # Assays every 3 m below 20 m, with a few gaps and missing values.
            at = 20.0
            px, py, pz = x, y, z
            while at + 3.0 <= length:
                if rng.random() < 0.06:
                    at += 6.0  # a stretch not sampled
                    continue
                # An approximate position for the made-up grade (straight hole).
                d = math.radians(-dip)
                a = math.radians(azimuth)
                gx = px + math.cos(d) * math.sin(a) * at
                gy = py + math.cos(d) * math.cos(a) * at
                gz = pz - math.sin(d) * at
                au = grade(gx, gy, gz) * rng.uniform(0.6, 1.4)
                cu = 0.1 + 0.3 * au * rng.uniform(0.5, 1.0)
                au_text = "NA" if rng.random() < 0.03 else "%.3f" % au
                assays.append("%s,%.1f,%.1f,%s,%.3f" % (hole, at, at + 3.0, au_text, cu))
                at += 3.0
    write(folder, "collars.csv", collars)
    write(folder, "surveys.csv", surveys)
    write(folder, "assays.csv", assays)


def block_model(rng, folder):
    rows = ["XC,YC,ZC,XINC,YINC,ZINC,AU"]
    size = 20.0
    for i in range(30):
        for j in range(30):
            for k in range(14):
                x = (i + 0.5) * size
                y = (j + 0.5) * size
                z = TOP - 290.0 + (k + 0.5) * 15.0
                if z + 7.5 > pit(x, y):
                    continue  # mined out, or in the air: no cell reaches above the pit
                g = grade(x, y, z) * rng.uniform(0.8, 1.2)
                if g < 0.15:
                    continue  # waste is not in the model
                rows.append("%.2f,%.2f,%.2f,%.1f,%.1f,%.1f,%.3f" %
                            (EAST + x, NORTH + y, z, size, size, 15.0, g))
    write(folder, "blocks.csv", rows)
    return len(rows) - 1


def points(rng, folder):
    # Whitespace XYZ with a value: a survey of the ground, header-less.
    rows = ["# ground survey: east north elevation  moisture (%)"]
    for _ in range(800):
        x, y = rng.uniform(0, SIZE), rng.uniform(0, SIZE)
        rows.append("%.3f %.3f %.3f %.2f" % (EAST + x, NORTH + y, ground(x, y) + 1.5,
                                            rng.uniform(2, 14)))
    write(folder, "points.xyz", rows)


def surface(folder):
    # The pit shell as a grid of quads split into triangles, y up the grid.
    cells = 40
    step = SIZE / cells
    lines = ["# pit shell, %d x %d cells, mine-grid coordinates" % (cells, cells)]
    for j in range(cells + 1):
        for i in range(cells + 1):
            x, y = i * step, j * step
            lines.append("v %.3f %.3f %.3f" % (EAST + x, NORTH + y, pit(x, y)))
    for j in range(cells):
        for i in range(cells):
            a = j * (cells + 1) + i + 1
            b, c, d = a + 1, a + cells + 2, a + cells + 1
            lines.append("f %d %d %d" % (a, b, c))
            lines.append("f %d %d %d" % (a, c, d))
    write(folder, "pit.obj", lines)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "samples")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261222)
    drillholes(rng, folder)
    cells = block_model(rng, folder)
    points(rng, folder)
    surface(folder)
    print("make-samples: wrote %s (%d block cells)" % (os.path.normpath(folder), cells))


if __name__ == "__main__":
    main()
