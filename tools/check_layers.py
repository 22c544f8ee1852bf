#!/usr/bin/env python3
"""The layer check: the include graph between the folders of src/ against the README's layer list.

    tools/check_layers.py [REPOSITORY] [--graph]

Reads the numbered list under "## Layers" in REPOSITORY/README.md (lowest layer first; each line
names its folders in backticks), follows every #include of every file below REPOSITORY/src that
names a file of src/, and fails (status 1, one line per fault) when:
  - a folder of src/ is not in the list;
  - an include runs from a folder to one in a higher layer, or to another folder of the same layer;
  - the folders, at any depth (data/util, data/crypto, ...), include each other in a cycle.
--graph prints the arrows between folders and how many includes make each one.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
LAYER_LINE = re.compile(r"^\s*\d+\.\s+(.*)$")
BACKTICKED = re.compile(r"`([^`]+)`")


class LayerError(Exception):
    pass


def read_layers(readme_path):
    """Returns {folder: layer number} from the README's "## Layers" list, lowest layer 1."""
    try:
        with open(readme_path, encoding="utf-8") as readme:
            lines = readme.read().splitlines()
    except OSError as error:
        raise LayerError(f"cannot read {readme_path}: {error.strerror}")
    layers = {}
    in_section = False
    for line in lines:
        if line.startswith("## "):
            if in_section:
                break
            in_section = line.strip() == "## Layers"
            continue
        if not in_section:
            continue
        match = LAYER_LINE.match(line)
        if not match:
            continue
        number = len(set(layers.values())) + 1
        # The folder names come before the first colon; what follows describes the layer.
        names = BACKTICKED.findall(match.group(1).split(":", 1)[0])
        if not names:
            raise LayerError(f"{readme_path}: layer {number} names no folder: {line.strip()}")
        for name in names:
            if name in layers:
                raise LayerError(f"{readme_path}: folder {name} is listed twice")
            layers[name] = number
    if not layers:
        raise LayerError(f'{readme_path}: no numbered layer list under "## Layers"')
    return layers


def folder_of(path, src):
    """The folder of a file below src/, as "data/util"."""
    return os.path.relpath(os.path.dirname(path), src).replace(os.sep, "/")


def include_arrows(src):
    """Yields (from folder, to folder, file, line number, include text) for each include between
    two folders of src/. An include is resolved as the compiler resolves a quoted one: beside the
    including file first, then from src/."""
    for directory, folders, files in os.walk(src):
        folders.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            here = folder_of(path, src)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    for base in (directory, src):
                        target = os.path.normpath(os.path.join(base, included))
                        if os.path.isfile(target):
                            break
                    else:
                        continue  # not a file of ours
                    if os.path.commonpath([os.path.abspath(target), os.path.abspath(src)]) != os.path.abspath(src):
                        continue
                    there = folder_of(target, src)
                    if there != here:
                        yield here, there, os.path.relpath(path, os.path.dirname(src)), number, included


def top(folder):
    return folder.split("/", 1)[0]


def find_cycles(arrows):
    """The strongly connected groups of more than one folder (Tarjan), each as a sorted list."""
    graph = {}
    for (a, b) in arrows:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def check(repository):
    """Returns (faults, arrows): the fault lines and {(from, to): [(file, line, include)]}."""
    src = os.path.join(repository, "src")
    if not os.path.isdir(src):
        raise LayerError(f"no src/ folder in {repository}")
    layers = read_layers(os.path.join(repository, "README.md"))
    faults = []
    for name in sorted(os.listdir(src)):
        if os.path.isdir(os.path.join(src, name)) and name not in layers:
            faults.append(f"src/{name} is not in the README's layer list")

    arrows = {}
    for here, there, path, number, included in include_arrows(src):
        arrows.setdefault((here, there), []).append((path, number, included))
        a, b = top(here), top(there)
        if a == b or a not in layers or b not in layers:
            continue
        if layers[b] > layers[a]:
            faults.append(f'{path}:{number}: {a} (layer {layers[a]}) includes "{included}" of {b} '
                          f"(layer {layers[b]}): the arrow runs up the layer list")
        elif layers[b] == layers[a]:
            faults.append(f'{path}:{number}: {a} includes "{included}" of {b}, '
                          f"a folder of the same layer ({layers[a]})")

    for group in find_cycles(arrows):
        members = set(group)
        where = []
        for (a, b), uses in sorted(arrows.items()):
            if a in members and b in members:
                path, number, included = uses[0]
                where.append(f'{a} -> {b} ({path}:{number} "{included}")')
        faults.append("folders include each other: " + ", ".join(group) + "; " + "; ".join(where))
    return faults, arrows


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("repository", nargs="?",
                        default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--graph", action="store_true", help="print the arrows between folders")
    options = parser.parse_args(argv)
    try:
        faults, arrows = check(options.repository)
    except LayerError as error:
        print(f"layer check: {error}", file=sys.stderr)
        return 2
    if options.graph:
        for (a, b), uses in sorted(arrows.items()):
            print(f"{a} -> {b} ({len(uses)})")
    for fault in faults:
        print(f"layer check: {fault}", file=sys.stderr)
    if faults:
        return 1
    print(f"layer check: {len(arrows)} arrows between the folders of src/, none up the layer list, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
