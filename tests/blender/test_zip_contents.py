"""The add-on's zip names no folder of the machine it was built on: its native files are stripped
of the debugging information that does, and nothing else in it names the sources or the build."""
import os
import zipfile

import pytest

BUILD, SOURCE = os.environ["TX_BUILD_DIR"], os.environ["TX_SOURCE_DIR"]
ZIP = os.path.join(BUILD, "blender", "tintrix_blender.zip")


def members():
    if not os.path.exists(ZIP):
        pytest.skip("no " + ZIP + " (make blender builds it)")
    with zipfile.ZipFile(ZIP) as z:
        return {info.filename: z.read(info) for info in z.infolist() if not info.is_dir()}


@pytest.mark.skipif(bool(os.environ.get("TX_PYTHON_PRELOAD")),
                    reason="an instrumented build: the sanitizers keep each source file's path in the code itself")
def test_no_file_in_the_zip_names_the_sources_or_the_build():
    files = members()
    native = [name for name in files if name.startswith("tintrix_blender/native/") and files[name][:4] == b"\x7fELF"]
    assert len(native) >= 4, sorted(files)  # the module, the plug-in and the libraries it loads
    for folder in (SOURCE, BUILD, os.path.realpath(SOURCE), os.path.realpath(BUILD)):
        for name, data in files.items():
            assert folder.encode() not in data, "%s names %s" % (name, folder)
