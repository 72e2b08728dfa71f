#!/usr/bin/python3
"""Grades every image of a folder with a Tintrix scene, or with parameters given here.

    PYTHONPATH=build/python /usr/bin/python3 examples/grade_folder.py IN_FOLDER OUT_FOLDER \\
        [--scene examples/warm.txs] [--set hsl_on=1 --set hsl_hue_off=30 ...] [--time FRAME]

Each image keeps its name, size, alpha, pixel type and metadata; its pixels are the ones
`tintrix apply` would write for it.
"""
import argparse
import pathlib
import sys

import tintrix

IMAGES = {".png", ".tif", ".tiff", ".exr", ".jpg", ".jpeg"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", type=pathlib.Path)
    parser.add_argument("target", type=pathlib.Path)
    parser.add_argument("--scene", help="a scene file whose map grades the images")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE", help="a parameter, as tintrix --set")
    parser.add_argument("--time", type=float, default=0.0, help="the frame to grade at")
    args = parser.parse_args()

    try:
        grade = tintrix.load(args.scene) if args.scene else tintrix.Map()
        for assignment in args.set:
            name, _, value = assignment.partition("=")
            grade[name] = value  # text is read as tintrix --set reads it
        args.target.mkdir(parents=True, exist_ok=True)
        images = sorted(p for p in args.source.iterdir() if p.suffix.lower() in IMAGES)
        for path in images:
            image, metadata = tintrix.read_image(path, metadata=True)
            graded = grade.apply(image, time=args.time)
            tintrix.write_image(args.target / path.name, graded, metadata=metadata)
            print(f"graded {path} -> {args.target / path.name} ({graded.shape[1]}x{graded.shape[0]} {graded.dtype})")
    except (ValueError, KeyError, OSError, tintrix.SceneError) as e:
        print(f"grade_folder: {e.args[0] if isinstance(e, KeyError) else e}", file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
