"""Grading in a working space from Python: the same bits as `tintrix apply --from --working --to`."""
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
    ({"from_space": "ACEScg"}, "from_space needs working_space"),
    ({"from_space": "ACEScg", "working_space": "ACES cg"}, "--working ACES cg: no colour space of that name"),
    ({"from_space": "ACEScg", "working_space": "Raw", "config": "/no/such.ocio"}, "not a usable colour config"),
])
def test_bad_spaces_are_value_errors(kwargs, says):
    with pytest.raises(ValueError, match=says):
        tintrix.Map().apply(np.zeros((2, 2, 3), np.float32), **kwargs)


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
