"""Grading in a working space from Python: the same bits as `tintrix apply --from --working --to`."""
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import tintrix
from conftest import BUILD, run_program

SHIPPED = BUILD / "share" / "tintrix" / "tintrix.ocio"


def test_colorspaces_lists_what_the_program_lists(tmp_path):
    listed = run_program("colorspaces", "--config", SHIPPED).splitlines()
    assert tintrix.colorspaces(config=SHIPPED) == listed[1:]
    assert tintrix.colorspaces(config=str(SHIPPED))[:5] == [
        "ACES2065-1", "ACEScg", "Linear Rec.709 (sRGB)", "sRGB - Texture", "Raw"]


@pytest.mark.parametrize("from_space,working,to", [
    ("sRGB - Texture", "ACEScg", None),
    ("ACES2065-1", "Linear Rec.709 (sRGB)", "ACEScg"),
])
def test_managed_apply_equals_the_program(tmp_path, rng, from_space, working, to):
    image = rng.uniform(0.0, 2.0, size=(13, 17, 4)).astype(np.float32)
    tintrix.write_image(tmp_path / "in.exr", image)
    m = tintrix.Map(gamma=1.3, hsl_on=True, hsl_sat_gain=140.0)
    args = ["apply", tmp_path / "in.exr", tmp_path / "out.exr", "--quiet", "--set", "gamma=1.3", "--set", "hsl_on=1",
            "--set", "hsl_sat_gain=140", "--from", from_space, "--working", working, "--config", SHIPPED]
    if to:
        args += ["--to", to]
    run_program(*args)
    got = m.apply(image, from_space=from_space, working_space=working, to_space=to, config=SHIPPED)
    expected = tintrix.read_image(tmp_path / "out.exr")
    assert got.tobytes() == expected.tobytes()
    assert not np.array_equal(got, m.apply(image)), "the conversions change the result"


@pytest.mark.parametrize("kwargs,says", [
    ({"working_space": "ACEScg"}, "working_space needs from_space"),
    ({"from_space": "ACEScg"}, "from_space ACEScg: needs working_space"),
    ({"from_space": "ACEScg", "working_space": "ACES cg"}, "working_space ACES cg: no colour space of that name"),
    ({"from_space": "ACEScg", "working_space": "Raw", "config": "/no/such.ocio"}, "not a usable colour config"),
])
def test_bad_spaces_are_value_errors(kwargs, says):
    with pytest.raises(ValueError, match=says):
        tintrix.Map().apply(np.zeros((2, 2, 3), np.float32), **kwargs)


@pytest.mark.parametrize("output", [
    {"display": "sRGB", "view": "ACES 1.0 - SDR Video"},
    {"display": "sRGB"},
    {"view": "ACES 1.0 - SDR Video", "look": "Blue Light Artifact Fix"},
    {"to_space": "Linear Rec.709 (sRGB)", "look": "ACES 1.3 Reference Gamut Compression"},
])
def test_display_view_and_look_equal_the_program(tmp_path, rng, output):
    image = rng.uniform(0.0, 8.0, size=(11, 7, 4)).astype(np.float32)
    tintrix.write_image(tmp_path / "in.exr", image)
    options = {"display": "--display", "view": "--view", "look": "--look", "to_space": "--to"}
    args = ["apply", tmp_path / "in.exr", tmp_path / "out.exr", "--quiet", "--set", "gamma=1.3", "--from", "ACEScg",
            "--working", "ACEScct", "--config", SHIPPED]
    for key, value in output.items():
        args += [options[key], value]
    run_program(*args)
    m = tintrix.Map(gamma=1.3)
    got = m.apply(image, from_space="ACEScg", working_space="ACEScct", config=SHIPPED, **output)
    assert got.tobytes() == tintrix.read_image(tmp_path / "out.exr").tobytes()


@pytest.mark.parametrize("kwargs,says", [
    ({"display": "sRGB"}, "display sRGB: needs working_space"),
    ({"look": "Blue Light Artifact Fix"}, "look Blue Light Artifact Fix: needs working_space"),
    ({"from_space": "ACEScg", "working_space": "ACEScg", "display": "sRGB", "to_space": "ACEScg"},
     "to_space ACEScg and display sRGB: give one"),
    ({"from_space": "ACEScg", "working_space": "ACEScg", "display": "sRBG"}, "display sRBG: .*did you mean sRGB"),
    ({"from_space": "ACEScg", "working_space": "ACEScg", "look": "film"},
     "look film: no look of that name .* its looks: "),
])
def test_bad_displays_views_and_looks_are_value_errors(kwargs, says):
    with pytest.raises(ValueError, match=says):
        tintrix.Map().apply(np.zeros((2, 2, 3), np.float32), config=SHIPPED, **kwargs)


LUT_CONFIG = """ocio_profile_version: 2.1
search_path: luts
roles: {default: plain}
file_rules:
  - !<Rule> {name: Default, colorspace: default}
displays:
  d:
    - !<View> {name: v, colorspace: plain}
colorspaces:
  - !<ColorSpace> {name: plain}
  - !<ColorSpace> {name: lut, to_scene_reference: !<FileTransform> {src: fifo.spi1d}}
"""


@pytest.mark.parametrize("call,says", [
    ("tintrix.colorspaces(config='fifo.ocio')", "fifo.ocio: not a usable colour config: the file is a FIFO"),
    ("os.environ['OCIO'] = 'fifo.ocio'; tintrix.colorspaces()", "$OCIO fifo.ocio: not a usable colour config"),
    ("tintrix.colorspaces(config='/dev/zero')", "the file is a character device"),
    ("tintrix.Map().apply(np.zeros((2, 2, 3), np.float32), from_space='lut', working_space='plain', config='lut.ocio')",
     "luts/fifo.spi1d it names is a FIFO"),
])
def test_a_config_or_lut_that_is_no_regular_file_is_a_value_error_not_a_hang(tmp_path, call, says):
    """Run apart, within a deadline: a read of a FIFO would hold the interpreter, which no signal ends."""
    (tmp_path / "luts").mkdir()
    os.mkfifo(tmp_path / "fifo.ocio")
    os.mkfifo(tmp_path / "luts" / "fifo.spi1d")
    (tmp_path / "lut.ocio").write_text(LUT_CONFIG)
    # The address space bounded, so that a file read without end fails soon rather than filling the memory.
    # (Not under the address sanitizer, which reserves far more address space than that; the
    # deadline still bounds the case there.)
    limit = "" if "asan" in os.environ.get("LD_PRELOAD", "") else "resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))\n"
    script = ("import os, resource, numpy as np, tintrix\n" + limit +
              f"try:\n    {call}\n    print('returned')\n"
              "except ValueError as e:\n    print('raised', e)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, cwd=tmp_path,
                          env={**os.environ, "OCIO": ""}, timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.startswith("raised") and says in done.stdout, done.stdout + done.stderr[-2000:]


def test_results_that_are_not_finite_warn_and_keep_their_bits():
    # Pure ACEScg green leaves sRGB's gamut: negative there, and the gamma makes NaN of it.
    image = np.full((3, 5, 3), 0.4, dtype=np.float32)
    image[1, 2] = (0.0, 0.9, 0.0)
    m = tintrix.Map(gamma=1.1)
    spaces = dict(from_space="ACEScg", working_space="sRGB - Texture", config=SHIPPED)
    with pytest.warns(tintrix.NonFiniteWarning, match=r"1 pixel of the result is not finite \(1 NaN, 0 infinite\), "
                      r"the first at x 2 y 1: likely the conversion .*; clamp_negative=True clamps"):
        got = m.apply(image, **spaces)
    assert issubclass(tintrix.NonFiniteWarning, RuntimeWarning)
    assert np.isnan(got[1, 2]).any() and np.isfinite(np.delete(got.reshape(-1, 3), 7, axis=0)).all()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        clamped = m.apply(image, clamp_negative=True, **spaces)
    assert np.isfinite(clamped).all()
    with pytest.raises(ValueError, match="clamp_negative needs working_space"):
        m.apply(image, clamp_negative=True)
