"""A real notebook executed by nbconvert on an IPython kernel of this Python, with no X
server named: it builds a scene with the client and shows its picture, and the PNG in
the executed notebook's output cell has the scene's pixels."""

import base64
import json
import os
import subprocess
import sys
import tempfile
import unittest

import orv

BACKGROUND = (0.2, 0.4, 0.6)
MARK = (1.0, 0.5, 0.0)

SCENE_CELL = f"""\
import orv
scene = orv.Scene()
scene.colours([{BACKGROUND}, {MARK}])
scene.background(1)
scene.add_object("$points$", orv.Ops().points([(0, 0, 0)], colour=2, size=40))
scene.set_camera(azimuth=0.5, dip=0.6)
"""
SHOW_CELL = "scene.picture(width=160, height=120)"


def rgb255(colour):
    return tuple(round(255 * c) for c in colour)


def cell(number: int, source: str) -> dict:
    return {"cell_type": "code", "execution_count": None, "id": f"cell-{number}",
            "metadata": {}, "outputs": [], "source": source}


class Notebook(unittest.TestCase):
    def test_picture_shown_inline(self):
        with tempfile.TemporaryDirectory() as folder:
            # NOTE: a Jupyter kernel of its own that runs this very Python, and Jupyter's
            # folders in the temporary folder, so nothing outside it is read or written.
            kernel = os.path.join(folder, "data", "kernels", "orv-test")
            os.makedirs(kernel)
            with open(os.path.join(kernel, "kernel.json"), "w") as f:
                json.dump({"argv": [sys.executable, "-m", "ipykernel_launcher", "-f",
                                    "{connection_file}"],
                           "display_name": "orv test", "language": "python"}, f)
            notebook = os.path.join(folder, "scene.ipynb")
            with open(notebook, "w") as f:
                json.dump({"cells": [cell(1, SCENE_CELL), cell(2, SHOW_CELL)],
                           "metadata": {"kernelspec": {"name": "orv-test",
                                                       "display_name": "orv test",
                                                       "language": "python"}},
                           "nbformat": 4, "nbformat_minor": 5}, f)
            env = dict(os.environ, JUPYTER_PATH=os.path.join(folder, "data"),
                       JUPYTER_DATA_DIR=os.path.join(folder, "data"),
                       JUPYTER_CONFIG_DIR=os.path.join(folder, "config"),
                       JUPYTER_RUNTIME_DIR=os.path.join(folder, "runtime"),
                       IPYTHONDIR=os.path.join(folder, "ipython"),
                       JUPYTER_PLATFORM_DIRS="1")
            env.pop("DISPLAY", None)
            env.pop("ORV_TEST_DISPLAY", None)
            run = subprocess.run([sys.executable, "-m", "nbconvert", "--to", "notebook",
                                  "--execute", "--ExecutePreprocessor.timeout=120",
                                  "--output", "executed.ipynb", notebook],
                                 env=env, cwd=folder, capture_output=True, text=True,
                                 timeout=240)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(os.path.join(folder, "executed.ipynb")) as f:
                executed = json.load(f)
        first, second = executed["cells"]
        self.assertEqual(first["outputs"], [])
        [output] = second["outputs"]
        self.assertEqual(output["output_type"], "execute_result")
        # NOTE: the file keeps a long text as a list of lines.
        text, encoded = ("".join(output["data"][kind]) for kind in ("text/plain", "image/png"))
        self.assertTrue(text.startswith("<orv.Picture 160 x 120"), text)
        png = base64.b64decode(encoded)
        picture = orv.Picture(png)
        self.assertEqual(picture.size, (160, 120))
        self.assertEqual(picture.pixel(80, 60), rgb255(MARK))
        self.assertEqual(picture.pixel(2, 2), rgb255(BACKGROUND))
        # The same scene drawn here: the same pixels.
        here = {}
        exec(SCENE_CELL, here)
        self.assertEqual(here["scene"].picture(width=160, height=120), picture)


if __name__ == "__main__":
    unittest.main()
