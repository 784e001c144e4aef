#!/usr/bin/env python3
"""Every include of the product points to its own floor or one beneath it.

The folders are the floors, bottom to top; the data tool stands beside the
editor on the floors beneath `screen/`, and `tools/` may use any of them.
Run from anywhere: the tree is found from this file's place.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
FLOORS = ["os", "runtime", "data", "screen", "core", "hosts"]
# What each folder beside the tower may include.
BESIDE = {"datatool": {"os", "runtime", "data", "datatool"}}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def allowed(folder):
    if folder in BESIDE:
        return BESIDE[folder]
    return set(FLOORS[: FLOORS.index(folder) + 1])


def main():
    wrong = []
    seen = 0
    for folder in FLOORS + list(BESIDE):
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix not in {".cpp", ".h"}:
                continue
            for target in INCLUDE.findall(path.read_text(errors="replace")):
                seen += 1
                top = target.split("/")[0]
                known = top in FLOORS or top in BESIDE
                if known and top not in allowed(folder):
                    wrong.append(f"{path.relative_to(ROOT)} includes {target}")
    if seen == 0:
        print("no include found: is the tree where this test thinks?", file=sys.stderr)
        return 1
    for line in wrong:
        print(line, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
