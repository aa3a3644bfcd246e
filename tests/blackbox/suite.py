# SPDX-License-Identifier: MIT
"""Before and after the black-box suite (CTest runs it as the fixture of
every black-box test):

    python3 suite.py start   the suite's temporary directory (TMPDIR) is
                             made afresh, its notes (BLACKBOX_RUN_NOTES)
                             emptied, and what /tmp and /dev/shm hold noted
    python3 suite.py end     fails, naming them, when the suite left
                             anything behind: files in its temporary
                             directory, the /dev/shm entries of a faketime
                             wrapper it started, and under CI (CI=true)
                             any new entry in /tmp or /dev/shm, of any
                             account, named as the programs and the tests
                             name theirs; then removes what it found

Elsewhere other runs may come and go in /tmp and /dev/shm meanwhile, so
only what the suite can be shown to have made is counted.
"""

import json
import os
import shutil
import sys

SHM = "/dev/shm"
FAKETIME_NAMES = ("sem.faketime_sem_", "faketime_shm_")
# What kestrava, kestshow and the tests name the files and directories they
# make ("kestrava-bin-...", ".kestrava.PID.N.tmp").
OWN_PREFIXES = ("kestrava", "kestshow", "kestravion")


def entries(directory):
    """Names in `directory`, of any account: a program the suite ran as
    another account leaves that account's."""
    try:
        return set(os.listdir(directory))
    except OSError:
        return set()


def process_exists(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)
    else:
        try:
            os.remove(path)
        except OSError:
            pass


def start(scratch, notes):
    if os.path.lexists(scratch):
        if os.lstat(scratch).st_uid != os.geteuid():
            sys.exit("suite.py: %s belongs to another account" % scratch)
        shutil.rmtree(scratch)
    # Others get through, for the tests that run a program as another
    # account in a board below it.
    os.mkdir(scratch)
    os.chmod(scratch, 0o755)
    shutil.rmtree(notes, ignore_errors=True)
    os.makedirs(notes)
    with open(os.path.join(notes, "before.json"), "w") as f:
        json.dump({"tmp": sorted(entries("/tmp")),
                   "shm": sorted(entries(SHM))}, f)


def end(scratch, notes):
    left = []
    if os.path.isdir(scratch):
        for name in sorted(os.listdir(scratch)):
            left.append(os.path.join(scratch, name))
    try:
        with open(os.path.join(notes, "wrappers.txt")) as f:
            pids = {int(line) for line in f if line.strip()}
    except OSError:
        pids = set()
    for pid in sorted(pids):
        for prefix in FAKETIME_NAMES:
            path = os.path.join(SHM, "%s%d" % (prefix, pid))
            if os.path.exists(path) and not process_exists(pid):
                left.append(path)
    if os.environ.get("CI", "") == "true":
        # New entries of the names the programs and the tests give theirs:
        # another build or faketime user beside the suite is not counted.
        with open(os.path.join(notes, "before.json")) as f:
            before = json.load(f)
        for directory, key in (("/tmp", "tmp"), (SHM, "shm")):
            for name in sorted(entries(directory) - set(before[key])):
                path = os.path.join(directory, name)
                if (name.lstrip(".").lower().startswith(OWN_PREFIXES) and
                        path != scratch and path not in left):
                    left.append(path)
    for path in left:
        remove(path)
    shutil.rmtree(scratch, ignore_errors=True)
    if left:
        print("The black-box tests left behind:")
        for path in left:
            print("  " + path)
        sys.exit(1)


def main():
    scratch = os.environ["TMPDIR"]
    notes = os.environ["BLACKBOX_RUN_NOTES"]
    if sys.argv[1:] == ["start"]:
        start(scratch, notes)
    elif sys.argv[1:] == ["end"]:
        end(scratch, notes)
    else:
        sys.exit("usage: suite.py start|end")


if __name__ == "__main__":
    main()
