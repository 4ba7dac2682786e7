#!/usr/bin/env python3
"""Fails if a source folder includes from a layer it may not use.

The effect is layered: the core (the pixel maths in its own types) at the
bottom, knowing no host, whose public headers (src/core/include/pantoglide/)
are all that the frei0r filter, the Python module and the command use; the host's interface declarations, which name the
core's pixels; the render paths and the plug-in's entry, the adapter that
speaks the host's interface; the frei0r filter and the Python module beside
it. Each folder (with its subfolders) may include only the folders listed
for it here (and the standard library); docs/architecture.md explains the
layers. In the command, the host's types stay in the rooms that render
through the built plug-in, and the frei0r filter's parameter table in the
preview's "Copy as": only the files named in ROOMS include them.

Usage: check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

ALLOWED = {
    "src/core/include/pantoglide": set(),  # the public headers: each other alone
    "src/core": {"pantoglide"},
    "host_interface": {"pantoglide"},
    "src/vocabulary": {"host_interface", "pantoglide"},
    "src/render": {"host_interface", "core", "pantoglide", "vocabulary"},
    "src/plugin": {"host_interface", "render", "pantoglide", "vocabulary"},
    "src/resources": {"vocabulary"},
    "src/frei0r": {"pantoglide", "vocabulary"},
    "src/python": {"pantoglide"},
    "standalone_host": {"host_interface", "vocabulary"},
    "tools/pantoglide": {"standalone_host", "pantoglide", "vocabulary", "options", "rendering",
                         "files", "colour", "video", "farm", "preview", "frei0r"},
}

# A layer that only some files of a folder may include: by the files' paths
# without their extension.
ROOMS = {
    ("tools/pantoglide", "standalone_host"): {"tools/pantoglide/rendering/module_engine",
                                              "tools/pantoglide/session"},
    # The frei0r filter's parameter table, for the preview's "Copy as" alone.
    ("tools/pantoglide", "frei0r"): {"tools/pantoglide/preview/copy_as"},
}

root = pathlib.Path(sys.argv[1])
problems = []
for folder, allowed in ALLOWED.items():
    own = pathlib.PurePath(folder).name
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in {".h", ".cpp", ".inc", ".in"}:
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = re.match(r'\s*#include "([a-z_0-9]+)/', line)
            if match and match.group(1) not in allowed | {own}:
                problems.append(f"{path.relative_to(root)}:{number}: {folder} may not include "
                                f"{match.group(1)}/ ({line.strip()})")
            room = ROOMS.get((folder, match.group(1))) if match else None
            if room is not None and str(path.relative_to(root).with_suffix("")) not in room:
                problems.append(f"{path.relative_to(root)}:{number}: only {', '.join(sorted(room))} "
                                f"include {match.group(1)}/ in {folder} ({line.strip()})")
if problems:
    sys.exit("\n".join(problems))
print(f"every include of {len(ALLOWED)} folders keeps to its layer")
