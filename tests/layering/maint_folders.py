# SPDX-License-Identifier: MIT
"""The folders of maint/ by concern, lowest first: a file includes headers
of its own folder and of the folders below it only, never one above (nor a
header at the top of maint/, which is the program itself). Prints each
include that runs upward and fails when there is one.

    python3 maint_folders.py MAINT_DIRECTORY
"""

import os
import re
import sys

# Lowest first; "" is maint/ itself: main.cc, start-up and the exit policy.
ORDER = ["config", "records", "messages", "sweep", "session", "check",
         "commands", ""]
INCLUDE = re.compile(r'^#include "maint/(?:([a-z_]+)/)?[a-z_]+\.h"', re.M)


def folder_of(relative):
    parts = relative.split(os.sep)
    return parts[0] if len(parts) > 1 else ""


def upward_includes(maint):
    found = []
    for directory, subdirectories, names in os.walk(maint):
        subdirectories[:] = [d for d in subdirectories if d != "tests"]
        for name in names:
            if not name.endswith((".h", ".cc")):
                continue
            path = os.path.join(directory, name)
            own = folder_of(os.path.relpath(path, maint))
            if own not in ORDER:
                found.append("%s: in a folder the order does not name" % path)
                continue
            with open(path) as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                other = match.group(1) or ""
                if other not in ORDER:
                    found.append("%s: %s names a folder the order does not"
                                 % (path, match.group(0)))
                elif ORDER.index(other) > ORDER.index(own):
                    found.append("%s: %s runs up from %s to %s"
                                 % (path, match.group(0), own or "maint/",
                                    other or "maint/"))
    return found


def main():
    found = upward_includes(sys.argv[1])
    for line in found:
        print(line)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
