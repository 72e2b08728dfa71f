"""Whether this Blender's Python can load the native module the add-on carries.

Kept free of bpy so that it can be checked outside Blender."""


def refusal(built_for, running):
    """None when `running` (major, minor) is the Python `built_for` names ("3.11"); else the one
    message the add-on gives instead of loading."""
    want = tuple(int(part) for part in built_for.strip().split(".")[:2])
    have = tuple(running[:2])
    if have == want:
        return None
    return ("Tintrix: this add-on was built for Blender with Python %d.%d, and this Blender runs Python %d.%d; "
            "install the add-on built for this Blender" % (want + have))
