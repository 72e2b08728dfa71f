"""How calls are taken: colours of three or four channels, keywords named as the program names options."""
import shutil
import subprocess
import warnings

import numpy as np
import pytest

import tintrix
from conftest import run_program


def test_eval_takes_rgb_as_alpha_one_as_the_program_does(rng):
    rgb = rng.uniform(-0.5, 2.0, size=(64, 3)).astype(np.float32)
    m = tintrix.Map(gamma=1.4, pre_invert=True, hsl_on=True, hsl_sat_gain=130.0)
    rgba = np.concatenate([rgb, np.ones((64, 1), np.float32)], axis=1)
    got = m.eval(rgb)
    assert got.shape == (64, 4) and got.dtype == np.float32
    assert got.tobytes() == m.eval(rgba).tobytes()
    lines = "".join("%r %r %r\n" % tuple(float(v) for v in c) for c in rgb)
    printed = run_program("eval", "--set", "gamma=1.4", "--set", "pre_invert=1", "--set", "hsl_on=1",
                          "--set", "hsl_sat_gain=130", stdin=lines)
    expected = np.array([[float(v) for v in line.split()] for line in printed.splitlines()], np.float32)
    assert got.tobytes() == expected.tobytes()


@pytest.mark.parametrize("shape", [(4,), (3, 2), (3, 5), (2, 3, 4)])
def test_eval_refuses_other_shapes(shape):
    with pytest.raises(TypeError, match="an N x 3 array"):
        tintrix.Map().eval(np.zeros(shape, np.float32))


@pytest.mark.parametrize("call,says", [
    (lambda m: m.apply(np.zeros((2, 2, 3), np.float32), tme=3), "apply() got an unexpected keyword argument 'tme'; did you mean time?"),
    (lambda m: m.apply(np.zeros((2, 2, 3), np.float32), working="ACEScg"), "'working'; did you mean "),
    (lambda m: m.eval(np.zeros((1, 4), np.float32), tiem=1), "eval() got an unexpected keyword argument 'tiem'; did you mean time?"),
    (lambda m: m.preview(szie=8), "did you mean size?"),
    (lambda m: m.keys("gamma", kyes={}), "did you mean keys?"),
    (lambda m: tintrix.read_image("chart.png", metdata=True), "read_image() got an unexpected keyword argument 'metdata'; did you mean metadata?"),
    (lambda m: m.apply(np.zeros((2, 2, 3), np.float32), colour=1), "'colour'; it takes clamp_negative, config, display, frame_offset, from_space"),
])
def test_a_misspelt_keyword_names_the_one_meant(call, says):
    with pytest.raises(TypeError) as raised:
        call(tintrix.Map())
    text = str(raised.value)
    assert says in text
    assert "incompatible function arguments" not in text and "\n" not in text


def test_a_wrong_type_still_gets_the_binding_librarys_message():
    with pytest.raises(TypeError, match="incompatible function arguments"):
        tintrix.Map().preview(size="big")


def test_read_image_says_when_it_leaves_channels_out(tmp_path):
    if shutil.which("oiiotool") is None:
        pytest.skip("oiiotool (openimageio-tools) is not installed")
    path = tmp_path / "passes.exr"
    subprocess.run(["oiiotool", "--pattern", "constant:color=0.1,0.2,0.3,1,0.5,0.7", "3x2", "6", "--chnames",
                    "R,G,B,A,Z,mask", "-d", "float", "-o", str(path)], check=True)
    with pytest.warns(UserWarning, match=r"2 channels beyond colour and alpha .* metadata=True\) keeps them"):
        image = tintrix.read_image(path)
    assert image.shape == (2, 3, 4)
    # With the metadata they travel on, and write_image puts them back.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        image, metadata = tintrix.read_image(path, metadata=True)
        tintrix.write_image(tmp_path / "again.exr", image, metadata=metadata)
    info = subprocess.run(["oiiotool", "--info", "-v", str(tmp_path / "again.exr")], capture_output=True, text=True,
                          check=True).stdout
    assert "R, G, B, A, Z, mask" in info
