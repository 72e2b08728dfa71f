"""Large results of apply: the memory of one that is gone serves the next, never one still in use,
and every result is an ordinary array with the values a result written into `out=` has."""
import os
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

import tintrix
from conftest import assert_same_bits, map_with, random_settings

LARGE = 5 << 20  # bytes: results this size and above have their memory kept for reuse


def large_image(rng, dtype, channels, salt=0):
    """An image whose result is at least LARGE bytes, of an odd width."""
    width = 1021
    height = -(-LARGE // (width * channels * np.dtype(dtype).itemsize)) + salt
    shape = (height, width, channels)
    if dtype == "uint8":
        return rng.integers(0, 256, size=shape, dtype=np.uint8)
    if dtype == "uint16":
        return rng.integers(0, 65536, size=shape, dtype=np.uint16)
    return rng.uniform(-0.25, 1.5, size=shape).astype(dtype)


def reference(m, image):
    """The result written into an array NumPy made itself."""
    out = np.empty_like(image)
    m.apply(image, out=out)
    return out


def address(a):
    return a.__array_interface__["data"][0]


@pytest.mark.parametrize("dtype,channels", [("float32", 4), ("float32", 3), ("uint8", 3), ("uint16", 4), ("float16", 4)])
def test_the_memory_of_a_dropped_result_serves_the_next_and_is_written_whole(rng, dtype, channels):
    m = tintrix.Map(rgba_on=True, red_off=10, gamma=1.2, hsv_on=True, hsv_hue_off=36)
    first, second = large_image(rng, dtype, channels), large_image(rng, dtype, channels)
    expected = reference(m, second)
    assert not np.array_equal(reference(m, first), expected)
    dropped = m.apply(first)
    where = address(dropped)
    del dropped
    got = m.apply(second)
    assert address(got) == where  # the same block, holding the first result until the render
    assert_same_bits(got, expected)
    assert got.flags.owndata and got.flags.writeable and got.flags.c_contiguous and got.base is None


def test_results_in_use_never_share_memory_however_many_are_kept(rng):
    m = map_with(random_settings(rng))
    images = [large_image(rng, "float32", 4) for _ in range(7)]
    expected = [reference(m, image) for image in images]
    for rounds in range(3):
        results = [m.apply(image) for image in images]
        for i, r in enumerate(results):
            assert_same_bits(r, expected[i])
            assert not any(np.shares_memory(r, other) for other in results[i + 1:])
        del results[::2]  # some go, some stay while the next round is made


def test_a_view_keeps_the_memory_of_its_result(rng):
    m = map_with(random_settings(rng))
    image = large_image(rng, "float32", 4)
    view = m.apply(image)[100:200]
    kept = view.copy()
    later = [m.apply(image) for _ in range(3)]
    assert not any(np.shares_memory(view, r) for r in later)
    assert_same_bits(view, kept)


@pytest.mark.parametrize("values", [LARGE // 4 + 12345, LARGE // 4 - 1000, 3 * LARGE // 4, 100])
def test_a_result_can_be_resized_keeping_its_values(rng, values):
    m = map_with(random_settings(rng))
    image = large_image(rng, "float32", 4)
    r = m.apply(image)
    before = r.ravel().copy()
    r.resize((values,), refcheck=False)
    kept = min(values, before.size)
    assert_same_bits(r[:kept], before[:kept])
    r[kept:] = 7.0  # the grown part is the array's own
    assert_same_bits(m.apply(image).ravel(), before)


def test_threads_applying_and_dropping_at_once_get_their_own_results(rng):
    m = map_with(random_settings(rng))
    images = [large_image(rng, "float32", 4, salt=k % 2) for k in range(4)]
    expected = [reference(m, image) for image in images]
    failures = []
    start = threading.Barrier(len(images))

    def work(k):
        try:
            start.wait()
            for _ in range(5):
                r = m.apply(images[k], threads=1)
                if r.tobytes() != expected[k].tobytes():
                    failures.append(k)
        except Exception as e:  # reported below, on the test's own thread
            failures.append(e)

    workers = [threading.Thread(target=work, args=(k,)) for k in range(len(images))]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert failures == []


# A child interpreter that renders a result of KEPT bytes, drops it, and then allocates `allocation`
# times that with NumPy or as another result, under a limit on its address space set before the
# first result or after it was dropped. Either way the limit leaves room for the allocation beside
# everything the process holds but the dropped result's block, and not for both, with a margin of a
# quarter of the block.
KEPT = 256 << 20
LIMITED_ALLOCATION = textwrap.dedent("""
    import resource, sys
    import numpy as np
    import tintrix

    KEPT, limit_at, allocation, how = int(sys.argv[1]), sys.argv[2], float(sys.argv[3]), sys.argv[4]

    def address_space():
        with open("/proc/self/status") as status:
            return next(int(line.split()[1]) << 10 for line in status if line.startswith("VmSize:"))

    def limit(room):
        resource.setrlimit(resource.RLIMIT_AS, (address_space() + room, resource.getrlimit(resource.RLIMIT_AS)[1]))

    m = tintrix.Map(rgba_on=True, red_off=10)
    image = np.zeros((KEPT // 4096, 1024, 4), np.uint8)
    m.apply(image[:64], threads=2)  # the render threads and what they allocate, there before the limit
    wanted = int(KEPT * allocation)
    if limit_at == "before":
        limit(KEPT + KEPT // 4)  # room for the result, or for the allocation, not for both
    r = m.apply(image, threads=2)
    del r
    if limit_at == "after":
        limit(wanted + KEPT // 4 - KEPT)  # the dropped result's block counts in the address space now
    if how == "numpy":
        a = np.empty(wanted, np.uint8)
        a[::4096] = 1
    else:
        a = m.apply(image[: wanted // (1024 * 4)], threads=2)
    print("allocated", a.nbytes)
""")


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""), reason="the address sanitizer reserves more address space than any limit the case sets")
@pytest.mark.parametrize("limit_at,allocation,how", [
    ("before", 1.0, "numpy"),  # NumPy's own allocation cannot ask for a kept block back
    ("before", 0.5, "result"),
    ("after", 0.5, "result"),  # a block kept before the limit came is given back when a result needs the room
])
def test_a_dropped_result_leaves_its_memory_to_the_next_allocation_under_a_limit(limit_at, allocation, how):
    done = subprocess.run([sys.executable, "-c", LIMITED_ALLOCATION, str(KEPT), limit_at, str(allocation), how],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["allocated", str(int(KEPT * allocation))]
