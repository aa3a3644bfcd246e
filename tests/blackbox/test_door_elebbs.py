# SPDX-License-Identifier: MIT
"""The door on boards of the RemoteAccess 2 family (HOST ELEBBS), built
field by field by tools/mkele.py, started on each drop file EleBBS writes
(DOOR32.SYS, DOOR.SYS, DORINFO1.DEF): the caller's 1016-byte record, the
date kestrava keeps in KESTRAVA.MBR by the caller's name, else SubDate;
nothing of the board written."""

import datetime
import importlib.util
import os
import random
import shutil
import tempfile
import unittest

from harness import REPO, TODAY, BlackBoxTest, run_kestshow, write_file

_spec = importlib.util.spec_from_file_location(
    "mkele", os.path.join(REPO, "tools", "mkele.py"))
mkele = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(mkele)
mkboard = mkele.mkboard

T = mkboard.day_number(TODAY)
SCREEN = b"Until [expdat] ([daysleft]) [name]\r\n"
NO_DATE = b"1/2/1600 (NEW USER -- NO EXPIRATION DATE)"


def date_text(day):
    """The door's m/d/yyyy of a DayNumber near TODAY."""
    date = TODAY + datetime.timedelta(days=day - T)
    return b"%d/%d/%d" % (date.month, date.day, date.year)


def day_of(date):
    return T + (date - TODAY).days


def shown(day, name):
    return b"Until %s (%d) %s\r\n" % (date_text(day), day - T, name)


def codes(data):
    """Standard output's codes of what the caller was sent, but for the
    line ends."""
    return b"".join(b"%d" % c for c in data.replace(b"\r\n", b""))


class EleDoorTest(BlackBoxTest):

    def ele_board(self, users, **options):
        # Short: the control file's paths hold at most 64 characters.
        board = tempfile.mkdtemp(prefix="kde")
        self.addCleanup(shutil.rmtree, board, ignore_errors=True)
        mkele.write_board(board, users, **options)
        write_file(board, "EXP.ASC", SCREEN)
        write_file(board, "EXP.ANS", b"ANSI " + SCREEN)
        return board

    def line_file(self):
        """The caller's COM1, apart from the board."""
        directory = tempfile.mkdtemp(prefix="kdl")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        path = os.path.join(directory, "com1")
        write_file(directory, "com1", b"")
        return path

    def door(self, board, drop_files, index="-", control_dir=None):
        """Runs the door in `board` with only `drop_files` there; returns
        what the caller received, the Result and what standard output got
        past that. The door writes nothing of the board."""
        for name in ("door32.sys", "door.sys", "dorinfo1.def"):
            if os.path.exists(os.path.join(board, name)):
                os.remove(os.path.join(board, name))
        for name, data in drop_files.items():
            write_file(board, name, data)
        line = self.line_file()
        result = run_kestshow(board, index, control_dir or board, "EXP",
                              env={"FOSSIL_COM1": line,
                                   "FOSSIL_LOCAL": "none"})
        self.assertEqual(result.changed, [], "files changed by %r" % result)
        with open(line, "rb") as f:
            received = f.read()
        if not received:
            # DOOR32.SYS's comm type 0: the caller is on standard output.
            return result.stdout, result
        self.assertBytes(result.stdout, codes(received), "codes")
        return received, result


class DropFileTest(EleDoorTest):

    def test_each_drop_file_elebbs_writes_names_the_caller(self):
        # The caller is record 3 between two callers of other dates, so
        # that a record counted from the wrong end shows another date; a
        # deleted record of the caller's handle comes first, which EleBBS's
        # own search passes over.
        rng = random.Random(3)
        users = [mkele.user_record("Mara Quill", rng=rng),
                 mkele.user_record("Old John", Handle="Johnny",
                                   Attribute=mkele.ATTR_DELETED, rng=rng),
                 mkele.user_record("John Smith", Handle="Johnny", rng=rng),
                 mkele.user_record("Ada Member", rng=rng)]
        members = [("MARA QUILL", T + 1), ("OLD JOHN", T + 7),
                   ("JOHN SMITH", T + 30), ("ADA MEMBER", T + 2)]
        board = self.ele_board(users, members=members)
        john = shown(T + 30, b"John Smith")
        door32 = mkele.door32_sys(3, "John Smith")
        door_sys = mkele.door_sys(3, "John Smith", today=TODAY)
        cases = [
            ("DOOR32.SYS, the record from 1", {"door32.sys": door32}),
            ("DOOR.SYS, the record from 0", {"door.sys": door_sys}),
            ("DORINFO1.DEF, the caller's name",
             {"dorinfo1.def": mkele.dorinfo_def("John Smith")}),
            ("DORINFO1.DEF, the caller's handle",
             {"dorinfo1.def": mkele.dorinfo_def("Johnny")}),
            ("all three, as EleBBS writes them for a door",
             {"dorinfo1.def": mkele.dorinfo_def("John Smith"),
              "door.sys": door_sys, "door32.sys": door32}),
        ]
        for what, files in cases:
            with self.subTest(what):
                received, result = self.door(board, files)
                self.assertEnds(result)
                self.assertBytes(received, john, "the caller's screen")
        # The index given wins over the drop file's record, as on QuickBBS.
        received, result = self.door(board, {"door.sys": door_sys}, index="3")
        self.assertEnds(result)
        self.assertBytes(received, shown(T + 2, b"Ada Member"), "index 3")

    def test_a_drop_file_that_names_no_caller_is_refused(self):
        board = self.ele_board([mkele.user_record("Mara Quill"),
                                mkele.user_record("John Smith")])
        path = board.encode() + b"\\USERS.BBS"
        cases = [
            ("dorinfo1.def", mkele.dorinfo_def("Nobody Here"),
             b"Error 100: no caller named NOBODY HERE (named by dorinfo1.def)"
             b" in " + path),
            # EleBBS writes -1 for a caller it did not find.
            ("door.sys", mkele.door_sys(0, "John Smith", today=TODAY),
             b'Error 100: line 26 of door.sys: user record number "-1" is '
             b"not a number"),
            ("door32.sys", mkele.door32_sys(3, "John Smith"),
             b"Error 100: cannot read user record 3 (named by door32.sys) "
             b"of " + path),
        ]
        for name, data, report in cases:
            with self.subTest(name):
                received, result = self.door(board, {name: data})
                # The report is the sysop's: on standard error where
                # standard output is the caller's line (comm type 0).
                on_line = name == "door32.sys"
                self.assertEnds(result, 100,
                                report + b"\n" if on_line else None)
                self.assertBytes(received, b"" if on_line else report + b"\n",
                                 "standard output")


class DateTest(EleDoorTest):

    def test_the_date_from_kestravas_store_else_subdate(self):
        sub = mkele.sub_date
        cases = [
            # what, SubDate, kestrava's date or None, the screen
            ("kestrava's date wins over SubDate",
             sub(TODAY + datetime.timedelta(40)), T + 5,
             shown(T + 5, b"Ada Member")),
            ("SubDate blanked by EleBBS at logon", "", T,
             shown(T, b"Ada Member")),
            ("SubDate where kestrava keeps none",
             sub(TODAY + datetime.timedelta(12)), None,
             shown(T + 12, b"Ada Member")),
            ("a year below 80 is 20YY", "01-15-79", None,
             shown(day_of(datetime.date(2079, 1, 15)), b"Ada Member")),
            ("a year of 80 or more 19YY", "12-31-85", None,
             shown(day_of(datetime.date(1985, 12, 31)), b"Ada Member")),
            ("expired by kestrava", sub(TODAY), 0,
             b"Until 1/3/1600 (EXPIRED USER) Ada Member\r\n"),
            ("permanent", "", 999999,
             b"Until 11/9/4337 (No Expiration Date - Permanent User) "
             b"Ada Member\r\n"),
            ("no date anywhere", "", None, b"Until " + NO_DATE +
             b" Ada Member\r\n"),
            ("a SubDate that is no date", "13-45-99", None,
             b"Until " + NO_DATE + b" Ada Member\r\n"),
            ("a SubDate of another form", "1993-03-30", None,
             b"Until " + NO_DATE + b" Ada Member\r\n"),
        ]
        for what, sub_date, day, screen in cases:
            with self.subTest(what):
                users = [mkele.user_record("Mara Quill"),
                         mkele.user_record("Ada Member", SubDate=sub_date)]
                members = [("MARA QUILL", T + 1)] + (
                    [("ADA MEMBER", day)] if day is not None else [])
                board = self.ele_board(users, members=members)
                received, result = self.door(
                    board, {"door32.sys": mkele.door32_sys(2, "Ada Member")})
                self.assertEnds(result)
                self.assertBytes(received, screen, "the caller's screen")

    def test_subdate_on_a_board_without_kestrava_mbr(self):
        # kestrava makes KESTRAVA.MBR with its first date.
        users = [mkele.user_record("Mara Quill"),
                 mkele.user_record("Ada Member", SubDate=mkele.sub_date(
                     TODAY + datetime.timedelta(3)))]
        board = self.ele_board(users)
        received, result = self.door(
            board, {"door32.sys": mkele.door32_sys(2, "Ada Member")})
        self.assertEnds(result)
        self.assertBytes(received, shown(T + 3, b"Ada Member"), "screen")

    def test_the_host_and_where_its_files_are(self):
        # HOST RA2 is the same user file; the ANSI bit of Attribute picks
        # the .ANS screen. With QBBSBBSDIR the control file may lie apart
        # from the board: KESTRAVA.MBR is read beside USERS.BBS.
        users = [mkele.user_record("Mara Quill"),
                 mkele.user_record("Ada Member", Attribute=mkele.ATTR_ANSI)]
        board = self.ele_board(users, members=[("ADA MEMBER", T + 9)],
                               control=mkboard.control_text(
                                   extra_lines=["host ra2"]))
        drop = {"door32.sys": mkele.door32_sys(2, "Ada Member")}
        received, result = self.door(board, drop)
        self.assertEnds(result)
        self.assertBytes(received, b"ANSI " + shown(T + 9, b"Ada Member"),
                         "the caller's screen")
        control = tempfile.mkdtemp(prefix="kdc")
        self.addCleanup(shutil.rmtree, control, ignore_errors=True)
        write_file(control, "KESTRAVA.CTL", mkboard.control_text(
            bbs_dir=board + "/", extra_lines=["HOST ELEBBS"]))
        received, result = self.door(board, drop, control_dir=control)
        self.assertEnds(result)
        self.assertBytes(received, b"ANSI " + shown(T + 9, b"Ada Member"),
                         "the caller's screen, QBBSBBSDIR")


if __name__ == "__main__":
    unittest.main()
