# SPDX-License-Identifier: MIT
"""Boards of the RemoteAccess 2 family (HOST ELEBBS), built field by field
from EleBBS's record declarations (tools/mkele.py): each command changes
exactly the fields kestrava owns (security, flags, credit, SubDate and its
own KESTRAVA.MBR), every other byte of every record and every companion
file stays; a member whose SubDate EleBBS blanked is still expired; a
caller on line is passed over and taken the next night; a pack keeps each
date with its caller; two callers of one name and a JAM or Squish notice
area are refused."""

import datetime
import importlib.util
import os
import random
import shutil
import struct
import tempfile

from harness import (BANNER, NOW, REPO, TODAY, BlackBoxTest, read_file,
                     run_kestrava, screen, write_file)

_spec = importlib.util.spec_from_file_location(
    "mkele", os.path.join(REPO, "tools", "mkele.py"))
mkele = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(mkele)
mkboard = mkele.mkboard

T = mkboard.day_number(TODAY)
RECORD = mkele.USER_RECORD_SIZE
COMPANIONS = ["USERSIDX.BBS", "LASTREAD.BBS", "USERSELE.BBS", "USERON.BBS",
              "MESSAGES.RA"]
BASE = ["MSGINFO.BBS", "MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS",
        "MSGIDX.BBS"]
LATER = NOW + datetime.timedelta(days=1)


def member(name, day):
    return bytes([len(name)]) + name.encode().ljust(35, b" ") + \
        struct.pack("<i", day)


def date_of(day):
    """The date of a DayNumber near TODAY."""
    return TODAY + datetime.timedelta(days=day - T)


class EleBoardTest(BlackBoxTest):

    def ele_board(self, users, **options):
        directory = tempfile.mkdtemp(prefix="kestrava-")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        mkele.write_board(directory, users, **options)
        return directory

    def rng(self):
        return random.Random(self.id())

    def record(self, board, n):
        return read_file(board, "USERS.BBS")[(n - 1) * RECORD:n * RECORD]

    def assertOnly(self, before, after, changes):
        """`after` is `before` with the EleBBS fields `changes` set, every
        other byte as it was."""
        self.assertBytes(after, _set_all(before, changes), "user record")


def _set_all(rec, changes):
    for name, value in changes.items():
        rec = mkele.set_user_field(rec, name, value)
    return rec


class GrantTest(EleBoardTest):

    def test_a_grant_writes_only_the_fields_kestrava_owns(self):
        rng = self.rng()
        users = [mkele.user_record("Mara Quill", rng=rng),
                 mkele.user_record("John Smith", rng=rng, Attribute=0x08,
                                   Flags=b"\x40\x00\x00\x80", Credit=70000,
                                   Security=20, SubDate="")]
        board = self.ele_board(users)
        result = run_kestrava(board, "*2", "JOHN", "SMITH", "+30")
        self.assertEnds(result)
        self.assertChanged(result, ["USERS.BBS", "KESTRAVA.MBR",
                                    "KESTRAVA.LOG"] + BASE)
        # Level 2: A1 and A2 set, the warning flag D8 cleared, security 40;
        # the credit of 70000 keeps its LongInt (a word's limit refuses
        # the 25 more), and no attribute bit changes: bit 4 is EleBBS's
        # no-kill mark.
        self.assertOnly(users[1], self.record(board, 2), {
            "Flags": b"\x43\x00\x00\x00", "Security": 40,
            "SubDate": mkele.sub_date(date_of(T + 30))})
        self.assertBytes(read_file(board, "KESTRAVA.MBR"),
                         member("JOHN SMITH", T + 30))
        self.assertBytes(self.record(board, 1), users[0], "record 1")

    def test_a_grant_extends_the_date_kestrava_keeps_not_subdate(self):
        # EleBBS blanked SubDate at logon; kestrava's date still counts.
        rng = self.rng()
        users = [mkele.user_record("Mara Quill", rng=rng),
                 mkele.user_record("Ada Member", rng=rng, Security=40,
                                   Flags=b"\x03\x00\x00\x00", Credit=5)]
        board = self.ele_board(users, members=[("ADA MEMBER", T + 3)])
        result = run_kestrava(board, "*1", "ADA", "MEMBER", "+10")
        self.assertEnds(result)
        self.assertOnly(users[1], self.record(board, 2), {
            "Security": 30, "Credit": 15,
            "SubDate": mkele.sub_date(date_of(T + 13))})
        self.assertBytes(read_file(board, "KESTRAVA.MBR"),
                         member("ADA MEMBER", T + 13))

    def test_refused_grants_change_nothing_of_the_board(self):
        rng = random.Random(1)
        on_line = [mkele.useron_record(), mkele.useron_record(
            "John Smith", node=2, line=2, rng=rng)]
        cases = [
            ("on line", {"useron": on_line},
             b"John Smith is on line at node 2"),
            ("one name twice", {},
             b"John Smith shares the name with record 3"),
        ]
        for what, options, message in cases:
            with self.subTest(what):
                users = [mkele.user_record("Mara Quill", rng=rng),
                         mkele.user_record("John Smith", rng=rng)]
                if what == "one name twice":
                    users.append(mkele.user_record("JOHN SMITH", rng=rng))
                board = self.ele_board(users, **options)
                result = run_kestrava(board, "*2", "JOHN", "SMITH", "+30")
                self.assertEnds(result, 3)
                self.assertIn(message, result.stderr)
                self.assertChanged(result, ["KESTRAVA.LOG"])


class SweepTest(EleBoardTest):

    def test_a_blanked_subdate_is_expired_from_kestravas_date(self):
        rng = self.rng()
        users = [mkele.user_record("Mara Quill", rng=rng),
                 mkele.user_record("Ada Member", rng=rng, Security=40,
                                   Flags=b"\x03\x02\x00\x00", SubDate=""),
                 mkele.user_record("Ben Regular", rng=rng)]
        board = self.ele_board(users, members=[("ADA MEMBER", T - 1)])
        result = run_kestrava(board, "UPDATE")
        self.assertEnds(result)
        self.assertScreen(result, BANNER + screen(
            b"Warning msg written to: Ada Member",
            b"Expired msg written to: Ada Member", b"Update completed"))
        self.assertChanged(result, ["USERS.BBS", "KESTRAVA.MBR",
                                    "KESTRAVA.LOG"] + BASE)
        # REGAFLAG ----- and REGBFLAG - clear A1 to A5 and B1; D8 remembers
        # the warning; SubDate stays blank.
        self.assertOnly(users[1], self.record(board, 2), {
            "Flags": b"\x00\x02\x00\x80", "Security": 20})
        self.assertBytes(self.record(board, 3), users[2], "record 3")
        self.assertBytes(read_file(board, "KESTRAVA.MBR"),
                         member("ADA MEMBER", 0))

    def test_a_caller_on_line_is_passed_over_and_taken_the_next_night(self):
        rng = self.rng()
        users = [mkele.user_record("Mara Quill", rng=rng),
                 mkele.user_record("Ada Member", rng=rng, Security=40,
                                   Flags=b"\x83\x00\x00\x80")]
        board = self.ele_board(users, members=[("ADA MEMBER", T - 1)],
                               useron=[mkele.useron_record(
                                   "Ada Member", node=3, line=3, rng=rng)])
        companions = {n: read_file(board, n) for n in COMPANIONS}
        first = run_kestrava(board, "UPDATE")
        self.assertEnds(first)
        passed = (b"Passed over: Ada Member is on line at node 3 (EleBBS "
                  b"writes the caller's record back at log-off)")
        self.assertScreen(first, BANNER + screen(passed, b"Update completed"))
        self.assertChanged(first, ["KESTRAVA.LOG"])
        self.assertIn(passed, read_file(board, "KESTRAVA.LOG"))
        # The caller logs off; EleBBS frees the line.
        write_file(board, "USERON.BBS", mkele.useron_record())
        second = run_kestrava(board, "UPDATE", when=LATER)
        self.assertEnds(second)
        self.assertScreen(second, BANNER + screen(
            b"Expired msg written to: Ada Member", b"Update completed"))
        self.assertOnly(users[1], self.record(board, 2), {
            "Flags": b"\x80\x00\x00\x80", "Security": 20})
        for name in COMPANIONS[:-2]:
            self.assertBytes(read_file(board, name), companions[name], name)

    def test_after_a_pack_each_date_stays_with_its_caller(self):
        rng = self.rng()
        keep = [mkele.user_record("Mara Quill", rng=rng),
                mkele.user_record("Cy Later", rng=rng, Security=40),
                mkele.user_record("Ada Member", rng=rng, Security=40)]
        gone = mkele.user_record("Old Gone", rng=rng, Attribute=0x01)
        board = self.ele_board([keep[0], gone, keep[1], keep[2]])
        self.assertEnds(run_kestrava(board, "*2", "CY", "LATER", "+30"))
        self.assertEnds(run_kestrava(board, "*2", "ADA", "MEMBER", "+5"))
        # The pack takes the deleted record out: Cy and Ada move up one.
        packed = read_file(board, "USERS.BBS")
        write_file(board, "USERS.BBS", packed[:RECORD] + packed[2 * RECORD:])
        for name in ["USERSIDX.BBS", "LASTREAD.BBS", "USERSELE.BBS"]:
            data = read_file(board, name)
            size = len(data) // 4
            write_file(board, name, data[:size] + data[2 * size:])
        result = run_kestrava(board, "UPDATE",
                              when=NOW + datetime.timedelta(days=6))
        self.assertEnds(result)
        self.assertScreen(result, BANNER + screen(
            b"Warning msg written to: Ada Member",
            b"Expired msg written to: Ada Member", b"Update completed"))
        cy = mkele.decode_user(self.record(board, 2))
        self.assertEqual((cy["Name"], cy["Security"]), ("Cy Later", 40))
        self.assertEqual(cy["SubDate"], mkele.sub_date(date_of(T + 30)))
        ada = mkele.decode_user(self.record(board, 3))
        self.assertEqual((ada["Name"], ada["Security"]), ("Ada Member", 20))

    def test_two_callers_of_one_name_are_passed_over(self):
        rng = self.rng()
        users = [mkele.user_record("Mara Quill", rng=rng),
                 mkele.user_record("Ada Member", rng=rng, Security=40),
                 mkele.user_record("ADA MEMBER", rng=rng, Security=40)]
        board = self.ele_board(users, members=[("ADA MEMBER", T - 1)])
        result = run_kestrava(board, "UPDATE")
        self.assertEnds(result)
        self.assertScreen(result, BANNER + screen(
            b"Passed over: Ada Member shares the name with record 3 "
            b"(kestrava keeps dates by name; rename or remove one)",
            b"Passed over: ADA MEMBER shares the name with record 2 "
            b"(kestrava keeps dates by name; rename or remove one)",
            b"Update completed"))
        self.assertChanged(result, ["KESTRAVA.LOG"])


class NoticeAreaTest(EleBoardTest):

    def test_a_jam_or_squish_notice_area_is_refused(self):
        rng = self.rng()
        cases = [
            ("JAM in MESSAGES.RA", {"areas": [
                mkele.area_record(1, "Members", jam=True, rng=rng)]},
             b"MESSAGES.RA keeps message area 1 (NOTICEBOARD) as JAM"),
            ("Squish in MESSAGES.ELE", {"ele_areas": [
                mkele.ele_area_record(1, squish=True, rng=rng)]},
             b"MESSAGES.ELE keeps message area 1 (NOTICEBOARD) as Squish"),
            ("JAM on NOTICEBOARD 2", {
                "areas": [mkele.area_record(1, "Members", rng=rng),
                          mkele.area_record(2, "Echo", jam=True, rng=rng)],
                "control": mkele.control_text(["NOTICEBOARD 2"])},
             b"MESSAGES.RA keeps message area 2 (NOTICEBOARD) as JAM"),
        ]
        for what, options, message in cases:
            with self.subTest(what):
                users = [mkele.user_record("Mara Quill", rng=rng),
                         mkele.user_record("Ada Member", rng=rng)]
                board = self.ele_board(users, members=[("ADA MEMBER", T - 1)],
                                       **options)
                for args in (["UPDATE"], ["*1", "ADA", "MEMBER", "+3"]):
                    result = run_kestrava(board, *args)
                    self.assertEnds(result, 3)
                    self.assertIn(message, result.stderr)
                    self.assertChanged(result, ["KESTRAVA.LOG"])
                check = run_kestrava(board, "--check")
                self.assertEnds(check, 3, check.stderr)
                self.assertIn(message, check.stdout)

    def test_a_hudson_area_takes_the_notices(self):
        rng = self.rng()
        users = [mkele.user_record("Mara Quill", rng=rng),
                 mkele.user_record("Ada Member", rng=rng)]
        board = self.ele_board(users, members=[("ADA MEMBER", T - 1)],
                               areas=[mkele.area_record(1, "Members",
                                                        rng=rng)],
                               ele_areas=[mkele.ele_area_record(1, rng=rng)])
        result = run_kestrava(board, "UPDATE")
        self.assertEnds(result)
        self.assertIn("MSGHDR.BBS", result.changed)


class ReportTest(EleBoardTest):

    def test_stats_and_check_read_the_dates_by_name(self):
        rng = self.rng()
        users = [mkele.user_record("Mara Quill", rng=rng),
                 mkele.user_record("Ada Member", rng=rng, SubDate=""),
                 mkele.user_record("Ben Regular", rng=rng,
                                   SubDate="12-31-93")]
        board = self.ele_board(users, members=[("ADA MEMBER", T + 5)])
        stats = run_kestrava(board, "STATS")
        self.assertEnds(stats)
        self.assertIn(b"Ada Member                   03-08-1993  5 days left",
                      stats.stdout)
        # A SubDate kestrava did not set makes no member.
        self.assertIn(b"Ben Regular                  NEW USER -- NO "
                      b"EXPIRATION DATE", stats.stdout)
        self.assertChanged(stats, ["KESTRAVA.LOG"])
        check = run_kestrava(board, "--check")
        self.assertEnds(check)
        self.assertIn(b"(HOST ELEBBS)", check.stdout)
        self.assertIn(b"  KESTRAVA.MBR, 1 member's date kept by name\n",
                      check.stdout)
        self.assertIn(b"  3 records, 1 paid member, 0 deleted records\n",
                      check.stdout)

    def test_the_ledger_the_rows_and_the_forecast_follow_the_dates(self):
        # A grant on this host is a ledger line, a row and a night of the
        # forecast, as on a QuickBBS board.
        rng = self.rng()
        users = [mkele.user_record("Mara Quill", rng=rng),
                 mkele.user_record("Ada Member", rng=rng, SubDate="")]
        board = self.ele_board(users, members=[("ADA MEMBER", T + 5)],
                               control=mkele.control_text(["LEDGER YES"]))
        self.assertEnds(run_kestrava(board, "*1", "ADA", "MEMBER", "+10"))
        history = run_kestrava(board, "--history", "ADA", "MEMBER")
        self.assertEnds(history)
        self.assertIn(b"Ada Member", history.stdout)
        self.assertIn(date_of(T + 15).isoformat().encode(), history.stdout)
        rows = run_kestrava(board, "STATS", "--format", "csv")
        self.assertEnds(rows)
        self.assertIn(b'1,Ada Member,member,%s,15,' %
                      date_of(T + 15).isoformat().encode(), rows.stdout)
        forecast = run_kestrava(board, "--forecast", "30", "--format", "csv")
        self.assertEnds(forecast)
        self.assertIn(b"Ada Member", forecast.stdout)
        # The report logs its end; the history and the forecast write
        # nothing.
        for result, changed in ((history, []), (rows, ["KESTRAVA.LOG"]),
                                (forecast, [])):
            self.assertChanged(result, changed)

    def test_extdatedir_and_torn_files_are_refused(self):
        rng = self.rng()
        users = [mkele.user_record("Mara Quill", rng=rng)]
        cases = [
            ("EXTDATEDIR", mkele.control_text(["EXTDATEDIR C:\\"]), 0,
             b"EXTDATEDIR has no use with HOST ELEBBS"),
            ("torn", None, 10, b"no whole number of EleBBS's 1016-byte"),
        ]
        for what, control, extra, message in cases:
            with self.subTest(what):
                board = self.ele_board(users, control=control)
                write_file(board, "USERS.BBS",
                           read_file(board, "USERS.BBS") + b"\0" * extra)
                result = run_kestrava(board, "UPDATE")
                self.assertEnds(result, 3)
                self.assertIn(message, result.stderr)
                self.assertChanged(result, ["KESTRAVA.LOG"])
