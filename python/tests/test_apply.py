"""apply, eval, swatch and preview give the bits the tintrix program gives for the same input."""
import numpy as np
import pytest

import tintrix
from conftest import assert_same_bits, map_with, random_settings, run_program, set_args

# The stored types, each in a file format that keeps it, with and without alpha.
CASES = [
    ("uint8", ".png", 3), ("uint8", ".tif", 4),
    ("uint16", ".tif", 3), ("uint16", ".png", 4),
    ("float16", ".exr", 3), ("float16", ".exr", 4),
    ("float32", ".exr", 3), ("float32", ".tif", 4),
]


def random_image(rng, dtype, channels, height=19, width=23):
    """Odd sizes, so that no row is a whole number of vector lanes; floats also outside 0..1."""
    shape = (height, width, channels)
    if dtype == "uint8":
        return rng.integers(0, 256, size=shape, dtype=np.uint8)
    if dtype == "uint16":
        return rng.integers(0, 65536, size=shape, dtype=np.uint16)
    return rng.uniform(-0.25, 1.5, size=shape).astype(dtype)


@pytest.mark.parametrize("dtype,ext,channels", CASES)
def test_apply_equals_the_program_byte_for_byte(tmp_path, rng, dtype, ext, channels):
    image = random_image(rng, dtype, channels)
    settings = random_settings(rng)
    source, out = tmp_path / f"in{ext}", tmp_path / f"out{ext}"
    tintrix.write_image(source, image)
    # The file holds exactly the array, so the program and the module start from the same pixels.
    assert_same_bits(tintrix.read_image(source), image)

    run_program("apply", source, out, "--quiet", "--threads", 3, *set_args(settings))
    expected = tintrix.read_image(out)
    got = map_with(settings).apply(image, threads=2)

    assert got.dtype == image.dtype and got.shape == image.shape
    assert_same_bits(got, expected)
    assert not np.array_equal(got, image), "the random grade should change the image"


def test_apply_at_a_time_equals_the_program_on_that_frame(tmp_path, rng):
    image = random_image(rng, "float32", 3)
    tintrix.write_image(tmp_path / "in.0007.exr", image)
    keys = "--set", "hsl_on=1", "--set", "hsl_hue_off=-90@0,120@12"
    run_program("apply", tmp_path / "in.####.exr", tmp_path / "out.####.exr", "--frames", "7-7", "--quiet", *keys)
    m = tintrix.Map(hsl_on=True)
    m.keys("hsl_hue_off", {0: -90.0, 12: 120.0})
    got = m.apply(image, time=7)
    assert_same_bits(got, tintrix.read_image(tmp_path / "out.0007.exr"))
    assert got.tobytes() != m.apply(image, time=0).tobytes()


def test_apply_leaves_the_array_and_the_source_slot_alone(rng):
    image = random_image(rng, "float32", 4)
    before = image.copy()
    m = tintrix.Map(gamma=2.0)
    m.set_map("src_tex", "checker")
    m.apply(image)
    assert np.array_equal(image, before)
    assert "Checker" in m["src_tex"]


@pytest.mark.parametrize("dtype", ["uint8", "uint16", "float16", "float32"])
@pytest.mark.parametrize("channels", [3, 4])
def test_apply_into_out_or_in_place_equals_a_new_array(rng, dtype, channels):
    # Rows longer than the converter's run of pixels.
    image = random_image(rng, dtype, channels, height=5, width=301)
    m = map_with(random_settings(rng))
    expected = m.apply(image)
    out = np.empty_like(image)
    assert m.apply(image, out=out) is out
    assert_same_bits(out, expected)
    assert m.apply(image, out=image) is image
    assert_same_bits(image, expected)


def _read_only(a):
    b = np.empty_like(a)
    b.setflags(write=False)
    return b


@pytest.mark.parametrize("make,error,message", [
    (lambda a: np.empty((5, 6, 4), np.float32), TypeError, r"got a float32 array of shape \(5, 6, 4\)$"),
    (lambda a: np.empty_like(a, dtype=np.float16), TypeError, "got a float16 array"),
    (lambda a: np.asfortranarray(np.empty_like(a)), TypeError, r"got a float32 array .* \(not C-contiguous\)$"),
    (_read_only, TypeError, r"got a float32 array of shape \(5, 7, 4\) \(read-only\)$"),
    ([1.0], TypeError, "got a list$"),
])
def test_an_out_that_does_not_fit_is_refused_naming_what_fits(make, error, message):
    image = np.zeros((5, 7, 4), np.float32)
    with pytest.raises(error, match=r"^apply: out: expected a C-contiguous, writeable array of the image's shape "
                                    r"\(5, 7, 4\) and dtype float32; " + message):
        tintrix.Map().apply(image, out=make(image) if callable(make) else make)


def test_an_out_that_overlaps_the_image_without_being_it_is_refused():
    big = np.zeros((6, 7, 4), np.float32)
    with pytest.raises(ValueError, match="^apply: out: shares memory with the image without being it"):
        tintrix.Map(gamma=2.0).apply(big[:-1], out=big[1:])
    assert not big.any()


# How a host that keeps images as floats takes the result: (image dtype, channels, round_to,
# premultiply, channels of out), and the plain result made into what that form must hold.
def _as_read(stored):
    # The image library reads a stored integer as the value times the reciprocal of its top.
    top = np.float32(np.iinfo(stored.dtype).max) if stored.dtype.kind == "u" else None
    return stored.astype(np.float32) * (np.float32(1) / top) if top else stored.astype(np.float32)


def _with_alpha(rgb_or_rgba, channels):
    if rgb_or_rgba.shape[2] == channels:
        return rgb_or_rgba
    return np.concatenate([rgb_or_rgba, np.ones(rgb_or_rgba.shape[:2] + (1,), np.float32)], axis=2)


def _premultiplied(px):
    out = px.copy()
    out[..., :3] *= px[..., 3:4]
    return out


HOST_FORMS = [
    ("uint8", 4, "uint8", False, 4, lambda plain: _as_read(plain)),
    ("uint8", 3, "uint8", False, 4, lambda plain: _with_alpha(_as_read(plain), 4)),
    ("uint8", 3, "uint8", False, 3, lambda plain: _as_read(plain)),
    ("uint16", 4, "uint16", True, 4, lambda plain: _premultiplied(_as_read(plain))),
    ("float32", 4, None, True, 4, _premultiplied),
    ("float32", 3, None, True, 4, lambda plain: _with_alpha(plain, 4)),  # nothing to premultiply by
    ("float32", 4, "half", False, 4, lambda plain: plain.astype(np.float16).astype(np.float32)),
    ("float32", 4, "float", False, 4, lambda plain: plain),
]


@pytest.mark.parametrize("dtype,channels,round_to,premultiply,out_channels,expected", HOST_FORMS)
def test_a_result_handed_over_as_a_host_holds_it_is_the_plain_result_converted(rng, dtype, channels, round_to,
                                                                                  premultiply, out_channels, expected):
    image = random_image(rng, dtype, channels, height=13, width=301)  # rows longer than a converted run
    m = map_with(random_settings(rng))
    if round_to == "half":
        plain = m.apply(image)
    else:
        plain = m.apply(image.astype(round_to) if round_to and dtype != round_to else image)
    want = expected(plain)
    out = np.full(image.shape[:2] + (out_channels,), np.nan, np.float32)
    got = m.apply(image, out=out, round_to=round_to, premultiply=premultiply, threads=3)
    assert got is out
    assert_same_bits(got, want)
    assert_same_bits(m.apply(image, round_to=round_to, premultiply=premultiply)[..., :channels], want[..., :channels])


@pytest.mark.parametrize("image, kwargs, error, message", [
    (np.zeros((2, 3, 4), np.uint8), dict(round_to="int8"), ValueError, r"^round_to='int8': expected uint8, uint16, half or float"),
    (np.zeros((2, 3, 4), np.uint8), dict(round_to=8), TypeError, r"^round_to=8: expected a str or None"),
    (np.zeros((2, 3, 3), np.uint8), dict(out=np.zeros((2, 3, 4), np.uint8)), TypeError,
     r"^apply: out: four channels for an RGB image need a float32 result"),
    (np.zeros((2, 3, 4), np.uint8), dict(round_to="uint8", out=np.zeros((2, 3, 4), np.uint8)), TypeError,
     r"^apply: out: expected .* of the image's shape \(2, 3, 4\) and dtype float32"),
])
def test_a_host_form_that_does_not_fit_is_refused(image, kwargs, error, message):
    with pytest.raises(error, match=message):
        tintrix.Map().apply(image, **kwargs)


def test_a_rounded_result_over_its_own_image_in_another_layout_is_refused():
    # The bytes would be overwritten by floats before they are read: even from the same address.
    memory = np.zeros(4 * 5 * 4 * 4, np.uint8)
    out = memory.view(np.float32).reshape(4, 5, 4)
    image = memory[:4 * 5 * 4].reshape(4, 5, 4)
    image[:] = 200
    with pytest.raises(ValueError, match="^apply: out: shares memory with the image without being it"):
        tintrix.Map().apply(image, round_to="uint8", out=out)
    assert (image == 200).all()


def test_apply_takes_arrays_that_are_not_contiguous(rng):
    image = random_image(rng, "uint16", 4, height=10, width=12)
    m = tintrix.Map(hsv_sat_off=-30)
    view = image[::2, ::-1]
    assert m.apply(view).tobytes() == m.apply(np.ascontiguousarray(view)).tobytes()


def test_the_thread_count_does_not_change_the_result(rng):
    image = random_image(rng, "float32", 3, height=64, width=48)
    m = map_with(random_settings(rng))
    assert m.apply(image, threads=1).tobytes() == m.apply(image, threads=7).tobytes()


def test_eval_equals_the_program(rng):
    settings = random_settings(rng)
    colours = rng.uniform(-0.5, 1.5, size=(64, 4)).astype(np.float32)
    lines = "".join(" ".join(str(v) for v in row) + "\n" for row in colours)
    printed = run_program("eval", *set_args(settings), stdin=lines)
    expected = np.array([[np.float32(v) for v in line.split()] for line in printed.splitlines()], dtype=np.float32)
    got = map_with(settings).eval(colours)
    assert_same_bits(got, expected)


@pytest.mark.parametrize("spec", ["checker:4", "noise:2:9", "0.2,0.4,0.6,0.5"])
def test_swatch_equals_the_program(rng, spec):
    settings = random_settings(rng)
    printed = run_program("eval", "--swatch", "--map", f"src_tex={spec}", *set_args(settings))
    expected = np.array([np.float32(v) for v in printed.split()], dtype=np.float32)
    m = map_with(settings)
    m.set_map("src_tex", spec)
    assert_same_bits(np.array(m.swatch(), dtype=np.float32), expected)


def test_preview_equals_the_program(tmp_path, rng):
    settings = random_settings(rng)
    out = tmp_path / "preview.exr"
    run_program("preview", out, "--size", 24, "--map", "src_tex=gradient:v", *set_args(settings))
    m = map_with(settings)
    m.set_map("src_tex", "gradient:v")
    got = m.preview(24)
    assert got.shape == (24, 24, 4) and got.dtype == np.float32
    assert_same_bits(got, tintrix.read_image(out))


def test_integer_and_half_values_survive_a_file_round_trip(tmp_path):
    # Every uint8 value, a sweep of uint16 and every finite half: read_image gives back what was
    # written, so comparing files through it compares the stored values.
    arrays = [
        np.arange(256, dtype=np.uint8).repeat(3).reshape(16, 16, 3),
        np.arange(0, 65536, 7, dtype=np.uint16)[: 97 * 31 * 3].reshape(97, 31, 3),
    ]
    halves = np.arange(65536, dtype=np.uint16).view(np.float16)
    halves = halves[np.isfinite(halves)].reshape(124, 128, 4)
    arrays.append(halves)
    for i, (a, ext) in enumerate(zip(arrays, [".png", ".tif", ".exr"])):
        path = tmp_path / f"a{i}{ext}"
        tintrix.write_image(path, a)
        assert_same_bits(tintrix.read_image(path), a)


@pytest.mark.parametrize("bad", [
    np.zeros((4, 4, 3), dtype=np.int32),
    np.zeros((4, 4, 3), dtype=">f4"),
    np.zeros((4, 4), dtype=np.int16),
    np.zeros((4, 4, 2), dtype=np.float32),
    np.zeros((4, 4, 5), dtype=np.uint8),
    np.zeros((1, 4, 4, 3), dtype=np.float32),
    np.zeros((0, 4, 3), dtype=np.float32),
    [[[0.0, 0.0, 0.0]]],
])
def test_an_image_of_the_wrong_shape_or_dtype_is_a_type_error_naming_what_is_expected(bad):
    with pytest.raises(TypeError) as e:
        tintrix.Map().apply(bad)
    assert str(e.value).startswith(
        "apply: expected an H x W (grey), H x W x 1, x 3 or x 4 array of float32, uint8, uint16, float16 or float64; "
        "got a ")


@pytest.mark.parametrize("bad", [
    # N x 3 is taken (R G B, alpha 1); two or five channels are not.
    np.zeros((4, 2), dtype=np.float32), np.zeros((4, 5), dtype=np.float32), np.zeros((4, 4), dtype=np.float16), np.zeros(4, dtype=np.float32), (1, 2, 3, 4),
])
def test_colours_of_the_wrong_shape_or_dtype_are_a_type_error(bad):
    with pytest.raises(TypeError, match=r"^eval: expected an N x 4 float32 \(or float64\) array of colours R G B A; got a "):
        tintrix.Map().eval(bad)


@pytest.mark.parametrize("kwargs,error,message", [
    ({"threads": 0}, ValueError, "threads=0: expected a count from 1 to 1024"),
    ({"threads": 2**70}, ValueError, "expected a count from 1 to 1024"),
    ({"threads": 2.0}, TypeError, "threads=2.0: expected an integer"),
    ({"time": float("inf")}, ValueError, "time=inf: not a time in frames"),
])
def test_a_bad_thread_count_or_time_is_refused(kwargs, error, message):
    with pytest.raises(error, match=message):
        tintrix.Map().apply(np.zeros((2, 2, 3), np.float32), **kwargs)
