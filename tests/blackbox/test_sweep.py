# SPDX-License-Identifier: MIT
"""The expiry sweep UPDATE: which records it passes by, the warning rule and
the expiry rule with their boundaries, both storage modes, the notices as
the message base holds them, and a post that fails. User records are random
bytes around the fields the sweep writes, and every file is compared whole."""

import struct

from harness import (BANNER, LOG_HEADER, TODAY, BlackBoxTest,
                     log_text, mkboard, read_file, run_kestrava, screen,
                     write_file)
from notices import (INFO_SIZE, field, name_field, new_rng, patched,
                     random_record, read_message_base, expected_base,
                     expected_message, write_test_board)

T = mkboard.day_number(TODAY)
PERMANENT = 999999

SETTINGS = [
    ("SYSOPNAME", "Mara_Quill"),
    ("WARNDAYS", "10"),
    ("RENEWFLAG", "D8"),
    ("MAXLEVL", "50"),
    ("REGUSERSEC", "20"),
    ("REGAFLAG", "-----"),
    ("REGBFLAG", "X-"),
]
WARNED = 0x80  # D8, the warning flag

# Each caller of the main board: (name, date, security, subscriber,
# warned, what the sweep does to it). Record 1 comes first.
CALLERS = [
    ("Mara Quill", T - 5, 10, True, False, ""),  # record 1: never examined
    ("Edda Vance", T - 5, 10, True, False, "deleted"),
    ("Ines Unset", -1, 10, True, False, ""),
    ("Lev Fiftyone", T - 5, 51, True, False, ""),
    ("Lena Fifty", T - 1, 50, True, False, "warn expire"),
    ("Ten Ahead", T + 10, 30, True, False, ""),
    ("Nine Ahead", T + 9, 30, True, False, "warn"),
    ("Due Today", T, 30, True, False, "warn"),
    ("Warned Past", T - 1, 30, True, True, "expire"),
    ("Warned Near", T + 3, 30, True, True, ""),
    ("Never Paid", T - 1, 30, False, False, "warn"),
    ("For Ever", PERMANENT, 30, True, False, ""),
    ("Long Gone", 0, 20, False, True, ""),
    (b"Eve\x1b[2J\x07\x7f\x9bRay\x82", T + 2, 30, True, False, "warn"),
    ("Minus Five", T - 1, -5, True, False, "warn expire"),
    ("Old Negative", -7, 30, True, True, "expire"),
]


def raw(name):
    return name.encode("cp437") if isinstance(name, str) else name


def on_screen(name):
    """A caller's name as the C locale shows it on a pipe: the stored
    bytes, as a file would get them. (A terminal gets "?" for each control
    code, C1 ones included.)"""
    return name


def warned(rec):
    a, b, c, d = field(rec, "flags")
    return patched(rec, flags=(a, b, c, d | WARNED))


def expired(rec, external):
    """REGAFLAG clears A1 to A5, REGBFLAG sets B1 and clears B2; the level
    drops to 20, the subscriber bit goes, the date becomes 0."""
    a, b, c, d = field(rec, "flags")
    return patched(rec, flags=(a & ~0x1F, (b | 0x01) & ~0x02, c, d),
                   security=20, attributes=field(rec, "attributes") & ~0x10,
                   expiry=None if external else 0)


class SweepTest(BlackBoxTest):

    def make_board(self, records, settings=SETTINGS, **options):
        board = self.new_board()
        write_test_board(board, settings, records, **options)
        return board

    def caller(self, rng, name, date, security, subscriber, warned_flag,
               deleted=False, external=False, slot=0):
        attributes = rng.randrange(256) & ~0x11
        if subscriber:
            attributes |= 0x10
        if deleted:
            attributes |= 0x01
        a, b, c, d = rng.randbytes(4)
        d = d | WARNED if warned_flag else d & ~WARNED
        fields = dict(attributes=attributes, flags=(a, b, c, d),
                      security=security)
        if external:
            fields["date_slot"] = slot
        else:
            fields["expiry"] = date
        return random_record(rng, raw(name), **fields)

    def main_board(self, external):
        """The board of CALLERS; in external mode caller n has slot n,
        listed in reverse in KESTRAVA.DAT so that slot and record differ."""
        rng = new_rng(self)
        count = len(CALLERS)
        records, slots = [], {}
        for number, (name, date, security, subscriber, was_warned,
                     _) in enumerate(CALLERS, start=1):
            slot = count + 1 - number
            slots[slot] = date
            records.append(self.caller(
                rng, name, date, security, subscriber, was_warned,
                deleted=name == "Edda Vance", external=external, slot=slot))
        dates = b"".join(struct.pack("<i", slots[s])
                         for s in range(1, count + 1))
        board = self.make_board(records, external=external, dates=dates,
                                alias_records=count)
        return board, records, slots

    def assertSwept(self, result, board, lines, log_lines=None):
        """The screen and log of a completed sweep on a new log."""
        self.assertScreen(result, BANNER + screen(*lines,
                                                  b"Update completed"))
        self.assertLog(board, log_text(LOG_HEADER,
                                       *(log_lines or lines),
                                       b"Update completed"))
        self.assertEnds(result)


class BoundaryTest(SweepTest):

    def test_every_rule_in_both_modes(self):
        for external in (False, True):
            with self.subTest(external=external):
                board, records, slots = self.main_board(external)
                result = run_kestrava(board, "UPDATE")
                expected = list(records)
                dates = dict(slots)
                shown, logged, posts = [], [], []
                for number, (name, _, _, _, _, what) in enumerate(
                        CALLERS, start=1):
                    rec = records[number - 1]
                    if "warn" in what:
                        rec = warned(rec)
                        shown.append(b"Warning msg written to: " +
                                     on_screen(raw(name)))
                        logged.append(b"Warning msg written to: " + raw(name))
                        posts.append((name_field(rec), "Warning.msg"))
                    if "expire" in what:
                        rec = expired(rec, external)
                        dates[len(CALLERS) + 1 - number] = 0
                        shown.append(b"Expired msg written to: " +
                                     on_screen(raw(name)))
                        logged.append(b"Expired msg written to: " + raw(name))
                        posts.append((name_field(rec), "Expired.msg"))
                    expected[number - 1] = rec
                self.assertSwept(result, board, shown, logged)
                self.assertBytes(read_file(board, "USERS.BBS"),
                                 b"".join(expected), "USERS.BBS")
                self.assertEqual(read_message_base(board),
                                 expected_base(posts))
                changed = ["KESTRAVA.LOG", "MSGHDR.BBS", "MSGIDX.BBS",
                           "MSGINFO.BBS", "MSGTOIDX.BBS", "MSGTXT.BBS",
                           "USERS.BBS"]
                if external:
                    self.assertBytes(
                        read_file(board, "KESTRAVA.DAT"),
                        b"".join(struct.pack("<i", dates[s])
                                 for s in range(1, len(CALLERS) + 1)),
                        "KESTRAVA.DAT")
                    changed.append("KESTRAVA.DAT")
                self.assertChanged(result, changed)

                # The next night nothing is due: the expired are warned
                # already and no longer members.
                again = run_kestrava(board, "UPDATE")
                self.assertScreen(again, BANNER + screen(b"Update completed"))
                self.assertChanged(again, ["KESTRAVA.LOG"])

    def test_one_record_is_never_examined(self):
        rng = new_rng(self)
        board = self.make_board([self.caller(rng, "Mara Quill", T - 5, 10,
                                             True, False)])
        result = run_kestrava(board, "UPDATE")
        self.assertSwept(result, board, [])
        self.assertChanged(result, ["KESTRAVA.LOG"])

    def test_external_caller_without_a_slot_is_passed_by(self):
        # Slot 0 and a slot with the high bit set name no date record; the
        # birthday field is no date in this mode, and no slot is handed out.
        rng = new_rng(self)
        records = [self.caller(rng, "Mara Quill", 0, 10, False, False,
                               external=True, slot=1)]
        for slot in (0, 0x8001):
            records.append(random_record(
                rng, b"No Slot", attributes=0x10, flags=(0, 0, 0, 0),
                security=10, date_slot=slot, expiry=T - 5))
        board = self.make_board(records, external=True,
                                dates=struct.pack("<i", T), alias_records=1)
        result = run_kestrava(board, "UPDATE")
        self.assertSwept(result, board, [])
        self.assertChanged(result, ["KESTRAVA.LOG"])

    def test_empty_renew_flag_warns_every_night(self):
        settings = [s for s in SETTINGS if s[0] != "RENEWFLAG"]
        rng = new_rng(self)
        records = [self.caller(rng, "Mara Quill", 0, 10, False, False),
                   self.caller(rng, "Near End", T + 2, 30, True, False),
                   self.caller(rng, "Past End", T - 1, 30, True, False)]
        board = self.make_board(records, settings=settings)
        first = run_kestrava(board, "UPDATE")
        self.assertSwept(first, board, [
            b"Warning msg written to: Near End",
            b"Warning msg written to: Past End",
            b"Expired msg written to: Past End"])
        gone = expired(records[2], False)
        self.assertBytes(read_file(board, "USERS.BBS"),
                         records[0] + records[1] + gone, "USERS.BBS")

        second = run_kestrava(board, "UPDATE")
        self.assertScreen(second, BANNER + screen(
            b"Warning msg written to: Near End",
            b"Warning msg written to: Past End", b"Update completed"))
        self.assertBytes(read_file(board, "USERS.BBS"),
                         records[0] + records[1] + gone, "USERS.BBS")
        self.assertEqual(read_message_base(board), expected_base([
            (name_field(records[1]), "Warning.msg"),
            (name_field(records[2]), "Warning.msg"),
            (name_field(records[2]), "Expired.msg"),
            (name_field(records[1]), "Warning.msg"),
            (name_field(records[2]), "Warning.msg")]))


    def test_caller_name_shows_glyphs_in_a_utf8_locale(self):
        # The log keeps the stored bytes; the screen shows the code page's
        # glyphs for ESC, BEL and DEL.
        rng = new_rng(self)
        name = b"Eve\x1b[2J\x07\x7fRay"
        records = [self.caller(rng, "Mara Quill", 0, 10, False, False),
                   self.caller(rng, name, T + 2, 30, True, False)]
        board = self.make_board(records)
        result = run_kestrava(board, "UPDATE", env={"LC_ALL": "C.UTF-8"})
        self.assertScreen(result, BANNER.decode("cp437").encode("utf-8") +
                          screen("Warning msg written to: Eve\u2190[2J"
                                 "\u2022\u2302Ray".encode("utf-8"),
                                 b"Update completed"))
        self.assertLog(board, log_text(
            LOG_HEADER, b"Warning msg written to: " + name,
            b"Update completed"))


class PostFailureTest(SweepTest):
    """A notice that cannot be posted ends the sweep before the record that
    would remember it is written; what was done before stays done."""

    def board_with_highest_number(self, records, highest):
        # An empty base whose numbers have gone as far as `highest` (the
        # messages before it were deleted and packed away).
        board = self.make_board(records)
        info = bytearray(INFO_SIZE)
        struct.pack_into("<hhhh", info, 0, 1, highest, 0, 0)
        write_file(board, "MSGINFO.BBS", bytes(info))
        return board

    def assertStoppedAfter(self, result, board, lines):
        # A limit of the message base: the board stops the run.
        self.assertEqual(result.status, 3)
        self.assertIn(b"MSGINFO.BBS", result.stderr)
        self.assertScreen(result, BANNER + screen(*lines))
        # The failure on stderr is the log's last line too.
        failure = result.stderr[len(b"kestrava: "):].rstrip(b"\n")
        self.assertLog(board, log_text(LOG_HEADER, *lines,
                                       b"Program aborted: " + failure))

    def test_failed_warning_leaves_the_caller_for_the_next_sweep(self):
        rng = new_rng(self)
        records = [self.caller(rng, "Mara Quill", 0, 10, False, False),
                   self.caller(rng, "First Due", T + 2, 30, True, False),
                   self.caller(rng, "Second Due", T + 3, 30, True, False)]
        # Room for one more message number only.
        board = self.board_with_highest_number(records, 32766)
        result = run_kestrava(board, "UPDATE")
        self.assertStoppedAfter(result, board,
                                [b"Warning msg written to: First Due"])
        self.assertBytes(read_file(board, "USERS.BBS"),
                         records[0] + warned(records[1]) + records[2],
                         "USERS.BBS")
        totals, messages, blocks = read_message_base(board)
        self.assertEqual(totals[:4], (1, 32767, 1, 1))
        self.assertEqual(messages, [expected_message(
            32767, 0, name_field(records[1]), "Warning.msg")])

    def test_failed_expiry_after_the_warning_is_tried_again(self):
        rng = new_rng(self)
        records = [self.caller(rng, "Mara Quill", 0, 10, False, False),
                   self.caller(rng, "Past End", T - 1, 30, True, False)]
        board = self.board_with_highest_number(records, 32766)
        result = run_kestrava(board, "UPDATE")
        self.assertStoppedAfter(result, board,
                                [b"Warning msg written to: Past End"])
        # Warned, but still a member with the old date.
        self.assertBytes(read_file(board, "USERS.BBS"),
                         records[0] + warned(records[1]), "USERS.BBS")

        # With room in the message base the next sweep expires the caller
        # and does not warn again.
        write_file(board, "MSGINFO.BBS", bytes(INFO_SIZE))
        for name in ("MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS",
                     "MSGIDX.BBS"):
            write_file(board, name, b"")
        again = run_kestrava(board, "UPDATE")
        self.assertScreen(again, BANNER + screen(
            b"Expired msg written to: Past End", b"Update completed"))
        self.assertBytes(read_file(board, "USERS.BBS"),
                         records[0] + expired(warned(records[1]), False),
                         "USERS.BBS")
        self.assertEqual(read_message_base(board), expected_base(
            [(name_field(records[1]), "Expired.msg")]))


if __name__ == "__main__":
    import unittest
    unittest.main()
