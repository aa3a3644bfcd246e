# SPDX-License-Identifier: MIT
"""The notices read back (--notices) and the board they go to
(NOTICEBOARD), on a message base that holds other programs' messages
too."""

import csv
import io
import json
import os
import struct
import subprocess
import sys

from harness import (BlackBoxTest, read_file, run_kestrava, screen,
                     write_file)
from notices import TEAR_LINE, read_message_base
from test_faults import LOCK_HOLDER

SYSOP = b"Mara Quill"
HEADER_SIZE = 187
RECEIVED = 0x10
DELETED = 0x01


def text_field(text, places):
    return bytes([len(text)]) + text.ljust(places, b" ")


def post_foreign(board, number, board_number, sender, to, subject, text,
                 attributes=0x48):
    """Appends a message as another Hudson writer posts it (a mail tosser,
    the sysop's own editor): text blocks, header, both indexes and the
    totals."""
    blocks = [text[i:i + 255] for i in range(0, len(text), 255)]
    first = len(read_file(board, "MSGTXT.BBS")) // 256
    with open(os.path.join(board, "MSGTXT.BBS"), "ab") as f:
        for block in blocks:
            f.write(text_field(block, 255))
    header = struct.pack("<hhhhHhhhhhBBhBBB", number, 0, 0, 0, first,
                         len(blocks), 1, 1, 1, 1, 1, 1, 0, attributes, 0,
                         board_number)
    header += (text_field(b"10:00", 5) + text_field(b"03-01-93", 8) +
               text_field(to, 35) + text_field(sender, 35) +
               text_field(subject, 72))
    assert len(header) == HEADER_SIZE
    with open(os.path.join(board, "MSGHDR.BBS"), "ab") as f:
        f.write(header)
    with open(os.path.join(board, "MSGTOIDX.BBS"), "ab") as f:
        f.write(text_field(to, 35))
    with open(os.path.join(board, "MSGIDX.BBS"), "ab") as f:
        f.write(struct.pack("<hB", number, board_number))
    info = bytearray(read_file(board, "MSGINFO.BBS"))
    lowest, highest, total = struct.unpack_from("<hhh", info, 0)
    struct.pack_into("<hhh", info, 0, lowest or number, number, total + 1)
    at = 6 + 2 * (board_number - 1)
    struct.pack_into("<h", info, at, struct.unpack_from("<h", info, at)[0] + 1)
    write_file(board, "MSGINFO.BBS", bytes(info))


def set_attributes(board, header_record, attributes):
    data = bytearray(read_file(board, "MSGHDR.BBS"))
    data[(header_record - 1) * HEADER_SIZE + 24] = attributes
    write_file(board, "MSGHDR.BBS", bytes(data))


def board_counts(board):
    return struct.unpack_from("<200h", read_file(board, "MSGINFO.BBS"), 6)


class NoticeBaseTest(BlackBoxTest):

    def board_with_others(self, *lines):
        """The sample board with SUMMARY YES and `lines` in its control
        file, and three messages of others before any notice: a tosser's
        on board 1, the sysop's own mail on board 1 (no tear line of
        ours), and a copy of a notice on board 3."""
        board = self.new_board()
        with open(os.path.join(board, "KESTRAVA.CTL"), "ab") as f:
            for line in ("SUMMARY YES",) + lines:
                f.write(line.encode() + b"\r\n")
        post_foreign(board, 1, 1, b"Echo Tosser", b"John Smith",
                     b"Net news", b"Hello\r\n" + TEAR_LINE)
        post_foreign(board, 2, 1, SYSOP, b"Ada Lindqvist", b"About your file",
                     b"Thanks for the upload.\r\n")
        post_foreign(board, 3, 3, SYSOP, b"Bert Okafor", b"Copied notice",
                     b"Hello\r\n\r\n" + TEAR_LINE)
        return board

    def grant_and_sweep(self, board):
        for args in (("*2", "JOHN", "SMITH", "+30"), ("UPDATE",)):
            self.assertEnds(run_kestrava(board, *args))


class NoticesTest(NoticeBaseTest):

    def test_the_notices_posted_and_nothing_else(self):
        board = self.board_with_others()
        self.grant_and_sweep(board)
        # The host marks what a caller has read; a notice deleted by the
        # sysop's editor is no longer listed.
        set_attributes(board, 4, 0x48 | RECEIVED)
        post_foreign(board, 8, 1, SYSOP, b"Dov Petrak", b"Gone",
                     b"x\r\n\r\n" + TEAR_LINE, attributes=0x48 | DELETED)
        result = run_kestrava(board, "--notices")
        self.assertEnds(result)
        self.assertScreen(result, screen(
            b"Number  Posted          To             Subject"
            + b" " * 52 + b"Read",
            b"7       03-03-93 14:05  Mara Quill     Memberships 03-03-1993:"
            b" 1 reminded, 0 in grace, 1 expired  no",
            b"6       03-03-93 14:05  Cora Halloran  Your membership has ended"
            + b" " * 34 + b"no",
            b"5       03-03-93 14:05  Bert Okafor    Your membership ends soon"
            + b" " * 34 + b"no",
            b"4       03-03-93 14:05  John Smith     Welcome to level 2"
            + b" " * 41 + b"yes"))
        self.assertChanged(result, [])

        result = run_kestrava(board, "--notices", "john", "smith")
        self.assertEnds(result)
        self.assertScreen(result, screen(
            b"Number  Posted          To          Subject             Read",
            b"4       03-03-93 14:05  John Smith  Welcome to level 2  yes"))

        rows = run_kestrava(board, "--notices", "--format", "csv")
        self.assertEnds(rows)
        self.assertBytes(rows.stdout, (
            b"number,date,time,to,subject,read\r\n"
            b"7,03-03-93,14:05,Mara Quill,\"Memberships 03-03-1993: 1 "
            b"reminded, 0 in grace, 1 expired\",no\r\n"
            b"6,03-03-93,14:05,Cora Halloran,Your membership has ended,no\r\n"
            b"5,03-03-93,14:05,Bert Okafor,Your membership ends soon,no\r\n"
            b"4,03-03-93,14:05,John Smith,Welcome to level 2,yes\r\n"))
        listed = run_kestrava(board, "--notices", "--format=json")
        self.assertEnds(listed)
        as_csv = list(csv.DictReader(io.StringIO(rows.stdout.decode(),
                                                 newline="")))
        for row in as_csv:
            row["number"] = int(row["number"])
            row["read"] = row["read"] == "yes"
        self.assertEqual(json.loads(listed.stdout), as_csv)

    def test_one_notice_as_the_member_reads_it(self):
        board = self.board_with_others()
        self.grant_and_sweep(board)
        result = run_kestrava(board, "--notices", "--text", "4")
        self.assertEnds(result)
        # The welcome of level 2 as mkboard writes it, its box-drawing
        # characters CP437 as stored (the C locale shows the bytes).
        self.assertScreen(result, screen(
            b"Message 4 of board 1, 03-03-93 14:05, not read yet",
            b"From: Mara Quill", b"To:   John Smith",
            b"Subj: Welcome to level 2", b"",
            b"Thank you for supporting the board!",
            b"Level 2 opens the members' file and message areas.",
            b"\xda\xc4\xc4\xc4\xc4\xbf", b"\xb3 \x82 \xb3  caf\x82 na\x8bve",
            b"\xc0\xc4\xc4\xc4\xc4\xd9", b"", TEAR_LINE))
        self.assertChanged(result, [])
        utf8 = run_kestrava(board, "--notices", "--text=4",
                            env={"LC_ALL": "C.UTF-8"})
        self.assertIn("\u2502 \u00e9 \u2502  caf\u00e9 na\u00efve\n".encode(),
                      utf8.stdout)

    def test_what_is_not_there_is_said(self):
        board = self.board_with_others()
        self.grant_and_sweep(board)
        cases = [
            (("--notices", "ADA", "LINDQVIST"), 3,
             b"kestrava: no notice to ADA LINDQVIST on board 1 of the "
             b"message base\n"),
            # The sysop's own mail and the tosser's messages are no notices.
            (("--notices", "--text", "2"), 3,
             b"kestrava: no notice number 2 on board 1 (kestrava --notices "
             b"lists them)\n"),
            (("--notices", "--text", "1"), 3,
             b"kestrava: no notice number 1 on board 1 (kestrava --notices "
             b"lists them)\n"),
            (("--notices", "--text", "0"), 2,
             b"kestrava: option --text 0: is a message number, 1 to 32767; "
             b"see kestrava --help\n"),
            (("--notices", "JOHN"), 2,
             b"kestrava: --notices takes a caller's first and last name, "
             b"or nothing\n"),
            (("--notices", "--text", "4", "JOHN", "SMITH"), 2,
             b"kestrava: --notices --text NUMBER shows one notice; it takes "
             b"no name and no --format\n"),
        ]
        for args, status, stderr in cases:
            with self.subTest(args=args):
                result = run_kestrava(board, *args)
                self.assertEnds(result, status, stderr)
                self.assertEqual(result.stdout, b"")
                self.assertChanged(result, [])
        # --text with a command is refused, as --format is, before the
        # command writes anything; the log tells of the abort.
        result = run_kestrava(board, "UPDATE", "--text", "4")
        self.assertEnds(result, 2)
        self.assertIn(b"--text goes with --notices only\n", result.stdout)
        self.assertChanged(result, ["KESTRAVA.LOG"])

    def test_the_base_is_read_under_its_lock(self):
        board = self.board_with_others()
        self.grant_and_sweep(board)
        holder = subprocess.Popen(
            [sys.executable, "-c", LOCK_HOLDER,
             os.path.join(board, "MSGINFO.BBS"), "407"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline(), b"locked\n")
        result = run_kestrava(board, "--notices",
                              env={"KESTRAVA_LOCK_WAIT": "1"})
        self.assertEnds(result, 3, (
            b"kestrava: the message base is in use; waiting up to 1 seconds "
            b"to read it\n"
            b"kestrava: another program kept the message base MSGINFO.BBS "
            b"locked for 1 seconds; nothing was read\n"))
        self.assertEqual(result.stdout, b"")
        self.assertChanged(result, [])


class NoticeBoardTest(NoticeBaseTest):

    def test_notices_and_the_summary_go_to_the_board_named(self):
        board = self.board_with_others("NOTICEBOARD 7")
        before = board_counts(board)
        self.grant_and_sweep(board)
        _, messages, _ = read_message_base(board)
        ours = messages[3:]
        self.assertEqual([m["subject"] for m in ours], [
            b"Welcome to level 2", b"Your membership ends soon",
            b"Your membership has ended",
            b"Memberships 03-03-1993: 1 reminded, 0 in grace, 1 expired"])
        for m in ours:
            self.assertEqual((m["board"], m["index"][1]), (7, 7))
        # Board 7 counts the four; boards 1 and 3 keep their counts.
        expected = list(before)
        expected[6] += 4
        self.assertEqual(list(board_counts(board)), expected)
        self.assertEqual(list(before[:3]), [2, 0, 1])

        check = run_kestrava(board, "--check")
        self.assertEnds(check)
        self.assertIn(b"    NOTICEBOARD  7\n", check.stdout)
        self.assertIn(b"  MSGINFO.BBS, highest message number 7, 7 messages, "
                      b"4 on board 7\n", check.stdout)
        self.assertTrue(check.stdout.endswith(b"board OK\n"))
        # The notices are listed from board 7; the copy on board 3 is not.
        listed = run_kestrava(board, "--notices", "--format", "csv")
        self.assertEqual(
            [line.split(b",")[0] for line in listed.stdout.splitlines()],
            [b"number", b"7", b"6", b"5", b"4"])

    def test_a_number_that_names_no_board_keeps_board_1(self):
        for value in ("0", "201"):
            with self.subTest(value=value):
                board = self.new_board()
                with open(os.path.join(board, "KESTRAVA.CTL"), "ab") as f:
                    f.write(b"NOTICEBOARD " + value.encode() + b"\r\n")
                result = run_kestrava(board, "UPDATE")
                self.assertEnds(result)
                self.assertIn(b"NOTICEBOARD: " + value.encode() +
                              b" names no board (1 to 200): notices go to "
                              b"board 1\n", result.stderr)
                _, messages, _ = read_message_base(board)
                self.assertEqual([m["board"] for m in messages], [1, 1])
