# SPDX-License-Identifier: MIT
"""The add/extend command *1 to *5: the date argument, the upgrade, both
storage modes, every screen and log line, and the welcome notice as the
message base holds it. User records are random bytes around the fields the
command writes, and every file is compared whole."""

import os
import struct

from harness import (BANNER, LOG_DASHES, LOG_HEADER, TODAY, BlackBoxTest,
                     log_text, mkboard, read_file, read_log, run_kestrava,
                     screen, usage_screen, write_file)
from notices import (field, name_field, new_rng, patched, random_record,
                     read_message_base, expected_base, write_test_board)

T = mkboard.day_number(TODAY)
PERMANENT = 999999

SETTINGS = [
    ("SYSOPNAME", "Mara_Quill"),
    ("RENEWFLAG", "D8"),
    ("UPGUSERSEC1", "30"),
    ("UPGUSERSEC2", "40"),
    ("UPGUSERSEC3", "50"),
    ("UPGAFLAG1", "X"),
    # A1 and A6 set, A2 cleared; ".", "x" and the blank leave A3 to A5.
    ("UPGAFLAG2", "X-.x X"),
    ("UPGBFLAG2", "-"),
    # D8 is set here but the warning flag is cleared after the templates.
    ("UPGDFLAG2", "X------X"),
    ("UPGCFLAG3", "XXXXXXXX"),
    ("NETCREDT1", "10"),
    ("NETCREDT2", "800"),
    ("NETCREDT3", "-50"),
]

# Per level and set A to D: (bits set, bits cleared), the warning flag D8
# included in the cleared bits.
FLAG_CHANGES = {
    1: [(0x01, 0), (0, 0), (0, 0), (0, 0x80)],
    2: [(0x21, 0x02), (0, 0x01), (0, 0), (0x01, 0xFE)],
    3: [(0, 0), (0, 0), (0xFF, 0), (0, 0x80)],
}
SECURITY = {1: 30, 2: 40, 3: 50}
CREDIT = {1: 10, 2: 800, 3: -50}
# The template each level's notice comes from: level 3 has no file of its
# own and falls back to level 0's.
NOTICE = {1: "Subscrb1.msg", 2: "Subscrb2.msg", 3: "Subscrb0.msg"}

SYSOP_NAME = "Mara Quill"
REFUSAL = screen(
    b"You've adjusted the user's expiration date to expire prior to today!",
    b"Record not updated!")
REFUSAL_LOG = b"Expiration date earlier than today: NO UPDATE"
CREDIT_LINE = b"Netmail credit not added: > 32767"


def upgraded(rec, level, *, expiry=None, credit=None):
    """The record after an upgrade to `level`: only the subscriber bit, the
    flags, the security level, the credit and (in-record mode) the date
    change."""
    flags = tuple((f | s) & ~c & 0xFF
                  for f, (s, c) in zip(field(rec, "flags"),
                                       FLAG_CHANGES[level]))
    if credit is None:
        credit = field(rec, "credit") + CREDIT[level]
    return patched(rec, attributes=field(rec, "attributes") | 0x10,
                   flags=flags, security=SECURITY[level], credit=credit,
                   expiry=expiry)


def looking(name):
    return b"Looking for " + name + b" in USERS.BBS"


class AddTest(BlackBoxTest):

    def make_board(self, records, **options):
        board = self.new_board()
        write_test_board(board, SETTINGS, records, **options)
        return board

    def sysop(self, rng, **fields):
        fields.setdefault("attributes", 0)
        return random_record(rng, SYSOP_NAME, security=255, **fields)

    def caller(self, rng, name="John Smith", **fields):
        """A caller with random bytes, random attribute and flag bits (the
        subscriber bit clear) and a credit far from both limits."""
        fields.setdefault("attributes", rng.randrange(256) & ~0x10)
        fields.setdefault("flags", tuple(rng.randbytes(4)))
        fields.setdefault("credit", 100)
        fields.setdefault("security", 20)
        return random_record(rng, name, **fields)

    def add(self, board, level, argument, name=b"JOHN SMITH"):
        return run_kestrava(board, "*%d" % level, *name.decode().split(),
                            argument)

    def assertUpgradedRun(self, result, board, name=b"JOHN SMITH", level=2,
                          credit_line=False):
        """Screen and log of a successful run (the log's first run)."""
        credit = [CREDIT_LINE] if credit_line else []
        self.assertScreen(result, BANNER + screen(
            looking(name), *credit,
            name + b" successfully upgraded to level %d" % level))
        self.assertLog(board, log_text(
            LOG_HEADER, b"Processing new user: " + name, *credit,
            name + b" successfully upgrade to level %d" % level))
        self.assertEnds(result, 0)

    def assertRefusedRun(self, result, board, name=b"JOHN SMITH"):
        self.assertScreen(result, BANNER + screen(looking(name)) + REFUSAL)
        self.assertLog(board, log_text(
            LOG_HEADER, b"Processing new user: " + name, REFUSAL_LOG))
        self.assertEnds(result, 3)

    def assertPosted(self, board, posts):
        self.assertEqual(read_message_base(board), expected_base(posts))


class DateArgumentTest(AddTest):
    """In-record mode: the stored date E, the argument, the new date."""

    CASES = [
        # Day counts from the stored date.
        (T + 5, "+30", T + 35),
        (T + 5, "30", T + 35),
        (T + 5, "-5", T),  # today itself is accepted
        (T + 5, "-6", None),
        (T + 5, "+0", T + 5),
        (T + 5, "0030", T + 35),
        # No date: counted from today.
        (0, "+30", T + 30),
        (-1, "+30", T + 30),
        (200001, "+30", T + 30),
        (1000029, "+30", T + 30),
        # Still dates: 200000 and DayPermanent.
        (200000, "+30", 200030),
        (PERMANENT, "+30", PERMANENT + 30),
        # A negative value other than DayUnset is kept as the base.
        (-7, "+30", None),
        # Passed but not yet swept: counts from the old date.
        (T - 5, "+3", None),
        (T - 5, "+10", T + 5),
        # With "/" it is a date: m/d/yyyy, or m/d/yy for 19yy.
        (T + 5, "12/31/1993", mkboard.day_number((1993, 12, 31))),
        (T + 5, "02/29/1996", mkboard.day_number((1996, 2, 29))),
        (T + 5, "2/29/2000", mkboard.day_number((2000, 2, 29))),
        (T + 5, "1/5/27", None),  # 1927
        (0, "3/3/93", T),
        (0, "03/03/93", T),
        (0, "3/2/93", None),
        (T + 5, "noexp", PERMANENT),
        (T + 5, "NOEXP", PERMANENT),
        (T + 5, "-99999999999", None),
    ]

    def test_new_date_from_argument(self):
        for stored, argument, new_date in self.CASES:
            with self.subTest(stored=stored, argument=argument):
                rng = new_rng(self)
                records = [self.sysop(rng), self.caller(rng, expiry=stored)]
                board = self.make_board(records)
                result = self.add(board, 2, argument)
                if new_date is None:
                    self.assertRefusedRun(result, board)
                    self.assertChanged(result, ["KESTRAVA.LOG"])
                    continue
                self.assertUpgradedRun(result, board)
                after = upgraded(records[1], 2, expiry=new_date)
                self.assertBytes(read_file(board, "USERS.BBS"),
                                 records[0] + after, "USERS.BBS")
                self.assertPosted(board, [(name_field(after),
                                           "Subscrb2.msg")])

    def test_day_count_beyond_the_last_storable_date(self):
        rng = new_rng(self)
        records = [self.sysop(rng), self.caller(rng, expiry=T)]
        board = self.make_board(records)
        result = self.add(board, 2, "+99999999999")
        self.assertEqual(result.status, 2)
        self.assertIn(b"+99999999999", result.stderr)
        self.assertScreen(result, BANNER + screen(looking(b"JOHN SMITH")))
        self.assertChanged(result, ["KESTRAVA.LOG"])


class RefusedDateFormTest(AddTest):
    """A date argument of no accepted form is refused before any file but
    the log is touched: the usage screen, the abort line, status 2."""

    FORMS = ["2027-01-01", "31.12.2027", "5x", "abc", "02/30/2027",
             "2/29/1900", "02/29/00", "13/01/1993", "0/1/1993", "1/0/1993",
             "12/31", "/", "1/5/5", "12/31/993", "12/31/19933", "3/1-94",
             "12-31-1993", "+0.5", "1e3", "+", "-", "+-3", "NOEXPIRE", "111/1/1993", "\t30"]

    def test_refused_forms_leave_every_file_unchanged(self):
        rng = new_rng(self)
        records = [self.sysop(rng), self.caller(rng, expiry=T + 5)]
        for external in (False, True):
            board = self.make_board(records, external=external)
            for form in self.FORMS:
                with self.subTest(form=form, external=external):
                    before = read_log(board) or b""
                    result = run_kestrava(board, "*2", "JOHN", "SMITH", form)
                    message = (b"Improper expiration date: " +
                               form.upper().encode() +
                               b" (use [+|-]days, m/d/yy (19yy), m/d/yyyy"
                               b" or NOEXP)")
                    self.assertScreen(result, BANNER + usage_screen(message))
                    self.assertEnds(result, 2)
                    self.assertChanged(result, ["KESTRAVA.LOG"])
                    opening = (log_text(LOG_DASHES, b"Program started")
                               if before else log_text(LOG_HEADER))
                    self.assertLog(board, before + opening + log_text(
                        b"Program aborted: " + message))

    def test_a_date_the_board_would_read_as_none_is_refused(self):
        # Stored values above July 31, 2147 read back as no date.
        rng = new_rng(self)
        records = [self.sysop(rng), self.caller(rng, expiry=T + 5)]
        board = self.make_board(records)
        for form in ("8/1/2147", "12/31/9999"):
            with self.subTest(form=form):
                result = run_kestrava(board, "*2", "JOHN", "SMITH", form)
                message = (b"Improper expiration date: " + form.encode() +
                           b" (the last date kept is 07/31/2147; NOEXP never "
                           b"expires)")
                self.assertScreen(result, BANNER + usage_screen(message))
                self.assertEnds(result, 2)
                self.assertChanged(result, ["KESTRAVA.LOG"])
        result = run_kestrava(board, "*2", "JOHN", "SMITH", "7/31/2147")
        self.assertEnds(result)
        self.assertIn("USERS.BBS", result.changed)


class UpgradeTest(AddTest):

    def test_levels_flags_security_and_notice(self):
        # Level 3 has no template file and sends level 0's.
        for level in (1, 2, 3):
            with self.subTest(level=level):
                rng = new_rng(self)
                records = [self.sysop(rng),
                           self.caller(rng, expiry=T, flags=(0x5A, 0xFF,
                                                             0x00, 0xFF))]
                board = self.make_board(records)
                result = self.add(board, level, "+30")
                self.assertUpgradedRun(result, board, level=level)
                after = upgraded(records[1], level, expiry=T + 30)
                self.assertBytes(read_file(board, "USERS.BBS"),
                                 records[0] + after, "USERS.BBS")
                self.assertPosted(board, [(name_field(after),
                                           NOTICE[level])])

    def test_no_template_for_the_level_nor_level_0(self):
        rng = new_rng(self)
        records = [self.sysop(rng), self.caller(rng, expiry=T)]
        board = self.make_board(records, templates=[
            "Warning.msg", "Expired.msg", "Subscrb1.msg", "Subscrb2.msg"])
        result = self.add(board, 3, "+30")
        self.assertUpgradedRun(result, board, level=3)
        after = upgraded(records[1], 3, expiry=T + 30)
        self.assertBytes(read_file(board, "USERS.BBS"), records[0] + after,
                         "USERS.BBS")
        self.assertChanged(result, ["KESTRAVA.LOG", "USERS.BBS"])

    def test_empty_level_template_posts_an_empty_subject(self):
        # An empty file loads as an empty subject and body: the notice is
        # the blank line and the tear line.
        rng = new_rng(self)
        records = [self.sysop(rng), self.caller(rng, expiry=T)]
        board = self.make_board(records)
        write_file(board, "Subscrb2.msg", b"")
        result = self.add(board, 2, "+30")
        self.assertUpgradedRun(result, board)
        after = upgraded(records[1], 2, expiry=T + 30)
        self.assertPosted(board, [(name_field(after), (b"", []))])

    def test_netmail_credit(self):
        # (level, credit before, credit after, credit line shown); level 3's
        # amount is -50, taken off down to the field's floor.
        for level, before, after, line in [
                (2, 31966, 32766, False),
                (2, 31967, 31967, True),
                (2, 32767, 32767, True),
                (2, -32768, -31968, False),
                (3, 100, 50, False),
                (3, -32700, -32750, False),
                (3, -32760, -32768, False)]:
            with self.subTest(level=level, before=before):
                rng = new_rng(self)
                records = [self.sysop(rng),
                           self.caller(rng, expiry=T, credit=before)]
                board = self.make_board(records)
                result = self.add(board, level, "+1")
                self.assertUpgradedRun(result, board, level=level,
                                       credit_line=line)
                expected = upgraded(records[1], level, expiry=T + 1,
                                    credit=after)
                self.assertBytes(read_file(board, "USERS.BBS"),
                                 records[0] + expected, "USERS.BBS")

    def test_host_files_in_the_board_directory(self):
        # QBBSBBSDIR names the directory of the user file and the message
        # base; the screen shows the path as built.
        rng = new_rng(self)
        records = [self.sysop(rng), self.caller(rng, expiry=T)]
        root = self.make_board(records)
        os.mkdir(os.path.join(root, "qbbs"))
        for name in ("USERS.BBS", "MSGINFO.BBS", "MSGTXT.BBS", "MSGHDR.BBS",
                     "MSGTOIDX.BBS", "MSGIDX.BBS"):
            os.rename(os.path.join(root, name),
                      os.path.join(root, "qbbs", name))
        bbs_dir = mkboard.dos_path(root) + "\\QBBS"
        write_file(root, "KESTRAVA.CTL", read_file(root, "KESTRAVA.CTL") +
                   b"QBBSBBSDIR " + bbs_dir.encode() + b"\r\n")
        result = self.add(root, 2, "+30")
        self.assertScreen(result, BANNER + screen(
            b"Looking for JOHN SMITH in " + bbs_dir.encode() +
            b"\\USERS.BBS",
            b"JOHN SMITH successfully upgraded to level 2"))
        after = upgraded(records[1], 2, expiry=T + 30)
        self.assertBytes(read_file(root, "qbbs/USERS.BBS"),
                         records[0] + after, "USERS.BBS")
        self.assertPosted(os.path.join(root, "qbbs"),
                          [(name_field(after), "Subscrb2.msg")])

    def test_running_twice_upgrades_and_posts_twice(self):
        rng = new_rng(self)
        records = [self.sysop(rng), self.caller(rng, expiry=T + 5)]
        board = self.make_board(records)
        self.add(board, 2, "+30")
        result = self.add(board, 2, "+30")
        once = upgraded(records[1], 2, expiry=T + 35)
        twice = upgraded(once, 2, expiry=T + 65)
        self.assertBytes(read_file(board, "USERS.BBS"), records[0] + twice,
                         "USERS.BBS")
        self.assertPosted(board, [(name_field(once), "Subscrb2.msg"),
                                  (name_field(twice), "Subscrb2.msg")])
        self.assertEnds(result)


class SearchTest(AddTest):

    def test_name_not_found_changes_nothing(self):
        for external in (False, True):
            with self.subTest(external=external):
                rng = new_rng(self)
                # The length byte counts a trailing blank: no match.
                records = [self.sysop(rng, date_slot=0),
                           self.caller(rng, name="John Smith ", date_slot=0)]
                board = self.make_board(records, external=external,
                                        alias_records=2)
                result = self.add(board, 2, "+30")
                self.assertScreen(result, BANNER + screen(
                    looking(b"JOHN SMITH"),
                    b"I can't find user: JOHN SMITH in your USERS.BBS"))
                self.assertLog(board, log_text(
                    LOG_HEADER, b"New user: JOHN SMITH -- NOT FOUND"))
                self.assertEnds(result, 3)
                self.assertChanged(result, ["KESTRAVA.LOG"])

    def test_first_match_wins_from_record_1_deleted_or_not(self):
        rng = new_rng(self)
        # Record 1 is searched; a deleted caller is upgraded like any other.
        for target, records in [
                (0, [self.caller(rng, name="jOHN sMITH", expiry=0),
                     self.caller(rng, expiry=0)]),
                (2, [self.sysop(rng), self.caller(rng, name="John Smyth"),
                     self.caller(rng, attributes=0x01 | 0x08, expiry=0),
                     self.caller(rng, expiry=0)])]:
            with self.subTest(record=target + 1):
                board = self.make_board(records)
                result = self.add(board, 1, "+30")
                self.assertUpgradedRun(result, board, level=1)
                expected = list(records)
                expected[target] = upgraded(records[target], 1,
                                            expiry=T + 30)
                self.assertBytes(read_file(board, "USERS.BBS"),
                                 b"".join(expected), "USERS.BBS")
                self.assertPosted(board, [(name_field(expected[target]),
                                           "Subscrb1.msg")])


class ExternalModeTest(AddTest):
    """Dates in KESTRAVA.DAT; the birthday field is never touched."""

    def records(self, rng, slot):
        return [self.sysop(rng, date_slot=1),
                self.caller(rng, name="Ada Lindqvist", date_slot=2),
                self.caller(rng, date_slot=slot)]

    def test_caller_with_a_slot(self):
        # (stored date, argument, new date)
        for stored, argument, new_date in [(T + 5, "+30", T + 35),
                                           (-1, "+30", T + 30),
                                           (PERMANENT, "+30", PERMANENT + 30)]:
            with self.subTest(stored=stored):
                rng = new_rng(self)
                records = self.records(rng, 3)
                dates = struct.pack("<iii", 7, 8, stored)
                board = self.make_board(records, external=True, dates=dates,
                                        alias_records=3)
                result = self.add(board, 2, argument)
                self.assertUpgradedRun(result, board)
                after = upgraded(records[2], 2)
                self.assertBytes(read_file(board, "USERS.BBS"),
                                 b"".join(records[:2]) + after, "USERS.BBS")
                self.assertBytes(read_file(board, "KESTRAVA.DAT"),
                                 struct.pack("<iii", 7, 8, new_date),
                                 "KESTRAVA.DAT")
                self.assertPosted(board, [(name_field(after),
                                           "Subscrb2.msg")])
                self.assertChanged(result, [
                    "KESTRAVA.DAT", "KESTRAVA.LOG", "MSGHDR.BBS",
                    "MSGIDX.BBS", "MSGINFO.BBS", "MSGTOIDX.BBS",
                    "MSGTXT.BBS", "USERS.BBS"])

    def test_slot_beyond_the_date_file_is_refused(self):
        # The caller's date is not there: the board stops the run before
        # anything is written, rather than count from a date of 0.
        rng = new_rng(self)
        records = self.records(rng, 5)
        board = self.make_board(records, external=True,
                                dates=struct.pack("<ii", 7, 8),
                                alias_records=5)
        result = self.add(board, 2, "+30")
        self.assertEqual(result.status, 3, result)
        self.assertIn(b"KESTRAVA.DAT: holds the dates of slots 1 to 2, but "
                      b"USERS.BBS record 3 (John Smith) has dateSlot 5",
                      result.stderr)
        self.assertChanged(result, ["KESTRAVA.LOG"])

    def test_caller_without_a_slot_gets_the_next_alias_record(self):
        # A slot of 0, or one with the high bit set (no valid slot), gets
        # record 4 of ALIAS.BBS; the date counts from today.
        for slot in (0, 0x8001):
            with self.subTest(slot=slot):
                rng = new_rng(self)
                records = self.records(rng, slot)
                board = self.make_board(records, external=True,
                                        dates=struct.pack("<ii", 7, 8),
                                        alias_records=3)
                result = self.add(board, 2, "+30")
                self.assertUpgradedRun(result, board)
                after = patched(upgraded(records[2], 2), date_slot=4)
                self.assertBytes(read_file(board, "USERS.BBS"),
                                 b"".join(records[:2]) + after, "USERS.BBS")
                self.assertBytes(read_file(board, "ALIAS.BBS"),
                                 b" " * (36 * 4), "ALIAS.BBS")
                self.assertBytes(read_file(board, "KESTRAVA.DAT"),
                                 struct.pack("<iiii", 7, 8, 0, T + 30),
                                 "KESTRAVA.DAT")
                self.assertPosted(board, [(name_field(after),
                                           "Subscrb2.msg")])

    def test_refused_date_leaves_only_the_alias_record(self):
        rng = new_rng(self)
        records = self.records(rng, 0)
        board = self.make_board(records, external=True,
                                dates=struct.pack("<ii", 7, 8),
                                alias_records=3)
        result = self.add(board, 2, "-1")
        self.assertRefusedRun(result, board)
        self.assertBytes(read_file(board, "ALIAS.BBS"), b" " * (36 * 4),
                         "ALIAS.BBS")
        self.assertChanged(result, ["ALIAS.BBS", "KESTRAVA.LOG"])

    def test_refused_date_with_a_slot_changes_nothing(self):
        rng = new_rng(self)
        records = self.records(rng, 2)
        board = self.make_board(records, external=True,
                                dates=struct.pack("<ii", 7, T - 5),
                                alias_records=2)
        result = self.add(board, 2, "+3")
        self.assertRefusedRun(result, board)
        self.assertChanged(result, ["KESTRAVA.LOG"])


if __name__ == "__main__":
    import unittest
    unittest.main()
