# SPDX-License-Identifier: MIT
"""Real faults around the maintenance program and the door: a read-only user
file, a full disk and the file size limit, a message base file that is a
directory, user files of odd shapes, control files of junk and of a 1 MB
line, and a template without line ends. Each run ends with a clear message
or the specified behaviour, never a crash, and leaves every file whole.

The read-only file and the full disk need mounts (a read-only bind mount, a
small tmpfs), which only root may make; the tests skip those cases with the
reason otherwise. Every mount is undone when the test ends, also when it
fails."""

import errno
import grp
import os
import pwd
import random
import shutil
import subprocess
import sys
import tempfile

from harness import (BANNER, KESTRAVA, KESTSHOW, LOG_DASHES, LOG_HEADER,
                     TODAY, BlackBoxTest, Result, faketime_command, kill_group,
                     log_text, mkboard, need_command, need_root,
                     program_for_others, read_file, read_log, run_kestrava,
                     run_killed_at_write, program_env, run_in_session,
                     run_program, skip_for_want, snapshot, start_in_session,
                     without_control_warnings, write_file)
from notices import TEAR_LINE, read_message_base

T = mkboard.day_number(TODAY)
MESSAGE_BASE = ["MSGINFO.BBS", "MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS",
                "MSGIDX.BBS"]
# The sample board's sweep posts two notices: Bert Okafor's warning (his
# date is near), then Cora Halloran's expiry (already warned, date passed).
FIRST_NOTICE = b"Warning msg written to: Bert Okafor"


def mount(*args):
    """Runs mount; the error text, or None when it worked."""
    try:
        proc = subprocess.run(["mount", *args], capture_output=True)
    except FileNotFoundError:
        return "no mount command"
    return None if proc.returncode == 0 else proc.stderr.decode().strip()


def umount(path):
    if subprocess.run(["umount", path], capture_output=True).returncode:
        subprocess.run(["umount", "-l", path], capture_output=True)


class FaultTest(BlackBoxTest):

    def assertFails(self, result, message):
        """Exit status 1 and exactly one line on stderr: the message."""
        self.assertEqual(result.status, 1, result)
        self.assertBytes(result.stderr, b"kestrava: " + message + b"\n",
                         "stderr of %r" % result)

    def mounted(self, *args, target):
        """Mounts, or skips the test with the reason; unmounted at the end."""
        need_root(self, "mounts")
        problem = mount(*args)
        if problem:
            skip_for_want(self, "cannot mount here", problem)
        self.addCleanup(umount, target)


class ReadOnlyUserFileTest(FaultTest):

    def read_only_board(self, external=False):
        board = self.new_board(external=external)
        users = os.path.join(board, "USERS.BBS")
        self.mounted("--bind", users, users, target=users)
        problem = mount("-o", "remount,bind,ro", users)
        if problem:
            skip_for_want(self, "cannot mount here",
                          "remount read-only: " + problem)
        return board

    def test_every_writing_command_names_the_read_only_user_file(self):
        message = b"cannot open USERS.BBS: Read-only file system"
        for args in (("*1", "JOHN", "SMITH", "+30"), ("UPDATE",)):
            with self.subTest(args=args):
                board = self.read_only_board()
                result = run_kestrava(board, *args)
                self.assertFails(result, message)
                self.assertScreen(result, BANNER)
                self.assertChanged(result, ["KESTRAVA.LOG"])
                self.assertLog(board, log_text(
                    LOG_HEADER, b"Program aborted: " + message))

    def test_the_report_only_reads_in_in_record_mode(self):
        board = self.read_only_board()
        result = run_kestrava(board, "STATS", "REPORT.TXT")
        self.assertEnds(result)
        self.assertChanged(result, ["KESTRAVA.LOG", "REPORT.TXT"])

    def test_the_report_says_when_a_caller_needs_a_slot(self):
        # In external mode John Smith (record 2, user 1) has no slot yet.
        board = self.read_only_board(external=True)
        result = run_kestrava(board, "STATS", "REPORT.TXT")
        message = (b"cannot give user 1 a date slot: USERS.BBS cannot be "
                   b"written here (Read-only file system)")
        self.assertEnds(result, 3, b"kestrava: " + message + b"\n")
        self.assertLog(board, log_text(
            LOG_HEADER, b"Program aborted: " + message))
        self.assertChanged(result, ["KESTRAVA.LOG", "REPORT.TXT"])


class ReadOnlyDateFilesTest(FaultTest):
    """In external mode the report writes only for a caller without a date
    slot: with the date file or ALIAS.BBS read-only it lists a board whose
    callers all have slots, and otherwise names the file it cannot
    write."""

    def board_with_read_only(self, name, slotted):
        board = self.new_board(external=True)
        if slotted:
            self.assertEqual(run_kestrava(board, "STATS", "FIRST.TXT").status,
                             0)
        path = os.path.join(board, name)
        self.mounted("--bind", path, path, target=path)
        problem = mount("-o", "remount,bind,ro", path)
        if problem:
            skip_for_want(self, "cannot mount here",
                          "remount read-only: " + problem)
        return board

    def test_a_board_whose_callers_have_slots_is_listed(self):
        for name in ("KESTRAVA.DAT", "ALIAS.BBS"):
            with self.subTest(name=name):
                board = self.board_with_read_only(name, slotted=True)
                result = run_kestrava(board, "STATS", "REPORT.TXT")
                self.assertEnds(result)
                self.assertChanged(result, ["KESTRAVA.LOG", "REPORT.TXT"])
                self.assertBytes(read_file(board, "REPORT.TXT"),
                                 read_file(board, "FIRST.TXT"), "report")

    def test_a_caller_who_needs_a_slot_stops_the_report(self):
        for name, shown in (
                ("KESTRAVA.DAT", lambda b: mkboard.dos_path(b).encode() +
                 b"\\KESTRAVA.DAT"),
                ("ALIAS.BBS", lambda b: b"ALIAS.BBS")):
            with self.subTest(name=name):
                board = self.board_with_read_only(name, slotted=False)
                result = run_kestrava(board, "STATS", "REPORT.TXT")
                message = (b"cannot give user 1 a date slot: " +
                           shown(board) +
                           b" cannot be written here (Read-only file system)")
                self.assertEnds(result, 3, b"kestrava: " + message + b"\n")
                self.assertLog(board, log_text(
                    LOG_HEADER, b"Program aborted: " + message))
                self.assertChanged(result, ["KESTRAVA.LOG", "REPORT.TXT"])


class OtherAccountTest(FaultTest):
    """The programs run by an account that does not own the board (nobody),
    with the log in a directory of its own that it may write."""

    def run_as_nobody(self, board, *args):
        # The faketime wrapper runs as nobody too: the shared clock it makes
        # in /dev/shm is then one the program may open, and the wrapper
        # removes it (a program that cannot open it makes one of its own,
        # which nothing removes).
        before = snapshot(board)
        proc = run_in_session(
            [self.setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]
            + faketime_command(self.program, args),
            cwd=board, env=program_env(), stdin=subprocess.DEVNULL)
        return Result(list(args), proc.stdout, proc.stderr, proc.returncode,
                      before, snapshot(board))

    def board_of_root(self, file_mode):
        need_root(self, "another user")
        self.setpriv = need_command(self, "setpriv", "util-linux")
        self.program = program_for_others(self, KESTRAVA)
        board = self.new_board()
        logs = os.path.join(board, "logs")
        os.mkdir(logs)
        os.chmod(logs, 0o777)
        write_file(board, "KESTRAVA.CTL",
                   mkboard.control_text(log_dir=mkboard.dos_path(logs)))
        os.chmod(board, 0o755)
        for name in os.listdir(board):
            if name != "logs":
                os.chmod(os.path.join(board, name), file_mode)
        result = self.run_as_nobody(board, "--version")
        self.assertEqual(result.status, 0, result)
        return board

    def test_an_account_that_may_only_read_lists_the_board(self):
        board = self.board_of_root(0o644)
        result = self.run_as_nobody(board, "STATS")
        self.assertEnds(result)
        self.assertEqual(result.stdout, run_kestrava(board, "STATS").stdout)
        check = self.run_as_nobody(board, "--check")
        self.assertEqual(check.status, 3)
        self.assertChanged(check, [])
        for name in ("USERS.BBS", "MSGINFO.BBS"):
            self.assertIn(b"\n  problem: %s: not writable by this user\n"
                          % name.encode(), check.stdout)

    def test_the_check_names_a_board_directory_it_cannot_write(self):
        # Every file may be written, but not the directory, where each
        # change first writes its rollback journal.
        board = self.board_of_root(0o666)
        check = self.run_as_nobody(board, "--check")
        self.assertEqual(check.status, 3, check.stdout)
        self.assertChanged(check, [])
        self.assertIn(
            b"\n  problem: KESTRAVA.JNL: its directory . is not writable by "
            b"this user: every command that writes stops\n", check.stdout)
        self.assertIn(b"\nSummary\n1 problem\n", check.stdout)
        # Whose the directory is, and who may write it, on stderr.
        result = self.run_as_nobody(board, "UPDATE")
        self.assertEnds(result, 3, b"kestrava: cannot open KESTRAVA.JNL: "
                        b"Permission denied; %s is root:root, mode 0755, and "
                        b"this run is nobody: run kestrava as the board's "
                        b"owner (sudo kestrava ...)\n" %
                        os.path.realpath(board).encode())


class RootOnAnotherAccountsBoardTest(OtherAccountTest):
    """A board of another account (nobody here, bbs on a real machine) run
    once by root: what root's run creates is the board's owner's, so the
    owner's own runs, the nightly job among them, go on."""

    def test_the_files_a_root_run_creates_stay_the_owners(self):
        need_root(self, "another user")
        self.setpriv = need_command(self, "setpriv", "util-linux")
        self.program = program_for_others(self, KESTRAVA)
        board = self.new_board()
        with open(os.path.join(board, "KESTRAVA.CTL"), "ab") as ctl:
            ctl.write(b"LEDGER YES\r\n")
        for name in [""] + os.listdir(board):
            os.chown(os.path.join(board, name), 65534, 65534)
        os.chmod(board, 0o755)
        result = run_kestrava(board, "*1", "JOHN", "SMITH", "+30")
        self.assertEnds(result)
        for name in ("KESTRAVA.LOG", "KESTRAVA.LDG"):
            st = os.stat(os.path.join(board, name))
            self.assertEqual((st.st_uid, st.st_gid), (65534, 65534), name)
        # A root run killed part way leaves its journal the owner's too:
        # the owner's next run deals with it.
        need_command(self, "strace", "strace")
        killed = run_killed_at_write(board, 1, ("UPDATE",), call="fdatasync")
        self.assertIn("KESTRAVA.JNL", killed.after)
        st = os.stat(os.path.join(board, "KESTRAVA.JNL"))
        self.assertEqual((st.st_uid, st.st_gid), (65534, 65534))
        nightly = self.run_as_nobody(board, "UPDATE")
        self.assertEnds(nightly)
        self.assertIn(b"Update completed", read_log(board))
        self.assertFalse(os.path.exists(os.path.join(board, "KESTRAVA.JNL")))


    def test_a_file_left_roots_is_named_with_the_way_back(self):
        # A log that root made root's (by hand, or an older run): the check
        # run by root says the nightly sweep cannot write it, the owner's
        # run stops with whose it is and the chown that gives it back, and
        # after that chown the nightly run goes on.
        need_root(self, "another user")
        self.setpriv = need_command(self, "setpriv", "util-linux")
        self.program = program_for_others(self, KESTRAVA)
        board = self.new_board()
        for name in [""] + os.listdir(board):
            os.chown(os.path.join(board, name), 65534, 65534)
        os.chmod(board, 0o755)
        log = os.path.join(board, "KESTRAVA.LOG")
        write_file(board, "KESTRAVA.LOG", b"")
        os.chmod(log, 0o644)
        real = os.path.realpath(log).encode()
        nobody = pwd.getpwuid(65534).pw_name.encode()
        group = grp.getgrgid(65534).gr_name.encode()
        check = run_kestrava(board, "--check")
        self.assertEqual(check.status, 3, check.stdout)
        self.assertIn(
            b"\n  problem: KESTRAVA.LOG: root:root, mode 0644: the nightly "
            b"sweep, run as %s (the owner of the board's directory), cannot "
            b"write it; sudo chown %s:%s %s\n" % (nobody, nobody, group, real),
            check.stdout)
        nightly = self.run_as_nobody(board, "UPDATE")
        self.assertEnds(nightly, 3, b"kestrava: cannot open KESTRAVA.LOG: "
                        b"Permission denied; %s is root:root, mode 0644, and "
                        b"this run is %s: give it to the board's owner (sudo "
                        b"chown %s:%s %s)\n" % (real, nobody, nobody, group,
                                                 real))
        self.assertChanged(nightly, [])
        os.chown(log, 65534, 65534)
        self.assertEnds(self.run_as_nobody(board, "UPDATE"))
        self.assertEqual(run_kestrava(board, "--check").status, 0)


class MissingLogDirectoryTest(FaultTest):

    def test_the_add_command_changes_nothing_without_its_log(self):
        # The log's first line fails before any command runs.
        board = self.new_board()
        write_file(board, "KESTRAVA.CTL", mkboard.control_text(
            log_dir="C:\\NO\\SUCH\\DIR"))
        result = run_kestrava(board, "*1", "JOHN", "SMITH", "+30")
        # A directory the board needs is missing: the board stops the run.
        self.assertEnds(result, 3, b"kestrava: cannot open /NO/SUCH/DIR/"
                        b"KESTRAVA.LOG: No such file or directory\n")
        self.assertScreen(result, BANNER)
        self.assertChanged(result, [])


class FullDiskTest(FaultTest):

    def full_board(self):
        """The sample board on a small tmpfs that is then filled up. The log
        exists already, so its lines fit into the space its file holds;
        the first file that needs a new block is the message text."""
        board = tempfile.mkdtemp(prefix="kestrava-full-")
        self.addCleanup(shutil.rmtree, board, ignore_errors=True)
        self.mounted("-t", "tmpfs", "-o", "size=256k", "tmpfs", board,
                     target=board)
        mkboard.write_board(board, today=TODAY)
        write_file(board, "KESTRAVA.LOG", log_text(LOG_HEADER))
        with open(os.path.join(board, "filler"), "wb", buffering=0) as filler:
            try:
                while True:
                    filler.write(b"\0" * 4096)
            except OSError as e:
                self.assertEqual(e.errno, errno.ENOSPC)
        return board

    def test_a_full_disk_leaves_the_message_base_and_users_whole(self):
        board = self.full_board()
        result = run_kestrava(board, "UPDATE")
        # The rollback journal, written before any file of the change, is
        # the first file that needs a new block: nothing else was written.
        self.assertFails(
            result, b"cannot write KESTRAVA.JNL: No space left on device")
        self.assertChanged(result, ["KESTRAVA.LOG"])
        self.assertLog(board, log_text(
            LOG_HEADER, LOG_DASHES, b"Program started",
            b"Program aborted: cannot write KESTRAVA.JNL: No space left on "
            b"device"))
        totals, messages, blocks = read_message_base(board)
        self.assertEqual((totals[:4], messages, blocks), ((0, 0, 0, 0), [], 0))

        # With room again the same sweep does all of its work.
        os.remove(os.path.join(board, "filler"))
        result = run_kestrava(board, "UPDATE")
        self.assertEnds(result)
        self.assertEqual(len(read_message_base(board)[1]), 2)

    def test_the_file_size_limit_stops_a_change_half_way(self):
        # Eight blocks of older text that no header names, so that the limit
        # falls inside the second notice's block while every other file
        # stays well below it. Without SIGXFSZ ignored the limit would kill
        # the program in the middle of the change. Both notices are one
        # change: the first one's files are put back too, and neither
        # notice is logged.
        board = self.new_board()
        write_file(board, "MSGTXT.BBS", b"\x01x" + b" " * 254 + bytes(256 * 7))
        limit = 9 * 256 + 100
        result = run_program("prlimit", board,
                             ["--fsize=%d" % limit, KESTRAVA, "UPDATE"])
        self.assertFails(result, b"cannot write MSGTXT.BBS: File too large")
        self.assertChanged(result, ["KESTRAVA.LOG"])
        self.assertLog(board, log_text(
            LOG_HEADER,
            b"Program aborted: cannot write MSGTXT.BBS: File too large"))
        # Without the limit the same sweep posts both.
        result = run_kestrava(board, "UPDATE")
        self.assertEnds(result)
        totals, messages, blocks = read_message_base(board)
        self.assertEqual(totals[:4], (0, 2, 2, 2))
        self.assertEqual([(m["recipient"][1:12], m["firstBlock"])
                          for m in messages],
                         [(b"Bert Okafor", 8), (b"Cora Hallor", 9)])


class MessageBaseDirectoryTest(FaultTest):

    def test_a_message_base_file_that_is_a_directory(self):
        for name in MESSAGE_BASE:
            with self.subTest(name=name):
                board = self.new_board()
                os.remove(os.path.join(board, name))
                os.mkdir(os.path.join(board, name))
                result = run_kestrava(board, "UPDATE")
                self.assertEnds(result, 3, b"kestrava: %s: a directory, not "
                                b"a regular file; nothing written\n"
                                % name.encode())
                self.assertChanged(result, ["KESTRAVA.LOG"])


class UserFileShapeTest(FaultTest):

    def test_a_length_that_is_not_a_multiple_of_158(self):
        # A partial last record of 100 bytes counts as a record (its missing
        # bytes read as zero: no date, so "EXPIRED USER"); one of 50 bytes
        # does not. The report changes neither.
        for extra, listed in ((100, True), (50, False)):
            with self.subTest(extra=extra):
                board = self.new_board()
                tail = mkboard.make_record("Gus Partial")[:extra]
                users = read_file(board, "USERS.BBS") + tail
                write_file(board, "USERS.BBS", users)
                result = run_kestrava(board, "STATS", "REPORT.TXT")
                self.assertEnds(result)
                self.assertChanged(result, ["KESTRAVA.LOG", "REPORT.TXT"])
                report = read_file(board, "REPORT.TXT")
                line = b" 8 - Gus Partial" + b" " * 18 + b"EXPIRED USER\r\n"
                self.assertEqual(report.endswith(line), listed, report)

    def test_the_sweep_completes_a_partial_last_record(self):
        # The counted partial record is warned like any caller without a
        # date: the record is written whole, its 100 bytes kept.
        board = self.new_board()
        tail = mkboard.make_record("Gus Partial")[:100]
        write_file(board, "USERS.BBS", read_file(board, "USERS.BBS") + tail)
        result = run_kestrava(board, "UPDATE")
        self.assertEnds(result)
        users = read_file(board, "USERS.BBS")
        self.assertEqual(len(users), 9 * 158)
        self.assertEqual(users[8 * 158:8 * 158 + 100], tail)
        self.assertEqual(users[8 * 158 + 123], 0x80)  # D8, warned
        self.assertIn(b"Warning msg written to: Gus Partial",
                      read_log(board))

    def test_a_name_length_byte_above_35(self):
        # The name is its 35 places; the notice carries the name field as
        # the record holds it.
        board = self.new_board()
        rec = mkboard.make_record("Hal Longname", name_length=200,
                                  security=30, expiry=T + 2)
        write_file(board, "USERS.BBS", read_file(board, "USERS.BBS") + rec)
        result = run_kestrava(board, "STATS", "REPORT.TXT")
        self.assertEnds(result)
        name = b"Hal Longname".ljust(35)
        self.assertIn(b" 8 - " + name + b"\r\n" + b" " * 34,
                      read_file(board, "REPORT.TXT"))
        result = run_kestrava(board, "UPDATE")
        self.assertEnds(result)
        messages = read_message_base(board)[1]
        self.assertEqual([m["recipient"] for m in messages][-1], rec[:36])


class ControlFileJunkTest(FaultTest):

    def run_with_control(self, control):
        board = self.new_board()
        write_file(board, "KESTRAVA.CTL", control)
        return board, run_kestrava(board, "UPDATE")

    def assertSameRun(self, a, b):
        (board_a, result_a), (board_b, result_b) = a, b
        self.assertScreen(result_a, result_b.stdout)
        self.assertEnds(result_a, result_b.status,
                        without_control_warnings(result_b.stderr))
        for name in set(result_a.changed) | set(result_b.changed):
            if name == "KESTRAVA.LOG":
                # Without the lines that tell each control file's problems.
                self.assertBytes(read_log(board_a), read_log(board_b), name)
            elif name != "KESTRAVA.CTL":
                self.assertBytes(read_file(board_a, name),
                                 read_file(board_b, name), name)

    def test_binary_junk_reads_as_no_settings(self):
        junk = bytes(random.Random(6).randrange(256) for _ in range(64 * 1024))
        self.assertSameRun(self.run_with_control(junk),
                           self.run_with_control(b""))

    def test_a_line_of_one_megabyte(self):
        normal = mkboard.control_text()
        self.assertSameRun(
            self.run_with_control(b";" + b"x" * (1 << 20) + b"\r\n" + normal),
            self.run_with_control(normal))
        # A sysop name of a megabyte fills the sender field's 35 places.
        board, result = self.run_with_control(
            normal + b"SYSOPNAME " + b"S" * (1 << 20) + b"\r\n")
        self.assertEnds(result)
        self.assertEqual({m["sender"] for m in read_message_base(board)[1]},
                         {b"S" * 35})

    def test_the_door_reads_past_junk_and_a_long_line(self):
        # Lines of junk (without Ctrl-Z, which ends a text file) and a line
        # of a megabyte before the two lines the door reads.
        board = self.new_board(external=True)
        dos = mkboard.dos_path(board)
        write_file(board, "dorinfo1.def", b"BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n")
        for name in ("EXP.ANS", "EXP.ASC"):
            write_file(board, name, b"Paid up to [expdat]\r\n")
        write_file(board, "line.out", b"")
        junk = bytes(random.Random(7).randrange(256) for _ in range(8192))
        control = (junk.replace(b"\x1a", b"") + b"\r\n" +
                   b"Q" * (1 << 20) + b"\r\n" +
                   ("EXTDATEDIR %s\r\nQBBSBBSDIR %s\r\n" % (dos, dos)).encode())
        write_file(board, "KESTRAVA.CTL", control)
        # Ada Lindqvist, record 3 (user index 2), paid for 120 more days.
        result = run_program(
            KESTSHOW, board, ["2", dos, dos + "\\EXP"],
            env={"FOSSIL_LOCAL": "none",
                 "FOSSIL_COM1": os.path.join(board, "line.out")})
        self.assertEqual((result.status, result.stderr), (0, b""), result)
        self.assertBytes(read_file(board, "line.out"),
                         b"Paid up to 7/1/1993\r\n", "the caller's line")


class DoorFileSizeLimitTest(FaultTest):

    def test_a_capture_line_at_the_file_size_limit(self):
        # The caller's line is a capture file that reaches the limit part
        # way through the display: the door ends with its error report and
        # status 101, not killed by SIGXFSZ.
        board = self.new_board(external=True)
        dos = mkboard.dos_path(board)
        write_file(board, "dorinfo1.def", b"BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n")
        write_file(board, "EXP.ANS", b"Paid up to [expdat]\r\n")
        write_file(board, "KESTRAVA.CTL",
                   ("EXTDATEDIR %s\r\nQBBSBBSDIR %s\r\n" % (dos, dos)).encode())
        line = os.path.join(board, "line.out")
        write_file(board, "line.out", b"x" * 95)
        result = run_program(
            "prlimit", board,
            ["--fsize=100", KESTSHOW, "2", dos, dos + "\\EXP"],
            env={"FOSSIL_LOCAL": "none", "FOSSIL_COM1": line})
        self.assertEqual((result.status, result.stderr), (101, b""), result)
        self.assertBytes(
            result.stdout,
            b"809710510032\nError 101: cannot write to the caller's line "
            b"FOSSIL_COM1=" + line.encode() + b": File too large\n", "stdout")
        self.assertBytes(read_file(board, "line.out"), b"x" * 95 + b"Paid ",
                         "the caller's line")


class TemplateWithoutLineEndsTest(FaultTest):

    def test_a_template_without_line_ends(self):
        # The whole file is the subject line: the header keeps its first 72
        # characters and the text is the empty line and the tear line.
        board = self.new_board()
        text = b"Renew now or lose access " * 800
        write_file(board, "Warning.msg", text)
        result = run_kestrava(board, "UPDATE")
        self.assertEnds(result)
        warning = read_message_base(board)[1][0]
        self.assertEqual(warning["subject"], text[:72])
        self.assertEqual(warning["text"], b"\r\n" + TEAR_LINE)


# The board files a change may write; the log is left out (every run adds
# its own lines).
CHANGED_FILES = ["USERS.BBS", "KESTRAVA.DAT", "ALIAS.BBS"] + MESSAGE_BASE


def board_files(board):
    return {name: (read_file(board, name)
                   if os.path.exists(os.path.join(board, name)) else None)
            for name in CHANGED_FILES + ["KESTRAVA.JNL", "MBUNLOCK.NOW"]}


# Holds a lock on a file of the board in a process of its own (a process
# drops its fcntl locks when it closes any descriptor of the file, as taking
# a snapshot of the board does) until its standard input closes or, with a
# time, that many seconds have passed.
LOCK_HOLDER = """
import fcntl, sys, time
f = open(sys.argv[1], "r+b")
if sys.argv[2] == "flock":
    fcntl.flock(f, fcntl.LOCK_EX)
else:
    fcntl.lockf(f, fcntl.LOCK_EX, 1, int(sys.argv[2]))
print("locked", flush=True)
if len(sys.argv) > 3:
    time.sleep(float(sys.argv[3]))
else:
    sys.stdin.read()
"""


class LockTest(FaultTest):
    """The message base lock of Hudson writers (bytes 406 and 407 of
    MSGINFO.BBS) and the run lock (USERS.BBS), held by another process.
    KESTRAVA_LOCK_WAIT shortens the wait of 60 seconds to a few."""

    def hold(self, board, name, how, seconds=None):
        import sys
        args = [sys.executable, "-c", LOCK_HOLDER,
                os.path.join(board, name), how]
        if seconds is not None:
            args.append(str(seconds))
        p = subprocess.Popen(args, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE)
        self.assertEqual(p.stdout.readline(), b"locked\n")
        # How a run that gives up names the holder.
        self.held_pid = p.pid
        self.held_by = b" (the lock is held by process %d, %s -c " % (
            p.pid, os.path.basename(sys.executable).encode())

        def release():
            p.stdin.close()
            p.wait()
        self.addCleanup(release)
        return release

    def shown_code(self):
        """The rest of the line naming the holder: the code after "-c",
        as far as the first 60 characters of its command line, with its
        newlines shown as "?"."""
        program = os.path.basename(sys.executable).encode()
        line = program + b" -c " + LOCK_HOLDER.encode()
        return line[len(program) + 4:60].replace(b"\n", b"?") + b"...)\n"

    def test_a_message_base_locked_elsewhere_stops_the_sweep(self):
        # GoldED+ and FMail lock byte 407, the MK-based programs byte 406,
        # and their Linux builds flock the whole file.
        for byte in ("406", "407", "flock"):
            with self.subTest(byte=byte):
                board = self.new_board()
                release = self.hold(board, "MSGINFO.BBS", byte)
                result = run_kestrava(board, "UPDATE",
                                      env={"KESTRAVA_LOCK_WAIT": "1"})
                self.assertEnds(result, 3, b"kestrava: another program kept "
                                b"the message base MSGINFO.BBS locked for 1 "
                                b"seconds; no notice was posted" +
                                self.held_by + self.shown_code())
                self.assertIn(b"asked the other program to let go "
                              b"(MBUNLOCK.NOW)", result.stdout)
                # Nothing written; the request to let go is taken back.
                self.assertChanged(result, ["KESTRAVA.LOG"])
                release()

    def test_a_message_base_let_go_in_time_is_written(self):
        board = self.new_board()
        self.hold(board, "MSGINFO.BBS", "407", seconds=1)
        result = run_kestrava(board, "UPDATE", env={"KESTRAVA_LOCK_WAIT": "30"})
        self.assertEnds(result)
        self.assertIn(b"(MBUNLOCK.NOW)", result.stdout)
        self.assertEqual(len(read_message_base(board)[1]), 2)
        self.assertFalse(os.path.exists(os.path.join(board, "MBUNLOCK.NOW")))

    def test_the_check_of_a_base_kept_locked_says_so(self):
        board = self.new_board()
        self.hold(board, "MSGINFO.BBS", "flock")
        result = run_kestrava(board, "--check",
                              env={"KESTRAVA_LOCK_WAIT": "1"})
        # The check's problems are on its report; stderr has the one line
        # of an ending other than 0, for a cron job's mail.
        self.assertEnds(result, 3, b"kestrava: --check found problems with"
                        b" the board; its report lists them\n")
        self.assertIn(b"  problem: another program kept the message base "
                      b"MSGINFO.BBS locked for 1 seconds: it was read while "
                      b"that program may be writing it\n", result.stdout)
        self.assertEqual(result.changed, [])

    def test_a_second_run_on_the_board_waits_then_gives_up(self):
        board = self.new_board()
        self.hold(board, "USERS.BBS", "flock")
        for args in (("UPDATE",), ("*1", "JOHN", "SMITH", "+30"),
                     ("STATS", "REPORT.TXT")):
            with self.subTest(args=args):
                result = run_kestrava(board, *args,
                                      env={"KESTRAVA_LOCK_WAIT": "1"})
                self.assertEnds(result, 3, b"kestrava: another run of "
                                b"KESTRAVA kept USERS.BBS locked for 1 seconds; "
                                b"nothing was done" + self.held_by +
                                self.shown_code())
                self.assertIn(b"Waiting for another run of KESTRAVA on this "
                              b"board to end (up to 1 seconds)... The lock is "
                              b"held by process %d, " % self.held_pid,
                              result.stdout)
                self.assertEqual(
                    [n for n in result.changed if n != "KESTRAVA.LOG"], [])


# A Hudson writer half way through a post, as the MK-based writer goes
# about it: under the lock (flock of MSGINFO.BBS, or the fcntl lock of a
# byte) the totals, the header and both indexes of message 1 are written,
# then, a second later, its one text block; then the lock is let go.
HALF_WAY_POSTER = """
import fcntl, os, struct, sys, time
board, how = sys.argv[1], sys.argv[2]
def field(text, places):
    return bytes([len(text)]) + text + b" " * (places - len(text))
info = open(os.path.join(board, "MSGINFO.BBS"), "r+b")
if how == "flock":
    fcntl.flock(info, fcntl.LOCK_EX)
else:
    fcntl.lockf(info, fcntl.LOCK_EX, 1, int(how))
totals = bytearray(info.read(406))
struct.pack_into("<hhhh", totals, 0, 1, 1, 1, 1)
info.seek(0)
info.write(totals)
info.flush()
name = field(b"Bert Okafor", 35)
header = (struct.pack("<hhhhHhhhhhBBhBBB", 1, 0, 0, 0, 0, 1, 1, 1, 1, 1,
                      1, 1, 0, 0x48, 0, 1) + field(b"14:00", 5) +
          field(b"03-03-93", 8) + name + field(b"Mara Quill", 35) +
          field(b"Hello", 72))
for file_name, data in (("MSGHDR.BBS", header),
                        ("MSGIDX.BBS", bytes([1, 0, 1])),
                        ("MSGTOIDX.BBS", name)):
    with open(os.path.join(board, file_name), "ab") as f:
        f.write(data)
print("half way", flush=True)
time.sleep(1)
with open(os.path.join(board, "MSGTXT.BBS"), "ab") as f:
    f.write(field(b"Hi there", 255))
info.close()
"""


class LockedReadingTest(FaultTest):
    """The message base is read only under its lock: at start-up, before
    each change's first notice, and while an interrupted change is undone.
    """

    def test_a_post_half_way_elsewhere_is_waited_for(self):
        import sys
        for how in ("flock", "406"):
            with self.subTest(how=how):
                board = self.new_board()
                poster = subprocess.Popen(
                    [sys.executable, "-c", HALF_WAY_POSTER, board, how],
                    stdout=subprocess.PIPE)
                self.addCleanup(poster.wait)
                self.addCleanup(poster.stdout.close)
                self.assertEqual(poster.stdout.readline(), b"half way\n")
                result = run_kestrava(board, "UPDATE",
                                      env={"KESTRAVA_LOCK_WAIT": "30"})
                self.assertEnds(result)
                self.assertIn(b"(MBUNLOCK.NOW)", result.stdout)
                self.assertEqual(poster.wait(), 0)
                # The other program's message stays first; the notices
                # follow it with the next numbers.
                totals, messages, _ = read_message_base(board)
                self.assertEqual(totals[:4], (1, 3, 3, 3))
                self.assertEqual(
                    [(m["number"], m["text"][:8]) for m in messages],
                    [(1, b"Hi there"), (2, b"Hello,\r\n"),
                     (3, b"Hello,\r\n")])
                self.assertFalse(
                    os.path.exists(os.path.join(board, "MBUNLOCK.NOW")))

    def test_the_check_waits_for_a_post_half_way(self):
        # It writes nothing, so it asks no one to let go: it waits.
        import sys
        board = self.new_board()
        poster = subprocess.Popen(
            [sys.executable, "-c", HALF_WAY_POSTER, board, "407"],
            stdout=subprocess.PIPE)
        self.addCleanup(poster.wait)
        self.addCleanup(poster.stdout.close)
        self.assertEqual(poster.stdout.readline(), b"half way\n")
        result = run_kestrava(board, "--check",
                              env={"KESTRAVA_LOCK_WAIT": "30"})
        self.assertEnds(result)
        self.assertIn(b"  the message base is in use; waiting up to 30 "
                      b"seconds to read it\n", result.stdout)
        self.assertIn(b"  MSGHDR.BBS, 1 header\n", result.stdout)
        self.assertTrue(result.stdout.endswith(b"board OK\n"),
                        result.stdout[-300:])
        # Only the other program's text block came meanwhile.
        self.assertEqual(result.changed, ["MSGTXT.BBS"])


def group_waits_on_a_pipe(group):
    """Whether a process of group `group` sleeps in a write to a pipe: True,
    False, or None where the kernel does not tell what a process waits in."""
    told = False
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
            with open("/proc/%s/wchan" % name) as f:
                channel = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[2]) != group:
            continue
        told = told or channel not in ("", "0")
        if fields[0] == "S" and "pipe_write" in channel:
            return True
    return False if told else None


class BlockedScreenTest(FaultTest):
    """A sweep whose screen nobody reads: it waits in its write with
    nothing held, its changes committed and the lock let go."""

    def start_unread(self, board):
        """Starts UPDATE with its screen a pipe nobody reads and returns
        (the process, the pipe's read end, a file of its stderr) once it
        waits in a write to the pipe."""
        import fcntl
        import termios
        import time
        from harness import faketime_command, program_env, start_in_session
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        # The smallest pipe: the first lines of notices fill it.
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
        errors = tempfile.TemporaryFile()
        self.addCleanup(errors.close)
        proc = start_in_session(
            faketime_command(KESTRAVA, ["UPDATE"]), cwd=board,
            env=program_env(), stdin=subprocess.DEVNULL, stdout=write_end,
            stderr=errors)
        os.close(write_end)
        deadline = time.monotonic() + 60
        full_since = None
        while time.monotonic() < deadline:
            waits = group_waits_on_a_pipe(proc.pid)
            if waits:
                return proc, read_end, errors
            if waits is None:
                # Without the kernel's word: the pipe has stayed full for
                # a second.
                queued = fcntl.ioctl(read_end, termios.FIONREAD, b"\0" * 4)
                if int.from_bytes(queued, "little") < 4096:
                    full_since = None
                elif full_since is None:
                    full_since = time.monotonic()
                elif time.monotonic() - full_since > 1:
                    return proc, read_end, errors
            self.assertIsNone(proc.poll(), "the run ended unread")
            time.sleep(0.05)
        self.fail("the run never waited for its screen")

    def read_to_the_end(self, proc, read_end, errors):
        """Reads the screen until the run ends: (status, screen, stderr)."""
        import threading
        chunks = []
        reader = threading.Thread(target=lambda: chunks.extend(
            iter(lambda: os.read(read_end, 65536), b"")))
        reader.start()
        status = proc.wait(timeout=120)
        reader.join()
        errors.seek(0)
        return status, b"".join(chunks), errors.read()

    def copy_of(self, board):
        copy = tempfile.mkdtemp(prefix="kestrava-")
        self.addCleanup(shutil.rmtree, copy, ignore_errors=True)
        shutil.rmtree(copy)
        shutil.copytree(board, copy)
        return copy

    def test_a_screen_nobody_reads_holds_no_lock_and_no_journal(self):
        import fcntl
        board = self.new_board(callers=3000)
        copy = self.copy_of(board)
        proc, read_end, errors = self.start_unread(board)
        self.assertFalse(os.path.exists(os.path.join(board, "KESTRAVA.JNL")))
        with open(os.path.join(board, "MSGINFO.BBS"), "r+b") as info:
            fcntl.lockf(info, fcntl.LOCK_EX | fcntl.LOCK_NB, 2, 406)
            fcntl.flock(info, fcntl.LOCK_EX | fcntl.LOCK_NB)
        # Read now: the run goes on and ends as one never held up.
        status, screen, stderr = self.read_to_the_end(proc, read_end, errors)
        self.assertEqual((status, stderr), (0, b""))
        free = run_kestrava(copy, "UPDATE")
        self.assertEnds(free)
        self.assertBytes(screen, free.stdout)
        self.assertEqual(board_files(board), board_files(copy))

    def test_the_summary_is_in_the_sweeps_change_and_a_spoilt_base_untouched(
            self):
        # The sysop's summary is posted in the sweep's one change (11,998
        # notices): no stop between them can lose it. While the run shows
        # the change, another hand sets the highest number below the
        # headers'; the next run examines the base and writes nothing.
        import struct
        callers = [dict(state="expired-unswept", name="CALLER %d" % i,
                        security=40, attributes=mkboard.ATTR_SUBSCRIBER,
                        flags=(0x03, 0, 0, 0), credit=25, date=T - 5)
                   for i in range(6000)]
        board = self.new_board(callers=callers)  # 11,998 notices
        with open(os.path.join(board, "KESTRAVA.CTL"), "ab") as control:
            control.write(b"SUMMARY YES\r\n")
        proc, read_end, errors = self.start_unread(board)
        with open(os.path.join(board, "MSGINFO.BBS"), "r+b") as info:
            info.seek(2)
            info.write(struct.pack("<h", 5))
        status, screen, stderr = self.read_to_the_end(proc, read_end, errors)
        self.assertEqual((status, stderr), (0, b""))
        first = screen.count(b" msg written to: ")
        # Two notices for each caller but the sysop on record 1, and the
        # summary.
        self.assertEqual(first, 2 * (len(callers) - 1) + 1)
        self.assertEqual(screen.count(b"Summary msg written to: "), 1)
        self.assertEqual(len(read_message_base(board)[1]), first)
        self.assertFalse(os.path.exists(os.path.join(board, "KESTRAVA.JNL")))
        spoilt = board_files(board)
        again = run_kestrava(board, "UPDATE")
        self.assertEqual(again.status, 3, again)
        self.assertIn(b"the highest message number is 5", again.stderr)
        after = board_files(board)
        after.pop("KESTRAVA.LOG", None)
        spoilt.pop("KESTRAVA.LOG", None)
        self.assertEqual(after, spoilt)

    def test_a_committed_change_holds_the_dates_of_its_callers(self):
        # External dates: a run killed while it shows its change (11,998
        # notices, the whole sweep) has on the disk, for every caller, the
        # dropped level and the expired date together.
        import struct
        callers = [dict(state="expired-unswept", name="CALLER %d" % i,
                        security=40, attributes=mkboard.ATTR_SUBSCRIBER,
                        flags=(0x03, 0, 0, 0), credit=25, date=T - 5)
                   for i in range(6000)]
        board = self.new_board(callers=callers, external=True)
        proc, read_end, errors = self.start_unread(board)
        # The whole group: the program under faketime's wrapper as well,
        # which must not go on writing while the files are read.
        kill_group(proc)
        self.assertFalse(os.path.exists(os.path.join(board, "KESTRAVA.JNL")))
        with open(os.path.join(board, "USERS.BBS"), "rb") as f:
            users = f.read()
        with open(os.path.join(board, "KESTRAVA.DAT"), "rb") as f:
            dates = f.read()
        swept = 0
        for at in range(mkboard.RECORD_SIZE, len(users), mkboard.RECORD_SIZE):
            record = mkboard.decode_record(users[at:at + mkboard.RECORD_SIZE])
            slot = record["dateSlot"]
            self.assertGreater(slot, 0, record["name"])
            date = struct.unpack_from("<i", dates, (slot - 1) * 4)[0]
            dropped = record["securityLevel"] != 40
            self.assertEqual(dropped, date == 0, (record, date))
            swept += dropped
        self.assertEqual(swept, len(callers) - 1)  # all but the sysop


class ConcurrentSweepTest(FaultTest):

    def test_two_sweeps_at_once_equal_two_in_turn(self):
        # A board of 3,000 generated callers, many of them due: both runs
        # start together; the run lock makes the second wait for the first,
        # which leaves it nothing to do.
        together = self.new_board(callers=3000)
        in_turn = tempfile.mkdtemp(prefix="kestrava-")
        self.addCleanup(shutil.rmtree, in_turn, ignore_errors=True)
        shutil.rmtree(in_turn)
        shutil.copytree(together, in_turn)
        env = dict(os.environ, TZ="UTC", LC_ALL="C")
        procs = [start_in_session(
            faketime_command(KESTRAVA, ["UPDATE"]),
            cwd=together, env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            for _ in range(2)]
        for p in procs:
            _, err = p.communicate(timeout=120)
            self.assertEqual((p.returncode, err), (0, b""))
        for _ in range(2):
            self.assertEnds(run_kestrava(in_turn, "UPDATE"))
        self.assertGreater(len(read_message_base(in_turn)[1]), 100)
        self.assertEqual(board_files(together), board_files(in_turn))


class KillTest(FaultTest):
    """kill -9 at the n-th data write (strace's fault injection), then one
    more run: the files end as after one run never stopped."""

    def kill_at(self, board, n, args, signal="SIGKILL"):
        return run_killed_at_write(board, n, args, signal)

    def walk(self, args, external, control=b""):
        need_command(self, "strace", "strace")

        def board_of_its_own():
            board = self.new_board(external=external)
            with open(os.path.join(board, "KESTRAVA.CTL"), "ab") as ctl:
                ctl.write(control)
            return board

        clean = board_of_its_own()
        self.assertEnds(run_kestrava(clean, *args))
        want = board_files(clean)
        for n in range(1, 40):
            board = board_of_its_own()
            killed = self.kill_at(board, n, args)
            if killed.status == 0:
                self.assertEqual(board_files(board), want)
                break
            with self.subTest(write=n):
                self.assertIn(b"Killed", killed.stderr, killed)
                again = run_kestrava(board, *args)
                self.assertEnds(again)
                self.assertEqual(board_files(board), want)
                # A change none of whose bytes reached a file (killed at its
                # first write) was stopped before it began: its journal
                # goes without a line.
                # (The ledger is begun with its header outside the change,
                # and written last in it.)
                touched = set(killed.changed) - {
                    "KESTRAVA.JNL", "KESTRAVA.LOG", "REPORT.TXT",
                    "KESTRAVA.LDG"}
                if "KESTRAVA.JNL" in killed.after:
                    self.assertEqual(
                        b"Undid an interrupted change" in read_log(board),
                        bool(touched), (touched, read_log(board)))
        else:
            self.fail("the run never ended")

    def test_sweep_killed_at_every_write(self):
        for external in (False, True):
            with self.subTest(external=external):
                self.walk(("UPDATE",), external)

    def test_add_killed_at_every_write(self):
        for args in (("*1", "JOHN", "SMITH", "+30"),
                     ("*2", "ADA", "LINDQVIST", "+30")):
            for external in (False, True):
                with self.subTest(args=args, external=external):
                    self.walk(args, external)

    def test_sweep_with_summary_and_ledger_killed_at_every_write(self):
        # The notices and the sysop's summary that lists them are one
        # change: no kill point loses the summary or sends it twice.
        for external in (False, True):
            with self.subTest(external=external):
                self.walk(("UPDATE",), external,
                          b"SUMMARY YES\r\nLEDGER YES\r\n")

    def test_report_killed_at_every_write(self):
        self.walk(("STATS", "REPORT.TXT"), True)

    def test_a_change_undone_at_a_failed_sync_shows_none_of_its_lines(self):
        # EIO at each sync of a sweep in turn (strace's fault injection).
        # One at the commit mark's sync undoes the change, whose lines were
        # logged already: the screen shows none of them, only the failure.
        need_command(self, "strace", "strace")
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                      "verify_asan_link_order=0",
                                      "detect_leaks=0"]))
        undone_after_logging = 0
        for n in range(1, 40):
            board = self.new_board()
            before = board_files(board)
            result = run_program("strace", board, [
                "-f", "-o", "/dev/null", "-e", "trace=fdatasync",
                "-e", "inject=fdatasync:error=EIO:when=%d" % n,
                KESTRAVA, "UPDATE"], env={"ASAN_OPTIONS": asan})
            if result.status == 0:
                break
            with self.subTest(sync=n):
                after = board_files(board)
                undone = all(after[name] == before[name]
                             for name in MESSAGE_BASE + ["USERS.BBS"])
                if undone:
                    self.assertNotIn(b"msg written to", result.stdout)
                    if b"msg written to" in read_log(board):
                        undone_after_logging += 1
        else:
            self.fail("the run never ended")
        self.assertGreater(undone_after_logging, 0)

    def test_a_signal_during_a_change_is_held_until_it_is_complete(self):
        need_command(self, "strace", "strace")
        clean = self.new_board()
        self.assertEnds(run_kestrava(clean, "UPDATE"))
        for signal, number in (("SIGTERM", 15), ("SIGINT", 2), ("SIGHUP", 1)):
            with self.subTest(signal=signal):
                board = self.new_board()
                result = self.kill_at(board, 2, ["UPDATE"], signal)
                self.assertEnds(result, 128 + number, b"kestrava: interrupted "
                                b"by " + signal.encode() + b"; every change "
                                b"before it is complete and kept\n")
                self.assertEqual(board_files(board), board_files(clean))
                self.assertTrue(read_log(board).endswith(
                    b"Program aborted: interrupted by " + signal.encode() +
                    b"; every change before it is complete and kept\r\n"))
