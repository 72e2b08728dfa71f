"""Renders on two Python threads at once give what they give one after the other."""
import threading

import numpy as np

import tintrix
from conftest import map_with, random_settings


def test_two_maps_applied_at_once_on_two_threads_equal_one_after_the_other(rng):
    maps = [map_with(random_settings(rng)), map_with(random_settings(rng))]
    maps[1].set_map("hsl_sat_off_tex", "noise:3:5")
    images = [rng.uniform(0, 1, size=(96, 80, 4)).astype(np.float32), rng.integers(0, 65536, (70, 90, 3), dtype=np.uint16)]
    alone = [m.apply(image, threads=2) for m, image in zip(maps, images)]

    rounds = 4
    results = [[None] * rounds, [None] * rounds]
    errors = []
    start = threading.Barrier(2)

    def work(k):
        try:
            start.wait()
            for r in range(rounds):
                results[k][r] = maps[k].apply(images[k], threads=2)
        except Exception as e:  # reported below, on the test's own thread
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for k in range(2):
        for r in range(rounds):
            assert results[k][r].tobytes() == alone[k].tobytes()


def test_one_map_applied_on_two_threads_while_a_third_changes_it(rng):
    # Each call renders its own copy of the map as it was when the call began.
    m = tintrix.Map(rgba_on=True, red_off=10)
    image = rng.uniform(0, 1, size=(64, 64, 3)).astype(np.float32)
    expected = {10: m.apply(image)}
    m["red_off"] = 20
    expected[20] = m.apply(image)
    m["red_off"] = 10
    seen = []

    def render():
        for _ in range(6):
            seen.append(m.apply(image, threads=2).tobytes())

    workers = [threading.Thread(target=render) for _ in range(2)]
    for w in workers:
        w.start()
    for i in range(50):
        m["red_off"] = 20 if i % 2 else 10
    for w in workers:
        w.join()
    assert len(seen) == 12
    assert all(s in (expected[10].tobytes(), expected[20].tobytes()) for s in seen)
