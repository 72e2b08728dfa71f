"""The Tintrix tab of the Shader Editor's sidebar, for the active Image Texture node, and its
operators."""
import bpy
from bpy_extras.io_utils import ExportHelper, ImportHelper

from . import grading, scene_files
from .properties import MAP_SLOTS, VALUES

STAGES = [
    ("Pre", lambda n: n in ("pre_on", "brightness", "contrast", "gamma") or n.startswith("pre_") and n != "pre_multiply"),
    ("HSL", lambda n: n.startswith("hsl_")),
    ("HSV", lambda n: n.startswith("hsv_")),
    ("RGBA", lambda n: n == "rgba_on" or n == "pre_multiply" or n.split("_")[0] in ("red", "green", "blue", "alpha")),
    ("Post", lambda n: n.startswith("post_")),
]
SLOTS = {p["name"] for p in MAP_SLOTS}


def _active_image_node(context):
    node = getattr(context, "active_node", None)
    return node if isinstance(node, bpy.types.ShaderNodeTexImage) else None


def _grade(context):
    node = _active_image_node(context)
    return None if node is None else grading.find_grade(node)


class TINTRIX_OT_grade(bpy.types.Operator):
    """Give the node a graded copy of its image, keeping the original as the grade's source"""
    bl_idname = "tintrix.grade"
    bl_label = "Grade with Tintrix"
    bl_options = {"REGISTER", "UNDO"}

    @classmethod
    def poll(cls, context):
        node = _active_image_node(context)
        return node is not None and node.image is not None

    def execute(self, context):
        grading.grade_node(_active_image_node(context))
        return {"FINISHED"}


class TINTRIX_OT_load_scene(bpy.types.Operator, ImportHelper):
    """Load a Tintrix scene file's values and keys into the grade"""
    bl_idname = "tintrix.load_scene"
    bl_label = "Load Scene File"
    filename_ext = ".txs"
    filter_glob: bpy.props.StringProperty(default="*.txs", options={"HIDDEN"})

    @classmethod
    def poll(cls, context):
        return TINTRIX_OT_grade.poll(context)

    def execute(self, context):
        try:
            grading.grade_node(_active_image_node(context), scene=self.filepath)
        except Exception as e:  # the loader's one-line reason
            self.report({"ERROR"}, str(e))
            return {"CANCELLED"}
        return {"FINISHED"}


class TINTRIX_OT_save_scene(bpy.types.Operator, ExportHelper):
    """Save the grade with its keys as a Tintrix scene file"""
    bl_idname = "tintrix.save_scene"
    bl_label = "Save Scene File"
    filename_ext = ".txs"
    filter_glob: bpy.props.StringProperty(default="*.txs", options={"HIDDEN"})

    @classmethod
    def poll(cls, context):
        return _grade(context) is not None

    def execute(self, context):
        try:
            scene_files.save_scene(_active_image_node(context), self.filepath)
        except OSError as e:
            self.report({"ERROR"}, str(e))
            return {"CANCELLED"}
        return {"FINISHED"}


class TINTRIX_OT_show(bpy.types.Operator):
    """Show the source or the graded image in every Image Editor"""
    bl_idname = "tintrix.show"
    bl_label = "Show"
    which: bpy.props.EnumProperty(items=[("source", "Before", "The source image"), ("graded", "After", "The graded image")])

    @classmethod
    def poll(cls, context):
        return _grade(context) is not None

    def execute(self, context):
        image = getattr(_grade(context), self.which)
        for area in context.screen.areas:
            if area.type == "IMAGE_EDITOR":
                area.spaces.active.image = image
        return {"FINISHED"}


class TINTRIX_PT_grade(bpy.types.Panel):
    bl_label = "Tintrix"
    bl_space_type = "NODE_EDITOR"
    bl_region_type = "UI"
    bl_category = "Tintrix"

    @classmethod
    def poll(cls, context):
        return _active_image_node(context) is not None

    def draw(self, context):
        layout = self.layout
        layout.operator(TINTRIX_OT_grade.bl_idname)
        g = _grade(context)
        if g is None:
            return
        row = layout.row(align=True)
        row.operator(TINTRIX_OT_load_scene.bl_idname, icon="FILE_FOLDER")
        row.operator(TINTRIX_OT_save_scene.bl_idname, icon="FILE_TICK")
        row = layout.row(align=True)
        row.operator(TINTRIX_OT_show.bl_idname, text="Before").which = "source"
        row.operator(TINTRIX_OT_show.bl_idname, text="After").which = "graded"
        draw_grade(layout, g)


def draw_grade(layout, g):
    """Lays the grade's fields out in the panel's boxes, the source's and each stage's; returns
    the names of the properties laid out, in order."""
    names = ["src_color", "old_file_mode"]
    box = layout.box()
    box.label(text="Source")
    for name in names:
        box.prop(g, name)
    for title, belongs in STAGES:
        box = layout.box()
        box.label(text=title)
        for p in VALUES:
            name = p["name"]
            if not belongs(name):
                continue
            row = box.row(align=True)
            row.prop(g, name)
            names.append(name)
            if name + "_tex" in SLOTS:
                row.prop(g, name + "_tex", text="")
                names.append(name + "_tex")
    return names


CLASSES = [TINTRIX_OT_grade, TINTRIX_OT_load_scene, TINTRIX_OT_save_scene, TINTRIX_OT_show, TINTRIX_PT_grade]
