"""Blender images as the map sees the file, and back.

Byte images keep the file's values: their pixels come over as value / 255, which is undone
exactly. Float and 16-bit images come over scene-linear and premultiplied whatever the file held;
the grade undoes the premultiplication the loader did and grades in the image's own colour space
through Blender's colour config, so that its result is what grading the file gives."""
import os

import bpy
import numpy

_config = None


def colour_config():
    """Blender's OpenColorIO config: $OCIO when set, as Blender reads it, else its own."""
    global _config
    if _config is None:
        _config = os.environ.get("OCIO") or os.path.join(bpy.utils.system_resource("DATAFILES", path="colormanagement"),
                                                          "config.ocio")
    return _config


def scene_linear_space():
    """The name the config's scene_linear role points at ("Linear" in Blender's own)."""
    in_roles = False
    with open(colour_config()) as f:
        for line in f:
            if line.startswith("roles:"):
                in_roles = True
            elif in_roles and line.strip().startswith("scene_linear:"):
                return line.split(":", 1)[1].strip()
            elif in_roles and line.strip() and not line.startswith(" "):
                break
    return "Linear"


def has_alpha(image):
    return image.depth in (32, 64, 128)


def read(image):
    """The image's pixels as Blender holds them: H x W x 4 float32, rows top to bottom."""
    w, h = image.size
    flat = numpy.empty(w * h * 4, numpy.float32)
    image.pixels.foreach_get(flat)
    return flat.reshape(h, w, 4)[::-1]


def write(image, pixels):
    """H x W x 4 float32, rows top to bottom, into the image's buffer."""
    image.pixels.foreach_set(numpy.ascontiguousarray(pixels[::-1]).ravel())
    image.update()


def is_linear_or_data(image):
    return image.colorspace_settings.is_data or image.colorspace_settings.name == scene_linear_space()


def spaces_of(image, to_file=False):
    """What apply needs to grade a float image's pixels in its own space, the result in
    scene-linear as Blender holds it, or `to_file` in the image's space as its file would hold
    it; none for scene-linear and data."""
    if not image.is_float or is_linear_or_data(image):
        return {}
    linear, own = scene_linear_space(), image.colorspace_settings.name
    return dict(from_space=linear, working_space=own, to_space=own if to_file else linear, config=colour_config())


def _unpremultiply(px):
    out = px.copy()
    a = out[..., 3:4]
    numpy.divide(out[..., :3], a, out=out[..., :3], where=a > 0)
    return out


def _premultiply(px):
    px[..., :3] *= px[..., 3:4]
    return px


def as_file(image, px):
    """Blender's pixels of `image` (from read) as the map grades them: uint8 for a byte image (RGB
    when it has no alpha), else float32 with the loader's premultiplication undone."""
    channels = 4 if has_alpha(image) else 3
    if not image.is_float:
        return numpy.rint(px[..., :channels] * numpy.float32(255)).astype(numpy.uint8)
    if image.alpha_mode == "STRAIGHT" and channels == 4:
        px = _unpremultiply(px)
    return numpy.ascontiguousarray(px[..., :channels])


def as_blender(image, graded):
    """A graded array of `image` (from as_file, graded with spaces_of, in scene-linear) as
    Blender's pixels of the graded copy: H x W x 4 float32."""
    h, w = graded.shape[:2]
    out = numpy.ones((h, w, 4), numpy.float32)
    if graded.dtype == numpy.uint8:
        out[..., :graded.shape[2]] = graded * numpy.float32(1.0 / 255.0)
        return out
    out[..., :graded.shape[2]] = graded
    if image.alpha_mode == "STRAIGHT" and graded.shape[2] == 4:
        _premultiply(out)
    return out
