"""Scene files (.txs) in and out of a grade: values, keys and bitmap modulation maps."""
import os
import re

import bpy

from .grading import _curves, build_map, grade_of
from .native import tintrix
from .properties import MAP_SLOTS, VALUES

_BITMAP = re.compile(r"\( Bitmap \) file (.+)$")


def _clear_curves(grade, name):
    ad = grade.id_data.animation_data
    for fc in _curves(grade).get(name, {}).values():
        ad.action.fcurves.remove(fc)


def _set(grade, p, value):
    if p["sources"]:
        value = str(min(int(value), len(p["sources"]) - 1))
    setattr(grade, p["name"], value)


def load_into(grade, path):
    """Gives the grade the scene file's values; its keys become keyframes that interpolate as
    the map does (linear, constant before the first and after the last). A bitmap modulation map
    becomes the image of its file; SceneError for a file that does not load."""
    m = tintrix.load(os.fspath(path))
    folder = os.path.dirname(os.path.abspath(os.fspath(path)))
    for p in VALUES:
        name = p["name"]
        _clear_curves(grade, name)
        keys = m.keys(name) if p["animatable"] else {}
        if not keys:
            _set(grade, p, m[name])
            continue
        for frame, value in sorted(keys.items()):
            _set(grade, p, value)
            grade.keyframe_insert(name, frame=frame)
        for fc in _curves(grade)[name].values():
            fc.extrapolation = "CONSTANT"
            for k in fc.keyframe_points:
                k.interpolation = "LINEAR"
    for p in MAP_SLOTS:
        text = m[p["name"]]
        image = None
        if text:
            found = _BITMAP.search(text)
            if not found:
                print("Tintrix: %s: %s is %s, which a Blender image cannot stand for; left empty" % (path, p["name"], text))
            else:
                file = found.group(1)
                image = bpy.data.images.load(file if os.path.isabs(file) else os.path.join(folder, file), check_existing=True)
        setattr(grade, p["name"], image)


def save_scene(node, path):
    """Writes the node's grade, with its keys, as a scene file that `tintrix apply --scene` grades
    as the node does: keys that interpolate as the map does are saved as they are, other curves as
    one key a frame. OSError when it cannot be written, the file left as it was."""
    build_map(grade_of(node), for_file=True).save(os.fspath(path))
