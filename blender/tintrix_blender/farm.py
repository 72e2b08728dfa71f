"""What a render without the add-on reads, made as the file is saved, and the live grade given
back after saving and loading.

A grade that does not change with time is packed into the .blend as its graded image. An animated
one is written beside the .blend, in tintrix_frames/, as an image sequence, one file a frame over
the keys and the scene's frame range, each file what `tintrix apply` writes for that frame: the
saved node reads that sequence, and after saving (or loading, with the add-on) the node shows the
live grade again. Before the first and after the last written frame the grade holds still, as the
keys do, and the sequence holds its end frames."""
import os
import sys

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


def _safe(name):
    return "".join(c if c.isalnum() or c in "-_" else "_" for c in name)


def _frame_range(grade, scene):
    span = grading.key_span(grade)
    return min(span[0], scene.frame_start), max(span[1], scene.frame_end)


def _owner_name(tree):
    # A material's node tree is named alike in every material: the material names it.
    for mat in bpy.data.materials:
        if mat.node_tree == tree:
            return "material_" + mat.name
    return "group_" + tree.name


def _relative_folder(grade):
    # Relative to the .blend, whose path Blender does not tell a handler before the first save.
    return "//tintrix_frames/" + _safe(_owner_name(grade.id_data) + "_" + grade.node)


def _ext(grade):
    return ".exr" if grade.source.is_float else ".png"


def point_at_frames(grade, scene):
    """Makes the node read the grade's frames (written after the save) and returns that image."""
    first, last = _frame_range(grade, scene)
    img = grade.frames
    if img is None:
        img = bpy.data.images.new(grade.source.name + grading.SUFFIX + " frames", 1, 1)
        grade.frames = img
    img.source = "SEQUENCE"
    img.filepath = _relative_folder(grade) + "/frame.0001" + _ext(grade)
    img.colorspace_settings.name = grade.source.colorspace_settings.name
    img.alpha_mode = grade.source.alpha_mode
    node = grading.node_of(grade)
    node.image = img
    user = node.image_user
    user.frame_start = first
    user.frame_offset = 0
    user.frame_duration = last - first + 1
    user.use_cyclic = False
    user.use_auto_refresh = True
    return img


def write_frames(grade, scene):
    """Writes the grade's frames where the saved .blend's sequence image names them, one file a
    frame, each as `tintrix apply` writes it."""
    first, last = _frame_range(grade, scene)
    folder = bpy.path.abspath(_relative_folder(grade))
    os.makedirs(folder, exist_ok=True)
    depth = None if grade.source.is_float else "uint8"
    for index, frame in enumerate(range(first, last + 1), start=1):
        path = os.path.join(folder, "frame.%04d%s" % (index, _ext(grade)))
        tintrix.write_image(path, grading.grade_array(grade, frame, to_file=True), depth=depth)


_baking = []
CHECK_TEXT = "tintrix_check"


def _save_check():
    """The .blend's own copy of farm_check.py, which a farm runs before rendering (--python-text)."""
    with open(os.path.join(os.path.dirname(__file__), "farm_check.py")) as f:
        code = f.read()
    text = bpy.data.texts.get(CHECK_TEXT) or bpy.data.texts.new(CHECK_TEXT)
    if text.as_string() != code:
        text.from_string(code)


@bpy.app.handlers.persistent
def before_save(*args):
    scene = bpy.context.scene
    _baking.clear()
    for g in _all_grades():
        node = grading.node_of(g)
        if node is None or g.source is None or g.graded is None:
            continue
        if grading.is_animated(g):
            point_at_frames(g, scene)
            _baking.append(g)
        else:
            grading.regrade(g, scene.frame_current)
            g.graded.pack()
    if any(True for _ in _all_grades()):
        _save_check()


@bpy.app.handlers.persistent
def after_save(*args):
    scene = bpy.context.scene
    try:
        for g in _baking:
            write_frames(g, scene)
    except Exception as e:
        # The file is saved already: said loudly, and a farm's check of it (farm_check.py) fails.
        print("Tintrix: ERROR: the graded frames of %s could not be written (%s); a render of this file "
              "fails its check until it is saved again" % (bpy.data.filepath, e), file=sys.stderr)
        raise
    finally:
        _baking.clear()
        for g in _all_grades():
            node = grading.node_of(g)
            if node is not None and g.graded is not None and node.image is not g.graded:
                node.image = g.graded


@bpy.app.handlers.persistent
def after_load(*args):
    for g in _all_grades():
        node = grading.node_of(g)
        if g.source is not None and node is not None:
            graded = grading.regrade(g)
            if node.image is None or node.image == g.frames:
                node.image = graded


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
