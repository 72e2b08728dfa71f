"""What a Python user reaches for: names suggested on a slip, NumPy's default dtypes and grey arrays,
refusals that say the fix, metadata kept, a readable repr, the version and the program's type names."""
import json
import struct
import zlib

import numpy as np
import pytest

import tintrix
from conftest import assert_same_bits, run_program


@pytest.mark.parametrize("action,message", [
    (lambda m: m["gama"], "no parameter named 'gama'; did you mean gamma?"),
    (lambda m: m.__setitem__("hsl_hue_of", 3), "no parameter named 'hsl_hue_of'; did you mean hsl_hue_off?"),
    (lambda m: m.keys("contrst", {}), "no parameter named 'contrst'; did you mean contrast?"),
    (lambda m: m.set_map("red_of_tex", "checker"), "no map slot named 'red_of_tex'; did you mean red_off_tex?"),
    (lambda m: m["saturation"], 'did you mean hsl_sat_off ("HSL Saturation Offset"), hsl_sat_gain'),
    (lambda m: tintrix.Map(gama=1), "no parameter named 'gama'; did you mean gamma?"),
])
def test_a_mistyped_name_is_a_key_error_naming_the_nearest(action, message):
    with pytest.raises(KeyError) as e:
        action(tintrix.Map())
    assert message in e.value.args[0]


def test_set_map_with_a_mistyped_kind_suggests_the_kind(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    m = tintrix.Map()
    for spec, kind in [("chekcer:4", "checker"), ("gradeint:u", "gradient"), ("nosie", "noise")]:
        with pytest.raises(ValueError, match=f"did you mean {kind}\\?"):
            m.set_map("src_tex", spec)
    assert m["src_tex"] is None


def test_params_has_the_types_and_descriptions_of_params_json():
    program = {p["name"]: p for p in json.loads(run_program("params", "--json"))["parameters"] if p["name"]}
    module = tintrix.params()
    assert [p["name"] for p in module] == list(program)
    for p in module:
        assert p["type"] == program[p["name"]]["type"]
        assert p["description"] == program[p["name"]]["description"] and len(p["description"].split()) >= 4
    assert {p["type"] for p in module} == {"float", "integer", "boolean", "colour", "map"}
    # The class's own help says what each parameter does.
    gamma = next(p for p in module if p["name"] == "gamma")
    assert "gamma: " + gamma["description"] in tintrix.Map.__doc__


def test_the_version_is_the_programs():
    assert run_program("--version").splitlines()[0] == "tintrix " + tintrix.__version__
    with pytest.raises(AttributeError):
        tintrix.no_such_thing


def test_repr_shows_what_differs_from_the_defaults(tmp_path):
    assert repr(tintrix.Map()) == "<tintrix.Map>"
    m = tintrix.Map(gamma=1.2, hsl_on=True, pre_on=False, red_chan=3, src_color=(0.5, 0.25, 1))
    m.keys("hsl_hue_off", {0: 0, 48: 360})
    m.set_map("red_off_tex", "checker")
    m["contrast"] = 100  # its default: not shown
    text = repr(m)
    assert text.startswith("<tintrix.Map src_color=(0.5, 0.25, 1), pre_on=False, gamma=1.2, hsl_on=True, "
                           "hsl_hue_off={0: 0, 48: 360}, red_chan=3, red_off_tex='") and "Checker" in text
    assert "contrast" not in text
    m.save(tmp_path / "g.txs")
    assert repr(tintrix.load(tmp_path / "g.txs")).endswith(f", path={str(tmp_path / 'g.txs')!r}>")


def test_float64_arrays_are_taken_as_float32():
    rng = np.random.default_rng(5)
    m = tintrix.Map(hsl_on=True, hsl_hue_off=40, gamma=1.3)
    image = rng.uniform(0, 1, size=(7, 9, 3))
    got = m.apply(image)
    assert got.dtype == np.float32
    assert_same_bits(got, m.apply(image.astype(np.float32)))
    colours = rng.uniform(0, 1, size=(5, 4))
    assert_same_bits(m.eval(colours), m.eval(colours.astype(np.float32)))


# Doubles at the edges of single precision: beyond it, rounding to its largest value or to
# infinity, below its smallest normal and subnormal, and the values that are no number at all.
EDGE_DOUBLES = [1e300, -1e300, np.nan, -np.nan, np.inf, -np.inf, 3.4028235e38, 3.40282356e38, 3.4028236e38,
                1e-40, -1e-45, 7e-46, 1e-50, -0.0, 0.1, 1 / 3, 0.5, 2.0000001]


@pytest.mark.parametrize("channels", [3, 4])
@pytest.mark.parametrize("layout", ["contiguous", "strided"])
def test_float64_values_are_read_as_astype_float32_reads_them(channels, layout):
    rng = np.random.default_rng(11)
    image = np.resize(np.array(EDGE_DOUBLES), (37, 61, channels)) * rng.choice([1.0, -3.0, 1e-30], size=(37, 61, 1))
    if layout == "strided":
        image = image[::2, ::-1]
    m = tintrix.Map(hsl_on=True, hsl_hue_off=40, gamma=1.3, rgba_on=True, red_off=5)
    with np.errstate(over="ignore"):
        expected = m.apply(image.astype(np.float32))
    got = m.apply(image, threads=3)
    assert got.dtype == np.float32
    assert_same_bits(got, expected)


def test_float64_arrays_are_graded_into_a_float32_out_even_over_their_own_memory():
    rng = np.random.default_rng(6)
    image = rng.uniform(-0.5, 1.5, size=(9, 11, 4))
    m = tintrix.Map(hsv_on=True, hsv_hue_off=30, gamma=0.8)
    expected = m.apply(image.astype(np.float32))
    out = np.empty(image.shape, np.float32)
    assert m.apply(image, out=out) is out
    assert_same_bits(out, expected)
    # The first half of the image's own bytes, as float32.
    over = image.reshape(-1).view(np.float32)[:image.size].reshape(image.shape)
    assert m.apply(image, out=over) is over
    assert_same_bits(over, expected)
    with pytest.raises(TypeError, match=r"^apply: out: expected .* of the image's shape \(9, 11, 4\) and dtype float32; "
                                        r"got a float64 array"):
        m.apply(image, out=np.empty_like(image))


@pytest.mark.parametrize("shape", [(6, 5), (6, 5, 1)])
@pytest.mark.parametrize("dtype", [np.uint8, np.float32])
def test_grey_arrays_are_graded_as_grey_files_are(shape, dtype):
    grey = (np.arange(30).reshape(shape) * 8).astype(dtype)
    if dtype == np.float32:
        grey = grey / np.float32(255)
    m = tintrix.Map(rgba_on=True, red_off=10, hsv_on=True, hsv_hue_off=30)
    rgb = np.repeat(grey.reshape(6, 5, 1), 3, axis=2)
    got = m.apply(grey)
    assert got.shape == (6, 5, 3)
    assert_same_bits(got, m.apply(rgb))


def test_write_image_refuses_a_type_the_format_would_narrow_unless_a_depth_is_given(tmp_path):
    image = np.linspace(0, 1, 4 * 3 * 3, dtype=np.float32).reshape(4, 3, 3)
    out = tmp_path / "out.png"
    with pytest.raises(ValueError) as e:
        tintrix.write_image(out, image)
    assert str(e.value) == f"{out}: this format cannot hold float32 pixels; give depth='uint8' or 'uint16' to convert"
    assert not out.exists()
    for depth in ("uint8", "uint16"):
        tintrix.write_image(out, image, depth=depth)
        assert tintrix.read_image(out).dtype == depth
    with pytest.raises(ValueError, match="cannot hold float16 pixels; it holds 'uint8' or 'uint16'"):
        tintrix.write_image(out, image, depth="float16")
    with pytest.raises(ValueError, match="depth='int8': expected"):
        tintrix.write_image(out, image, depth="int8")
    tintrix.write_image(tmp_path / "out.exr", image)  # a format that holds it


def png_with_text(width, height):
    """A grey-ramp RGB PNG with a gAMA chunk and a tEXt comment, written by hand."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes((x * 40) % 256 for x in range(width) for _ in range(3)) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"tEXt", b"Comment\0graded on set") +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def test_read_image_gives_the_metadata_and_write_image_keeps_it(tmp_path):
    source = tmp_path / "plate.png"
    source.write_bytes(png_with_text(6, 4))
    image, metadata = tintrix.read_image(source, metadata=True)
    assert_same_bits(image, tintrix.read_image(source))
    assert metadata.dtype == "uint8" and metadata.path == str(source)
    assert metadata.attributes["Comment"] == "graded on set"
    graded = tintrix.Map(hsl_on=True, hsl_hue_off=90).apply(image)
    tintrix.write_image(tmp_path / "kept.png", graded, metadata=metadata)
    tintrix.write_image(tmp_path / "bare.png", graded)
    kept = tintrix.read_image(tmp_path / "kept.png", metadata=True)[1].attributes
    bare = tintrix.read_image(tmp_path / "bare.png", metadata=True)[1].attributes
    for name in ("Comment", "oiio:Gamma"):
        assert kept[name] == metadata.attributes[name]
        assert name not in bare


def test_a_frame_offset_grades_frame_f_at_the_scenes_frame_f_minus_n():
    m = tintrix.Map(hsv_on=True)
    m.keys("hsv_hue_off", {0: 0, 10: 90})
    image = np.linspace(0, 1, 5 * 4 * 3, dtype=np.float32).reshape(5, 4, 3)
    assert_same_bits(m.apply(image, time=1004, frame_offset=1000), m.apply(image, time=4))
    assert_same_bits(m.preview(8, time=1004, frame_offset=1000), m.preview(8, time=4))
    assert not np.array_equal(m.apply(image, time=1004), m.apply(image, time=4))
    with pytest.raises(ValueError, match="frame_offset=20000000: expected"):
        m.apply(image, time=1, frame_offset=20000000)


def test_a_scene_time_beyond_what_its_ticks_hold_is_refused():
    # 160 ticks a frame in 32 bits: the scene's frames run from -13421772 to 13421772.
    m = tintrix.Map(gamma=1.0)
    m.keys("gamma", {0: 1.0, 10: 2.0})
    image = np.linspace(0, 1, 3 * 2 * 3, dtype=np.float32).reshape(3, 2, 3)
    last = m.apply(image, time=10)
    assert not np.array_equal(last, m.apply(image, time=0))
    assert_same_bits(m.apply(image, time=3421772, frame_offset=-10000000), last)
    assert_same_bits(m.preview(4, time=-3421772, frame_offset=10000000), m.preview(4, time=0))
    for call in (lambda: m.apply(image, time=10000000, frame_offset=-10000000),
                 lambda: m.preview(4, time=10000000, frame_offset=-10000000)):
        with pytest.raises(ValueError, match=r"time=10000000\.0: with frame_offset=-10000000 it is the scene's frame 20000000, outside"):
            call()
    with pytest.raises(ValueError, match="scene's frame -13421774, outside the scene's frames -13421772 to 13421772"):
        m.apply(image, time=-3421774, frame_offset=10000000)
