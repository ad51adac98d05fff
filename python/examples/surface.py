import numpy as np
import orv

x, y = np.meshgrid(np.linspace(-1, 1, 80), np.linspace(-1, 1, 80))
vertices, faces = orv.height_grid(0.3 * np.sin(3 * x) * np.cos(2 * y), (-1, 1), (-1, 1))
heights = vertices[faces, 2].mean(axis=1)        # one value per triangle
with orv.spawn() as viewer:                      # build/orv of this tree, $ORV, or PATH
    viewer.colours(orv.ramp(16))                 # colour table entries 1 to 16
    surface = orv.Ops().triangles(vertices, faces, values=heights, colours=(1, 16))
    viewer.add_object("$wirefm$", surface)       # begin, send the ops, show
    viewer.set_camera(azimuth=0.6, dip=0.9, distance=4, depth=(-1, -8))
    view = viewer.query_view()                   # the view frame as a named record
print(f"azimuth {view.azimuth:.2f}, dip {view.dip:.2f}, looking at {view.target}")
