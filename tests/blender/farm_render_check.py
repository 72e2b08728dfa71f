"""The farm's half of farm_render_test.py: in a Blender without the add-on, renders the opened
.blend at each frame given and compares it with the render of apply's file for that frame.

    blender -b FILE.blend --python farm_render_check.py -- NAME SOURCE FRAME..."""
import os
import sys

import addon_utils
import bpy

import blender_support as s

name, source_path = sys.argv[sys.argv.index("--") + 1:][:2]
frames = [int(f) for f in sys.argv[sys.argv.index("--") + 3:]]
assert not any(m.__name__ == "tintrix_blender" for m in addon_utils.modules()), "the add-on is installed here"

scene = bpy.context.scene
node = next(n for m in bpy.data.materials if m.node_tree for n in m.node_tree.nodes if n.type == "TEX_IMAGE")
baked = node.image
folder, file = os.path.split(source_path)
failures = []
for frame in frames:
    node.image = baked
    ours = s.render(scene, os.path.join(folder, "farm-%d-%s.exr" % (frame, file)), frame)
    node.image = s.load(os.path.join(folder, "apply-%d-%s" % (frame, file)))
    want = s.render(scene, os.path.join(folder, "farm-apply-%d-%s.exr" % (frame, file)), frame)
    diff = s.max_difference(ours[..., :3], want[..., :3])
    print("farm: %s, frame %d, without the add-on: max difference %.3g" % (name, frame, diff))
    if diff > 2e-6:
        failures.append("%s frame %d differs by %g" % (name, frame, diff))
if failures:
    print("farm: " + "; ".join(failures))
    sys.exit(1)
