"""Cycles renders a graded texture as `tintrix apply` grades its file: a 32 x 32 texture on a
plane that fills a 32 x 32 camera, texel for pixel, byte and float, against Cycles' render of the
program's output file in the same node (a byte file's values are only linear once Cycles has
read them)."""
import os
import sys

import numpy

import blender_support as s

addon = s.install_addon()
tintrix = addon.native.tintrix
scene_file = os.path.join(s.SOURCE, "examples", "hue_cycle.txs")
SIZE = 32

failures = []
for name, file, make, space, tolerance in [
    ("png8 sRGB", "t.png", lambda px: numpy.rint(px * 255).astype(numpy.uint8), "sRGB", 2e-6),
    ("exr32 linear", "t.exr", lambda px: px * numpy.float32(1.5), "Linear", 2e-6),
]:
    tintrix.write_image(s.path(file), make(s.fixture(SIZE, SIZE, alpha=False)))
    source = s.load(s.path(file))
    source.colorspace_settings.name = space
    mat, node = s.image_node_material(source, name)
    scene = s.plane_scene(mat, SIZE, SIZE)
    addon.grade_node(node, scene=scene_file)
    frame = 12
    rendered = s.render(scene, s.path("render-" + name + ".exr"), frame)
    graded = node.image
    node.image = s.load(s.apply(s.path(file), s.path("apply-" + file), scene_file, frame), like=source)
    want = s.render(scene, s.path("render-apply-" + name + ".exr"), frame)
    node.image = graded
    diff = s.max_difference(rendered[..., :3], want[..., :3])
    print("Cycles render of %s at frame %d against apply: max difference %.3g" % (name, frame, diff))
    if diff > tolerance:
        failures.append("%s: the render differs from apply's pixels by %g (allowed %g)" % (name, diff, tolerance))
    node.image = source
    ungraded = s.render(scene, s.path("render-source-" + name + ".exr"), frame)
    if s.max_difference(rendered[..., :3], ungraded[..., :3]) < 1e-3:
        failures.append("%s: the render shows the ungraded texture" % name)
if failures:
    print("\n".join(failures))
    sys.exit(1)
