"""Scene files: save then load keeps every parameter, key and map; damage is a SceneError."""
import subprocess

import numpy as np
import pytest

import tintrix
from conftest import PROGRAM, assert_same_bits, run_program


def everything_changed(rng):
    """A map with every scalar parameter away from its default, keys on some and maps in slots."""
    m = tintrix.Map()
    for p in tintrix.params():
        if p["type"] == "float":
            m[p["name"]] = float(np.float32(p["default"] + rng.uniform(0.1, 0.9) * (0.5 if p["name"] == "gamma" else 30)))
        elif p["type"] == "integer":
            m[p["name"]] = (p["default"] + 1) % (p["range"][1] + 1)
        elif p["type"] == "boolean" and p["name"] != "old_file_mode":
            m[p["name"]] = not p["default"]
        elif p["type"] == "colour":
            m[p["name"]] = tuple(float(np.float32(v)) for v in rng.uniform(0, 1, 3))
    m.keys("hsl_hue_off", {0: -40.0, 12.5: 75.0, 30: 10.0})
    m.keys("src_color", {0: (1.0, 0.0, 0.0), 24: (0.0, 0.5, 1.0)})
    m.set_map("hsl_sat_off_tex", "checker:3")
    m.set_map("blue_gain_tex", (0.25, 0.5, 0.75, 1.0))
    return m


def readable(m):
    return {n: (m[n], m.keys(n) if not n.endswith("_tex") else None) for n in m.names()}


def test_save_then_load_keeps_every_parameter_and_key(tmp_path, rng):
    m = everything_changed(rng)
    path = tmp_path / "graded.txs"
    m.save(path)
    loaded = tintrix.load(path)
    got, want = readable(loaded), readable(m)
    # Map numbers are handed out afresh to what a scene loads; the rest of the description is the map's.
    strip = lambda d: {k: (v[0].split(")", 1)[1] if isinstance(v[0], str) else v[0], v[1]) for k, v in d.items()}
    assert strip(got) == strip(want)
    assert loaded.path == str(path)
    colours = rng.uniform(0, 1, size=(16, 4)).astype(np.float32)
    assert_same_bits(loaded.eval(colours, time=7), m.eval(colours, time=7))


def test_the_program_reads_what_the_module_saved(tmp_path, rng):
    m = everything_changed(rng)
    m.set_map("hsl_sat_off_tex", None)
    path = tmp_path / "graded.txs"
    m.save(path)
    colours = rng.uniform(0, 1, size=(8, 4)).astype(np.float32)
    lines = "".join(" ".join(str(v) for v in row) + "\n" for row in colours)
    printed = run_program("eval", "--scene", path, "--time", 3, stdin=lines)
    expected = np.array([[np.float32(v) for v in l.split()] for l in printed.splitlines()], dtype=np.float32)
    assert_same_bits(m.eval(colours, time=3), expected)


def test_saving_replaces_the_file_whole_and_a_failed_save_writes_nothing(tmp_path):
    path = tmp_path / "scene.txs"
    tintrix.Map(gamma=2.0).save(path)
    first = path.read_bytes()
    tintrix.Map(gamma=3.0).save(path)
    assert path.read_bytes() != first and tintrix.load(path)["gamma"] == 3.0
    with pytest.raises(OSError, match=str(tmp_path / "missing")):
        tintrix.Map().save(tmp_path / "missing" / "scene.txs")
    (tmp_path / "folder.txs").mkdir()
    with pytest.raises(OSError, match="folder.txs"):
        tintrix.Map().save(tmp_path / "folder.txs")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["folder.txs", "scene.txs"]


def damaged(tmp_path):
    good = tmp_path / "good.txs"
    tintrix.Map(gamma=2.0).save(good)
    data = good.read_bytes()
    cases = {"truncated.txs": data[: len(data) // 2], "garbage.txs": b"not a scene file at all", "empty.txs": b""}
    for name, content in cases.items():
        (tmp_path / name).write_bytes(content)
    return list(cases)


def test_a_damaged_file_raises_scene_error_with_the_loaders_reason(tmp_path):
    for name in damaged(tmp_path) + ["missing.txs"]:
        path = tmp_path / name
        with pytest.raises(tintrix.SceneError) as e:
            tintrix.load(path)
        message = str(e.value)
        assert message.startswith(f"{path}: ") and "\n" not in message
        done = subprocess.run([str(PROGRAM), "scene", "show", str(path)], capture_output=True, text=True)
        assert done.stderr.strip() == f"tintrix: {message}"


def test_values_out_of_range_in_a_file_load_with_a_warning(tmp_path):
    path = tmp_path / "old.txs"
    tintrix.Map().save(path)
    run_program("scene", "set", path, "gamma=2")
    data = bytearray(path.read_bytes())
    two = np.float32(2.0).tobytes()
    at = data.find(two)
    assert at >= 0
    data[at:at + 4] = np.float32(50.0).tobytes()
    path.write_bytes(bytes(data))
    with pytest.warns(UserWarning, match="gamma"):
        m = tintrix.load(path)
    assert m["gamma"] == 50.0
