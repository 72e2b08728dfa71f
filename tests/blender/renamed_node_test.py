"""A grade stays with its node: through a rename, a save and a load of the .blend; a copy of a
graded node gets a grade of its own, of the same source; a grade of a file whose nodes carry no
id (made before they did) is still found by the node's name."""
import os
import sys

import bpy
import numpy

import blender_support as s

addon = s.install_addon()
tintrix = addon.native.tintrix
grading = addon.grading
scene_file = os.path.join(s.SOURCE, "examples", "warm.txs")

tintrix.write_image(s.path("t.png"), numpy.rint(s.fixture(8, 8) * 255).astype(numpy.uint8))
source = s.load(s.path("t.png"))
mat, node = s.image_node_material(source, "Renamed")
mat.use_fake_user = True  # on no object: kept in the saved file all the same
tree = mat.node_tree
graded = addon.grade_node(node, scene=scene_file)
g = addon.grade_of(node)
g.gamma = 1.7
failures = []


def check(what, ok):
    print("%-62s %s" % (what, "ok" if ok else "FAILED"))
    if not ok:
        failures.append(what)


node.name = "Another name"
check("after a rename: the same grade", addon.grade_of(node) == g and len(tree.tintrix_grades) == 1)
check("after a rename: its values kept", abs(addon.grade_of(node).gamma - 1.7) < 1e-6)
check("after a rename: graded again from the kept source",
      addon.grade_node(node) == graded and addon.grade_of(node).source == source)
check("after a rename: the grade finds its node", grading.node_of(g) == node)

node.name = "Third name"
blend = s.path("renamed.blend")
bpy.ops.wm.save_as_mainfile(filepath=blend)
check("after saving: the renamed node shows the live grade", node.image == g.graded)
bpy.ops.wm.open_mainfile(filepath=blend)
tree = bpy.data.materials["Renamed"].node_tree
node = tree.nodes["Third name"]
g = addon.grade_of(node)
check("after loading: the same grade", len(tree.tintrix_grades) == 1 and abs(g.gamma - 1.7) < 1e-6)
check("after loading: the node shows the graded image", node.image == g.graded and g.source.name == "t.png")

# A copy carries the original's custom properties (as Shift+D copies them) and shows its image.
copy = tree.nodes.new("ShaderNodeTexImage")
for key in node.keys():
    copy[key] = node[key]
copy.image = node.image
copied = addon.grade_of(copy)
g = addon.grade_of(node)  # a grade added moves the others: found again
check("a copy: a grade of its own", copied != g and len(tree.tintrix_grades) == 2 and copy[grading.ID_KEY] != node[grading.ID_KEY])
check("a copy: of the original's source", copied.source == g.source)
check("a copy: the original keeps its grade", addon.grade_of(node) == g and grading.node_of(g) == node)
check("a copy: each grade finds its own node", grading.node_of(copied) == copy)
copy.name = "Copy renamed"
check("a copy renamed: still its own grade", addon.grade_of(copy) == copied and addon.grade_of(node) == g)

# A grade made before nodes carried an id: matched by name, and given the id then.
g.node_id = ""
del node[grading.ID_KEY]
check("a grade without an id: found by name", addon.grade_of(node) == g and node.get(grading.ID_KEY) == g.node_id != "")
if failures:
    sys.exit(1)
