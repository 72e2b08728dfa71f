"""The add-on's grade of each kind of image texture, under scene files and a grade keyed in
Blender, at several frames, against `tintrix apply` of the same file: byte images to the bit,
float and 16-bit ones through Blender's colour handling, within a float's rounding."""
import os
import sys

import bpy
import numpy

import blender_support as s

addon = s.install_addon()
tintrix = addon.native.tintrix

# name, file, dtype to write, alpha, Blender colour space, alpha mode, what it may differ by: byte
# images nothing; a premultiplication undone, one rounding; half files, the half rounding of the
# program's output; sRGB through Blender's config, the round trip of its sRGB table (a hue turn
# magnifies it in near-grey pixels)
IMAGES = [
    ("png8 RGBA sRGB", "a.png", "uint8", True, "sRGB", "STRAIGHT", 0.0),
    ("png8 RGB sRGB", "b.png", "uint8", False, "sRGB", "STRAIGHT", 0.0),
    ("png8 RGBA data", "c.png", "uint8", True, "Non-Color", "STRAIGHT", 0.0),
    ("png16 RGBA sRGB", "d.png", "uint16", True, "sRGB", "STRAIGHT", 2e-4),
    ("exr32 RGBA linear premul", "e.exr", "float32", True, "Linear", "PREMUL", 0.0),
    ("exr32 RGBA linear straight", "f.exr", "float32", True, "Linear", "STRAIGHT", 4e-6),
    ("exr16 RGB linear", "g.exr", "float16", False, "Linear", "STRAIGHT", 1e-3),
    ("exr32 RGBA sRGB straight", "h.exr", "float32", True, "sRGB", "STRAIGHT", 1e-3),
]

examples = os.path.join(s.SOURCE, "examples")
# The grade keyed in Blender goes through save_scene, whose file apply then grades.
SCENES = ["warm.txs", "hue_cycle.txs", "keyed in Blender"]
FRAMES = [0, 7, 30]

for name, file, dtype, alpha, _, _, _ in IMAGES:
    px = s.fixture(alpha=alpha)
    if dtype == "uint8":
        px = numpy.rint(numpy.clip(px, 0, 1) * 255).astype(numpy.uint8)
    elif dtype == "uint16":
        px = numpy.rint(numpy.clip(px, 0, 1) * 65535).astype(numpy.uint16)
    else:
        px = (px * 1.5).astype(dtype)  # some values above 1
    tintrix.write_image(s.path(file), px)


def keyed_in_blender(g, path):
    g.gamma = 1.2
    g.hsl_on = True
    g.hsl_hue_off = 0
    g.keyframe_insert("hsl_hue_off", frame=1)
    g.hsl_hue_off = 90
    g.keyframe_insert("hsl_hue_off", frame=20)
    g.red_chan = "2"
    g.rgba_on = True
    addon.save_scene(node, path)
    return path


rows, failures, by_frame = [], [], {}
animated = [(name, scene) for name, *_ in IMAGES for scene in SCENES[1:]]
for name, file, _, _, space, alpha_mode, tolerance in IMAGES:
    for scene_name in SCENES:
        source = s.load(s.path(file))
        source.colorspace_settings.name = space
        source.alpha_mode = alpha_mode
        mat, node = s.image_node_material(source, name)
        if scene_name == "keyed in Blender":
            addon.grade_node(node)
            scene = keyed_in_blender(addon.grade_of(node), s.path("keyed.txs"))
        else:
            scene = os.path.join(examples, scene_name)
            graded = addon.grade_node(node, scene=scene)
            assert node.image == graded and addon.grade_of(node).source == source
        for frame in FRAMES:
            bpy.context.scene.frame_set(frame)
            graded = addon.grade_node(node)  # the node shows its grade: made again from the source
            ours = s.blender_pixels(graded)
            by_frame[(name, scene_name, frame)] = ours
            out = s.path("out-" + file)
            want = s.blender_pixels(s.load(s.apply(s.path(file), out, scene, frame), like=source))
            diff = s.max_difference(ours, want)
            rows.append((name, scene_name, frame, diff))
            if diff > tolerance:
                failures.append("%s, %s, frame %d: differs by %g (allowed %g)" % (name, scene_name, frame, diff, tolerance))
        if not source.is_float:
            # Exact: the bytes the node's image holds are the program's.
            assert numpy.array_equal(numpy.rint(ours * 255), numpy.rint(want * 255)), name

print("%-28s %-18s %5s  %s" % ("image", "scene", "frame", "max difference"))
for name, scene_name, frame, diff in rows:
    print("%-28s %-18s %5d  %.3g" % (name, scene_name, frame, diff))
# Where the grade is animated each frame is graded at its own time, not left as another frame's.
for name, scene_name in animated:
    if numpy.array_equal(by_frame[(name, scene_name, FRAMES[0])], by_frame[(name, scene_name, FRAMES[-1])]):
        failures.append("%s, %s: frames %d and %d are graded alike" % (name, scene_name, FRAMES[0], FRAMES[-1]))
if failures:
    print("\n".join(failures))
    sys.exit(1)
