#!/usr/bin/env python3
"""Fails on an include in src/ that runs against the layer table (layers.txt).

    check_layers.py TABLE SRC     check every source under SRC, list each offending include
    check_layers.py --self-test   prove on small scratch trees that bad includes are caught
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = (".cpp", ".hpp", ".h", ".c")


def read_table(path):
    """The table as {layer: (members, allowed layers)}, in the file's order."""
    layers = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            cells = [c.strip() for c in line.split("|")]
            if len(cells) != 3 or not cells[0]:
                raise SystemExit(f"{path}:{number}: want 'layer | members | may include'")
            layer, members, allowed = cells
            entry = layers.setdefault(layer, ([], set()))
            entry[0].extend(members.split())
            entry[1].update(a for a in allowed.split() if a != "-")
    for layer, (_, allowed) in layers.items():
        unknown = allowed - layers.keys()
        if unknown:
            raise SystemExit(f"{path}: {layer} may include unknown layers {sorted(unknown)}")
    return layers


def layer_of(path, layers):
    """The layer whose member names `path` (relative to src/) most closely, else None."""
    best, best_length = None, -1
    for layer, (members, _) in layers.items():
        for member in members:
            hit = path.startswith(member) if member.endswith("/") else path == member
            if hit and len(member) > best_length:
                best, best_length = layer, len(member)
    return best


def included_path(source, bracket, name, src):
    """Where an include points, relative to src/, or None when it is not one of ours."""
    if bracket == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(source), name))
        if not beside.startswith("..") and os.path.exists(os.path.join(src, beside)):
            return beside
    name = os.path.normpath(name)
    if name.startswith(".."):
        return None
    top = name.split(os.sep)[0]
    return name if "/" in name.replace(os.sep, "/") and os.path.isdir(os.path.join(src, top)) else None


def check(table_path, src):
    """Every include against the table, as a list of messages (empty when all is well)."""
    layers = read_table(table_path)
    problems = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for file in sorted(files):
            if not file.endswith(SOURCES):
                continue
            source = os.path.relpath(os.path.join(root, file), src)
            own = layer_of(source, layers)
            if own is None:
                problems.append(f"src/{source}: in no layer of {table_path}")
                continue
            with open(os.path.join(src, source), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = included_path(source, match.group(1), match.group(2), src)
                    if target is None:
                        continue
                    theirs = layer_of(target, layers)
                    if theirs is None:
                        problems.append(f"src/{source}:{number}: includes {match.group(2)}, in no layer")
                    elif theirs != own and theirs not in layers[own][1]:
                        allowed = " ".join(sorted(layers[own][1])) or "nothing"
                        problems.append(f"src/{source}:{number}: {own} includes {match.group(2)} ({theirs}); "
                                        f"{own} may include {allowed}")
    return problems


# Each case is one file with one include in a scratch tree that also holds the included file:
# the file, the include, and whether the checker must refuse it.
SELF_TEST_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layers.txt")
SELF_TEST_CASES = [
    ("platform/toolkit/CShmBuffer.cpp", '"core/Log.hpp"', True),  # platform knows no launcher
    ("platform/util/Path.cpp", "<core/Log.hpp>", True),  # whichever brackets
    ("platform/config/CConfig.cpp", '"platform/wire/Socket.hpp"', True),  # siblings stay apart
    ("platform/toolkit/CShmBuffer.cpp", '"platform/util/Memory.hpp"', False),
    ("core/Log.cpp", '"platform/toolkit/IBackend.hpp"', True),  # the executable draws nothing
    ("core/FirstInstance.hpp", '"ui/CUI.hpp"', True),  # the entry point's header is base
    ("core/FirstInstance.cpp", '"ui/CUI.hpp"', False),  # the composition root sees all
    ("core/FirstInstance.cpp", '"finders/CIPCFinder.hpp"', False),
    ("query/CQueryProcessor.cpp", '"finders/CIPCFinder.hpp"', True),
    ("query/CQueryProcessor.cpp", '"core/CSimpleConfigValue.hpp"', False),
    ("finders/CIPCFinder.cpp", '"ui/CUI.hpp"', True),
    ("finders/CIPCFinder.cpp", '"ipc/CServerIPCSocket.hpp"', True),
    ("ipc/CServerIPCSocket.cpp", '"finders/CIPCFinder.hpp"', True),
    ("ipc/CServerIPCSocket.cpp", '"query/CQueryProcessor.hpp"', True),
    ("ui/CUI.cpp", '"finders/CDesktopFinder.hpp"', True),
    ("ui/CUI.cpp", '"../finders/CIPCFinder.hpp"', True),  # a relative path is followed
    ("ui/CUI.cpp", '"ipc/CServerIPCSocket.hpp"', False),
    ("ui/CUI.cpp", '"CResultButton.hpp"', False),  # beside itself
    ("ui/CUI.cpp", "<fmt/format.h>", False),  # not ours
    ("newlayer/CThing.cpp", '"core/Log.hpp"', True),  # every folder is in the table
]


def scratch_tree(src, source, include):
    """Writes `source` holding `include`, and the file that include reaches when it is ours."""
    name = include[1:-1]
    if "/" not in name or name.startswith(".."):
        reached = os.path.normpath(os.path.join(os.path.dirname(source), name))
    elif name.startswith("fmt/"):
        reached = None
    else:
        reached = name
    for path in filter(None, (reached, source)):
        os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
        open(os.path.join(src, path), "w").close()
    with open(os.path.join(src, source), "w") as f:
        f.write(f"// a scratch file\n#include {include}\n")


def self_test():
    failures = []
    for source, include, refused in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as src:
            scratch_tree(src, source, include)
            problems = check(SELF_TEST_TABLE, src)
            if bool(problems) != refused:
                failures.append(f"{source} including {include}: {'not refused' if refused else problems}")
    for failure in failures:
        print("self-test:", failure)
    print(f"self-test: {len(SELF_TEST_CASES) - len(failures)} of {len(SELF_TEST_CASES)} cases as expected")
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 3:
        print(__doc__.strip())
        return 2
    problems = check(argv[1], argv[2])
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against {argv[1]}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
