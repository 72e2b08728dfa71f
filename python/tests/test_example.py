"""The example script grades a folder as the module's apply does."""
import os
import pathlib
import subprocess
import sys

import numpy as np

import tintrix
from conftest import assert_same_bits

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "examples" / "grade_folder.py"
WARM = SCRIPT.parent / "warm.txs"


def run_example(*args):
    return subprocess.run([sys.executable, str(SCRIPT), *map(str, args)], capture_output=True, text=True, env=os.environ)


def test_grade_folder_grades_every_image_with_the_scene(tmp_path, rng):
    source, target = tmp_path / "in", tmp_path / "out"
    source.mkdir()
    images = {"a.png": rng.integers(0, 256, (9, 11, 4), dtype=np.uint8),
              "b.exr": rng.uniform(0, 1, (7, 5, 3)).astype(np.float16)}
    for name, image in images.items():
        tintrix.write_image(source / name, image)
    (source / "notes.txt").write_text("not an image")

    done = run_example(source, target, "--scene", WARM, "--set", "gamma=1.5", "--time", 2)
    assert done.returncode == 0, done.stderr
    grade = tintrix.load(WARM)
    grade["gamma"] = 1.5
    for name, image in images.items():
        assert_same_bits(tintrix.read_image(target / name), grade.apply(image, time=2))
    assert sorted(p.name for p in target.iterdir()) == ["a.png", "b.exr"]


def test_grade_folder_reports_a_bad_parameter_in_one_line(tmp_path):
    (tmp_path / "in").mkdir()
    done = run_example(tmp_path / "in", tmp_path / "out", "--set", "gamma=20")
    assert (done.returncode, done.stderr) == (2, "grade_folder: gamma=20: out of range 0.01 to 10\n")
    done = run_example(tmp_path / "in", tmp_path / "out", "--set", "gama=2")
    assert (done.returncode, done.stderr) == (2, "grade_folder: no parameter named 'gama'; did you mean gamma?\n")
