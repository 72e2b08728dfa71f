"""What a generated panel and a Blender image as a modulation map need from the module: control
kinds, the sixteen source names, slider ranges, and set_map taking an image array."""
import numpy as np
import pytest

import tintrix


def test_params_give_control_sources_and_soft_ranges():
    by_name = {p["name"]: p for p in tintrix.params()}
    assert by_name["gamma"]["control"] == "spinner" and by_name["gamma"]["soft_range"] == pytest.approx((0.01, 10.0))
    assert by_name["hsl_on"]["control"] == "check box" and by_name["hsl_on"]["soft_range"] is None
    assert by_name["src_color"]["control"] == "colour swatch"
    for chan in ("red_chan", "green_chan", "blue_chan", "alpha_chan"):
        p = by_name[chan]
        assert p["control"] == "list" and len(p["sources"]) == 16 and p["sources"][p["default"]]
    assert by_name["alpha_chan"]["sources"][8] == "In Alpha"
    for p in by_name.values():
        if p["soft_range"] is not None:
            low, high = p["soft_range"]
            assert p["range"][0] <= low < high <= p["range"][1], p["name"]
    assert all(p["sources"] is None for p in by_name.values() if not p["name"].endswith("_chan"))


@pytest.mark.parametrize("dtype", ["uint8", "float32"])
def test_set_map_takes_an_array_as_its_file(tmp_path, dtype):
    rng = np.random.default_rng(3)
    mod = rng.random((9, 13, 3), dtype=np.float32)
    if dtype == "uint8":
        mod = np.rint(mod * 255).astype(np.uint8)
    path = tmp_path / ("mod.png" if dtype == "uint8" else "mod.exr")
    tintrix.write_image(path, mod)
    image = rng.random((9, 13, 4), dtype=np.float32)
    by_file = tintrix.Map(hsl_on=True, hsl_sat_off=40)
    by_file.set_map("hsl_sat_off_tex", path)
    by_array = tintrix.Map(hsl_on=True, hsl_sat_off=40)
    by_array.set_map("hsl_sat_off_tex", mod)
    plain = tintrix.Map(hsl_on=True, hsl_sat_off=40).apply(image)
    assert np.array_equal(by_array.apply(image), by_file.apply(image))
    assert not np.array_equal(by_array.apply(image), plain)
    with pytest.raises(TypeError):
        by_array.set_map("hsl_sat_off_tex", np.zeros((4, 4, 2), np.float32))
