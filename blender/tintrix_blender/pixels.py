"""Blender images as the map sees the file, and back.

Byte images keep the file's values: their pixels come over as value / 255, which is undone
exactly. Float and 16-bit images come over scene-linear and premultiplied whatever the file held;
the grade undoes the premultiplication the loader did and grades in the image's own colour space
through Blender's colour config, so that its result is what grading the file gives."""
import os
from concurrent.futures import ThreadPoolExecutor

import bpy
import numpy

_config = None
# What a re-grade reuses: each source's pixels as the map grades them, read again only when the
# image changes; each graded image's buffers.
_sources = {}
_buffers = {}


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


def as_file(image, px):
    """Blender's pixels of `image` (from read) as the map grades them: uint8 for a byte image (RGB
    when it has no alpha), else float32 with the loader's premultiplication undone."""
    channels = 4 if has_alpha(image) else 3
    if not image.is_float:
        return numpy.rint(px[..., :channels] * numpy.float32(255)).astype(numpy.uint8)
    if image.alpha_mode == "STRAIGHT" and channels == 4:
        px = _unpremultiply(px)
    return numpy.ascontiguousarray(px[..., :channels])


def _source_key(image):
    # What changes when the image does: its pixels are read again then. Painting or a script's
    # foreach_set tags the image, which forget() hears of (the add-on's depsgraph handler).
    return (image.name, tuple(image.size), image.is_float, image.depth, image.colorspace_settings.name,
            image.alpha_mode, image.source, image.filepath, image.is_dirty, image.packed_file is not None)


def source(image):
    """as_file(image, read(image)) with its rows bottom-up, as Blender holds them: kept, and read
    again only when the image changes."""
    key = _source_key(image)
    kept = _sources.get(image.as_pointer())
    if kept is not None and kept[0] == key:
        return kept[1]
    w, h = image.size
    flat = numpy.empty(w * h * 4, numpy.float32)
    image.pixels.foreach_get(flat)
    arr = as_file(image, flat.reshape(h, w, 4))
    _sources[image.as_pointer()] = (key, arr)
    return arr


def forget(image=None):
    """Drops the kept pixels of `image` (of every image when None): its next grade reads it again."""
    if image is None:
        _sources.clear()
        _buffers.clear()
    else:
        _sources.pop(image.as_pointer(), None)


def _buffer(image, name, shape, dtype, fill=None):
    key = (image.as_pointer(), name)
    kept = _buffers.get(key)
    if kept is None or kept.shape != shape or kept.dtype != dtype:
        kept = numpy.empty(shape, dtype) if fill is None else numpy.full(shape, fill, dtype)
        _buffers[key] = kept
    return kept


def _straight(image, channels):
    return image.is_float and image.alpha_mode == "STRAIGHT" and channels == 4


def result_form(image, arr):
    """What apply is told to hand source()'s pixels `arr` of `image` over as Blender holds the
    graded copy's: a byte image's bytes as floats, a float image's RGB premultiplied where its
    loader premultiplied it."""
    return dict(round_to=None if image.is_float else str(arr.dtype), premultiply=_straight(image, arr.shape[2]))


_pool = None


def _by_rows(fn, h):
    """fn(rows) over bands of rows on a few threads: NumPy lets go of Python's lock in its loops."""
    global _pool
    n = max(1, min(8, len(os.sched_getaffinity(0)), h // 64))
    if n == 1:
        return fn(slice(0, h))
    if _pool is None:
        _pool = ThreadPoolExecutor(8, thread_name_prefix="tintrix")
    bands = [slice(h * i // n, h * (i + 1) // n) for i in range(n)]
    for done in [_pool.submit(fn, band) for band in bands]:
        done.result()


def grade_into(graded_image, source_image, arr, grade, flipped=False):
    """Grades source()'s pixels `arr` of `source_image` (rows top-down when `flipped`) into the
    graded image: `grade(arr, out, **form)` writes Blender's pixels of it, in one pass, straight
    into the buffer Blender is then handed."""
    h, w, c = arr.shape
    # Four channels for an RGB image too: apply gives its alpha as one.
    pixels = _buffer(graded_image, "pixels", (h, w, 4), numpy.float32)
    form = result_form(source_image, arr)
    if flipped:
        top_down = _buffer(graded_image, "rows top-down", (h, w, 4), numpy.float32)
        grade(arr, top_down, **form)

        def band(rows):
            pixels[rows] = top_down[::-1][rows]
        _by_rows(band, h)
    else:
        grade(arr, pixels, **form)
    graded_image.pixels.foreach_set(pixels.reshape(-1))
    graded_image.update()


@bpy.app.handlers.persistent
def after_depsgraph_update(scene, depsgraph):
    for update in depsgraph.updates:
        if isinstance(update.id, bpy.types.Image):
            forget(update.id.original)


@bpy.app.handlers.persistent
def after_load(*args):
    forget()


HANDLERS = [
    (bpy.app.handlers.depsgraph_update_post, after_depsgraph_update),
    (bpy.app.handlers.load_post, after_load),
]
