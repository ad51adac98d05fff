"""The package installs with pip from the tree without fetching anything, and the
installed copy is the one imported."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Install(unittest.TestCase):
    def test_pip_install_without_build_isolation(self):
        with tempfile.TemporaryDirectory() as folder:
            # From a copy, so the build leaves nothing behind in the tree.
            source = os.path.join(folder, "python")
            shutil.copytree(os.path.join(ROOT, "python"), source,
                            ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
            target = os.path.join(folder, "site")
            run = subprocess.run([sys.executable, "-m", "pip", "install", "--no-index",
                                  "--no-build-isolation", "--no-deps", "--target", target,
                                  source], capture_output=True, text=True, timeout=170)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            env = dict(os.environ, PYTHONPATH=target)
            probe = subprocess.run(
                [sys.executable, "-c", "import orv; print(orv.__file__); "
                 "print(orv.Ops().vector(1, 2, 3).to_bytes().hex())"],
                capture_output=True, text=True, cwd=folder, env=env, timeout=60)
            self.assertEqual(probe.returncode, 0, probe.stderr)
            where, units = probe.stdout.split()
            self.assertTrue(where.startswith(target), where)
            self.assertEqual(units, "0000803f0000004000004040" + "08000000")


if __name__ == "__main__":
    unittest.main()
