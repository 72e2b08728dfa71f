"""Hostile values at every conversion from Python: each is refused with TypeError, ValueError or
KeyError (a NUL, an infinity, a number past single precision, the wrong type or length), the map
and the files are left as they were, and the interpreter lives."""
import os
import pathlib
import resource
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import tintrix


def state(m):
    return {n: (m[n], m.keys(n) if not n.endswith("_tex") else None) for n in m.names()}


class Weird:
    """An object that is a number to no one."""


class BadFloat:
    """A number whose conversion fails."""

    def __float__(self):
        raise RuntimeError("no")

    def __index__(self):
        raise RuntimeError("no")


@pytest.mark.parametrize("name,value,error", [
    ("gamma", float("inf"), ValueError),
    ("gamma", float("-inf"), ValueError),
    ("brightness", float("inf"), ValueError),
    ("brightness", 1e39, ValueError),          # past single precision: would be an infinity
    ("brightness", -1e300, ValueError),
    ("brightness", 10**400, (ValueError, OverflowError, TypeError)),
    ("brightness", "1.5\0", ValueError),
    ("brightness", "", ValueError),
    ("brightness", None, TypeError),
    ("brightness", Weird(), TypeError),
    ("brightness", BadFloat(), (TypeError, RuntimeError)),
    ("brightness", b"1.5", TypeError),
    ("brightness", [1.0], TypeError),
    ("red_chan", 2.0, TypeError),
    ("red_chan", -2**63 - 1, ValueError),
    ("red_chan", BadFloat(), (TypeError, RuntimeError)),
    ("pre_on", 2, ValueError),
    ("pre_on", -1, ValueError),
    ("pre_on", "maybe", ValueError),
    ("src_color", (1.0, 2.0), TypeError),
    ("src_color", (1.0, 2.0, 3.0, 4.0), TypeError),
    ("src_color", ("1", 2.0, 3.0), TypeError),
    ("src_color", (1e39, 0.0, 0.0), ValueError),
    ("src_color", "1,2", ValueError),
    ("no_such_parameter", 1.0, KeyError),
    ("src_tex", 1.0, ValueError),
])
def test_a_hostile_value_is_refused_and_changes_nothing(name, value, error):
    m = tintrix.Map(gamma=2.5, red_chan=3)
    m.keys("hsl_sat_off", {0: -10, 24: 30})
    before = state(m)
    with pytest.raises(error):
        m[name] = value
    assert state(m) == before


@pytest.mark.parametrize("keys,error", [
    ({float("nan"): 1.0}, ValueError),
    ({float("inf"): 1.0}, ValueError),
    ({1e300: 1.0}, ValueError),
    ({0: 1.0, 0.001: 2.0}, ValueError),       # one tick
    ({"a": 1.0}, TypeError),
    ({None: 1.0}, TypeError),
    ({0: float("inf")}, ValueError),
    ({0: 1e39}, ValueError),
    ({0: "1.0"}, TypeError),
])
def test_hostile_keys_are_refused_and_change_nothing(keys, error):
    m = tintrix.Map()
    m.keys("brightness", {0: 1.0, 10: 2.0})
    before = state(m)
    with pytest.raises(error):
        m.keys("brightness", keys)
    assert state(m) == before


@pytest.mark.parametrize("value,error", [
    ("checker:0", ValueError),
    ("checker:-1", ValueError),
    ("checker:99999999999999999999", ValueError),
    ("noise:-1", ValueError),
    ("noise:nan", ValueError),
    ("noise:1:2:3", ValueError),
    ("gradient:w", ValueError),
    ("bitmap:", ValueError),
    ("bitmap:/no/such/file.png", ValueError),
    ("checker\0:4", ValueError),
    ((1.0, 2.0), TypeError),
    ((1.0, "x", 2.0), TypeError),
    (Weird(), TypeError),
    (b"checker", ValueError),                  # bytes are a path, of a file that is not there
])
def test_hostile_map_specs_are_refused_and_leave_the_slot_alone(value, error):
    m = tintrix.Map()
    m.set_map("pre_mask" if "pre_mask" in m else "red_off_tex", "checker:4")
    slot = "pre_mask" if "pre_mask" in m else "red_off_tex"
    before = m[slot]
    with pytest.raises(error):
        m.set_map(slot, value)
    assert m[slot] == before


@pytest.mark.parametrize("call", [
    lambda d: tintrix.Map().save(str(d / "a.txs\0.evil")),
    lambda d: tintrix.Map().save(os.fsencode(str(d / "a.txs")) + b"\0.evil"),
    lambda d: tintrix.Map().save(pathlib.PurePosixPath(str(d / "a.txs\0.evil"))),
    lambda d: tintrix.write_image(str(d / "b.png\0.exr"), np.zeros((2, 2, 3), np.float32)),
    lambda d: tintrix.read_image(str(d / "b.png\0.exr")),
    lambda d: tintrix.load(str(d / "a.txs\0")),
    lambda d: tintrix.Map().set_map("red_off_tex", str(d / "b.png\0.exr")),
    lambda d: tintrix.Map().set_map("red_off_tex", pathlib.Path(str(d / "b.png")) / "\0x"),
])
def test_a_nul_inside_a_path_is_refused_as_open_refuses_it(tmp_path, call):
    tintrix.Map().save(str(tmp_path / "a.txs"))
    tintrix.write_image(str(tmp_path / "b.png"), np.full((2, 2, 3), 0.5, np.float32))
    before = {p.name: p.read_bytes() for p in tmp_path.iterdir()}
    with pytest.raises(ValueError, match="null byte"):
        call(tmp_path)
    assert {p.name: p.read_bytes() for p in tmp_path.iterdir()} == before


def sanitized():
    return "asan" in os.environ.get("LD_PRELOAD", "")


@pytest.mark.parametrize("call", [
    "tintrix.Map().apply(np.broadcast_to(np.zeros((1, 1, 4), np.uint8), (1 << 20, 1 << 14, 4)))",
    "tintrix.Map().apply(np.broadcast_to(np.zeros((1, 1, 4), np.float32), (1 << 20, 1 << 14, 4)))",
    "tintrix.Map().eval(np.broadcast_to(np.zeros((1, 4), np.float32), (1 << 34, 4)))",
    "tintrix.write_image(OUT, np.broadcast_to(np.zeros((1, 1, 3), np.uint16), (1 << 20, 1 << 14, 3)))",
])
def test_an_array_too_large_to_copy_raises_instead_of_crashing(tmp_path, call):
    if sanitized():
        pytest.skip("the sanitizer's allocator reserves more address space than the limit this test sets")
    # The copy would need tens of gigabytes; the child may have 16 GiB of address space, so that
    # the copy fails here as it does on any machine without that much memory.
    script = textwrap.dedent(f"""
        import resource, numpy as np, tintrix
        resource.setrlimit(resource.RLIMIT_AS, (16 << 30, 16 << 30))
        OUT = {str(tmp_path / "out.png")!r}
        try:
            {call}
        except (MemoryError, ValueError) as e:
            print("raised", type(e).__name__)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=os.environ)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.startswith("raised"), done.stdout + done.stderr[-2000:]
    assert not (tmp_path / "out.png").exists()
