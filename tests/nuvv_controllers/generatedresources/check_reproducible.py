#!/usr/bin/python3
"""Runs the resource generators again and compares their output with the build's.

Usage: check_reproducible.py <scripts folder> <build folder of the controllers library>
"""

import os
import subprocess
import sys
import tempfile

GENERATORS = ("emoticons", "stickers")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def files_below(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = read(path)
    return found


def main():
    scripts, built = sys.argv[1], sys.argv[2]
    differences = []
    with tempfile.TemporaryDirectory() as work:
        for name in GENERATORS:
            folder = "generated_" + name
            qrc = folder + ".qrc"
            subprocess.run([sys.executable, "-B", os.path.join(scripts, "generate-%s.py" % name),
                            os.path.join(work, folder), os.path.join(work, qrc)], check=True)
            again = files_below(os.path.join(work, folder))
            before = files_below(os.path.join(built, folder))
            if not before:
                differences.append("%s: nothing built" % folder)
            for path in sorted(set(again) | set(before)):
                if again.get(path) != before.get(path):
                    differences.append(os.path.join(folder, path))
            if read(os.path.join(work, qrc)) != read(os.path.join(built, qrc)):
                differences.append(qrc)
    for difference in differences[:20]:
        print("differs:", difference)
    print("%d passed, %d failed" % (0 if differences else 1, 1 if differences else 0))
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
