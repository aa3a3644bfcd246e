# SPDX-License-Identifier: MIT
"""Damaged boards: every command refuses a damaged file before it writes
anything (a message naming the file and what is wrong, exit status 3, every
board file byte-identical); a FIFO or a device where a file belongs never
blocks a run; memory stays small whatever the input, and a machine that
cannot give it ends the run with the one-line failure message, never an
abort."""

import os
import subprocess

from harness import (EMULATED, KESTRAVA, BlackBoxTest, append, mkboard,
                     program_env, read_file, run_kestrava, run_program,
                     set_word, skip_here, truncate, without_control_warnings,
                     write_file)
from notices import read_message_base

# The commands that write into the board, and the parts each one writes:
# the sweep posts and writes dates, the add command posts, writes dates and
# hands out slots, the report hands out slots.
SWEEP = ("UPDATE",)
ADD = ("*1", "JOHN", "SMITH", "+30")
REPORT = ("STATS", "REPORT.TXT")
POSTING = [SWEEP, ADD]
DATED = [SWEEP, ADD, REPORT]

# A FIFO with no reader would hold an open for writing forever; a run that
# is refused at once ends far within this.
TIMEOUT = 30


def replace_with(board, name, make):
    """Puts what `make(path)` creates (a FIFO, a link) in place of a file."""
    path = os.path.join(board, name)
    os.remove(path)
    make(path)


def fifo(path):
    os.mkfifo(path)


def link_to_zero(path):
    os.symlink("/dev/zero", path)


def is_sanitizer_build():
    with open(KESTRAVA, "rb") as f:
        return b"__asan_init" in f.read()


class DamagedBoardTest(BlackBoxTest):

    def assertRefused(self, board, command, message):
        """The run stops with exit status 3 and `message` on stderr, and
        leaves every board file as it was (the log gets its start-up
        lines, as for any run)."""
        result = run_program(KESTRAVA, board, command, timeout=TIMEOUT)
        self.assertEnds(result, 3, b"kestrava: " + message + b"\n")
        self.assertChanged(result, ["KESTRAVA.LOG"])

    def posted_board(self, **options):
        """A board whose message base holds the sample sweep's two notices,
        with nothing due any more."""
        board = self.new_board(**options)
        self.assertEnds(run_kestrava(board, "UPDATE"))
        return board

    def test_a_damaged_message_base_is_never_written_into(self):
        """(spoil, message) for a board with two notices posted."""
        cases = [
            ("partial header",
             lambda b: append(b, "MSGHDR.BBS", b"\0" * 10),
             b"MSGHDR.BBS: ends in a partial record: its 384 bytes are not "
             b"a whole number of 187-byte records"),
            ("partial text block",
             lambda b: append(b, "MSGTXT.BBS", b" " * 100),
             b"MSGTXT.BBS: ends in a partial record: its 612 bytes are not "
             b"a whole number of 256-byte records"),
            ("emptied number index",
             lambda b: truncate(b, "MSGIDX.BBS", 0),
             b"MSGIDX.BBS: holds 0 records, but MSGHDR.BBS holds 2 headers: "
             b"the files of the message base disagree"),
            ("name index one short",
             lambda b: truncate(b, "MSGTOIDX.BBS", 36),
             b"MSGTOIDX.BBS: holds 1 record, but MSGHDR.BBS holds 2 "
             b"headers: the files of the message base disagree"),
            ("highest number 40000",
             lambda b: set_word(b, "MSGINFO.BBS", 2, 40000),
             b"MSGINFO.BBS: the highest message number is 40000, above "
             b"32767"),
            ("highest number 0xFFFF",
             lambda b: set_word(b, "MSGINFO.BBS", 2, 0xFFFF),
             b"MSGINFO.BBS: the highest message number is 65535, above "
             b"32767"),
            ("total 40000",
             lambda b: set_word(b, "MSGINFO.BBS", 4, 40000),
             b"MSGINFO.BBS: the number of messages is 40000, above 32767"),
            ("board 9 count 40000",
             lambda b: set_word(b, "MSGINFO.BBS", 6 + 2 * 8, 40000),
             b"MSGINFO.BBS: the message count of board 9 is 40000, above "
             b"32767"),
            ("short totals",
             lambda b: truncate(b, "MSGINFO.BBS", 405),
             b"MSGINFO.BBS: is 405 bytes long, shorter than its one 406-byte "
             b"record"),
            ("text cut below the last header",
             lambda b: truncate(b, "MSGTXT.BBS", 256),
             b"MSGTXT.BBS: holds 1 text block, but the last header (message "
             b"2) uses blocks 1 to 1: a new notice would be written over its "
             b"text"),
            # The base's own consistency: what the totals, the headers and
            # the number index say of each other.
            ("highest number below a header's",
             lambda b: set_word(b, "MSGINFO.BBS", 2, 1),
             b"MSGINFO.BBS: the highest message number is 1, but MSGHDR.BBS "
             b"header 2 is message 2: a new notice would take a number "
             b"already in use"),
            ("total one short",
             lambda b: set_word(b, "MSGINFO.BBS", 4, 1),
             b"MSGINFO.BBS: the number of messages is 1, but MSGHDR.BBS "
             b"holds 2 live (not deleted) headers"),
            ("board 1 count one too many",
             lambda b: set_word(b, "MSGINFO.BBS", 6, 3),
             b"MSGINFO.BBS: the message count of board 1 is 3, but "
             b"MSGHDR.BBS holds 2 live headers on it"),
            ("text of the first header past the end",
             lambda b: set_word(b, "MSGHDR.BBS", 8, 5),
             b"MSGTXT.BBS: holds 2 text blocks, but header 1 (message 1) "
             b"uses blocks 5 to 5: a new notice would be written over its "
             b"text"),
            ("negative block count",
             lambda b: set_word(b, "MSGHDR.BBS", 10, 0xFFFF),
             b"MSGHDR.BBS: header 1 (message 1) has a block count of -1"),
            ("two headers of one number",
             lambda b: (set_word(b, "MSGHDR.BBS", 187, 1),
                        set_word(b, "MSGIDX.BBS", 3, 1)),
             b"MSGHDR.BBS: headers 1 and 2 are both message 1"),
            ("number index differs from the headers",
             lambda b: set_word(b, "MSGIDX.BBS", 3, 7),
             b"MSGIDX.BBS: record 2 holds message number 7, but MSGHDR.BBS "
             b"header 2 is message 2"),
            ("totals linked to /dev/zero",
             lambda b: replace_with(b, "MSGINFO.BBS", link_to_zero),
             b"MSGINFO.BBS: a character device, not a regular file"),
            ("headers a FIFO",
             lambda b: replace_with(b, "MSGHDR.BBS", fifo),
             b"MSGHDR.BBS: a FIFO, not a regular file"),
        ]
        for name, spoil, message in cases:
            for command in POSTING:
                with self.subTest(name, command=command):
                    board = self.posted_board()
                    spoil(board)
                    self.assertRefused(board, command,
                                       message + b"; nothing written")

    def test_a_base_with_a_deleted_message_is_written_into(self):
        # Message 1 deleted as the other Hudson writers delete: the deleted
        # bit in its header, "* Deleted *" and -1 in the indexes, the
        # totals counted down; its number and text stay.
        board = self.posted_board()
        headers = bytearray(read_file(board, "MSGHDR.BBS"))
        headers[24] |= 1
        write_file(board, "MSGHDR.BBS", bytes(headers))
        name = b"* Deleted *"
        to_index = bytearray(read_file(board, "MSGTOIDX.BBS"))
        to_index[0:36] = bytes([len(name)]) + name + b" " * (35 - len(name))
        write_file(board, "MSGTOIDX.BBS", bytes(to_index))
        set_word(board, "MSGIDX.BBS", 0, 0xFFFF)
        set_word(board, "MSGINFO.BBS", 4, 1)
        set_word(board, "MSGINFO.BBS", 6, 1)
        result = run_kestrava(board, *ADD)
        self.assertEnds(result)
        totals, messages, _ = read_message_base(board)
        self.assertEqual(totals[:4], (0, 3, 2, 2))
        self.assertEqual([m["index"] for m in messages],
                         [(-1, 1), (2, 1), (3, 1)])

    def test_two_problems_name_the_first_and_count_the_rest(self):
        board = self.posted_board()
        truncate(board, "MSGIDX.BBS", 0)
        set_word(board, "MSGINFO.BBS", 2, 40000)
        self.assertRefused(
            board, SWEEP,
            b"MSGIDX.BBS: holds 0 records, but MSGHDR.BBS holds 2 headers: "
            b"the files of the message base disagree (and 1 more problem: "
            b"kestrava --check lists them); nothing written")

    def test_a_date_file_without_the_dates_in_use_is_refused(self):
        # The sample callers hold slots 1 to 6 (Ada, Bert, Cora, Dov, Edda,
        # Finn): slots 3 to 6 lie past a file of two dates. Read as 0, they
        # would expire Cora's and Dov's paid memberships.
        board = self.new_board(external=True)
        # EXTDATEDIR's DOS path, named where it lies on this machine.
        date_file = os.path.join(board, "KESTRAVA.DAT").encode()
        truncate(board, "KESTRAVA.DAT", 8)
        for command in DATED:
            with self.subTest(command=command):
                self.assertRefused(
                    board, command,
                    date_file + b": holds the dates of slots 1 to 2, but "
                    b"USERS.BBS record 5 (Cora Halloran) has dateSlot 3, and 3 "
                    b"more records point past its end: a date that is not "
                    b"there is never read as 0; nothing written")

    def test_a_torn_last_date_is_refused(self):
        board = self.new_board(external=True)
        date_file = os.path.join(board, "KESTRAVA.DAT").encode()
        truncate(board, "KESTRAVA.DAT", 6 * 4 - 2)
        for command in DATED:
            with self.subTest(command=command):
                self.assertRefused(
                    board, command,
                    date_file + b": ends in a torn record: its 22 bytes are "
                    b"not a whole number of 4-byte dates (and 1 more "
                    b"problem: kestrava --check lists them); nothing "
                    b"written")

    SHORT_ALIAS = (b"ALIAS.BBS: holds 3 records, but USERS.BBS record 8 "
                   b"(Finn Marchetti) has dateSlot 6: the next new slot, 4, "
                   b"would be someone's already; nothing written")

    def test_a_short_alias_file_never_hands_out_a_slot_in_use(self):
        board = self.new_board(external=True)
        truncate(board, "ALIAS.BBS", 3 * 36)
        self.assertRefused(board, ADD, self.SHORT_ALIAS)
        # The report lists every caller who has a slot, leaves out John
        # Smith (user 1), who has none, and refuses to give him one.
        result = run_program(KESTRAVA, board, REPORT, timeout=TIMEOUT)
        self.assertEnds(result, 3, b"kestrava: cannot give user 1 a date "
                        b"slot, so the list leaves them out: " +
                        self.SHORT_ALIAS + b"\n")
        self.assertChanged(result, ["KESTRAVA.LOG", "REPORT.TXT"])
        listed = read_file(board, "REPORT.TXT")
        self.assertNotIn(b"John Smith", listed)
        for name in (b"Ada Lindqvist", b"Bert Okafor", b"Dov Petrak",
                     b"Finn Marchetti"):
            self.assertIn(name, listed)
        # The one-caller form of a caller with a slot is no refusal.
        result = run_kestrava(board, "STATS", "*", "ADA", "LINDQVIST")
        self.assertEnds(result)
        # The sweep hands out no slot: it runs.
        self.assertEnds(run_kestrava(board, "UPDATE"))

    def test_a_sound_board_runs_every_command(self):
        for external in (False, True):
            for command in DATED:
                with self.subTest(external=external, command=command):
                    board = self.new_board(external=external)
                    self.assertEnds(run_kestrava(board, *command))


class OnlyRegularFilesTest(BlackBoxTest):
    """A FIFO or a device where a file belongs is refused at once."""

    def test_fifos_and_devices_never_block(self):
        cases = [
            ("KESTRAVA.LOG", SWEEP, 1,
             b"kestrava: cannot open KESTRAVA.LOG: a FIFO, not a regular "
             b"file\n"),
            ("REPORT.TXT", REPORT, 1,
             b"kestrava: cannot open REPORT.TXT: a FIFO, not a regular "
             b"file\n"),
            ("MSGTOIDX.BBS", ADD, 3,
             b"kestrava: MSGTOIDX.BBS: a FIFO, not a regular file; nothing "
             b"written\n"),
            ("MSGIDX.BBS", SWEEP, 3,
             b"kestrava: MSGIDX.BBS: a FIFO, not a regular file; nothing "
             b"written\n"),
        ]
        for name, command, status, stderr in cases:
            with self.subTest(name=name):
                board = self.new_board()
                if os.path.exists(os.path.join(board, name)):
                    os.remove(os.path.join(board, name))
                os.mkfifo(os.path.join(board, name))
                result = run_program(KESTRAVA, board, command,
                                     timeout=TIMEOUT)
                self.assertEnds(result, status, stderr)
                self.assertEqual(
                    [p for p in result.changed if p != "KESTRAVA.LOG"], [])

    def test_a_device_as_report_target_is_refused(self):
        board = self.new_board()
        result = run_kestrava(board, "STATS", "/dev/null")
        self.assertEnds(result, 1, b"kestrava: cannot open /dev/null: a "
                        b"character device, not a regular file\n")


class BoundedMemoryTest(BlackBoxTest):
    """Runs in a small address space, without faketime, whose library would
    take its own share."""

    def setUp(self):
        if is_sanitizer_build():
            skip_here(self, "cannot be checked under the sanitizers")
        if EMULATED:
            skip_here(self, "cannot be checked under qemu")

    def run_limited(self, board, kilobytes, *args):
        return subprocess.run(
            ["prlimit", "--as=%d" % (kilobytes * 1024), KESTRAVA] +
            list(args), cwd=board, env=program_env(), capture_output=True,
            stdin=subprocess.DEVNULL, timeout=TIMEOUT)

    def comma_board(self):
        """A board whose control file is 10 MB of commas and whose warning
        template has a 50 MB line."""
        board = self.new_board()
        write_file(board, "KESTRAVA.CTL", b"," * (10 * 1024 * 1024))
        write_file(board, "Warning.msg",
                   b"Renew\r\n" + b"x" * (50 * 1024 * 1024) + b"\r\n")
        return board

    def test_large_inputs_run_in_a_few_megabytes(self):
        board = self.comma_board()
        proc = self.run_limited(board, 16 * 1024, "UPDATE")
        self.assertEqual(
            (proc.returncode, without_control_warnings(proc.stderr)), (0, b""))
        self.assertTrue(proc.stdout.endswith(b"Update completed\n"),
                        proc.stdout[-200:])

    def test_too_little_memory_never_aborts(self):
        # Below some limit the dynamic loader (or faketime's library, when
        # it is preloaded) cannot start the program; above it the program
        # either runs or ends with its one failure line.
        board = self.new_board()
        out_of_memory = 0
        for kilobytes in range(3000, 8000, 100):
            proc = self.run_limited(board, kilobytes, "UPDATE")
            what = (kilobytes, proc.returncode, proc.stderr[:200])
            self.assertNotIn(b"terminate called", proc.stderr, what)
            if proc.returncode == 127:
                continue  # the dynamic loader's own failure, before main
            if proc.returncode == 1:
                self.assertEqual(proc.stderr, b"kestrava: out of memory\n",
                                 what)
                out_of_memory += 1
            else:
                self.assertEqual((proc.returncode, proc.stderr), (0, b""),
                                 what)
        self.assertGreater(out_of_memory, 0)
