# SPDX-License-Identifier: MIT
"""The harness's own guarantees: a run that outlives its timeout goes with
its whole process group, leaves nothing of faketime's in /dev/shm and
nothing busy in what the test mounted; a test that hangs past its time
limit fails and still runs its clean-ups."""

import io
import os
import re
import subprocess
import time
import unittest

import harness
from harness import (KESTRAVA, BlackBoxTest, need_root, run_program,
                     skip_for_want)

# Stands in for a program that hangs: it starts a child of its own, notes
# both process ids and its process group, then waits for ever.
HANGING = b"""#!/bin/sh
sleep 600 &
echo "$$ $! $(cut -d' ' -f5 /proc/$$/stat)" > pids
wait
"""


def gone(pid, seconds=10):
    """True once no process `pid` is left (a zombie counts as left)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().split(") ")[-1].startswith("Z"):
                    raise FileNotFoundError
        # A process that ends between the open and the read makes the read
        # fail with ESRCH.
        except (FileNotFoundError, ProcessLookupError):
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return True
        time.sleep(0.05)
    return False


class HarnessTest(BlackBoxTest):

    def hanging_board(self):
        board = self.new_board()
        path = os.path.join(board, "hang.sh")
        with open(path, "wb") as f:
            f.write(HANGING)
        os.chmod(path, 0o755)
        return board, path

    def assertEndedWhole(self, board):
        with open(os.path.join(board, "pids")) as f:
            script, child, group = (int(n) for n in f.read().split())
        for pid in (script, child):
            self.assertTrue(gone(pid), "process %d is still there" % pid)
        # The group's leader is the faketime wrapper.
        for prefix in ("sem.faketime_sem_", "faketime_shm_"):
            self.assertFalse(os.path.exists("/dev/shm/%s%d" % (prefix, group)))

    def test_a_run_past_its_timeout_ends_with_its_group(self):
        board, script = self.hanging_board()
        with self.assertRaises(subprocess.TimeoutExpired):
            run_program(script, board, [], timeout=1)
        self.assertEndedWhole(board)

    def test_a_mount_is_free_to_undo_after_a_timeout(self):
        need_root(self, "mounts")
        board, script = self.hanging_board()
        scratch = os.path.join(board, "scratch")
        os.mkdir(scratch)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs",
                           scratch], capture_output=True).returncode:
            skip_for_want(self, "cannot mount here", "a tmpfs")
        self.addCleanup(subprocess.run, ["umount", "-l", scratch],
                        capture_output=True)
        with self.assertRaises(subprocess.TimeoutExpired):
            run_program(script, scratch, [], timeout=1)
        # Nothing holds the mount: a plain umount works.
        result = subprocess.run(["umount", scratch], capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        # The script's notes were in the tmpfs, gone with it; the processes
        # are gone too, else umount would have found the mount busy.

    def test_the_programs_start_under_faketime_from_paths_of_any_length(self):
        # Under the sanitizers, whether the start deadlocked depended on the
        # length of the program's path (see SANITIZER_CLOCK_OPTIONS).
        links = self.new_board()
        for length in range(len(links) + 12, len(links) + 160, 3):
            name = "k" * (length - len(links) - 1)
            with self.subTest(length=length):
                path = os.path.join(links, name)
                os.symlink(KESTRAVA, path)
                result = run_program(path, links, ["--version"], timeout=30)
                self.assertEqual(result.status, 0, result)
                os.remove(path)

    def test_a_hanging_test_fails_and_cleans_up(self):
        cleaned = []

        class Hanging(BlackBoxTest):
            def test_hangs(self):
                self.addCleanup(cleaned.append, "cleaned up")
                time.sleep(30)

        saved = harness.TEST_TIMEOUT
        harness.TEST_TIMEOUT = 1
        self.addCleanup(setattr, harness, "TEST_TIMEOUT", saved)
        result = unittest.TextTestRunner(stream=io.StringIO()).run(
            Hanging("test_hangs"))
        self.assertEqual(len(result.errors), 1)
        self.assertIn("TestTimeout", result.errors[0][1])
        self.assertEqual(cleaned, ["cleaned up"])


class NoSilentSkipTest(unittest.TestCase):

    def test_every_skip_goes_through_the_harness(self):
        # A skip of unittest's own is neither counted at the end of make
        # check nor failed under CI: tests skip through skip_for_want,
        # need_root, need_command or skip_here.
        here = os.path.dirname(os.path.abspath(__file__))
        package = os.path.join(here, "..", "package")
        found = []
        for directory in (here, package):
            for name in sorted(os.listdir(directory)):
                if not name.startswith("test_") or not name.endswith(".py"):
                    continue
                with open(os.path.join(directory, name)) as f:
                    for number, line in enumerate(f, 1):
                        if re.search(r"\.skipTest\(|unittest\.skip", line):
                            found.append("%s:%d: %s" % (name, number,
                                                        line.strip()))
        # The package test runs only with a package to test (DEB).
        found = [f for f in found if "DEB names no package" not in f]
        self.assertEqual(found, [])


if __name__ == "__main__":
    unittest.main()
