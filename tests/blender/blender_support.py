"""What the add-on's tests share inside Blender: the add-on installed from the build's zip into
this run's own user folders, fixture images, the program's grade of a file, and differences."""
import os
import subprocess

import bpy
import numpy

WORK = os.environ["TX_TEST_DIR"]
BUILD = os.environ["TX_BUILD_DIR"]
SOURCE = os.environ["TX_SOURCE_DIR"]
TINTRIX = os.path.join(BUILD, "bin", "tintrix")


def install_addon():
    """Installs and enables the zip as a user does headless; returns the add-on's module."""
    bpy.ops.preferences.addon_install(filepath=os.path.join(BUILD, "blender", "tintrix_blender.zip"))
    bpy.ops.preferences.addon_enable(module="tintrix_blender")
    import tintrix_blender
    assert os.path.realpath(tintrix_blender.__file__).startswith(os.path.realpath(bpy.utils.script_path_user())), \
        tintrix_blender.__file__
    return tintrix_blender


def path(name):
    return os.path.join(WORK, name)


def fixture(h=24, w=40, alpha=True):
    """Colours over the whole cube, a few beyond 0..1 for float files, alpha from 0.2 to 1."""
    rng = numpy.random.default_rng(7)
    px = rng.random((h, w, 4), dtype=numpy.float32)
    px[..., 3] = numpy.linspace(0.2, 1.0, w, dtype=numpy.float32)[None, :]
    px[0, :, :3] = numpy.linspace(0, 1, w, dtype=numpy.float32)[:, None]
    return px if alpha else px[..., :3].copy()


def apply(src, out, scene=None, frame=0, sets=()):
    """The program's grade of a file."""
    cmd = [TINTRIX, "apply", src, out, "--quiet", "--time", str(frame)]
    if scene:
        cmd += ["--scene", scene]
    for s in sets:
        cmd += ["--set", s]
    subprocess.run(cmd, check=True)
    return out


def load(file, like=None):
    """A file as Blender's image, with the colour space and alpha mode of `like`."""
    img = bpy.data.images.load(file, check_existing=False)
    if like is not None:
        img.colorspace_settings.name = like.colorspace_settings.name
        img.alpha_mode = like.alpha_mode
    return img


def blender_pixels(img):
    w, h = img.size
    flat = numpy.empty(w * h * 4, numpy.float32)
    img.pixels.foreach_get(flat)
    return flat.reshape(h, w, 4)


def image_node_material(image, name="Graded"):
    """A material whose surface emits an Image Texture node of `image` (closest texel)."""
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nodes, links = mat.node_tree.nodes, mat.node_tree.links
    nodes.clear()
    tex = nodes.new("ShaderNodeTexImage")
    tex.image = image
    tex.interpolation = "Closest"
    emit = nodes.new("ShaderNodeEmission")
    out = nodes.new("ShaderNodeOutputMaterial")
    links.new(tex.outputs["Color"], emit.inputs["Color"])
    links.new(emit.outputs["Emission"], out.inputs["Surface"])
    return mat, tex


def plane_scene(mat, w, h):
    """A plane filling an orthographic camera's w x h frame exactly, texel for pixel, rendered
    by Cycles on the CPU with one sample and a narrow pixel filter, the view transform off."""
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    scene = bpy.context.scene
    bpy.ops.mesh.primitive_plane_add(size=2)
    plane = bpy.context.active_object
    plane.scale = (w / max(w, h), h / max(w, h), 1)
    plane.data.materials.append(mat)
    cam_data = bpy.data.cameras.new("Camera")
    cam_data.type = "ORTHO"
    cam_data.ortho_scale = 2
    cam = bpy.data.objects.new("Camera", cam_data)
    cam.location = (0, 0, 5)
    scene.collection.objects.link(cam)
    scene.camera = cam
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = 1
    scene.cycles.use_denoising = False
    scene.cycles.pixel_filter_type = "BOX"
    scene.cycles.filter_width = 0.01
    scene.render.resolution_x, scene.render.resolution_y = w, h
    scene.render.resolution_percentage = 100
    scene.render.threads_mode = "FIXED"
    scene.render.threads = 2
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    scene.render.image_settings.file_format = "OPEN_EXR"
    scene.render.image_settings.color_depth = "32"
    scene.render.film_transparent = False
    return scene


def render(scene, out, frame):
    """Cycles' picture of `frame`, written to `out`: H x W x 4 scene-linear floats, rows bottom-up."""
    scene.frame_set(frame)
    scene.render.filepath = out
    bpy.ops.render.render(write_still=True)
    img = bpy.data.images.load(out, check_existing=False)
    img.colorspace_settings.name = "Linear"
    return blender_pixels(img)


def max_difference(a, b):
    return float(numpy.max(numpy.abs(a.astype(numpy.float64) - b.astype(numpy.float64))))
