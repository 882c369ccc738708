#!/usr/bin/env python3
"""Checks that includes between the folders of src/ point one way: down the layers below, or
within a folder, and that each folder's library (show_layer in its CMakeLists.txt) uses only
folders below it, which is what makes the build itself refuse a wrong include. Prints one line
per wrong include (the file, its line and the include), per wrong use and per pair of folders
that include each other, and exits 1 if there is any.

Usage: scripts/check-layers.py [SRC_DIR]
"""
import pathlib
import re
import sys

# Top to bottom; folders on one line share a layer and include none of each other.
LAYERS = [
    ["app"],
    ["frontends", "libretro"],
    ["live"],
    ["export"],
    ["captions"],
    ["state"],
    ["show"],
    ["pictures", "vector"],
    ["display", "text", "music", "picture"],
    ["core", "platform"],
]
RANK = {folder: len(LAYERS) - i for i, layer in enumerate(LAYERS) for folder in layer}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/[^"]+"')
LAYER = re.compile(r"\bshow_layer\s*\(([^)]*)\)")


def check_library(folder: pathlib.Path) -> list:
    """The problems of a folder's show_layer(USES ...) in its CMakeLists.txt."""
    lists = folder / "CMakeLists.txt"
    path = lists.relative_to(folder.parent.parent)
    if not lists.is_file():
        return [f"{path}: missing; the folder {folder.name}/ has no library"]
    text = re.sub(r"#.*", "", lists.read_text(encoding="utf-8"))
    calls = LAYER.findall(text)
    if len(calls) != 1:
        return [f"{path}: {len(calls)} calls of show_layer, not one"]
    words = calls[0].split()
    uses = words[words.index("USES") + 1:] if "USES" in words else []
    uses = uses[:uses.index("SOURCES")] if "SOURCES" in uses else uses
    # A library linked by name (target_link_libraries(show_state ... show_live)) is a use too.
    uses += [name for name in re.findall(r"\bshow_([a-z_]+)\b", text)
             if name in RANK and name != folder.name]
    problems = []
    for used in dict.fromkeys(uses):
        if used not in RANK:
            problems.append(f"{path}: USES {used}, which is not a folder of src/")
        elif RANK[used] >= RANK[folder.name]:
            problems.append(f"{path}: {folder.name}/ must not use {used}/, which is not below it")
    return problems


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    problems = []
    edges = {}
    for found in sorted(src.rglob("*")):
        if found.suffix not in (".h", ".cpp") or not found.is_file():
            continue
        path = found.relative_to(src.parent)
        folder = found.relative_to(src).parts[0]
        if folder not in RANK:
            problems.append(f"{path}: the folder {folder}/ has no place in the layers")
            continue
        for number, line in enumerate(found.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == folder:
                continue
            target = match.group(1)
            if target not in RANK:
                problems.append(f"{path}:{number}: {line.strip()}: {target}/ is not a folder of src/")
                continue
            edges.setdefault((folder, target), f"{path}:{number}")
            if RANK[target] >= RANK[folder]:
                problems.append(f"{path}:{number}: {line.strip()}: {folder}/ must not include "
                                f"{target}/, which is not below it")
    for folder in sorted(found for found in src.iterdir() if found.is_dir()):
        if folder.name in RANK:
            problems += check_library(folder)
    for (a, b), where in sorted(edges.items()):
        if a < b and (b, a) in edges:
            problems.append(f"{a}/ and {b}/ include each other ({where}; {edges[(b, a)]})")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
