"""The tintrix module that travels inside the add-on, loaded from the add-on's own folder so that a
tintrix installed elsewhere on the machine is never picked up instead."""
import importlib.machinery
import importlib.util
import os
import sys

from .python_check import refusal

FOLDER = os.path.join(os.path.dirname(__file__), "native")


def _load():
    with open(os.path.join(FOLDER, "BUILT_FOR")) as f:
        message = refusal(f.read(), sys.version_info)
    if message:
        raise ImportError(message)
    for suffix in importlib.machinery.EXTENSION_SUFFIXES:
        path = os.path.join(FOLDER, "tintrix" + suffix)
        if os.path.exists(path):
            spec = importlib.util.spec_from_file_location("tintrix", path)
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
            return module
    raise ImportError("Tintrix: the add-on's native module is missing from " + FOLDER)


tintrix = _load()
