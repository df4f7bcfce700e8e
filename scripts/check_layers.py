#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers and their order are those of the build (CMakeLists.txt); the FBX toolkit is a
library of its own that includes nothing else of ours and is reached only from media.
The Direct3D 9 style device (renderer/d3d9/device) is reached only from renderer/d3d9: its
headers are included by no source or test outside that folder. Tests follow the layer of their
folder; a test double in tests/support/ needs the highest
layer it includes (directly or through other doubles), and only tests of that layer or
above may include it.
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
DEVICE_DIR = "renderer/d3d9/device/"
DEVICE_USERS = "renderer/d3d9/"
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


def includes_of(path):
    with open(path, encoding="utf-8", errors="replace") as handle:
        for number, line in enumerate(handle, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def support_layers(root):
    """The layer each test double in tests/support/ needs: the highest layer among the
    headers it includes, directly or through other support headers (None for none)."""
    folder = os.path.join(root, "tests", "support")
    needs = {}

    def need(name, visiting):
        if name in needs:
            return needs[name]
        path = os.path.join(folder, name)
        if name in visiting or not os.path.isfile(path):
            return None
        visiting.add(name)
        highest = None
        for _, included in includes_of(path):
            if included.startswith("support/"):
                layer = need(included[len("support/"):], visiting)
            else:
                layer = layer_of(included)
            if layer is not None and (highest is None or higher(layer, highest)):
                highest = layer
        visiting.discard(name)
        needs[name] = highest
        return highest

    if os.path.isdir(folder):
        for f in sorted(os.listdir(folder)):
            need(f, set())
    return needs


def higher(a, b):
    """Whether layer a comes after layer b (the FBX toolkit sits just below media)."""
    return rank(a) > rank(b)


def rank(layer):
    return ORDER["media"] - 0.5 if layer == "fbx" else ORDER[layer]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    errors = []
    support = support_layers(root)
    for base in ("src", "tests", "bench", "fuzz"):
        top = os.path.join(root, base)
        for dirpath, _, files in os.walk(top):
            for f in files:
                if not f.endswith((".h", ".hpp", ".cpp", ".c", ".inl", ".inc")):
                    continue
                path = os.path.join(dirpath, f)
                rel = os.path.relpath(path, top)
                own = layer_of(rel) if base in ("src", "tests") else None
                if own is None:
                    continue
                for number, included in includes_of(path):
                    folder = os.path.dirname(rel).replace(os.sep, "/") + "/"
                    if included.startswith(DEVICE_DIR) and not folder.startswith(DEVICE_USERS):
                        errors.append(f"{base}/{rel}:{number}: '{included}' is used only "
                                      f"inside {DEVICE_USERS}")
                        continue
                    if base == "tests" and included.startswith("support/"):
                        # A test double may be used only by the tests of the layers it needs.
                        target = support.get(included[len("support/"):])
                        if target is not None and not allowed(own, target):
                            errors.append(f"{base}/{rel}:{number}: layer '{own}' includes "
                                          f"'{included}', which needs layer '{target}'")
                        continue
                    target = layer_of(included)
                    if target is not None and not allowed(own, target):
                        errors.append(f"{base}/{rel}:{number}: layer '{own}' includes "
                                      f"'{included}' of layer '{target}'")
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
