"""The cost of one re-grade of a 2048 x 2048 texture by the Blender add-on: what a value change
(a hue turn each time) and a frame change of an animated grade cost the artist, for an 8-bit sRGB
texture and a float one. `make bench` runs it where Blender and the add-on's zip are present, on
four cores, through scripts/blender_bench.sh; by hand:

    taskset -c 0-3 blender -b --factory-startup --python bench/blender_regrade.py -- build/blender/tintrix_blender.zip

with BLENDER_USER_SCRIPTS and BLENDER_USER_CONFIG set to an empty folder each (the zip is installed
there). Prints the median and the fastest of 30 re-grades of each, after 3 not counted."""
import statistics
import sys
import time

import bpy
import numpy

bpy.ops.preferences.addon_install(filepath=sys.argv[sys.argv.index("--") + 1])
bpy.ops.preferences.addon_enable(module="tintrix_blender")
import tintrix_blender  # noqa: E402

SIZE, RUNS, WARM = 2048, 30, 3
rng = numpy.random.default_rng(1)


def measure(change):
    times = []
    for i in range(WARM + RUNS):
        start = time.perf_counter()
        change(i)
        times.append(time.perf_counter() - start)
    return 1000 * statistics.median(times[WARM:]), 1000 * min(times[WARM:])


for label, float_buffer in (("8-bit sRGB", False), ("float linear", True)):
    img = bpy.data.images.new("bench " + label, SIZE, SIZE, alpha=True, float_buffer=float_buffer)
    img.pixels.foreach_set(rng.random(SIZE * SIZE * 4, dtype=numpy.float32))
    mat = bpy.data.materials.new("bench " + label)
    mat.use_nodes = True
    node = mat.node_tree.nodes.new("ShaderNodeTexImage")
    node.image = img
    tintrix_blender.grade_node(node)
    g = tintrix_blender.grade_of(node)
    g.hsl_on = True

    def value(i):
        g.hsl_hue_off = float(i % 20 + 1)  # a value change re-grades the whole texture

    print("regrade %-12s %dx%d, a value change: median %.1f ms, fastest %.1f ms" % ((label, SIZE, SIZE) + measure(value)))
    g.keyframe_insert("hsl_hue_off", frame=1)
    g.hsl_hue_off = 90.0
    g.keyframe_insert("hsl_hue_off", frame=100)
    scene = bpy.context.scene

    def frame(i):
        scene.frame_set(i % 98 + 2)  # an animated grade re-grades on every frame change

    print("regrade %-12s %dx%d, a frame change: median %.1f ms, fastest %.1f ms" % ((label, SIZE, SIZE) + measure(frame)))
    # Each texture is measured alone: a frame change re-grades every animated grade of the file.
    graded = g.graded
    bpy.data.materials.remove(mat)
    for image in (img, graded):
        bpy.data.images.remove(image)
