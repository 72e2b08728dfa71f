"""What a render without the add-on reads, made as the file is saved, and the live grade given
back after saving and loading.

A grade that does not change with time is packed into the .blend as its graded image. An animated
one is written beside the .blend as an image sequence, one file a frame over the keys and the
scene's frame range, each file what `tintrix apply` writes for that frame; while the file is
saved the node reads that sequence, and after saving (or loading, with the add-on) it shows the
live grade again. Before the first and after the last written frame the grade holds still, as the
keys do, and the sequence holds its end frames."""
import os

import bpy

from . import grading, pixels
from .native import tintrix


def _all_grades():
    for mat in bpy.data.materials:
        if mat.node_tree is not None:
            for g in mat.node_tree.tintrix_grades:
                yield g
    for tree in bpy.data.node_groups:
        if isinstance(tree, bpy.types.ShaderNodeTree):
            for g in tree.tintrix_grades:
                yield g


def frames_folder(blend_path):
    stem = os.path.splitext(os.path.basename(blend_path))[0]
    return os.path.join(os.path.dirname(os.path.abspath(blend_path)), stem + "_tintrix")


def _safe(name):
    return "".join(c if c.isalnum() or c in "-_" else "_" for c in name)


def bake_frames(grade, blend_path, scene):
    """Writes the grade's frames beside `blend_path` and returns the sequence image that reads them."""
    span = grading.key_span(grade)
    first, last = min(span[0], scene.frame_start), max(span[1], scene.frame_end)
    src = grade.source
    ext = ".exr" if src.is_float else ".png"
    folder = os.path.join(frames_folder(blend_path), _safe(grade.id_data.name_full + "_" + grade.node))
    os.makedirs(folder, exist_ok=True)
    depth = None if src.is_float else "uint8"
    paths = []
    for index, frame in enumerate(range(first, last + 1), start=1):
        path = os.path.join(folder, "frame.%04d%s" % (index, ext))
        tintrix.write_image(path, grading.grade_array(grade, frame, to_file=True), depth=depth)
        paths.append(path)
    name = src.name + grading.SUFFIX + " frames"
    img = grade.frames
    if img is None:
        img = bpy.data.images.load(paths[0], check_existing=False)
        img.name = name
        grade.frames = img
    img.source = "SEQUENCE"
    img.filepath = bpy.path.relpath(paths[0], start=os.path.dirname(os.path.abspath(blend_path)))
    img.colorspace_settings.name = src.colorspace_settings.name
    img.alpha_mode = src.alpha_mode
    img.reload()
    node = grading.node_of(grade)
    user = node.image_user
    user.frame_start = first
    user.frame_offset = 0
    user.frame_duration = len(paths)
    user.use_cyclic = False
    user.use_auto_refresh = True
    return img


@bpy.app.handlers.persistent
def before_save(*args):
    blend_path = next((a for a in args if isinstance(a, str) and a), bpy.data.filepath)
    scene = bpy.context.scene
    for g in _all_grades():
        node = grading.node_of(g)
        if node is None or g.source is None or g.graded is None:
            continue
        if grading.is_animated(g):
            if not blend_path:
                raise RuntimeError("Tintrix: an animated grade needs the file's path to write its frames beside it")
            node.image = bake_frames(g, blend_path, scene)
        else:
            grading.regrade(g, scene.frame_current)
            g.graded.pack()


@bpy.app.handlers.persistent
def after_save(*args):
    for g in _all_grades():
        node = grading.node_of(g)
        if node is not None and g.graded is not None and node.image is not g.graded:
            node.image = g.graded


@bpy.app.handlers.persistent
def after_load(*args):
    for g in _all_grades():
        if g.source is not None and grading.node_of(g) is not None:
            grading.regrade(g)


@bpy.app.handlers.persistent
def after_frame_change(scene, *args):
    for g in _all_grades():
        if g.graded is not None and g.source is not None and grading.is_animated(g):
            grading.regrade(g, scene.frame_current)


HANDLERS = [
    (bpy.app.handlers.save_pre, before_save),
    (bpy.app.handlers.save_post, after_save),
    (bpy.app.handlers.load_post, after_load),
    (bpy.app.handlers.frame_change_post, after_frame_change),
]
