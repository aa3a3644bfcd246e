# SPDX-License-Identifier: MIT
"""kestrava --status: the one line for a login banner or a monitoring
check, and its exit status."""

import datetime
import json
import os
import subprocess
import sys

from harness import NOW, BlackBoxTest, read_file, run_kestrava, screen
from test_faults import LOCK_HOLDER

LATER = NOW + datetime.timedelta(days=20)
# What the sample board's callers are on NOW: Ada and Bert paid, Dov
# permanent; Bert's date is 10 days away.
MEMBERS = b"3 members, 1 due within 14 days, 0 in grace; "


class StatusTest(BlackBoxTest):

    def status(self, board, *args, when=NOW):
        result = run_kestrava(board, "--status", *args, when=when)
        self.assertChanged(result, [])
        return result

    def assertWanting(self, result, line):
        self.assertEnds(result, 3, b"kestrava: the board or its last UPDATE "
                        b"wants a look: the status line says why\n")
        self.assertScreen(result, screen(line))

    def test_a_sound_board_after_its_sweep(self):
        board = self.new_board()
        self.assertEnds(run_kestrava(board, "UPDATE"))
        result = self.status(board)
        self.assertEnds(result)
        self.assertScreen(result, screen(
            MEMBERS + b"last UPDATE 03/03/93 14:05 completed: 1 warned, "
            b"1 expired; board OK"))
        result = self.status(board, "--format", "json")
        self.assertEnds(result)
        self.assertEqual(json.loads(result.stdout), {
            "members": 3, "due": 1, "warn_days": 14, "in_grace": 0,
            "last_update": {"time": "03/03/93 14:05", "completed": True,
                            "stopped_by": None, "warned": 1, "grace": 0,
                            "expired": 1},
            "aborted_after": None, "board_problems": 0, "ok": True})

    def test_a_board_never_swept(self):
        board = self.new_board()
        self.assertWanting(self.status(board), MEMBERS +
                           b"no UPDATE in the log; board OK")

    def test_a_sweep_stopped_by_the_message_base_lock(self):
        board = self.new_board()
        self.assertEnds(run_kestrava(board, "UPDATE"))
        holder = subprocess.Popen(
            [sys.executable, "-c", LOCK_HOLDER,
             os.path.join(board, "MSGINFO.BBS"), "flock"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.assertEqual(holder.stdout.readline(), b"locked\n")
        # Twenty days on Bert's date has passed: his expiry needs the base.
        self.assertEnds(run_kestrava(board, "UPDATE", when=LATER,
                                     env={"KESTRAVA_LOCK_WAIT": "1"}), 3)
        holder.stdin.close()
        holder.wait()
        result = self.status(board, when=LATER)
        # The failure as the log has it; it names the lock's holder.
        aborted = read_file(board, "KESTRAVA.LOG").split(
            b"Program aborted: ")[-1].split(b"\r\n")[0]
        self.assertTrue(aborted.startswith(
            b"another program kept the message base MSGINFO.BBS locked for 1 "
            b"seconds; no notice was posted (the lock is held by process %d"
            % holder.pid), aborted)
        self.assertWanting(result, (
            b"2 members, 0 due within 14 days, 0 in grace; last UPDATE "
            b"03/03/93 14:05 completed: 1 warned, 1 expired; a later run was "
            b"aborted 03/23/93 14:05: " + aborted + b"; board OK"))
        # The next sweep that completes is well again.
        self.assertEnds(run_kestrava(board, "UPDATE", when=LATER))
        result = self.status(board, "--format=json", when=LATER)
        self.assertEnds(result)
        self.assertEqual(json.loads(result.stdout)["last_update"]["expired"],
                         1)

    def test_a_board_with_problems(self):
        board = self.new_board()
        self.assertEnds(run_kestrava(board, "UPDATE"))
        os.remove(os.path.join(board, "Expired.msg"))
        self.assertWanting(self.status(board), MEMBERS + (
            b"last UPDATE 03/03/93 14:05 completed: 1 warned, 1 expired; "
            b"board: 1 problem (kestrava --check lists them)"))

    def test_what_it_takes(self):
        board = self.new_board()
        for args, stderr in (
                (("--format", "csv"),
                 b"kestrava: --status takes --format json only\n"),
                (("UPDATE",), b"kestrava: --status takes no words\n")):
            with self.subTest(args=args):
                result = self.status(board, *args)
                self.assertEnds(result, 2, stderr)
                self.assertEqual(result.stdout, b"")
