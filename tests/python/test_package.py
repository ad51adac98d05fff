"""The package installs with pip from the tree without fetching anything, and the
installed copy is the one imported; the version is the tree's one VERSION everywhere."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def tree_version():
    with open(os.path.join(ROOT, "VERSION"), encoding="ascii") as f:
        return f.read().strip()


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
                [sys.executable, "-c", "import importlib.metadata, orv; print(orv.__file__); "
                 "print(orv.Ops().vector(1, 2, 3).to_bytes().hex()); print(orv.__version__); "
                 "print(importlib.metadata.version('orv'))"],
                capture_output=True, text=True, cwd=folder, env=env, timeout=60)
            self.assertEqual(probe.returncode, 0, probe.stderr)
            where, units, version, metadata_version = probe.stdout.split()
            self.assertTrue(where.startswith(target), where)
            self.assertEqual(units, "0000803f0000004000004040" + "08000000")
            # The installed copy carries the tree's version, in its code and its metadata.
            self.assertEqual((version, metadata_version), (tree_version(),) * 2)


class Version(unittest.TestCase):
    def test_the_build_and_the_package_read_the_one_version(self):
        import orv
        version = tree_version()
        self.assertRegex(version, r"^[0-9]+\.[0-9]+\.[0-9]+$")
        self.assertEqual(orv.__version__, version)
        # The project version CMake configured the build with (the window title's and
        # the tools' --version), handed over by the test's environment.
        self.assertEqual(os.environ.get("ORV_PROJECT_VERSION"), version)
        run = subprocess.run([os.environ["ORVDEMO"], "--version"], capture_output=True,
                             text=True, timeout=60)
        self.assertEqual((run.returncode, run.stdout), (0, "orvdemo " + version + "\n"))


if __name__ == "__main__":
    unittest.main()
