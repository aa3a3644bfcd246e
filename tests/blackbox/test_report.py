# SPDX-License-Identifier: MIT
"""The subscriber report, STATS and STATSSUBONLY: the list on the screen,
the printer and a file, one caller or all, both storage modes, and the
paging of the screen with and without a terminal."""

import datetime
import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from harness import (BANNER, CRLF, EMULATED, KESTRAVA, LOG_HEADER, NOW,
                     TODAY, BlackBoxTest, Result, faketime_command,
                     kill_group, log_text, mkboard, program_env, read_file,
                     remove_faketime_leftovers, run_in_session,
                     run_kestrava, screen,
                     skip_here, snapshot, start_in_session, usage_screen,
                     write_file)

T = mkboard.day_number(TODAY)

CLEAR = b"\x1b[2J\x1b[H"
PROMPT = b"Press any key to continue or 'N' for continuous"
COMPLETED = b"Stats report completed"
NEW_USER = b"NEW USER -- NO EXPIRATION DATE"


def days_left(offset):
    """The state text of a date `offset` days from today."""
    date = TODAY + datetime.timedelta(days=offset)
    sign = b"-" if offset < 0 else b" "
    return b"%s %s%d days left" % (date.strftime("%m-%d-%Y").encode(), sign,
                                   abs(offset))


def report_line(record, name, state, eol=b"\n"):
    """The report line of record `record`: the state text in column 35,
    on a line of its own when number and name run past column 34."""
    head = b" %d - " % (record - 1) + name
    if len(head) <= 34:
        return head + b" " * (34 - len(head)) + state + eol
    return head + eol + b" " * 34 + state + eol


def report_text(lines, eol=b"\n"):
    return b"".join(report_line(*line, eol=eol) for line in lines)


# The sample board's report: records 2 to 8, the deleted record 7 left out.
SAMPLE_LINES = [
    (2, b"John Smith", NEW_USER),
    (3, b"Ada Lindqvist", days_left(120)),
    (4, b"Bert Okafor", days_left(5)),
    (5, b"Cora Halloran", days_left(-3)),
    (6, b"Dov Petrak", b"No Expiration Date - Permanent User"),
    (8, b"Finn Marchetti", b"EXPIRED USER"),
]
SAMPLE_SUBSCRIBERS = [line for line in SAMPLE_LINES if line[2] != NEW_USER]


def dated_callers(count):
    """The sysop, then `count` callers with dates, each listed."""
    return [dict(name=mkboard.SYSOP_NAME, date=None)] + [
        dict(name="Caller %02d" % i, date=T + i) for i in range(1, count + 1)]


def dated_lines(count):
    return [(i + 1, b"Caller %02d" % i, days_left(i))
            for i in range(1, count + 1)]


def command(args, when=NOW):
    return faketime_command(KESTRAVA, args, when)


def run_report(board, *args, stdin=b"", env=None, when=NOW):
    """Runs kestrava in a session of its own, so without a controlling
    terminal: a pause reads its key from `stdin`."""
    before = snapshot(board)
    proc = run_in_session(command(args, when), cwd=board,
                          env=program_env(env), input=stdin, timeout=120)
    return Result(list(args), proc.stdout, proc.stderr, proc.returncode,
                  before, snapshot(board), KESTRAVA)


def take_terminal():
    """In the child, after setsid: standard input, the pseudo-terminal,
    becomes the controlling terminal."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class TerminalRun:
    """kestrava on a pseudo-terminal that is its controlling terminal;
    everything it writes, stderr included, is collected."""

    def __init__(self, board, *args):
        self.master, secondary = pty.openpty()
        self.proc = start_in_session(
            command(args), cwd=board, env=program_env(), stdin=secondary,
            stdout=secondary, stderr=secondary, preexec_fn=take_terminal)
        os.close(secondary)
        self.output = b""

    def _read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.master, 65536)
        except OSError:  # the program has closed the terminal
            chunk = b""
        if not chunk:
            raise EOFError
        self.output += chunk
        return True

    def local_modes(self):
        return termios.tcgetattr(self.master)[3]

    def wait_for_key_wait(self, prompts, timeout=30):
        """Waits until the `prompts`-th prompt is shown and the terminal is
        in key-wait mode (no line editing, no echo)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if (self.output.count(PROMPT) >= prompts and
                    not self.local_modes() & (termios.ICANON | termios.ECHO)):
                return
            try:
                self._read(0.02)
            except EOFError:
                break
        raise AssertionError("no key wait number %d; screen so far: %r" %
                             (prompts, self.output[-300:]))

    def still_waiting(self, seconds):
        """True when the program is still waiting for a key after
        `seconds`: it neither ended nor left key-wait mode."""
        time.sleep(seconds)
        return (self.proc.poll() is None and
                not self.local_modes() & termios.ICANON)

    def press(self, keys):
        os.write(self.master, keys)

    def finish(self, timeout=60):
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                self._read(0.1)
        except EOFError:
            pass
        try:
            status = self.proc.wait(timeout=timeout)
        except BaseException:
            kill_group(self.proc)
            raise
        # A faketime wrapper that the terminal's interrupt killed leaves its
        # semaphore and shared memory behind.
        remove_faketime_leftovers(self.proc.pid)
        modes = self.local_modes()
        os.close(self.master)
        return status, modes


class ReportTest(BlackBoxTest):

    def temp_dir(self):
        directory = tempfile.mkdtemp(prefix="kestrava-bin-")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        return directory

    def assertReport(self, result, listed):
        """The run listed `listed` (screen text) and ended normally with
        "Stats report completed" on the screen and in the log."""
        self.assertScreen(result, BANNER + listed + screen(COMPLETED))
        self.assertEnds(result)

    def assertLogged(self, board, *messages):
        self.assertLog(board, log_text(LOG_HEADER, *messages))


class ListTest(ReportTest):

    def test_whole_list_and_one_caller(self):
        cases = [
            (["STATS"], SAMPLE_LINES),
            (["STATSSUBONLY"], SAMPLE_SUBSCRIBERS),
            (["STATS", "SCRN:"], SAMPLE_LINES),
            # One caller, with the name after a "*" in word 2 or word 3.
            (["STATS", "*", "ADA", "LINDQVIST"], SAMPLE_LINES[1:2]),
            (["stats", "scrn:", "*", "cora", "halloran"], SAMPLE_LINES[3:4]),
            (["STATSSUBONLY", "*", "DOV", "PETRAK"], SAMPLE_LINES[4:5]),
            # Record 1 is listed only by name; its user number is 0.
            (["STATS", "*", "MARA", "QUILL"], [(1, b"Mara Quill", NEW_USER)]),
            # A deleted caller found by name is skipped: no line.
            (["STATS", "*", "EDDA", "VANCE"], []),
            # A new caller asked for by STATSSUBONLY: no line either.
            (["STATSSUBONLY", "*", "JOHN", "SMITH"], []),
        ]
        for args, lines in cases:
            with self.subTest(args=args):
                board = self.new_board()
                result = run_report(board, *args)
                self.assertReport(result, report_text(lines))
                self.assertLogged(board, COMPLETED)
                self.assertChanged(result, ["KESTRAVA.LOG"])

    def test_state_texts_and_the_state_column(self):
        # (name, stored expiration value, state text); records from 2.
        rows = [
            ("Big Date", 1000000, NEW_USER),
            ("Unset", -1, NEW_USER),
            ("Before Unset", -2, b"01-02-1600 -%d days left" % (T + 2)),
            ("Expired", 0, b"EXPIRED USER"),
            ("Permanent", 999999, b"No Expiration Date - Permanent User"),
            ("Worked Value", 142809,
             b"12-31-1990 -%d days left" % (T - 142809)),
            ("Today", T, days_left(0)),
            ("Yesterday", T - 1, days_left(-1)),
            ("Next Year", T + 365, days_left(365)),
            # " 10 - " and 28 characters end in column 34: no blank, no
            # new line; one character more moves the text to a new line.
            ("Twenty-eight Characters Long", T, days_left(0)),
            ("Twenty-nine Characters, Long.", T, days_left(0)),
        ]
        callers = [dict(name=mkboard.SYSOP_NAME, date=None)] + [
            dict(name=name, date=value) for name, value, _ in rows]
        lines = [(record, name.encode(), state)
                 for record, (name, _, state) in enumerate(rows, start=2)]
        for words, listed in [(["STATS"], lines),
                              (["STATSSUBONLY"],
                               [l for l in lines if l[2] != NEW_USER])]:
            with self.subTest(words=words):
                board = self.new_board(callers=callers)
                result = run_report(board, *words)
                self.assertReport(result, report_text(listed))

    def test_full_name_on_record_1001_moves_the_state_to_a_new_line(self):
        name = "Bartholomew Featherstonehaugh-Smyth"
        self.assertEqual(len(name), 35)
        callers = [dict(name="Caller %d" % i, date=T) for i in range(1000)]
        callers.append(dict(name=name, date=T + 7))
        board = self.new_board(callers=callers)
        result = run_report(board, "STATS", "*", "BARTHOLOMEW",
                            "FEATHERSTONEHAUGH-SMYTH")
        self.assertReport(result, b" 1000 - " + name.encode() + b"\n" +
                          b" " * 34 + days_left(7) + b"\n")

    def test_stored_name_on_every_target(self):
        # A name holding a control sequence, DEL and CP437 bytes that are
        # C1 controls (0x9B is CSI) on a terminal not in UTF-8 mode.
        stored = b"Eve\x01\x1b[2J\x7f\x9b\x82 Kr"
        callers = [dict(name=mkboard.SYSOP_NAME, date=None),
                   dict(name=stored.decode("cp437"), date=T + 2)]
        board = self.new_board(callers=callers)
        # To a pipe the stored bytes go out as a file gets them, unless the
        # locale is UTF-8, where they are shown as the code page's glyphs.
        for locale, shown in [
                ("C", stored),
                ("C.UTF-8",
                 "Eve\u263a\u2190[2J\u2302\u00a2\u00e9 Kr".encode())]:
            with self.subTest(locale=locale):
                result = run_report(board, "STATS", env={"LC_ALL": locale})
                banner = BANNER.decode("cp437").encode() \
                    if locale == "C.UTF-8" else BANNER
                self.assertBytes(result.stdout, banner + b" 1 - " + shown +
                                 b" " * 15 + days_left(2) + b"\n" +
                                 screen(COMPLETED))
                self.assertEnds(result)
        result = run_report(board, "STATS", "NAMES.TXT")
        self.assertBytes(read_file(board, "NAMES.TXT"),
                         report_line(2, stored, days_left(2), CRLF))
        # A terminal not in UTF-8 mode gets "?" for every control code.
        run = TerminalRun(board, "STATS")
        status, _ = run.finish()
        self.assertEqual(status, 0)
        self.assertIn(b" 1 - Eve??[2J??? Kr ", run.output)

    def test_user_not_found(self):
        # (words, the name looked for, the exit status)
        cases = [
            (["STATS", "*", "JOHN", "DOE"], b"JOHN DOE", 3),
            (["STATSSUBONLY", "OUT.TXT", "*", "JOHN", "DOE"], b"JOHN DOE", 3),
            # The name is always two words joined by a blank, and "John
            # Smith" is stored without a trailing blank: one word was typed
            # wrong.
            (["STATS", "*", "JOHN"], b"JOHN ", 2),
        ]
        for args, name, status in cases:
            with self.subTest(args=args):
                board = self.new_board(external=True)
                result = run_report(board, *args)
                message = b"User: " + name + b" not found"
                self.assertScreen(result, BANNER + usage_screen(message))
                self.assertEnds(result, status)
                self.assertLogged(board, b"Program aborted: " + message)
                # No target opened, no slot given.
                self.assertChanged(result, ["KESTRAVA.LOG"])
        # A word after the name is ignored.
        board = self.new_board()
        result = run_report(board, "STATS", "*", "JOHN", "SMITH", "JR")
        self.assertReport(result, report_text(SAMPLE_LINES[:1]))


class TargetTest(ReportTest):

    def test_file_target(self):
        sample = report_text(SAMPLE_LINES, CRLF)
        ada = report_line(3, b"Ada Lindqvist", days_left(120), CRLF)
        cases = [
            # (words, files before, file written, its bytes)
            (["STATS", "REPORT.TXT"], {}, "REPORT.TXT", sample),
            # A file not there in any case gets the name as typed.
            (["STATS", "report.txt"], {}, "report.txt", sample),
            # An existing file is emptied first, whatever its case.
            (["STATS", "REPORT.TXT"], {"report.txt": b"x" * 5000},
             "report.txt", sample),
            (["STATS", "OUT\\LIST", "*", "ADA", "LINDQVIST"],
             {"out/keep": b""}, "out/LIST", ada),
            (["STATSSUBONLY", "C:REPORT.TXT"], {}, "REPORT.TXT",
             report_text(SAMPLE_SUBSCRIBERS, CRLF)),
        ]
        for words, before, name, contents in cases:
            with self.subTest(words=words, before=list(before)):
                board = self.new_board()
                for path, data in before.items():
                    write_file(board, path, data)
                result = run_report(board, *words)
                self.assertReport(result, b"")
                self.assertBytes(read_file(board, name), contents, name)
                self.assertChanged(result, ["KESTRAVA.LOG", name])
                self.assertLogged(board, COMPLETED)

    def test_file_target_never_pauses(self):
        board = self.new_board(callers=dated_callers(50))
        result = run_report(board, "STATS", "LIST.TXT", stdin=b"xxxx")
        self.assertReport(result, b"")
        self.assertBytes(read_file(board, "LIST.TXT"),
                         report_text(dated_lines(50), CRLF))

    def test_file_that_cannot_be_created(self):
        board = self.new_board()
        result = run_report(board, "STATS", "NODIR\\R.TXT")
        self.assertScreen(result, BANNER)
        # The DOS path named where it would lie on this machine.
        message = (b"cannot open %s/NODIR/R.TXT: No such file or directory" %
                   os.path.realpath(board).encode())
        self.assertEnds(result, 1, b"kestrava: " + message + b"\n")
        # The log tells the same.
        self.assertLogged(board, b"Program aborted: " + message)

    def make_lp(self, script):
        """A stand-in `lp` first on PATH; returns the PATH and the file
        that receives what it reads."""
        bin_dir = self.temp_dir()
        printed = os.path.join(bin_dir, "printed")
        lp = os.path.join(bin_dir, "lp")
        with open(lp, "w") as f:
            f.write("#!/bin/sh\n" + script.replace("PRINTED", printed))
        os.chmod(lp, 0o755)
        return bin_dir + os.pathsep + os.environ["PATH"], printed

    def test_printer_target(self):
        path, printed = self.make_lp('[ $# -eq 0 ] && cat > PRINTED\n')
        for device in ["LPT1:", "lpt2:", "LPT3:", "PRN"]:
            with self.subTest(device=device):
                board = self.new_board()
                result = run_report(board, "STATS", device,
                                    env={"PATH": path})
                self.assertReport(result, b"")
                with open(printed, "rb") as f:
                    self.assertBytes(f.read(),
                                     report_text(SAMPLE_LINES, CRLF))
                os.remove(printed)
                self.assertChanged(result, ["KESTRAVA.LOG"])

    def test_printer_failures_name_lp(self):
        empty_dir = self.temp_dir()
        failing, _ = self.make_lp("cat > /dev/null; exit 3\n")
        refusing, _ = self.make_lp("exit 4\n")
        cases = [
            (failing, b"the lp command printing to LPT1: failed "
             b"(exit status 3)"),
            (refusing, b"the lp command printing to LPT1: failed "
             b"(exit status 4)"),
            (empty_dir, b"no lp command on PATH to print to LPT1:"),
        ]
        for path, message in cases:
            with self.subTest(message=message):
                if EMULATED and path == empty_dir:
                    # qemu-user runs posix_spawn's child as a fork, so the
                    # failed exec comes back as exit status 127.
                    skip_here(self, "cannot be checked under qemu")
                board = self.new_board()
                result = run_report(board, "STATS", "LPT1:",
                                    env={"PATH": path})
                self.assertScreen(result, BANNER)
                self.assertEnds(result, 1, b"kestrava: " + message + b"\n")
                self.assertLogged(board, b"Program aborted: " + message)


class ExternalModeTest(ReportTest):

    def test_callers_without_a_slot_get_one(self):
        callers = [
            dict(name=mkboard.SYSOP_NAME, date=None),
            dict(name="Ada Lindqvist", date=T + 120),
            dict(name="John Smith", date=None),
            dict(name="Gone Away", date=None, attributes=mkboard.ATTR_DELETED),
            dict(name="Greta Szabo", date=None),
            dict(name="Dov Petrak", date=mkboard.DAY_PERMANENT),
        ]
        lines = [(2, b"Ada Lindqvist", days_left(120)),
                 (3, b"John Smith", NEW_USER),
                 (5, b"Greta Szabo", NEW_USER),
                 (6, b"Dov Petrak", b"No Expiration Date - Permanent User")]
        for words, listed in [(["STATS"], lines),
                              (["STATSSUBONLY"], [lines[0], lines[3]])]:
            with self.subTest(words=words):
                board = self.new_board(callers=callers, external=True)
                users = read_file(board, "USERS.BBS")
                alias = read_file(board, "ALIAS.BBS")
                dates = read_file(board, "KESTRAVA.DAT")
                self.assertEqual(len(alias), 2 * 36)
                result = run_report(board, *words)
                self.assertReport(result, report_text(listed))
                # Records 3 and 5 get slots 3 and 4 holding DayUnset; every
                # other byte of USERS.BBS stays; the deleted caller and
                # record 1 get none.
                expected = bytearray(users)
                struct.pack_into("<H", expected, 2 * 158 + 152, 3)
                struct.pack_into("<H", expected, 4 * 158 + 152, 4)
                self.assertBytes(read_file(board, "USERS.BBS"),
                                 bytes(expected), "USERS.BBS")
                self.assertBytes(read_file(board, "ALIAS.BBS"),
                                 alias + b" " * 72, "ALIAS.BBS")
                self.assertBytes(read_file(board, "KESTRAVA.DAT"),
                                 dates + struct.pack("<ii", -1, -1),
                                 "KESTRAVA.DAT")
                # A second run lists the same and stores nothing.
                again = run_report(board, *words)
                self.assertScreen(again, result.stdout)
                self.assertChanged(again, ["KESTRAVA.LOG"])

    def test_record_1_found_by_name_gets_a_slot(self):
        board = self.new_board(external=True)
        result = run_report(board, "STATS", "*", "MARA", "QUILL")
        self.assertReport(result, report_text([(1, b"Mara Quill", NEW_USER)]))
        self.assertEqual(mkboard.decode_record(
            read_file(board, "USERS.BBS")[:158])["dateSlot"], 7)
        self.assertChanged(result, ["ALIAS.BBS", "KESTRAVA.DAT",
                                    "KESTRAVA.LOG", "USERS.BBS"])

    def test_whole_sample_list(self):
        board = self.new_board(external=True)
        result = run_report(board, "STATS")
        self.assertReport(result, report_text(SAMPLE_LINES))


class PipeTest(ReportTest):
    """To a pipe or a file the screen report runs through: no pause, no
    prompt, no key read, whatever standard input holds."""

    def test_several_pages_finish_without_input(self):
        board = self.new_board(callers=dated_callers(50))
        listed = report_text(dated_lines(50))
        # Standard input stays open and empty: a read would wait for ever.
        before = snapshot(board)
        proc = start_in_session(command(["STATS"]), cwd=board,
                                env=program_env(), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        try:
            stdout, stderr = proc.communicate(timeout=60)
        finally:
            kill_group(proc)
        self.assertReport(Result(["STATS"], stdout, stderr, proc.returncode,
                                 before, snapshot(board)), listed)
        for stdin in (b"", b"x", b"xxxxx"):
            with self.subTest(stdin=stdin):
                result = run_report(board, "STATS", stdin=stdin)
                self.assertReport(result, listed)

    def test_subscribers_only_with_no_dates_at_all(self):
        callers = [dict(name="Caller %02d" % i, date=None) for i in range(60)]
        board = self.new_board(callers=callers)
        result = run_report(board, "STATSSUBONLY")
        self.assertReport(result, b"")
        self.assertLogged(board, COMPLETED)
        self.assertChanged(result, ["KESTRAVA.LOG"])

    def run_to(self, board, stdout):
        before = snapshot(board)
        proc = run_in_session(command(["STATS"]), cwd=board,
                              env=program_env(), stdin=subprocess.DEVNULL,
                              stdout=stdout)
        return Result(["STATS"], b"", proc.stderr, proc.returncode, before,
                      snapshot(board))

    def test_a_redirection_to_a_full_disk_fails(self):
        board = self.new_board()
        with open("/dev/full", "wb") as full:
            result = self.run_to(board, full)
        message = b"cannot write to standard output: No space left on device"
        self.assertEnds(result, 1, b"kestrava: " + message + b"\n")
        self.assertLogged(board, b"Program aborted: " + message)

    def test_a_reader_that_stops_early_ends_the_list_quietly(self):
        # `kestrava STATS | head -1` on a board of several screens.
        board = self.new_board(callers=dated_callers(2000))
        reader, writer = os.pipe()
        os.close(reader)
        try:
            result = self.run_to(board, writer)
        finally:
            os.close(writer)
        self.assertEnds(result)
        self.assertLogged(board, COMPLETED)


class TerminalTest(ReportTest):
    """On a real terminal: the screen is cleared, a pause takes one key in
    key-wait mode, and the terminal's settings come back."""

    def expected(self, cleared, lines, pauses):
        """The terminal's bytes (it shows "\\n" as CR LF)."""
        text = CLEAR + BANNER + (CLEAR if cleared else b"")
        for i, line in enumerate(lines, start=1):
            text += report_line(*line)
            if i in pauses:
                text += b"\n" + PROMPT + CLEAR
        text += screen(COMPLETED)
        return text.replace(b"\n", b"\r\n")

    def run_pressing(self, board, words, keys):
        run = TerminalRun(board, *words)
        for number, key in enumerate(keys, start=1):
            run.wait_for_key_wait(number)
            run.press(key)
        status, modes = run.finish()
        self.assertEqual(status, 0, run.output[-300:])
        self.assertTrue(modes & termios.ICANON and modes & termios.ECHO)
        return run.output

    def test_paging(self):
        board = self.new_board(callers=dated_callers(50))
        everyone = dated_lines(50)
        cases = [
            # (words, keys pressed, cleared first, lines, pauses after)
            (["STATS"], [b" ", b"q"], True, everyone, [22, 43]),
            (["STATS"], [b"n"], True, everyone, [22]),
            (["STATS", "*", "CALLER", "07"], [], True, everyone[6:7], []),
            # An explicit SCRN: is not cleared first, but pages alike.
            (["STATS", "SCRN:"], [b"x", b"N"], False, everyone, [22, 43]),
            (["STATS", "OUT.TXT"], [], False, [], []),
        ]
        for words, keys, cleared, lines, pauses in cases:
            with self.subTest(words=words, keys=keys):
                output = self.run_pressing(board, words, keys)
                self.assertBytes(output, self.expected(cleared, lines, pauses),
                                 "terminal")

    def test_subscribers_only_counts_listed_lines_only(self):
        # 24 new callers among 27 dated ones: the pause comes after the
        # 22nd listed line, not after record 23.
        callers = [dict(name=mkboard.SYSOP_NAME, date=None)]
        for i in range(1, 52):
            callers.append(dict(name="Caller %02d" % i,
                                date=T + i if i % 5 == 0 or i > 30 else None))
        board = self.new_board(callers=callers)
        subscribers = [(i + 1, b"Caller %02d" % i, days_left(i))
                       for i in range(1, 52) if i % 5 == 0 or i > 30]
        self.assertEqual(len(subscribers), 27)
        output = self.run_pressing(board, ["STATSSUBONLY"], [b" "])
        self.assertBytes(output, self.expected(True, subscribers, [22]),
                         "terminal")

    def test_an_arrow_key_is_one_key(self):
        board = self.new_board(callers=dated_callers(50))
        run = TerminalRun(board, "STATS")
        run.wait_for_key_wait(1)
        run.press(b"\x1b[A")
        run.wait_for_key_wait(2)
        # The rest of the arrow's bytes do not answer the second pause.
        self.assertTrue(run.still_waiting(0.3))
        run.press(b"x")
        status, _ = run.finish()
        self.assertEqual(status, 0)
        self.assertBytes(run.output,
                         self.expected(True, dated_lines(50), [22, 43]),
                         "terminal")

    def test_a_report_at_a_pause_holds_nothing(self):
        # A page left on the screen overnight: a grant and the sweep beside
        # it go on at once, and the report, read whole before its first
        # pause, lists what it read.
        board = self.new_board(callers=dated_callers(50))
        run = TerminalRun(board, "STATS")
        try:
            run.wait_for_key_wait(1)
            for args in (("*1", "CALLER", "03", "+30"), ("UPDATE",)):
                with self.subTest(args=args):
                    result = run_kestrava(board, *args,
                                          env={"KESTRAVA_LOCK_WAIT": "1"})
                    self.assertEnds(result)
                    self.assertNotIn(b"Waiting for", result.stdout)
            self.assertTrue(run.still_waiting(0.1))
            run.press(b"n")
        finally:
            status, _ = run.finish()
        self.assertEqual(status, 0, run.output[-300:])
        self.assertBytes(run.output,
                         self.expected(True, dated_lines(50), [22]),
                         "terminal")
        self.assertTrue(read_file(board, "KESTRAVA.LOG").endswith(
            COMPLETED + b"\r\n"))

    def test_interrupt_at_a_pause_restores_the_terminal(self):
        board = self.new_board(callers=dated_callers(50))
        run = TerminalRun(board, "STATS")
        run.wait_for_key_wait(1)
        run.press(b"\x03")
        status, modes = run.finish()
        self.assertNotEqual(status, 0)
        self.assertTrue(modes & termios.ICANON and modes & termios.ECHO,
                        "terminal left in key-wait mode")
        self.assertNotIn(COMPLETED, run.output)


if __name__ == "__main__":
    unittest.main()
