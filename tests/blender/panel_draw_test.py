"""The Tintrix tab of the Shader Editor's sidebar draws, in a Blender with a window (Xvfb's; a
headless Blender has no window, so no region to draw a panel in): with a material's Image Texture
node active its panel polls true, and once its tab is clicked it draws through Blender's own
layout, without an error, a field for every value and map slot of the grade, each one of the
grade's properties.

    run_in_blender.py BUILD_DIR SOURCE_DIR panel_draw_test.py --window"""
import os
import sys
import traceback

import bpy

import blender_support as s

addon = s.install_addon()
ui = addon.ui
panel = ui.TINTRIX_PT_grade
seen = {"polls": [], "draws": 0, "names": None, "error": None}

real_poll, real_draw, real_draw_grade = panel.poll.__func__, panel.draw, ui.draw_grade


def poll(cls, context):
    seen["polls"].append(real_poll(cls, context))
    return seen["polls"][-1]


def draw(self, context):
    seen["draws"] += 1
    try:
        real_draw(self, context)
    except Exception:
        seen["error"] = traceback.format_exc()
        raise


def draw_grade(layout, g):
    seen["names"] = real_draw_grade(layout, g)
    return seen["names"]


panel.poll, panel.draw, ui.draw_grade = classmethod(poll), draw, draw_grade

mat, node = s.image_node_material(bpy.data.images.new("texture", 8, 8), "Panel")
mat.node_tree.nodes.active = node
bpy.data.objects["Cube"].active_material = mat  # the Shader Editor shows the active object's material
addon.grade_node(node)
grade = addon.grade_of(node)
expected = {p["name"] for p in addon.properties.VALUES} | {p["name"] for p in addon.properties.MAP_SLOTS}
steps = {"done": 0}


def finish(failures):
    print("\n".join(failures) if failures else "the panel drew %d fields" % len(seen["names"]))
    sys.stdout.flush()
    os._exit(1 if failures else 0)  # from a timer: Blender's own exit would give 0


def step():
    window = bpy.context.window_manager.windows[0]
    area = max(window.screen.areas, key=lambda a: a.width * a.height)
    if steps["done"] == 0:
        area.type = "NODE_EDITOR"
        space = area.spaces.active
        space.tree_type = "ShaderNodeTree"
        space.show_region_ui = True
    region = next(r for r in area.regions if r.type == "UI")
    if seen["draws"]:
        failures = []
        if seen["error"]:
            failures.append("the panel's draw failed: " + seen["error"])
        names = seen["names"] or []
        unknown = [n for n in names if n not in grade.bl_rna.properties]
        if unknown:
            failures.append("fields of no property of the grade: %s" % unknown)
        if expected - set(names):
            failures.append("values and slots without a field: %s" % sorted(expected - set(names)))
        return finish(failures)
    # The category tabs run down the sidebar's outer edge: each step clicks the next place on it.
    y = region.y + region.height - 20 - 25 * steps["done"]
    if y < region.y:
        return finish(["no tab of the sidebar drew the panel (its poll gave %s)" % sorted(set(seen["polls"]))])
    x = region.x + region.width - 8
    window.event_simulate(type="MOUSEMOVE", value="NOTHING", x=x, y=y)
    window.event_simulate(type="LEFTMOUSE", value="PRESS", x=x, y=y)
    window.event_simulate(type="LEFTMOUSE", value="RELEASE", x=x, y=y)
    area.tag_redraw()
    steps["done"] += 1
    return 0.1  # called again once Blender has handled the clicks and drawn


bpy.app.timers.register(step, first_interval=0.1)
