"""A colour keyed in Blender on only some of its channels (Insert Single Keyframe): the channels not
keyed keep their value, in the map the add-on grades with and in the scene file it saves, both where
the keys interpolate as the map does and where they are sampled a frame at a time."""
import sys

import bpy
import numpy

import blender_support as s

addon = s.install_addon()
tintrix = addon.native.tintrix
grading = addon.grading

tintrix.write_image(s.path("t.png"), numpy.rint(s.fixture(8, 8) * 255).astype(numpy.uint8))
mat, node = s.image_node_material(s.load(s.path("t.png")), "Keyed")
addon.grade_node(node)
g = addon.grade_of(node)
g.src_color = (0.25, 0.5, 0.75)
g.keyframe_insert("src_color", index=1, frame=1)
g.src_color[1] = 0.9
g.keyframe_insert("src_color", index=1, frame=11)
g.src_color[1] = 0.5  # what a frame away from the keys shows is the curve's, not this
curve = next(fc for fc in mat.node_tree.animation_data.action.fcurves if fc.data_path.endswith("src_color"))
failures = []


def near(a, b):
    return len(a) == len(b) and all(abs(x - y) < 1e-6 for x, y in zip(a, b))


def check(what, got, want):
    ok = set(got) == set(want) and all(near(got[f], want[f]) for f in want)
    print("%-56s %s" % (what, "ok" if ok else "FAILED: %s, not %s" % (got, want)))
    if not ok:
        failures.append(what)


for interpolation in ("BEZIER", "LINEAR"):
    for k in curve.keyframe_points:
        k.interpolation = interpolation
    if interpolation == "LINEAR":
        want = {1: (0.25, 0.5, 0.75), 11: (0.25, 0.9, 0.75)}
    else:  # sampled a frame at a time over the keys
        want = {f: (0.25, curve.evaluate(f), 0.75) for f in range(1, 12)}
    check(interpolation + ": the keys of the map graded with", grading.build_map(g, 5, for_file=True).keys("src_color"), want)
    path = s.path(interpolation + ".txs")
    addon.save_scene(node, path)
    check(interpolation + ": the keys of the saved scene file", tintrix.load(path).keys("src_color"), want)
    check(interpolation + ": the map graded with, at frame 6", {6: grading.build_map(g, 6).value("src_color", 6)},
          {6: (0.25, curve.evaluate(6), 0.75)})
if failures:
    sys.exit(1)
