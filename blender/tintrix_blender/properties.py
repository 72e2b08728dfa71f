"""The grade of one Image Texture node as Blender properties, generated from the module's own
parameter descriptions, so that every animatable value is keyable and the panel needs no table of
its own.

The grades live in a collection on the node tree: properties of an ID can be keyframed, those of a
node cannot."""
import bpy

from .native import tintrix

PARAMS = [p for p in tintrix.params() if p["name"] != "src_tex"]
VALUES = [p for p in PARAMS if p["type"] != "map"]
MAP_SLOTS = [p for p in PARAMS if p["type"] == "map"]

UNIT_LABELS = {"percent": " (%)", "degrees": " (°)"}


def label_of(p):
    return p["display_name"] + UNIT_LABELS.get(p["unit"], "")


def _regrade(grade, context):
    # Bound late: grading imports this module.
    from . import grading
    grading.on_value_change(grade)


def _property(p):
    common = dict(name=label_of(p), description=p["description"], update=_regrade,
                  options={"ANIMATABLE"} if p["animatable"] else set())
    if p["type"] == "float":
        low, high = p["range"] if p["range"] else (-1.0e30, 1.0e30)
        soft_low, soft_high = p["soft_range"]
        return bpy.props.FloatProperty(default=p["default"], min=low, max=high, soft_min=soft_low, soft_max=soft_high,
                                       precision=3, **common)
    if p["type"] == "boolean":
        return bpy.props.BoolProperty(default=p["default"], **common)
    if p["type"] == "colour":
        return bpy.props.FloatVectorProperty(default=p["default"], size=3, subtype="COLOR", **common)
    if p["sources"]:
        items = [(str(i), name, "Source %d: %s" % (i, name), i) for i, name in enumerate(p["sources"])]
        return bpy.props.EnumProperty(items=items, default=str(min(p["default"], len(items) - 1)), **common)
    return bpy.props.IntProperty(default=p["default"], **common)


def _slot_changed(grade, context):
    _regrade(grade, context)


annotations = {p["name"]: _property(p) for p in VALUES}
for p in MAP_SLOTS:
    annotations[p["name"]] = bpy.props.PointerProperty(
        type=bpy.types.Image, name=p["slot_name"] or p["display_name"],
        description="An image that scales this value by its intensity. " + p["description"], update=_slot_changed)
annotations.update(
    node=bpy.props.StringProperty(name="Node", description="The Image Texture node this grade belongs to, by the name last known"),
    node_id=bpy.props.StringProperty(name="Node id", description="The id the grade's node carries, kept through a rename"),
    source=bpy.props.PointerProperty(type=bpy.types.Image, name="Source", description="The image the grade reads"),
    graded=bpy.props.PointerProperty(type=bpy.types.Image, name="Graded", description="The graded copy the node shows"),
    frames=bpy.props.PointerProperty(type=bpy.types.Image, name="Baked frames",
                                     description="The graded frames a render without the add-on reads"),
)

TintrixGrade = type("TintrixGrade", (bpy.types.PropertyGroup,), {"__annotations__": annotations})


def value_of(grade, p):
    """A property's value as the map takes it."""
    v = getattr(grade, p["name"])
    if p["type"] == "colour":
        return tuple(v)
    if p["sources"]:
        return int(v)
    return v
