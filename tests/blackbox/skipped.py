# SPDX-License-Identifier: MIT
"""The one line that ends make check: how many black-box tests were
skipped and why, from the notes of each build's run (suite.py):

    python3 skipped.py NOTES_DIR...
"""

import collections
import os
import sys


def main():
    reasons = collections.Counter()
    for notes in sys.argv[1:]:
        try:
            with open(os.path.join(notes, "skipped.txt")) as f:
                for line in f:
                    reason = line.rstrip("\n").split("\t")[0]
                    if reason:
                        reasons[reason] += 1
        except FileNotFoundError:
            pass
    if not reasons:
        print("no test skipped")
        return
    total = sum(reasons.values())
    print("%d skipped: %s" % (total, ", ".join(
        "%d %s" % (n, reason) for reason, n in
        sorted(reasons.items(), key=lambda item: (-item[1], item[0])))))


if __name__ == "__main__":
    main()
