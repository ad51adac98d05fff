"""Opens a surface in true mine-grid coordinates, waits for three clicks on it and
prints what was under each: the object's name and the point in true coordinates.

    PYTHONPATH=python /usr/bin/python3 python/examples/picks.py
"""
import numpy as np
import orv

# A hill near easting 512 000, northing 7 001 000, sent relative to a local origin so
# that the floats on the wire keep their centimetres.
origin = (512000.0, 7001000.0, 300.0)
x, y = np.meshgrid(np.linspace(-200, 200, 60), np.linspace(-200, 200, 60))
local, faces = orv.height_grid(40 * np.exp(-(x**2 + y**2) / 20000), (-200, 200), (-200, 200))
heights = local[faces, 2].mean(axis=1)
with orv.spawn(None, "-geometry", "600x500+0+0") as viewer:
    viewer.colours(orv.ramp(16))
    viewer.add_object("hill", orv.Ops().triangles(local, faces, values=heights,
                                                  colours=(1, 16)))
    viewer.fit_box((-200, -200, 0), (200, 200, 40), azimuth=0.5, dip=0.9, width=600, height=500)
    viewer.report_events(orv.protocol.EVENTS_CLICKS)
    viewer.query_view()  # answered once the window is up and everything sent is taken
    print("click three times in the window", flush=True)
    for click in viewer.clicks(3):
        if click.hit:
            e, n, z = click.true_point(origin)
            print(f"{click.name} at E {e:.2f} N {n:.2f} RL {z:.2f} "
                  f"(pixel {click.x},{click.y})", flush=True)
        else:
            print(f"nothing at pixel {click.x},{click.y}", flush=True)
