#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers and their order are those of the build (CMakeLists.txt); the FBX toolkit is a
library of its own that includes nothing else of ours and is reached only from media.
"""
import os
import re
import sys

LAYERS = [
    ("platform", ["platform"]),
    ("system", ["system"]),
    ("math", ["math", "math/script"]),
    ("numerics", ["numerics"]),
    ("object", ["object", "scripting"]),
    ("engine", ["graphics", "scene", "renderer", "shading", "animation"]),
    ("backends", ["renderer/opengl", "renderer/d3d9"]),
    ("toolkit", ["ui", "navigation"]),
    ("media", ["media", "import/lightwave", "import/fbx"]),
    ("viewer", ["viewer"]),
]
FBX_DIRS = ["fbx/core", "fbx/scene", "fbx/geometry", "fbx/animation", "fbx/io", "fbx/formats"]

ORDER = {}
DIR_LAYER = []
for index, (name, dirs) in enumerate(LAYERS):
    ORDER[name] = index
    DIR_LAYER += [(d, name) for d in dirs]
DIR_LAYER += [(d, "fbx") for d in FBX_DIRS]
DIR_LAYER.sort(key=lambda item: -len(item[0]))  # longest folder first

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(relpath):
    folder = os.path.dirname(relpath).replace(os.sep, "/")
    for d, name in DIR_LAYER:
        if folder == d or folder.startswith(d + "/"):
            return name
    return None


def allowed(source, target):
    if source == target:
        return True
    if target == "fbx":
        return source in ("media", "viewer")
    if source == "fbx":
        return False
    return ORDER[target] <= ORDER[source]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    errors = []
    for base in ("src", "tests", "bench", "fuzz"):
        top = os.path.join(root, base)
        for dirpath, _, files in os.walk(top):
            for f in files:
                if not f.endswith((".h", ".hpp", ".cpp", ".c", ".inl")):
                    continue
                path = os.path.join(dirpath, f)
                rel = os.path.relpath(path, top)
                own = layer_of(rel) if base in ("src", "tests") else None
                if own is None:
                    continue
                with open(path, encoding="utf-8", errors="replace") as handle:
                    for number, line in enumerate(handle, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = layer_of(m.group(1))
                        if target is not None and not allowed(own, target):
                            errors.append(f"{base}/{rel}:{number}: layer '{own}' includes "
                                          f"'{m.group(1)}' of layer '{target}'")
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
