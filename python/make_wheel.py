"""Writes the tintrix wheel: the extension at the top of site-packages and, in tintrix_native/ beside
it, what it loads (the platform and image files libraries, Tintrix.dlm, the colour config and the
example chart) in the one-folder layout the platform library recognises. Run paths are made
relative to each file's own folder, so the installed files work in any environment they are put
in; the system's libraries (OpenImageIO, OpenColorIO, ...) stay the system's. Needs no network:
a wheel is a zip with a dist-info folder, written here directly.

Run by the interpreter the extension was built for, whose tags the wheel then carries:
  make_wheel.py OUT_DIR VERSION PATCHELF STRIP EXTENSION NATIVE_FILE...
"""
import base64
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

NAME = "tintrix"
NATIVE = "tintrix_native"
# Zip entries carry this time, so that the same files make the same wheel.
FIXED_TIME = (2020, 1, 1, 0, 0, 0)


def tag():
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{python}-{python}-{platform}"


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def prepare(path, run_path, patchelf, strip):
    """Debugging information names the folders of the build; the run path names the wheel's own."""
    subprocess.run([strip, "--strip-debug", str(path)], check=True)
    subprocess.run([patchelf, "--set-rpath", run_path, str(path)], check=True)


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def main(out_dir, version, patchelf, strip, extension, *native):
    out_dir = pathlib.Path(out_dir)
    with tempfile.TemporaryDirectory() as stage:
        stage = pathlib.Path(stage)
        (stage / NATIVE).mkdir()
        files = {}
        top = stage / pathlib.Path(extension).name
        shutil.copyfile(extension, top)
        prepare(top, f"$ORIGIN/{NATIVE}", patchelf, strip)
        files[top.name] = top
        for source in native:
            copy = stage / NATIVE / pathlib.Path(source).name
            shutil.copyfile(source, copy)
            if is_elf(copy):
                prepare(copy, "$ORIGIN", patchelf, strip)
            files[f"{NATIVE}/{copy.name}"] = copy

        info = f"{NAME}-{version}.dist-info"
        meta = {
            "METADATA": "Metadata-Version: 2.1\n"
                        f"Name: {NAME}\n"
                        f"Version: {version}\n"
                        "Summary: The Tintrix colour-correction map: grading images and colours from Python\n"
                        "Requires-Dist: numpy\n",
            "WHEEL": "Wheel-Version: 1.0\n"
                     "Generator: tintrix make_wheel.py\n"
                     "Root-Is-Purelib: false\n"
                     f"Tag: {tag()}\n",
            "top_level.txt": f"{NAME}\n",
        }
        wheel = out_dir / f"{NAME}-{version}-{tag()}.whl"
        out_dir.mkdir(parents=True, exist_ok=True)
        partial = wheel.with_suffix(".whl.part")
        records = []
        with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as z:
            def add(name, data, executable=False):
                entry = zipfile.ZipInfo(name, FIXED_TIME)
                entry.compress_type = zipfile.ZIP_DEFLATED
                entry.external_attr = (0o755 if executable else 0o644) << 16
                z.writestr(entry, data)
                records.append(record_line(name, data))

            for name, path in sorted(files.items()):
                add(name, path.read_bytes(), is_elf(path))
            for name, text in meta.items():
                add(f"{info}/{name}", text.encode())
            z.writestr(zipfile.ZipInfo(f"{info}/RECORD", FIXED_TIME), "\n".join(records + [f"{info}/RECORD,,"]) + "\n")
        # Older wheels of another version or tag would be installed by mistake from the folder.
        for old in out_dir.glob(f"{NAME}-*.whl"):
            old.unlink()
        os.replace(partial, wheel)
        print(wheel)


if __name__ == "__main__":
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
