#!/usr/bin/python3
"""README runs as shown: every line of its `sh` blocks and its Python session, in the page's order,
in a fresh copy of the source tree of its own (the files git tracks, as a clone has them), with this
build's programs in place of what `make demo` builds there.

    readme_test.py SOURCE_DIR BUILD_DIR

Exits 0 when every line ran, 1 naming the first that did not, 77 (skipped) when something it needs
is missing here, with the reason."""
import doctest
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


def blocks(readme):
    """The fenced blocks of the page in order, as (info, text, line number of the fence)."""
    found = []
    for m in re.finditer(r"^```(\w*)\n(.*?)^```$", readme, re.S | re.M):
        found.append((m.group(1), m.group(2), readme.count("\n", 0, m.start()) + 1))
    return found


def commands(text):
    """The shell lines of a block, a line ending in \\ joined with the next; comments and blank lines out."""
    lines, current = [], ""
    for line in text.splitlines():
        current += line[:-1] + " " if line.endswith("\\") else line
        if line.endswith("\\"):
            continue
        if current.strip() and not current.lstrip().startswith("#"):
            lines.append(current.strip())
        current = ""
    return lines


def fresh_copy(source, into):
    """The tracked files as they are now in SOURCE, which is what a clone of this state holds."""
    listed = subprocess.run(["git", "-C", str(source), "ls-files", "-z"], capture_output=True)
    if listed.returncode != 0:
        skip("the source tree is not a git work tree: " + listed.stderr.decode().strip())
    for name in listed.stdout.decode().split("\0"):
        if not name or not (source / name).is_file():
            continue
        (into / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source / name, into / name)


def main():
    source, build = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    if not shutil.which("git"):
        skip("git is not installed")
    for needed in [build / "bin" / "tintrix", build / "plugins" / "Tintrix.dlm"]:
        if not needed.exists():
            skip(f"{needed} is not built")
    python_module = list((build / "python").glob("tintrix*.so"))
    readme = (source / "README.md").read_text()
    found = blocks(readme)
    if any(info == "pycon" for info, _, _ in found) and not python_module:
        skip("the Python module is not built (python3-dev, pybind11-dev)")

    with tempfile.TemporaryDirectory(prefix="tintrix-readme.") as work:
        clone = pathlib.Path(work) / "tintrix"
        clone.mkdir()
        fresh_copy(source, clone)
        # What `make demo` builds, there: this build, so the page is checked against these programs.
        (clone / "build").symlink_to(build)
        env = dict(os.environ, HOME=work, USER=os.environ.get("USER", "tester"), PYTHONDONTWRITEBYTECODE="1")
        # A sanitized module needs its runtime loaded before the interpreter starts, and README's lines
        # start interpreters from the shell; the interpreter's own allocations are not ours to report.
        if os.environ.get("TX_PYTHON_PRELOAD"):
            env.update(LD_PRELOAD=os.environ["TX_PYTHON_PRELOAD"], ASAN_OPTIONS="detect_leaks=0")
        ran = 0
        for info, text, line in found:
            if info == "sh":
                for command in commands(text):
                    if command.split()[:2] == ["make", "demo"]:
                        # make demo is the build (done: ./build is this build) and then this script.
                        command = "bash scripts/demo.sh"
                    done = subprocess.run(["bash", "-c", "set -o pipefail; " + command], cwd=clone, env=env,
                                          capture_output=True, text=True, timeout=300)
                    if done.returncode != 0:
                        print(f"README.md, block at line {line}: `{command}` exited {done.returncode}:\n"
                              f"{done.stdout[-2000:]}{done.stderr[-2000:]}")
                        return 1
                    ran += 1
            elif info == "pycon":
                session = "\n".join(l for l in text.splitlines() if not l.startswith("$ "))
                script = ("import doctest, sys\n"
                          "test = doctest.DocTestParser().get_doctest(sys.stdin.read(), {}, 'README', 'README.md', "
                          f"{line})\n"
                          "runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)\n"
                          "runner.run(test)\n"
                          "sys.exit(1 if runner.failures or not runner.tries else 0)\n")
                done = subprocess.run(["/usr/bin/python3", "-c", script], input=session, cwd=clone, text=True,
                                      env=dict(env, PYTHONPATH=str(clone / "build" / "python")),
                                      capture_output=True, timeout=300)
                if done.returncode != 0:
                    print(f"README.md, Python session at line {line} does not run as shown:\n{done.stdout}{done.stderr}")
                    return 1
                ran += 1
        if ran == 0:
            print("README.md has no sh block and no Python session")
            return 1
        print(f"README.md: {ran} shell lines and sessions ran as shown")
    return 0


if __name__ == "__main__":
    sys.exit(main())
