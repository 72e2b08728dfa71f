"""Shared helpers: the built tintrix program, and random parameter sets both sides can take."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import zlib

import numpy as np
import pytest

import tintrix

BUILD = pathlib.Path(os.environ.get("TX_BUILD_DIR", pathlib.Path(__file__).resolve().parents[2] / "build"))
PROGRAM = BUILD / "bin" / "tintrix"


@pytest.hookimpl(tryfirst=True)
def pytest_configure(config):
    """tmp_path under a folder of this run's own, removed at its end: pytest's numbered folders in
    the system's temporary folder are shared by every run of the user, which clean up each other's."""
    if not config.option.basetemp:
        config.tx_basetemp = tempfile.mkdtemp(prefix="tintrix_pytest_")
        config.option.basetemp = config.tx_basetemp


def pytest_unconfigure(config):
    if hasattr(config, "tx_basetemp"):
        shutil.rmtree(config.tx_basetemp, ignore_errors=True)


def run_program(*args, stdin=""):
    """Runs the built program; returns its standard output, failing the test on any error."""
    done = subprocess.run([str(PROGRAM), *map(str, args)], input=stdin, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


def random_settings(rng, count=14):
    """Random values for `count` scalar parameters, as name -> (value, text): stages mostly on, values
    inside their ranges and, for the unbounded ones, within a grade's reach of the default; the red
    offset always among them, so that the grade changes every image."""
    scalars = [p for p in tintrix.params() if p["type"] in ("float", "int", "bool") and p["name"] != "old_file_mode"]
    settings = {"rgba_on": (True, "1")}
    for i in rng.choice(len(scalars), size=count, replace=False):
        p = scalars[i]
        if p["type"] == "bool":
            v = bool(rng.random() < (0.8 if p["name"].endswith("_on") else 0.4))
            settings[p["name"]] = (v, "1" if v else "0")
        elif p["type"] == "int":
            low, high = p["range"]
            v = int(rng.integers(low, high + 1))
            settings[p["name"]] = (v, str(v))
        else:
            low, high = p["range"]
            if high - low > 1000:
                low, high = p["default"] - 150, p["default"] + 150
            v = np.float32(rng.uniform(low, high))
            settings[p["name"]] = (float(v), str(v))  # NumPy prints the shortest text of the float
    v = np.float32(rng.uniform(5, 40))
    settings["red_off"] = (float(v), str(v))
    return settings


def assert_same_bits(got, expected):
    """Equal dtype, shape and bytes (NaNs included), with a readable report when not."""
    assert got.dtype == expected.dtype and got.shape == expected.shape
    np.testing.assert_array_equal(np.ascontiguousarray(got).view(np.uint8), np.ascontiguousarray(expected).view(np.uint8))


def set_args(settings):
    args = []
    for name, (_, text) in settings.items():
        args += ["--set", f"{name}={text}"]
    return args


def map_with(settings):
    return tintrix.Map(**{name: value for name, (value, _) in settings.items()})


@pytest.fixture
def rng(request):
    """Random numbers seeded by the test's name: different for each test, the same on every run."""
    return np.random.default_rng(zlib.crc32(request.node.name.encode()))
