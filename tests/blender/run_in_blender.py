#!/usr/bin/env python3
"""Runs one test script in a Blender of its own, headless (or in a window on Xvfb's display, with
--window): a fresh temporary folder for Blender's user config and scripts (so tests share nothing
and installing the add-on never touches the home folder) and for the test's files, removed
afterwards.

    run_in_blender.py BUILD_DIR SOURCE_DIR SCRIPT [--window]

The script finds its folder in TX_TEST_DIR, the build in TX_BUILD_DIR and the sources in
TX_SOURCE_DIR; exit status 77 (skip) where Blender or the add-on's zip is missing."""
import os
import shutil
import subprocess
import sys
import tempfile


def blender(script, work, *args, env=None, window=False):
    """Blender on `script` with its own user folders under `work`; its exit status. With `window`
    in a window on a display of Xvfb's (its events simulated by the script), else headless."""
    base = dict(os.environ if env is None else env)
    for var, name in (("BLENDER_USER_CONFIG", "config"), ("BLENDER_USER_SCRIPTS", "scripts")):
        base[var] = os.path.join(work, "blender-" + name + "-" + os.path.basename(script))
        os.makedirs(base[var], exist_ok=True)
    if window:
        cmd = ["xvfb-run", "--auto-servernum", "--server-args=-screen 0 1280x800x24",
               "blender", "--factory-startup", "--enable-event-simulate"]
    else:
        cmd = ["blender", "-b", "--factory-startup"]
    cmd += ["--python-exit-code", "1", "--python", script, "--", *args]
    return subprocess.run(cmd, env=base, timeout=900).returncode


def main():
    build, source, script = sys.argv[1:4]
    window = "--window" in sys.argv[4:]
    if not shutil.which("blender"):
        print("skipped: no blender (scripts/deps.sh installs it)")
        return 77
    if window and not shutil.which("xvfb-run"):
        print("skipped: no xvfb-run for a window (scripts/deps.sh installs xvfb)")
        return 77
    zip_path = os.path.join(build, "blender", "tintrix_blender.zip")
    if not os.path.exists(zip_path):
        print("skipped: no " + zip_path + " (make blender builds it)")
        return 77
    work = tempfile.mkdtemp(prefix="tx-blender-")
    try:
        env = dict(os.environ, TX_TEST_DIR=work, TX_BUILD_DIR=build, TX_SOURCE_DIR=source,
                   PYTHONPATH=os.path.dirname(os.path.abspath(__file__)), PYTHONDONTWRITEBYTECODE="1")
        env.pop("OCIO", None)
        return blender(script, work, env=env, window=window)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
