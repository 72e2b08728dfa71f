"""Tintrix for Blender: grades a material's image textures through the Tintrix map, every value
keyable, rendered by Cycles, with what a render needs saved in (or beside) the .blend."""

bl_info = {
    "name": "Tintrix",
    "author": "Tintrix",
    "version": (1, 0, 0),
    "blender": (3, 4, 0),
    "location": "Shader Editor > Sidebar > Tintrix",
    "description": "Colour-correct image textures with the Tintrix map",
    "category": "Material",
}

from .native import tintrix  # noqa: E402  (refuses a Blender of another Python, with one message)

import bpy  # noqa: E402

from . import farm, grading, pixels, properties, scene_files, ui  # noqa: E402

grade_node = grading.grade_node
grade_of = grading.grade_of
save_scene = scene_files.save_scene


def register():
    bpy.utils.register_class(properties.TintrixGrade)
    bpy.types.ShaderNodeTree.tintrix_grades = bpy.props.CollectionProperty(type=properties.TintrixGrade)
    for cls in ui.CLASSES:
        bpy.utils.register_class(cls)
    for handlers, fn in pixels.HANDLERS + farm.HANDLERS:
        if fn not in handlers:
            handlers.append(fn)


def unregister():
    for handlers, fn in pixels.HANDLERS + farm.HANDLERS:
        if fn in handlers:
            handlers.remove(fn)
    for cls in reversed(ui.CLASSES):
        bpy.utils.unregister_class(cls)
    del bpy.types.ShaderNodeTree.tintrix_grades
    bpy.utils.unregister_class(properties.TintrixGrade)
