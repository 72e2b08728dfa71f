"""Run before a render, in a Blender with or without the add-on: fails, naming what is missing, when
a graded frame a node reads from tintrix_frames/ beside the .blend is not there, so that a farm never
renders a missing texture. Saved in the .blend as the text "tintrix_check":

    blender -b shot.blend --python-exit-code 1 --python-text tintrix_check -o //render/#### -a"""
import os

import bpy

FOLDER = "//tintrix_frames/"


def missing_frames():
    missing = []
    trees = [m.node_tree for m in bpy.data.materials if m.node_tree] + list(bpy.data.node_groups)
    for tree in trees:
        for node in getattr(tree, "nodes", []):
            image = getattr(node, "image", None)
            if node.type != "TEX_IMAGE" or image is None or image.source != "SEQUENCE":
                continue
            if not image.filepath.startswith(FOLDER):
                continue
            head, tail = os.path.split(bpy.path.abspath(image.filepath))
            ext = os.path.splitext(tail)[1]
            for index in range(1, node.image_user.frame_duration + 1):
                path = os.path.join(head, "frame.%04d%s" % (index, ext))
                if not os.path.isfile(path):
                    missing.append(path)
    return missing


missing = missing_frames()
if missing:
    raise RuntimeError("Tintrix: %d graded frame(s) missing, %s the first: copy the tintrix_frames folder beside "
                       "the .blend with it" % (len(missing), missing[0]))
print("Tintrix: every graded frame is in place")
