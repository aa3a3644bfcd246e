# SPDX-License-Identifier: MIT
"""A sysop's everyday mistakes cost nothing: a report aimed at a file of the
board, a "*" the shell expanded, a report name typed in lower case."""

import glob
import os
import shutil
import signal
import subprocess
import tempfile
import termios

from harness import (BANNER, KESTRAVA, KESTSHOW, LOG_HEADER, REPO,
                     BlackBoxTest,
                     Result, faketime_command, log_line, log_text, mkboard,
                     program_env, read_file, read_log, run_in_session,
                     run_kestrava, run_program, screen, snapshot, write_file)

REFUSAL_END = (b"; the report never writes over a file of the board: name"
               b" another file\n")


def ext_board_control(board):
    """The control file of an external-mode board whose host files lie in
    host/ and whose log lies in logs/."""
    for name in ("host", "logs"):
        os.mkdir(os.path.join(board, name))
    for name in os.listdir(board):
        if name.upper().endswith(".BBS") or name.upper() == "KESTRAVA.DAT":
            os.rename(os.path.join(board, name),
                      os.path.join(board, "host", name))
    write_file(board, "KESTRAVA.CTL", mkboard.control_text(
        external_dir="HOST", bbs_dir="HOST", log_dir="LOGS"))


class ReportTargetTest(BlackBoxTest):
    """The report never writes over a file the board uses, however the
    file is named: one line on stderr naming it and what it is, status 2,
    every file unchanged (not even a log line)."""

    # (the file as the board has it, what the refusal calls it; None: the
    # file is not there, and the report must not create it either)
    FILES = [
        ("KESTRAVA.CTL", b"the control file"),
        ("Warning.msg", b"a message template"),
        ("Expired.msg", b"a message template"),
        ("Subscrb0.msg", b"a message template"),
        ("Subscrb5.msg", b"a message template"),
        # The stage of the board's WARNDAYS 14, and the grace notice.
        ("Warn14.msg", b"a message template"),
        ("Grace.msg", b"a message template"),
        ("logs/KESTRAVA.LOG", b"the activity log"),
        ("logs/KESTRAVA.LDG", b"the ledger of grants"),
        ("host/USERS.BBS", b"the host's user file"),
        ("host/ALIAS.BBS", b"the host's alias file, the date slots"),
        ("host/KESTRAVA.DAT", b"the expiration date file"),
        ("host/MSGINFO.BBS", b"a file of the message base"),
        ("host/MSGTXT.BBS", b"a file of the message base"),
        ("host/MSGHDR.BBS", b"a file of the message base"),
        ("host/MSGTOIDX.BBS", b"a file of the message base"),
        ("host/MSGIDX.BBS", b"a file of the message base"),
        ("host/KESTRAVA.JNL", b"the journal of a change"),
        ("host/KESTRAVA.BAD", b"a journal set aside for the sysop"),
        ("host/MBUNLOCK.NOW", b"the message base's unlock request"),
        ("dorinfo1.def", b"a door information file the host writes"),
        ("DOOR.SYS", b"a door information file the host writes"),
        ("DOOR32.SYS", b"a door information file the host writes"),
        ("host/DOOR.SYS", b"a door information file the host writes"),
        # Wherever they lie, by name (as typed or as a link leads).
        ("door/dorinfo2.def", b"a door information file the host writes"),
        ("door/DOOR32.SYS", b"a door information file the host writes"),
        ("EXPIRY.ANS", b"a display file of the door"),
        ("door/EXPIRY.ASC", b"a display file of the door"),
    ]
    # Known by their names only: no hard link of them is looked for.
    BY_NAME = {"door/dorinfo2.def", "door/DOOR32.SYS", "EXPIRY.ANS",
               "door/EXPIRY.ASC"}

    def board(self):
        board = self.new_board(external=True)
        ext_board_control(board)
        write_file(board, "logs/KESTRAVA.LOG", b"an earlier run\r\n")
        write_file(board, "logs/KESTRAVA.LDG", b"an earlier grant\r\n")
        write_file(board, "host/KESTRAVA.BAD", b"a broken journal")
        write_file(board, "dorinfo1.def", b"BOARD\r\n")
        write_file(board, "DOOR.SYS", b"COM1:\r\n")
        write_file(board, "door/dorinfo2.def", b"BOARD\r\n")
        write_file(board, "EXPIRY.ANS", b"Your date: [expdat]\r\n")
        write_file(board, "door/EXPIRY.ASC", b"Your date: [expdat]\r\n")
        return board

    def assertRefused(self, board, target, what, shown=None):
        result = run_kestrava(board, "STATS", target)
        self.assertScreen(result, BANNER)
        self.assertEqual(result.status, 2, result)
        self.assertTrue(result.stderr.startswith(
            b"kestrava: the report file " + target.encode() + b" is " + what +
            b" ("), result)
        self.assertTrue(result.stderr.endswith(REFUSAL_END), result)
        self.assertEqual(result.stderr.count(b"\n"), 1, result)
        if shown:
            self.assertIn(b" (" + shown.encode() + b")", result.stderr)
        self.assertChanged(result, [])
        return result

    def test_each_board_file_by_name_and_in_another_case(self):
        board = self.board()
        real = os.path.realpath(board)
        for path, what in self.FILES:
            for target in (path, path.lower(), path.upper()):
                with self.subTest(target=target):
                    shown = os.path.join(real, path) if os.path.exists(
                        os.path.join(board, path)) else None
                    self.assertRefused(board, target, what, shown)

    def test_each_board_file_through_a_link(self):
        board = self.board()
        for path, what in self.FILES:
            with self.subTest(path=path):
                link = os.path.join(board, "report.txt")
                os.symlink(os.path.join(board, path), link)
                # A link that points nowhere yet is not followed into
                # creating the board's file either.
                self.assertRefused(board, "report.txt", what)
                if os.path.exists(os.path.join(board, path)) and \
                        path not in self.BY_NAME:
                    os.remove(link)
                    os.link(os.path.join(board, path), link)
                    self.assertRefused(board, "report.txt", what)
                os.remove(link)

    def test_in_record_board_by_name(self):
        board = self.new_board()
        for target, what in (("USERS.BBS", b"the host's user file"),
                             ("ALIAS.BBS",
                              b"the host's alias file, the date slots"),
                             ("kestrava.dat", b"an expiration date file"),
                             ("KESTRAVA.LOG", b"the activity log")):
            with self.subTest(target=target):
                self.assertRefused(board, target, what)

    def test_other_files_are_written_and_named_as_typed(self):
        # A file that is not there in any case is created as typed; one
        # that is there in another case is written where it is.
        board = self.new_board()
        result = run_kestrava(board, "STATS", "members.txt")
        self.assertEqual(result.status, 0, result)
        self.assertIn("members.txt", result.changed)
        self.assertIn(b"John Smith", read_file(board, "members.txt"))
        os.rename(os.path.join(board, "members.txt"),
                  os.path.join(board, "MEMBERS.TXT"))
        result = run_kestrava(board, "STATSSUBONLY", "Members.Txt")
        self.assertEqual(result.status, 0, result)
        self.assertIn("MEMBERS.TXT", result.changed)
        self.assertNotIn("Members.Txt", result.changed)
        # An existing report file of the sysop's is written over, and a
        # display file that is not there yet may be created.
        result = run_kestrava(board, "STATS", "new.ans")
        self.assertEqual(result.status, 0, result)
        self.assertIn("new.ans", result.changed)


def examples_board(test):
    """A board laid out from the examples: their control file and templates
    beside the sample callers' USERS.BBS and message base."""
    board = test.new_board(templates=False)
    for path in glob.glob(os.path.join(REPO, "examples", "*")):
        shutil.copy(path, board)
    return board


def run_in_shell(directory, line):
    """Runs `line` through /bin/sh in `directory`, $0 being kestrava."""
    return run_program("/bin/sh", directory, ["-c", line, KESTRAVA])


class ExpandedStarTest(BlackBoxTest):
    """kestrava STATS * JOHN SMITH, typed into a shell: the shell puts the
    directory's file names in place of the "*". The run writes nothing,
    says so on stderr with the quoted form, and ends with 2."""

    def assertExpanded(self, result, command):
        self.assertScreen(result, BANNER)
        self.assertEqual(result.status, 2, result)
        self.assertTrue(result.stderr.startswith(
            b"kestrava: the shell put file names ("), result)
        self.assertTrue(result.stderr.endswith(
            b") in place of *; nothing written. Quote the *: kestrava " +
            command + b" '*' JOHN SMITH\n"), result)
        self.assertChanged(result, [])

    def test_star_in_a_real_shell(self):
        board = examples_board(self)
        for line, command in (
                ('exec "$0" STATS * JOHN SMITH', b"STATS"),
                ('exec "$0" stats * John Smith', b"stats"),
                ('exec "$0" STATSSUBONLY * JOHN SMITH', b"STATSSUBONLY"),
                ('exec "$0" STATS OUT.TXT * JOHN SMITH', b"STATS"),
                ('exec "$0" STATS *', b"STATS")):
            with self.subTest(line=line):
                self.assertExpanded(run_in_shell(board, line), command)
        self.assertNotIn("OUT.TXT", os.listdir(board))
        # Quoted, as the usage screen shows it, the one caller is listed.
        result = run_in_shell(board, "exec \"$0\" STATS '*' JOHN SMITH")
        self.assertEqual(result.status, 0, result)
        self.assertIn(b"John Smith", result.stdout)

    def test_star_expanded_where_kestrava_was_started(self):
        # With -C the shell expanded the "*" in the directory the command
        # was typed in, not in the board's; there a single file is enough
        # to be taken for the report file, the name left over. A name with
        # a blank in it is one name.
        board = examples_board(self)
        before = snapshot(board)
        # Two names before a quoted "*" (STATS * '*' JOHN SMITH) are the
        # shell's too: the first would be taken for the report file.
        for names, words in ((["notes.txt"], "* JOHN SMITH"),
                             (["notes.txt", "todo.txt"], "* JOHN SMITH"),
                             (["my notes.txt", "to do.txt"], "* JOHN SMITH"),
                             (["a.txt", "b.txt"], "* '*' JOHN SMITH")):
            with self.subTest(names=names, words=words):
                elsewhere = tempfile.mkdtemp(prefix="kestrava-elsewhere-")
                self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
                for name in names:
                    write_file(elsewhere, name, b"x\n")
                result = run_in_shell(
                    elsewhere, 'exec "$0" -C %s STATS %s' % (board, words))
                self.assertEqual(result.status, 2, result)
                self.assertIn(b"(" + " ".join(names).encode() + b")",
                              result.stderr)
                self.assertEqual(snapshot(board), before)
                self.assertEqual(sorted(os.listdir(elsewhere)), names)

    def test_a_star_that_began_the_command_is_told_too(self):
        # logrotate left KESTRAVA.LOG.1 beside the board: an unquoted *1
        # becomes that name, and * every name; the usage screen follows a
        # line that says what happened and how to quote it, and nothing is
        # written.
        board = examples_board(self)
        self.assertEnds(run_kestrava(board, "STATS", "REPORT.TXT"))
        write_file(board, "KESTRAVA.LOG.1", b"an older log\r\n")
        before = snapshot(board)
        for line in ('exec "$0" *1 JOHN SMITH +30', 'exec "$0" * JOHN SMITH'):
            with self.subTest(line=line):
                result = run_in_shell(board, line)
                self.assertEqual(result.status, 2, result)
                self.assertIn(b"the shell put file names (", result.stderr)
                self.assertIn(b"Quote the *: kestrava '*1' JOHN SMITH +30",
                              result.stderr)
                after = snapshot(board)
                after.pop("KESTRAVA.LOG", None)
                wanted = dict(before)
                wanted.pop("KESTRAVA.LOG", None)
                self.assertEqual(after, wanted)

    def test_one_target_before_the_star_is_no_expansion(self):
        # An existing report file of the sysop's, then the quoted "*".
        board = examples_board(self)
        write_file(board, "OUT.TXT", b"an older report\r\n")
        result = run_kestrava(board, "STATS", "OUT.TXT", "*", "JOHN", "SMITH")
        self.assertEqual(result.status, 0, result)
        self.assertIn(b"John Smith", read_file(board, "OUT.TXT"))


class ControlFileWarningTest(BlackBoxTest):
    """What --check finds in the control file is told on every run, one
    line each on stderr and in the log, and the run goes on exactly as the
    file reads."""

    WARNINGS = [
        b'KESTRAVA.CTL line 25: "MAXLEVEL 100" sets nothing: no key begins'
        b" it (did you mean MAXLEVL?)",
        b'KESTRAVA.CTL line 26: RENEWFLAG: "d8" names no flag (a set letter'
        b" A to D, then a flag digit 1 to 8): no warning is remembered, so"
        b" every UPDATE warns again",
        b"KESTRAVA.CTL: RENEWFLAG is given 2 times (lines 4, 26): line 26"
        b" wins",
    ]

    def test_a_directory_the_door_reads_otherwise_is_named(self):
        # The door takes QBBSBBSDIR's value from its first capital letter
        # (or "/"): "c:\srv\bbs" is "" to it, and then "\USERS.BBS".
        board = self.new_board()
        with open(os.path.join(board, "KESTRAVA.CTL"), "ab") as ctl:
            ctl.write(b"QBBSBBSDIR c:\\srv\\bbs\r\nEXTDATEDIR /srv/bbs\r\n")
        check = run_kestrava(board, "--check")
        self.assertIn(b'QBBSBBSDIR: the door kestshow reads this value from '
                      b'its first capital letter or "/", as nothing, where '
                      b'kestrava reads "c:\\srv\\bbs": begin it with a '
                      b'capital drive letter or "/"', check.stdout)
        self.assertNotIn(b"EXTDATEDIR: the door", check.stdout)

    def test_a_byte_order_mark_is_named_and_skipped(self):
        # Notepad saves a UTF-8 file with EF BB BF before its first key: the
        # run reads the file as it would without the mark, and says so.
        board = self.new_board()
        reference = self.new_board()
        text = read_file(board, "KESTRAVA.CTL")
        write_file(board, "KESTRAVA.CTL", b"\xef\xbb\xbf" + text)
        expected = run_kestrava(reference, "UPDATE")
        result = run_kestrava(board, "UPDATE")
        self.assertEqual(result.status, 0, result)
        self.assertScreen(result, expected.stdout)
        self.assertBytes(result.stderr, b"kestrava: KESTRAVA.CTL line 1: "
                         b"begins with a UTF-8 byte-order mark (as Notepad "
                         b"saves a file), which is skipped; save it as plain "
                         b"text to be rid of it\n", "stderr")
        for name in ("USERS.BBS", "MSGHDR.BBS", "MSGTXT.BBS"):
            self.assertBytes(read_file(board, name),
                             read_file(reference, name), name)

    def test_a_misspelt_key_in_the_nightly_update(self):
        board = self.new_board()
        # The same board as the lines read: MAXLEVEL sets nothing and
        # RENEWFLAG d8 names no flag.
        reference = self.new_board()
        write_file(reference, "KESTRAVA.CTL", mkboard.control_text(
            [(k, v) for k, v in mkboard.SETTINGS if k != "RENEWFLAG"] +
            [("RENEWFLAG", "d8")]))
        write_file(board, "KESTRAVA.CTL", mkboard.control_text(
            extra_lines=["MAXLEVEL 100", "RENEWFLAG d8"]))
        expected = run_kestrava(reference, "UPDATE")
        result = run_kestrava(board, "UPDATE")
        self.assertScreen(result, expected.stdout)
        self.assertEqual(result.status, 0, result)
        self.assertBytes(result.stderr, b"".join(
            b"kestrava: " + w + b"\n" for w in self.WARNINGS), "stderr")
        # The log tells the same after its opening line; the sweep did
        # its work (its notices are in the base).
        log = read_log(board, raw=True)
        self.assertTrue(log.startswith(log_text(LOG_HEADER, *self.WARNINGS)),
                        log)
        self.assertBytes(read_log(board), read_log(reference))
        self.assertIn("MSGTXT.BBS", result.changed)
        for name in result.changed:
            if name != "KESTRAVA.LOG":
                self.assertBytes(read_file(board, name),
                                 read_file(reference, name), name)

    def test_many_problems_are_counted_past_twenty(self):
        board = self.new_board()
        write_file(board, "KESTRAVA.CTL", mkboard.control_text(
            extra_lines=["JUNK%d 1" % i for i in range(25)]))
        result = run_kestrava(board, "STATS", "*", "JOHN", "SMITH")
        self.assertEqual(result.status, 0, result)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 21, result.stderr)
        self.assertEqual(lines[-1], b"kestrava: KESTRAVA.CTL: 5 more lines"
                         b" that set nothing; kestrava --check lists them")
        self.assertIn(log_line(lines[-1][len(b"kestrava: "):]),
                      read_log(board, raw=True))

    def test_told_before_a_refusal_that_writes_nothing(self):
        board = self.new_board()
        write_file(board, "KESTRAVA.CTL", mkboard.control_text(
            extra_lines=["MAXLEVEL 100"]))
        result = run_kestrava(board, "STATS", "USERS.BBS")
        self.assertEqual(result.status, 2, result)
        lines = result.stderr.splitlines()
        self.assertEqual(lines[0], b"kestrava: " + self.WARNINGS[0])
        self.assertTrue(lines[1].startswith(b"kestrava: the report file"))
        self.assertChanged(result, [])


class SmallMendsTest(BlackBoxTest):

    def test_a_two_digit_year_before_today_says_how_it_was_read(self):
        board = self.new_board()
        for date, line in (
                (b"12/31/27", b"12/31/27 is 12/31/1927, before today"),
                (b"1/2/1990", b"1/2/1990 is 01/02/1990, before today"),
                (b"-30", b"-30 days come to 02/01/1993, before today")):
            with self.subTest(date=date):
                result = run_kestrava(board, "*1", "JOHN", "SMITH",
                                      date.decode())
                # The screen is as before; stderr says how it was read.
                self.assertScreen(result, BANNER + screen(
                    b"Looking for JOHN SMITH in USERS.BBS",
                    b"You've adjusted the user's expiration date to expire"
                    b" prior to today!",
                    b"Record not updated!"))
                self.assertEnds(result, 3, b"kestrava: " + line +
                                b" (03/03/1993); record not updated\n")

    def run_to(self, board, stdout):
        before = snapshot(board)
        proc = run_in_session(faketime_command(KESTRAVA, ["UPDATE"]),
                              cwd=board, env=program_env(),
                              stdin=subprocess.DEVNULL, stdout=stdout)
        return Result(["UPDATE"], b"", proc.stderr, proc.returncode, before,
                      snapshot(board), KESTRAVA)

    def test_an_update_whose_screen_fails_ends_with_1(self):
        board = self.new_board()
        with open("/dev/full", "wb") as full:
            result = self.run_to(board, full)
        message = b"cannot write to standard output: No space left on device"
        self.assertEnds(result, 1, b"kestrava: " + message + b"\n")
        # The sweep's work is done and logged; the log ends with why the
        # run failed.
        self.assertIn("MSGTXT.BBS", result.changed)
        self.assertTrue(read_log(board).endswith(
            log_text(b"Update completed", b"Program aborted: " + message)))
        # A closed stdout, without faketime (whose library would take the
        # free descriptor 1 for a file of its own).
        board = self.new_board()
        proc = run_in_session(["/bin/sh", "-c", 'exec "$0" UPDATE >&-',
                               KESTRAVA], cwd=board, env=program_env(),
                              stdin=subprocess.DEVNULL)
        self.assertEqual((proc.returncode, proc.stderr),
                         (1, b"kestrava: cannot write to standard output:"
                          b" Bad file descriptor\n"))
        # No screen line (the title box) went into a file the run opened
        # in the closed descriptor's place.
        for name, data in snapshot(board).items():
            self.assertNotIn(BANNER[:4], data, name)


class DemoTest(BlackBoxTest):
    """make demo from a clone whose path holds a blank, and its status."""

    def clone_with_a_blank(self):
        top = tempfile.mkdtemp(prefix="kestrava-demo ")
        self.addCleanup(shutil.rmtree, top, ignore_errors=True)
        clone = os.path.join(top, "a clone")
        for part in ("tools", "door"):
            shutil.copytree(os.path.join(REPO, part),
                            os.path.join(clone, part))
        build = os.path.join(clone, "build")
        os.makedirs(build)
        for program in (KESTRAVA, KESTSHOW):
            shutil.copy(program, os.path.join(build, os.path.basename(
                program)))
        return clone, build

    def run_demo(self, clone):
        return subprocess.run(["sh", "tools/demo.sh", "build"], cwd=clone,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=300)

    def test_every_step_works_and_a_failing_one_ends_the_demo(self):
        clone, build = self.clone_with_a_blank()
        proc = self.run_demo(clone)
        self.assertEqual(proc.returncode, 0, proc.stdout[-2000:])
        self.assertNotIn(b"(exit status 3)", proc.stdout)
        self.assertIn(b"Update completed", proc.stdout)
        # The board went to a directory of its own, named on the screen.
        board = proc.stdout.split(b"==== A sample board in ")[1].split(
            b"\n")[0].decode()
        self.addCleanup(shutil.rmtree, board, ignore_errors=True)
        self.assertNotIn(" ", board)
        with open(os.path.join(build, "kestrava"), "w") as f:
            f.write("#!/bin/sh\nexit 3\n")
        proc = self.run_demo(clone)
        self.assertEqual(proc.returncode, 3, proc.stdout[-2000:])
        self.assertEqual(proc.stderr,
                         b"demo: a step failed with exit status 3\n")
        board = proc.stdout.split(b"==== A sample board in ")[1].split(
            b"\n")[0].decode()
        self.addCleanup(shutil.rmtree, board, ignore_errors=True)


class KeyWaitSignalTest(BlackBoxTest):

    def test_a_signal_at_a_pause_leaves_the_terminal_as_it_was(self):
        # Every signal that ends a process, not only the terminal's own.
        from test_report import COMPLETED, TerminalRun, dated_callers
        for number in (signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM,
                       signal.SIGTERM, signal.SIGPROF):
            with self.subTest(signal=number):
                board = self.new_board(callers=dated_callers(50))
                run = TerminalRun(board, "STATS")
                run.wait_for_key_wait(1)
                os.killpg(run.proc.pid, number)
                status, modes = run.finish()
                self.assertNotEqual(status, 0)
                self.assertTrue(modes & termios.ICANON and
                                modes & termios.ECHO,
                                "terminal left in key-wait mode")
                self.assertNotIn(COMPLETED, run.output)


if __name__ == "__main__":
    import unittest
    unittest.main()
