"""The cost of one re-grade of a 2048 x 2048 texture by the Blender add-on, 8-bit and float: what a
value change or a frame change costs the artist. Run in Blender with the add-on installed:

    blender -b --python bench/blender_regrade.py

(after `make blender` and installing and enabling build/blender/tintrix_blender.zip in the user
preferences; `taskset -c 0-3` in front measures it on 4 cores). Prints the median of 20 re-grades
of each, a value change each, which re-grades the whole texture."""
import os
import statistics
import time

import bpy
import numpy

import tintrix_blender

SIZE = 2048
rng = numpy.random.default_rng(1)
for float_buffer in (False, True):
    img = bpy.data.images.new("bench float" if float_buffer else "bench 8-bit", SIZE, SIZE, alpha=True,
                              float_buffer=float_buffer)
    img.pixels.foreach_set(rng.random(SIZE * SIZE * 4, dtype=numpy.float32))
    mat = bpy.data.materials.new("bench")
    mat.use_nodes = True
    node = mat.node_tree.nodes.new("ShaderNodeTexImage")
    node.image = img
    tintrix_blender.grade_node(node)
    g = tintrix_blender.grade_of(node)
    g.hsl_on = True
    times = []
    for i in range(20):
        start = time.perf_counter()
        g.hsl_hue_off = float(i)  # a value change re-grades
        times.append(time.perf_counter() - start)
    print("regrade %s %dx%d: %.1f ms (median of 20)" % ("float" if float_buffer else "8-bit", SIZE, SIZE,
                                                          1000 * statistics.median(times)))
