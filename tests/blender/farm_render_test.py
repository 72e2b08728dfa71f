"""A saved .blend renders its grade right in a Blender without the add-on, through the farm command
the README gives (the file's own check first): an animated grade at frames before, between, on and
after its keys, and a still one, each against Cycles' render of `tintrix apply`'s output for that
frame in the same node. Without its frames beside it, the animated one fails loudly, rendering nothing."""
import os
import shutil
import subprocess
import sys

import bpy
import numpy

import blender_support as s

addon = s.install_addon()
tintrix = addon.native.tintrix
examples = os.path.join(s.SOURCE, "examples")
SIZE = 32
CASES = [  # name, file, scene, frames rendered on the farm
    ("animated png8", "anim.png", os.path.join(examples, "hue_cycle.txs"), [0, 12, 31, 48, 60]),
    ("still exr32", "still.exr", os.path.join(examples, "warm.txs"), [1, 5]),
]

check = os.path.join(os.path.dirname(os.path.abspath(__file__)), "farm_render_check.py")
failures = []
for name, file, scene_file, frames in CASES:
    for old in list(bpy.data.materials):
        bpy.data.materials.remove(old)
    px = s.fixture(SIZE, SIZE, alpha=False)
    tintrix.write_image(s.path(file), numpy.rint(px * 255).astype(numpy.uint8) if file.endswith(".png") else px)
    source = s.load(s.path(file))
    mat, node = s.image_node_material(source, name)
    s.plane_scene(mat, SIZE, SIZE)
    addon.grade_node(node, scene=scene_file)
    blend = s.path(file + ".blend")
    bpy.ops.wm.save_as_mainfile(filepath=blend)
    assert node.image == addon.grade_of(node).graded, "after saving the node shows the live grade again"
    for frame in frames:
        s.apply(s.path(file), s.path("apply-%d-%s" % (frame, file)), scene_file, frame)
    # A Blender of its own, whose user folders hold no add-on.
    env = dict(os.environ)
    for var in ("BLENDER_USER_CONFIG", "BLENDER_USER_SCRIPTS"):
        env[var] = s.path("farm-" + var.lower() + "-" + file)
        os.makedirs(env[var], exist_ok=True)
    farm = ["blender", "-b", "--factory-startup", "--python-exit-code", "1", blend, "--python-text", "tintrix_check"]
    done = subprocess.run(farm + ["--python", check, "--", name, s.path(file)] + [str(f) for f in frames], env=env,
                          capture_output=True, text=True)
    report = [line for line in done.stdout.splitlines() if line.startswith("farm:")]
    print("\n".join(report))
    if done.returncode != 0:
        failures.append("%s: the farm render failed (%d): %s" % (name, done.returncode, (done.stdout + done.stderr)[-2000:]))
    frames_folder = s.path("tintrix_frames")
    if name.startswith("animated"):
        # The .blend copied to the farm without its frames: the check fails it before a frame renders.
        shutil.move(frames_folder, frames_folder + ".away")
        out = s.path("farm-missing-" + file + "-####.png")
        done = subprocess.run(farm + ["-o", out, "-f", str(frames[1])], env=env, capture_output=True, text=True)
        said = [line for line in (done.stdout + done.stderr).splitlines() if "Tintrix:" in line and "missing" in line]
        print("farm without the frames: exit %d, %s" % (done.returncode, said[:1]))
        if done.returncode == 0 or not said or os.path.exists(out.replace("####", "%04d" % frames[1])):
            failures.append("%s: rendered without its frames, exit %d: %s" % (name, done.returncode,
                                                                            (done.stdout + done.stderr)[-2000:]))
        shutil.move(frames_folder + ".away", frames_folder)
if failures:
    print("\n".join(failures))
    sys.exit(1)
