"""The wheel (make wheel) installed by pip into a fresh virtual environment that sees the system's site
packages: it carries the plug-in, the libraries, the config and the chart, and grades as the program does."""
import os
import pathlib
import shutil
import subprocess
import sys

import numpy as np
import pytest

import tintrix
from conftest import BUILD, assert_same_bits, run_program

SYSTEM_PYTHON = "/usr/bin/python3"
WHEELS = sorted((BUILD / "dist").glob("tintrix-*.whl"))
# What the venv's interpreter runs: the chart shipped in the wheel graded by the wheel's module, saved
# as an array for the build's module to compare, and where the module and its files were found.
GRADE = """
import pathlib, sys
import numpy as np
import tintrix
native = pathlib.Path(tintrix.__file__).parent / "tintrix_native"
chart = tintrix.read_image(native / "chart.png")
m = tintrix.Map(gamma=1.7, rgba_on=True, red_off=12.0, hsl_on=True, hsl_hue_off=40.0)
np.save(sys.argv[1], m.apply(chart, threads=2))
np.save(sys.argv[2], m.apply(chart.astype(np.float32) / np.float32(255), threads=2,
                             from_space="sRGB - Texture", working_space="ACEScg"))
print(tintrix.__file__)
print(native / "chart.png")
print(sorted(p.name for p in native.iterdir()))
print("\\n".join(sorted({line.split()[-1] for line in open("/proc/self/maps") if "libtx" in line or ".dlm" in line})))
"""


def clean_environment():
    """The venv's interpreter finds the module where pip put it, never the build's."""
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME", "VIRTUAL_ENV")}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return env


@pytest.mark.skipif(not WHEELS, reason="no wheel in build/dist (make wheel needs patchelf)")
@pytest.mark.skipif(not os.path.exists(SYSTEM_PYTHON) or bool(os.environ.get("LD_PRELOAD")),
                    reason="needs Debian's python3, uninstrumented (the wheel's copies carry no sanitizer runtime)")
def test_the_wheel_in_a_fresh_environment_grades_the_chart_as_the_program_does(tmp_path):
    assert len(WHEELS) == 1, WHEELS
    venv = tmp_path / "venv"
    env = clean_environment()
    subprocess.run([SYSTEM_PYTHON, "-m", "venv", "--system-site-packages", "--without-pip", str(venv)],
                   check=True, env=env)
    python = venv / "bin" / "python"
    # Offline: the wheel file alone, its numpy the system's.
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-index", "--no-cache-dir",
                           "--disable-pip-version-check", "--quiet", str(WHEELS[0])],
                          capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stdout + done.stderr

    # Moved after installing, as a relocatable environment may be, and run from elsewhere.
    moved = tmp_path / "moved"
    shutil.move(str(venv), str(moved))
    python = moved / "bin" / "python"
    graded, managed = tmp_path / "graded.npy", tmp_path / "managed.npy"
    done = subprocess.run([str(python), "-c", GRADE, str(graded), str(managed)], capture_output=True, text=True,
                          env=env, cwd="/")
    assert done.returncode == 0, done.stderr
    module, chart, native, *loaded = done.stdout.splitlines()
    site = moved / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}" / "site-packages"
    assert pathlib.Path(module).parent == site
    assert native == str(sorted(["Tintrix.dlm", "chart.png", "libtximageio.so", "libtxplatform.so", "tintrix.ocio"]))
    # Every library of ours that ran is the environment's copy.
    assert sorted(loaded) == sorted(str(site / "tintrix_native" / name)
                                    for name in ["Tintrix.dlm", "libtximageio.so", "libtxplatform.so"])

    settings = ["--set", "gamma=1.7", "--set", "rgba_on=1", "--set", "red_off=12", "--set", "hsl_on=1",
                "--set", "hsl_hue_off=40"]
    run_program("apply", chart, tmp_path / "program.png", "--quiet", "--threads", 2, *settings)
    assert_same_bits(np.load(graded), tintrix.read_image(tmp_path / "program.png"))
    # The shipped config, found inside the environment: the chart as floats, in a working space.
    tintrix.write_image(tmp_path / "chart.exr", tintrix.read_image(chart).astype(np.float32) / np.float32(255))
    run_program("apply", tmp_path / "chart.exr", tmp_path / "program.exr", "--quiet", "--threads", 2,
                "--from", "sRGB - Texture", "--working", "ACEScg", *settings)
    assert_same_bits(np.load(managed), tintrix.read_image(tmp_path / "program.exr"))
    assert not np.array_equal(np.load(graded), tintrix.read_image(chart)), "the grade should change the chart"
