"""Parameters by scripting name with the checks of --set; map slots as --map fills them."""
import numpy as np
import pytest

import tintrix


def state(m):
    """Everything a script can read of a map: every value and every parameter's keys."""
    return {n: (m[n], m.keys(n) if not n.endswith("_tex") else None) for n in m.names()}


@pytest.mark.parametrize("name,value,message", [
    ("gamma", 20, "gamma=20: out of range 0.01 to 10"),
    ("gamma", 0.001, "gamma=0.001: out of range 0.01 to 10"),
    ("gamma", float("nan"), "gamma=nan: out of range 0.01 to 10"),
    ("red_chan", 17, "red_chan=17: out of range 0 to 16"),
    ("alpha_chan", -1, "alpha_chan=-1: out of range 0 to 16"),
    ("gamma", "11", "gamma=11: out of range 0.01 to 10"),
    ("gamma", "0.5@0,12@10", "gamma=0.5@0,12@10: out of range 0.01 to 10"),
    ("gamma", "x", "gamma=x: not a number"),
    ("pre_on", 2, "pre_on=2: not a boolean (0/1, true/false, on/off)"),
    ("red_chan", 2**40, "red_chan=1099511627776: not an integer"),
    ("pre_on", "1@5", "pre_on=1@5: 'pre_on' is not animatable, so it takes no keys"),
])
def test_a_refused_value_raises_and_leaves_the_map_unchanged(name, value, message):
    m = tintrix.Map(gamma=2.5, red_chan=3, hsl_hue_off=12)
    m.keys("hsl_sat_off", {0: -10, 24: 30})
    before = state(m)
    with pytest.raises(ValueError) as e:
        m[name] = value
    assert str(e.value) == message
    assert state(m) == before


@pytest.mark.parametrize("keys,message", [
    ({0: 1.0, 10: 11.0}, "out of range 0.01 to 10"),
    ({0: 1.0, 0.001: 2.0}, "two keys at frame 0.001"),
    ({float("inf"): 1.0}, "is not VALUE@FRAME"),
])
def test_refused_keys_leave_the_old_keys(keys, message):
    m = tintrix.Map()
    m.keys("gamma", {0: 0.5, 48: 2.0})
    with pytest.raises(ValueError, match=message) as e:
        m.keys("gamma", keys)
    assert str(e.value).startswith("gamma keys {")
    assert m.keys("gamma") == {0.0: 0.5, 48.0: 2.0}


def test_keys_animate_and_an_empty_dict_makes_the_value_constant_again():
    m = tintrix.Map()
    m.keys("contrast", {10: 200.0, 0: 100.0})
    assert m.keys("contrast") == {0.0: 100.0, 10.0: 200.0}
    assert m.value("contrast", time=5) == 150.0
    m.keys("contrast", {})
    assert m.keys("contrast") == {} and m["contrast"] == 100.0
    with pytest.raises(ValueError, match="'pre_on' is not animatable"):
        m.keys("pre_on", {0: True})


@pytest.mark.parametrize("name,value", [
    ("gamma", [1.0]), ("gamma", None), ("red_chan", 2.0), ("pre_on", 0.5), ("src_color", (1, 2)), ("src_color", 3.0),
])
def test_a_value_of_the_wrong_kind_is_a_type_error(name, value):
    m = tintrix.Map()
    with pytest.raises(TypeError, match=f"^{name}="):
        m[name] = value


def test_values_read_back_in_their_types():
    m = tintrix.Map(gamma=np.float32(1.5), red_chan=np.int64(4), pre_clamp_on=True, src_color=(0.25, 0.5, 1.0))
    assert (m["gamma"], m["red_chan"], m["pre_clamp_on"], m["src_color"]) == (1.5, 4, True, (0.25, 0.5, 1.0))
    m["contrast"] = "150"
    m["post_on"] = "on"
    assert (m["contrast"], m["post_on"]) == (150.0, True)


def test_unknown_names_are_key_errors():
    m = tintrix.Map()
    for action in (lambda: m["gama"], lambda: m.__setitem__("gama", 1), lambda: m.keys("gama", {}),
                   lambda: m.set_map("nope_tex", "checker"), lambda: tintrix.Map(gama=1)):
        with pytest.raises(KeyError):
            action()
    assert "gamma" in m and "gama" not in m


@pytest.mark.parametrize("value,held", [
    ((0.2, 0.4, 0.6), "( Constant ) colour 0.2,0.4,0.6,1"),
    ([0.1, 0.2, 0.3, 0.5], "( Constant ) colour 0.1,0.2,0.3,0.5"),
    ("0.1,0.2,0.3", "( Constant ) colour 0.1,0.2,0.3,1"),
    ("checker", "Checker"),
    ("gradient:u", "Gradient"),
    ("noise", "Noise"),
])
def test_set_map_takes_what_map_takes(value, held):
    m = tintrix.Map()
    m.set_map("red_off_tex", value)
    assert held in m["red_off_tex"]
    m.set_map("red_off_tex", None)
    assert m["red_off_tex"] is None


def test_set_map_reads_a_bitmap_by_path(tmp_path):
    path = tmp_path / "feed.png"
    tintrix.write_image(path, np.full((2, 2, 3), 200, dtype=np.uint8))
    m = tintrix.Map()
    m.set_map("src_tex", path)
    assert str(path) in m["src_tex"]
    m.set_map("src_tex", f"bitmap:{path}")
    assert str(path) in m["src_tex"]


@pytest.mark.parametrize("slot,value,error,message", [
    ("src_tex", "checker:0", ValueError, "src_tex=checker:0: expected checker[:N]"),
    ("src_tex", "gradient:w", ValueError, "src_tex=gradient:w: expected gradient[:u|v]"),
    ("src_tex", "/no/such/file.png", ValueError, "/no/such/file.png: no such file"),
    ("gamma", "checker", ValueError, "'gamma' is not a map slot"),
    ("src_tex", 3, TypeError, "expected a colour"),
])
def test_set_map_refuses_what_map_refuses(slot, value, error, message):
    m = tintrix.Map()
    m.set_map("src_tex", "noise")
    with pytest.raises(error, match=message.replace("[", r"\[").replace("|", r"\|")):
        m.set_map(slot, value)
    assert "Noise" in m["src_tex"]


def test_params_lists_every_name_of_the_block_with_its_range():
    params = tintrix.params()
    assert [p["name"] for p in params] == tintrix.Map().names()
    gamma = next(p for p in params if p["name"] == "gamma")
    assert gamma["type"] == "float" and gamma["animatable"] and gamma["default"] == 1.0
    assert np.float32(gamma["range"][0]) == np.float32(0.01) and gamma["range"][1] == 10.0
    slots = [p for p in params if p["type"] == "map"]
    assert slots[0]["name"] == "src_tex" and slots[0]["slot"] == 0
    assert all(p["display_name"] for p in params)


def test_every_function_and_method_has_a_docstring():
    import pydoc
    public = [getattr(tintrix, n) for n in dir(tintrix) if not n.startswith("_")]
    methods = [getattr(tintrix.Map, n) for n in dir(tintrix.Map) if not n.startswith("_")]
    for f in public + methods:
        assert f.__doc__ and f.__doc__.strip(), f
    text = pydoc.render_doc(tintrix, renderer=pydoc.plaintext)
    for word in ("apply(", "eval(", "preview(", "load(", "SceneError", "set_map("):
        assert word in text
