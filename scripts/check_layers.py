#!/usr/bin/env python3
"""Fails when a source file includes a header that its layer may not use.

The layers, the layers each one uses and the folders each one owns come from
cmake/Layers.txt, the table the build makes its libraries from. A file may include headers of
its own layer and of the layers its layer uses, directly or through others; a layer that is
"reached only from" some folders is included only by the files in those folders (and by its
own). Every folder of src/ with sources belongs to a layer of the table.

Tests follow the layer of their folder under tests/ (tests/renderer/lua is a test of the
renderer/ folder); a test double in tests/support/ needs the layers of the headers it includes
(directly or through other doubles), and a test may include it only where it could include
those headers itself.
"""
import os
import re
import sys

SOURCES = (".h", ".hpp", ".cpp", ".c", ".inl", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Table:
    def __init__(self, path):
        self.order = []  # layer names, lowest first
        self.uses = {}  # layer -> the layers it uses directly
        self.only_from = {}  # layer -> the folders that alone may include it ([] for any)
        self.folder_layer = {}  # folder under src/ -> layer
        with open(path, encoding="utf-8") as handle:
            for number, line in enumerate(handle, 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                columns = [c.split() for c in line.split("|")]
                if len(columns) != 4 or len(columns[0]) != 1:
                    raise SystemExit(f"{path}:{number}: a row is 'layer | uses | only from | "
                                     f"folders'")
                name = columns[0][0]
                for used in columns[1]:
                    if used not in self.uses:
                        raise SystemExit(f"{path}:{number}: '{name}' uses '{used}', which is "
                                         f"not listed before it")
                self.order.append(name)
                self.uses[name] = columns[1]
                self.only_from[name] = columns[2]
                for folder in columns[3]:
                    if folder in self.folder_layer:
                        raise SystemExit(f"{path}:{number}: folder '{folder}' is in two layers")
                    self.folder_layer[folder] = name
        self.below = {}  # layer -> every layer it may include, itself too
        for name in self.order:
            reach = {name}
            for used in self.uses[name]:
                reach |= self.below[used]
            self.below[name] = reach

    def layer_of_header(self, included):
        """The layer of a header named as from src/ ("scene/Node.h"), None when not ours."""
        return self.folder_layer.get(os.path.dirname(included))

    def layer_of_test(self, folder):
        """The layer of a test folder under tests/: the longest layer folder it is in."""
        while folder:
            if folder in self.folder_layer:
                return self.folder_layer[folder]
            folder = os.path.dirname(folder)
        return None

    def allows(self, layer, folder, target):
        """Whether a file of `layer` in `folder` (under src/ or tests/) may include `target`."""
        if target == layer:
            return True
        if target not in self.below[layer]:
            return False
        only = self.only_from[target]
        return not only or any(folder == f or folder.startswith(f + "/") for f in only)


def includes_of(path):
    with open(path, encoding="utf-8", errors="replace") as handle:
        for number, line in enumerate(handle, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def support_needs(root, table):
    """The layers each test double in tests/support/ needs: those of the headers it includes,
    directly or through other support headers."""
    folder = os.path.join(root, "tests", "support")
    needs = {}

    def need(name, visiting):
        if name in needs:
            return needs[name]
        path = os.path.join(folder, name)
        if name in visiting or not os.path.isfile(path):
            return set()
        visiting.add(name)
        found = set()
        for _, included in includes_of(path):
            if included.startswith("support/"):
                found |= need(included[len("support/"):], visiting)
            else:
                layer = table.layer_of_header(included)
                if layer is not None:
                    found.add(layer)
        visiting.discard(name)
        needs[name] = found
        return found

    if os.path.isdir(folder):
        for f in sorted(os.listdir(folder)):
            need(f, set())
    return needs


def source_files(top):
    for dirpath, _, files in os.walk(top):
        for f in sorted(files):
            if f.endswith(SOURCES):
                path = os.path.join(dirpath, f)
                yield path, os.path.relpath(path, top).replace(os.sep, "/")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    table = Table(os.path.join(root, "cmake", "Layers.txt"))
    support = support_needs(root, table)
    errors = []
    for base in ("src", "tests"):
        for path, rel in source_files(os.path.join(root, base)):
            folder = os.path.dirname(rel)
            if base == "src":
                layer = table.folder_layer.get(folder)
                if layer is None:
                    errors.append(f"src/{rel}: folder '{folder}' is in no layer of "
                                  f"cmake/Layers.txt")
                    continue
            else:
                layer = table.layer_of_test(folder)
                if layer is None:
                    continue
            for number, included in includes_of(path):
                where = f"{base}/{rel}:{number}"
                if base == "tests" and included.startswith("support/"):
                    double = included[len("support/"):]
                    for target in sorted(support.get(double, ())):
                        if not table.allows(layer, folder, target):
                            errors.append(f"{where}: layer '{layer}' includes '{included}', "
                                          f"which needs layer '{target}'")
                    continue
                target = table.layer_of_header(included)
                if target is not None and not table.allows(layer, folder, target):
                    only = table.only_from[target]
                    why = (f" (reached only from {', '.join(only)})"
                           if only and target in table.below[layer] else "")
                    errors.append(f"{where}: layer '{layer}' includes '{included}' of layer "
                                  f"'{target}'{why}")
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
