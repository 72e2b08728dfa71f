"""Map.bake writes the LUT `tintrix bake` writes for the same options, and reports what the program
prints, in the module's words for its options."""
import pathlib
import re

import pytest

import tintrix
from conftest import run_program

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def in_python_words(line):
    """A line of the program's, with its options named as Map.bake's keywords name them."""
    line = re.sub(r"--domain (\S+) (\S+)", r"domain=(\1, \2)", line)
    return line.replace("--1d", "one_d=True").replace("--from ", "from_space ")


# file, the program's options, Map.bake's keywords, the map's parameters (as --set and as values)
CASES = [
    ("grade.cube", ["--size", "17"], dict(size=17), {"gamma": ("1.2", 1.2), "hsl_on": ("1", True), "hsl_hue_off": ("30", 30.0)}),
    ("linear.clf", ["--size", "17", "--domain", "0", "16"], dict(size=17, domain=(0, 16)), {"gamma": ("1.1", 1.1)}),
    ("curves.cube", ["--1d", "--alpha", "0.5"], dict(one_d=True, alpha=0.5), {"gamma": ("1.3", 1.3)}),
    ("curves.clf", ["--1d"], dict(one_d=True), {"red_off": ("10", 10.0)}),
    ("plain.spi3d", ["--size", "9", "--time", "3"], dict(size=9, time=3), {"gamma": ("0.8", 0.8)}),
    ("managed.clf", ["--size", "17", "--working", "ACEScct", "--from", "ACEScg", "--to", "sRGB - Texture"],
     dict(size=17, working_space="ACEScct", from_space="ACEScg", to_space="sRGB - Texture"), {"gamma": ("1.2", 1.2)}),
    ("shown.cube", ["--size", "9", "--domain", "0", "16", "--working", "ACEScg", "--from", "ACEScg", "--display", "sRGB",
                    "--clamp-negative", "--threads", "2"],
     dict(size=9, domain=(0, 16), working_space="ACEScg", from_space="ACEScg", display="sRGB", clamp_negative=True,
          threads=2), {"gamma": ("1.2", 1.2)}),
    ("narrow.cube", ["--size", "9", "--domain", "0.2", "1"], dict(size=9, domain=(0.2, 1)), {}),
]


@pytest.mark.parametrize("name, options, keywords, params", CASES, ids=[c[0] for c in CASES])
def test_the_lut_and_the_report_equal_the_program(tmp_path, name, options, keywords, params):
    path = tmp_path / name
    sets = [a for p, (text, _) in params.items() for a in ("--set", f"{p}={text}")]
    printed = run_program("bake", path, *options, *sets).splitlines()
    written = path.read_bytes()
    path.unlink()

    report = tintrix.Map(**{p: value for p, (_, value) in params.items()}).bake(path, **keywords)
    assert path.read_bytes() == written
    assert report.lines == [in_python_words(line) for line in printed]
    assert str(report) == "\n".join(report.lines)
    assert report.path == str(path)

    # The numbers are the ones the lines tell.
    assert report.lines[-1] == (f"bake: max error {report.max_error:.6g}, mean error {report.mean_error:.6g} over "
                                f"{report.colours} colours (size {report.size}, {report.format})")
    assert report.lines[-1] in written.decode()
    told = {m[1]: (float(m[2]) / 100, int(m[3])) for m in
            (re.match(r"bake: (.+): max error (\S+)%, mean \S+% of each colour's largest channel over (\d+) colours$", line)
             for line in report.lines) if m}
    assert told.keys() == report.ranges.keys() and told
    for range_name, (max_error, colours) in told.items():
        assert report.ranges[range_name]["colours"] == colours
        assert report.ranges[range_name]["max_error"] == pytest.approx(max_error, rel=5e-3, abs=1e-12)
    assert sum(r["colours"] for r in report.ranges.values()) <= report.colours
    assert all(note in report.lines for note in report.notes)
    assert report.each_channel_alone == any("maps each channel alone" in note for note in report.notes)
    assert (report.clamped_colours > 0) == any("lies outside the domain" in note for note in report.notes)


def test_a_scene_bakes_as_the_program_bakes_it(tmp_path):
    scene = EXAMPLES / "hue_cycle.txs"
    path = tmp_path / "scene.cube"
    printed = run_program("bake", path, "--scene", scene, "--time", "12", "--size", "9").splitlines()
    written = path.read_bytes()
    path.unlink()
    report = tintrix.load(scene).bake(path, time=12, size=9)
    assert path.read_bytes() == written
    assert report.lines == [in_python_words(line) for line in printed]


@pytest.mark.parametrize("keywords, error, says", [
    (dict(size=500), ValueError, "size=500: expected a lattice size from 2 to 129"),
    (dict(size=1), ValueError, "size=1: expected a lattice size"),
    (dict(size=17.0), TypeError, "size=17.0: expected an integer"),
    (dict(domain=(1, 0)), ValueError, "domain=(1, 0): expected two finite numbers, LO below HI"),
    (dict(domain=(0, 0.0001)), ValueError, "domain=(0, 0.0001): HI - LO must be at least 0.001"),
    (dict(domain=(0, 2e6)), ValueError, "domain=(0, 2000000.0): LO and HI must lie from -1000000 to 1000000"),
    (dict(domain=(0, float("nan"))), ValueError, "domain=(0, nan): expected two finite numbers"),
    (dict(domain=(0, 1, 2)), TypeError, "domain=(0, 1, 2): expected (LO, HI)"),
    (dict(alpha=float("inf")), ValueError, "alpha=inf: expected a finite number"),
    (dict(threads=0), ValueError, "threads=0: expected a count from 1 to 1024"),
    (dict(time=1e12), ValueError, "time=1000000000000.0"),
    (dict(working_space="ACEScg"), ValueError, "working_space ACEScg needs from_space"),
    (dict(to_space="ACEScg"), ValueError, "to_space ACEScg: needs working_space"),
    (dict(clamp_negative=True), ValueError, "clamp_negative=True: needs working_space"),
    (dict(working_space="ACEScgg", from_space="ACEScg"), ValueError, "working_space ACEScgg: no colour space"),
    (dict(working_space="ACEScg", from_space="ACEScg", to_space="ACEScg", display="sRGB"), ValueError,
     "to_space ACEScg and display sRGB: give one"),
    (dict(one_d=True, hsl=True), ValueError, "one_d=True: the grade mixes the channels"),
])
def test_bad_values_name_their_keyword_and_write_nothing(tmp_path, keywords, error, says):
    m = tintrix.Map(gamma=1.2)
    if keywords.pop("hsl", False):
        m["hsl_on"], m["hsl_hue_off"] = True, 30
    path = tmp_path / "bad.cube"
    with pytest.raises(error) as raised:
        m.bake(path, **keywords)
    assert says in str(raised.value)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("name, error, says", [
    ("grade.txt", ValueError, "not a LUT format bake writes (.txt); name a .cube, .clf or .spi3d file"),
    ("missing/grade.cube", OSError, "does not exist"),
    ("folder.cube", OSError, "is a folder"),
])
def test_a_path_that_cannot_be_written_is_refused_before_grading(tmp_path, name, error, says):
    (tmp_path / "folder.cube").mkdir()
    with pytest.raises(error) as raised:
        tintrix.Map().bake(tmp_path / name)
    assert str(raised.value).startswith(str(tmp_path / name) + ": ") and says in str(raised.value)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["folder.cube"]


def test_a_varying_slot_and_the_spi3d_limits_are_refused(tmp_path):
    m = tintrix.Map()
    m.set_map("hsv_sat_off_tex", "checker")
    with pytest.raises(ValueError, match="the map slot hsv_sat_off_tex .* varies over the image"):
        m.bake(tmp_path / "varying.cube")
    with pytest.raises(ValueError, match=r"^domain=\(0, 16\): a .spi3d LUT covers 0 to 1 only"):
        tintrix.Map().bake(tmp_path / "wide.spi3d", domain=(0, 16))
    with pytest.raises(ValueError, match=r"^one_d=True: a .spi3d file holds a 3D LUT"):
        tintrix.Map().bake(tmp_path / "curves.spi3d", one_d=True)
    assert list(tmp_path.iterdir()) == []


def test_a_misspelt_keyword_names_the_one_meant(tmp_path):
    with pytest.raises(TypeError, match="unexpected keyword argument 'domian'; did you mean domain?"):
        tintrix.Map().bake(tmp_path / "never.cube", domian=(0, 16))
