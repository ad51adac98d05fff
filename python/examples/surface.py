import os
import numpy as np
import orv

x, y = np.meshgrid(np.linspace(-1, 1, 80), np.linspace(-1, 1, 80))
vertices, faces = orv.height_grid(0.3 * np.sin(3 * x) * np.cos(2 * y), (-1, 1), (-1, 1))
heights = vertices[faces, 2].mean(axis=1)        # one value per triangle
scene = orv.Scene()                              # the commands kept in memory, no window
scene.colours(orv.ramp(16))                      # colour table entries 1 to 16
surface = orv.Ops().triangles(vertices, faces, values=heights, colours=(1, 16))
scene.add_object("$wirefm$", surface)            # begin, send the ops, show
scene.set_camera(azimuth=0.6, dip=0.9, distance=4, depth=(-1, -8))
if os.environ.get("DISPLAY"):                    # a window to turn with the mouse
    with orv.spawn() as viewer:                  # build/orv of this tree, $ORV, or PATH
        scene.send_to(viewer)                    # the same commands, in order
        view = viewer.query_view()               # the view frame as a named record
else:
    view = scene.query_view()                    # answered by orvrender, no X server
print(f"azimuth {view.azimuth:.2f}, dip {view.dip:.2f}, looking at {view.target}")
picture = scene.picture(width=800, height=600)   # drawn in memory by orvrender
picture.save("surface.png")                      # .png: the bytes, .array(): the pixels
print(f"surface.png: {picture.width} x {picture.height}")
