"""Grading an Image Texture node's image through the map: the grade of a node, the map of a grade
at a frame, and the graded copy the node shows."""
import math
import re
import uuid

import bpy
import numpy

from . import pixels
from .native import tintrix
from .properties import MAP_SLOTS, VALUES, value_of

SUFFIX = " (Tintrix)"
_quiet = set()  # grades whose values are being set in bulk: graded once at the end


def tree_of(node):
    tree = node.id_data
    if not isinstance(tree, bpy.types.ShaderNodeTree):
        raise TypeError("%r: expected a node of a material's shader node tree" % (node,))
    return tree


ID_KEY = "tintrix_grade"  # the node's custom property naming its grade, kept through a rename


def _named(tree, name):
    node = tree.nodes.get(name) if name else None
    return node if node is not None and isinstance(node, bpy.types.ShaderNodeTexImage) else None


def find_grade(node):
    """The node's grade, or None; reads only (a panel's draw may call it). Found by the id the
    node carries, which a rename keeps; a copy of a graded node carries its id too, and is told
    apart because the grade's node, under the name last known, is another that carries it. A
    grade of a file whose nodes carry no id is found by the node's name."""
    tree = node.id_data
    grades = getattr(tree, "tintrix_grades", ())
    own = node.get(ID_KEY)
    if own:
        for g in grades:
            if g.node_id == own:
                named = _named(tree, g.node)
                if named is None or named == node or named.get(ID_KEY) != own:
                    return g
                return None
    for g in grades:
        if g.node == node.name and not g.node_id:
            return g
    return None


def grade_of(node):
    """The node's grade (made, at every value's default, when it has none): its attributes are the
    scripting names of the map's parameters, keyable (g.keyframe_insert("gamma", frame=1))."""
    if not isinstance(node, bpy.types.ShaderNodeTexImage):
        raise TypeError("%r: expected an Image Texture node" % (node,))
    tree = tree_of(node)
    g = find_grade(node)
    if g is None:
        source = None
        if node.get(ID_KEY) and node.image is not None:
            # A copy of a graded node that shows the original's grade: its own grade, of the source
            # the original grades.
            original = next((o for o in tree.tintrix_grades if o.node_id == node[ID_KEY]), None)
            if original is not None and node.image in (original.graded, original.frames):
                source = original.source
        # Adding moves the collection's items: no reference to one is held across it.
        g = tree.tintrix_grades.add()
        g.source = source
    if not g.node_id:
        g.node_id = uuid.uuid4().hex
    if node.get(ID_KEY) != g.node_id:
        node[ID_KEY] = g.node_id
    if g.node != node.name:
        g.node = node.name
    return g


def node_of(grade):
    """The grade's node: the one of the name last known where it carries the grade's id, else the
    one that carries it (renamed since), else by name (a grade of a file whose nodes carry no id)."""
    tree = grade.id_data
    named = _named(tree, grade.node)
    if not grade.node_id or (named is not None and named.get(ID_KEY) == grade.node_id):
        return named
    return next((n for n in tree.nodes if isinstance(n, bpy.types.ShaderNodeTexImage) and n.get(ID_KEY) == grade.node_id),
                None)


def _curves(grade):
    """The grade's animation curves by parameter name: {name: {array index: fcurve}}."""
    tree = grade.id_data
    ad = tree.animation_data
    if not ad or not ad.action:
        return {}
    prefix = grade.path_from_id() + "."
    out = {}
    for fc in ad.action.fcurves:
        if fc.data_path.startswith(prefix) and not fc.mute:
            out.setdefault(fc.data_path[len(prefix):], {})[fc.array_index] = fc
    return out


def channel_curves(grade, p, by_index):
    """The curve of each of the parameter's channels (three for a colour), None for a channel not
    keyed, which keeps its value."""
    return [by_index.get(i) for i in range(3 if p["type"] == "colour" else 1)]


def _value_at(grade, p, curves, frame):
    """The parameter's value at `frame`: its curves' where keyed, its own value elsewhere."""
    own = value_of(grade, p)
    if p["type"] != "colour":
        return curves[0].evaluate(frame) if curves[0] is not None else own
    return tuple(fc.evaluate(frame) if fc is not None else own[i] for i, fc in enumerate(curves))


def is_animated(grade):
    return any(len(fc.keyframe_points) > 1 for fcs in _curves(grade).values() for fc in fcs.values())


def _map_like(curves):
    """True when the curves interpolate as the map does: linear between keys, constant outside,
    every keyed channel keyed on the same frames."""
    keyed = [fc for fc in curves if fc is not None]
    for fc in keyed:
        if fc.extrapolation != "CONSTANT" or fc.modifiers:
            return False
        points = fc.keyframe_points
        if any(k.interpolation != "LINEAR" for k in list(points)[:-1]):
            return False
    frames = [tuple(k.co[0] for k in fc.keyframe_points) for fc in keyed]
    return all(f == frames[0] for f in frames)


def keys_of(grade, p, curves, frames=None):
    """The curves (from channel_curves) as the map's keys {frame: value}: their own keys where
    they interpolate as the map does, else one key a frame over `frames` (first, last), the
    curves' values there; a channel not keyed holds its value."""
    keyed = [fc for fc in curves if fc is not None]
    if _map_like(curves):
        own = value_of(grade, p)
        out = {}
        for i, k in enumerate(keyed[0].keyframe_points):
            if p["type"] == "colour":
                out[k.co[0]] = tuple(fc.keyframe_points[i].co[1] if fc is not None else own[c] for c, fc in enumerate(curves))
            else:
                out[k.co[0]] = k.co[1]
        return out
    if frames is None:
        all_frames = [k.co[0] for fc in keyed for k in fc.keyframe_points]
        frames = (math.floor(min(all_frames)), math.ceil(max(all_frames)))
    return {f: _value_at(grade, p, curves, f) for f in range(frames[0], frames[1] + 1)}


def key_span(grade):
    """The first and last frame of the grade's keys, or None when it is not animated."""
    frames = [k.co[0] for fcs in _curves(grade).values() for fc in fcs.values() for k in fc.keyframe_points]
    return (math.floor(min(frames)), math.ceil(max(frames))) if frames else None


def _slot_value(image):
    """A modulation map of a Blender image: its file where it lies unchanged on disk, so that a
    saved scene names it; else its pixels as the map sees the file."""
    path = bpy.path.abspath(image.filepath) if image.filepath and image.source == "FILE" else ""
    if path and not image.packed_file and not image.is_dirty and re.match(r".*\.(png|exr|tif|tiff|jpg|jpeg)$", path, re.I):
        return path
    return pixels.as_file(image, pixels.read(image))


def build_map(grade, frame=None, for_file=False):
    """The map of the grade: keys where the curves interpolate as the map does (so that the
    map's own interpolation grades every frame), a curve's value at `frame` where they do not
    (for_file: one key a frame instead, for a scene file)."""
    m = tintrix.Map()
    curves = _curves(grade)
    for p in VALUES:
        by_index = curves.get(p["name"]) if p["animatable"] else None
        if not by_index:
            m[p["name"]] = value_of(grade, p)
            continue
        fcs = channel_curves(grade, p, by_index)
        if for_file or _map_like(fcs):
            m.keys(p["name"], keys_of(grade, p, fcs))
        elif frame is not None:
            m[p["name"]] = _value_at(grade, p, fcs, frame)
        else:
            m[p["name"]] = value_of(grade, p)
    for p in MAP_SLOTS:
        image = getattr(grade, p["name"])
        if image is not None:
            m.set_map(p["name"], _slot_value(image))
    return m


def grade_array(grade, frame, to_file=False):
    """The source graded at `frame`: as the file would hold it (to_file), or in Blender's space."""
    src = grade.source
    m = build_map(grade, frame)
    return m.apply(pixels.source(src)[::-1], time=frame, **pixels.spaces_of(src, to_file=to_file))


def _graded_image(grade):
    src = grade.source
    w, h = src.size
    img = grade.graded
    if img is None or tuple(img.size) != (w, h) or img.is_float != src.is_float:
        if img is not None:
            img.name = img.name + " (old)"
        img = bpy.data.images.new(src.name + SUFFIX, w, h, alpha=True, float_buffer=src.is_float)
        grade.graded = img
    if src.is_float:
        settings = ("Non-Color" if src.colorspace_settings.is_data else pixels.scene_linear_space(), "PREMUL")
    else:
        settings = (src.colorspace_settings.name, src.alpha_mode)
    # Set only when they change: setting a float image's colour space, even to the one it has,
    # makes Blender convert its buffer again.
    if (img.colorspace_settings.name, img.alpha_mode) != settings:
        img.colorspace_settings.name, img.alpha_mode = settings
    return img


def _set_file_format(img, src):
    # Once the buffer is written: a new colour space frees the buffer, and the one made again in
    # its place is a PNG.
    file_format = "OPEN_EXR" if src.is_float else "PNG"
    if img.file_format != file_format:
        img.file_format = file_format


def regrade(grade, frame=None):
    """Grades the source again into the graded copy, at `frame` (default the scene's)."""
    if grade.source is None:
        return None
    if frame is None:
        frame = bpy.context.scene.frame_current
    img = _graded_image(grade)
    src = grade.source
    m = build_map(grade, frame)
    arr = pixels.source(src)
    # Each texel is graded alone, so the rows go in Blender's order, bottom-up; a modulation map is
    # placed by the texel's position, so with one the rows go top-down, as in the file.
    flipped = any(getattr(grade, p["name"]) is not None for p in MAP_SLOTS)
    if flipped:
        arr = arr[::-1]
    spaces = pixels.spaces_of(src)
    pixels.grade_into(img, src, arr, lambda a, out, **form: m.apply(a, time=frame, out=out, **form, **spaces), flipped)
    _set_file_format(img, src)
    return img


def on_value_change(grade):
    if grade.as_pointer() not in _quiet and grade.graded is not None:
        regrade(grade)


class quiet:
    """Sets of many values at once grade once, when the block ends."""

    def __init__(self, grade):
        self.grade = grade

    def __enter__(self):
        _quiet.add(self.grade.as_pointer())
        return self.grade

    def __exit__(self, *exc):
        _quiet.discard(self.grade.as_pointer())


def grade_node(node, scene=None):
    """Grades the Image Texture node's image and returns the graded image, which is then the
    node's image. When the node shows its own graded image the grade is made again from the kept
    source; when it shows another image, that image becomes the source. `scene` (a scene file)
    gives the grade its values and keys first."""
    g = grade_of(node)
    if node.image is None:
        raise ValueError("%s: the node has no image to grade" % node.name)
    if node.image != g.graded and node.image != g.frames:
        g.source = node.image
    pixels.forget(g.source)  # asked for: the source is read again
    if scene is not None:
        from . import scene_files
        with quiet(g):
            scene_files.load_into(g, scene)
    node.image = regrade(g)
    return node.image
