# SPDX-License-Identifier: MIT
"""The membership ladder: reminder stages (WARNDAYS and RENEWFLAG as lists),
days of grace, the sysop's summary and --forecast. Boards are swept night by
night with faked dates; each night's screen lines, notices and flags are
checked."""

import csv
import datetime
import io
import json
import os
import shutil
import struct

from harness import (BANNER, NOW, REPO, BlackBoxTest, mkboard, read_file,
                     run_kestrava, write_file)
from notices import (RECORD_SIZE, SYSOP, TEAR_LINE, field, new_rng,
                     random_record, read_message_base, write_test_board)

T = mkboard.day_number(NOW.date())

BASE_SETTINGS = [
    ("SYSOPNAME", "Mara_Quill"),
    ("WARNDAYS", "30,7,1"),
    ("RENEWFLAG", "A1,A2,A3"),
    ("MAXLEVL", "50"),
    ("REGUSERSEC", "20"),
]
GRACE_SETTINGS = BASE_SETTINGS + [("GRACEDAYS", "3"), ("GRACEFLAG", "A8")]

# The flags of set A that a reminder of each stage leaves set: its own and
# those of every farther stage.
STAGE_FLAGS = {30: 0x01, 7: 0x03, 1: 0x07}
GRACE_FLAG = 0x80

STAGE_TEMPLATES = {
    "Warn30.msg": b"30 days left for [name]\r\nYour membership ends on "
                  b"[expdat].\r\n",
    "Warn7.msg": b"One week left\r\nDear [name], your level [level] "
                 b"membership ends on [expdat], in [daysleft] days.\r\n",
    "Grace.msg": b"Days of grace\r\n[name], your date [expdat] has passed; "
                 b"renew now.\r\n",
}


def night(k):
    return NOW + datetime.timedelta(days=k)


def date_text(day):
    """A DayNumber as the maintenance program writes dates: mm-dd-yyyy."""
    d = datetime.date(1993, 3, 3) + datetime.timedelta(days=day - T)
    return d.strftime("%m-%d-%Y").encode()


def flags_a(board, number):
    data = read_file(board, "USERS.BBS")
    return data[(number - 1) * RECORD_SIZE + 120]


def record_of(board, number):
    data = read_file(board, "USERS.BBS")
    return data[(number - 1) * RECORD_SIZE:number * RECORD_SIZE]


class LadderTest(BlackBoxTest):

    def make_board(self, settings, callers, templates=STAGE_TEMPLATES,
                   external=False):
        """callers: (name, date, subscriber, flags of set A); record 1 is
        the sysop's. Every caller is at level 30. In external mode caller n
        has date slot n."""
        rng = new_rng(self)
        where = (lambda slot, date: {"date_slot": slot}) if external else (
            lambda slot, date: {"expiry": date})
        records = [random_record(rng, "Mara Quill", attributes=0,
                                 security=100, **where(0, T - 9))]
        for slot, (name, date, subscriber, a) in enumerate(callers, 1):
            b, c, d = rng.randbytes(3)
            records.append(random_record(
                rng, name, attributes=0x10 if subscriber else 0,
                flags=(a, b, c, d), security=30, **where(slot, date)))
        board = self.new_board()
        dates = b"".join(struct.pack("<i", date)
                         for _, date, _, _ in callers)
        write_test_board(board, settings, records, external=external,
                         dates=dates, alias_records=len(callers))
        for name, text in templates.items():
            write_file(board, name, text)
        return board

    def sweep(self, board, k):
        """UPDATE on night k: the lines it showed between the title box and
        "Update completed"."""
        result = run_kestrava(board, "UPDATE", when=night(k))
        self.assertEnds(result)
        self.assertTrue(result.stdout.startswith(BANNER), result)
        lines = result.stdout[len(BANNER):].split(b"\n")
        self.assertEqual(lines[-2:], [b"Update completed", b""], result)
        return lines[:-2]

    def messages(self, board):
        return read_message_base(board)[1]


class StagesTest(LadderTest):

    def test_forty_nights_of_reminders(self):
        callers = [("Ann Lee", T + 35, True, 0), ("Bob Ray", T + 20, True, 0),
                   ("Cy Fox", T + 12, False, 0),
                   ("Di Ever", 999999, True, 0)]
        board = self.make_board(BASE_SETTINGS, callers)
        # A stage of d days is due on the first night that the date is less
        # than d days away; the expiry on the first night after the date.
        due = {0: [(3, 30), (4, 30)], 6: [(2, 30), (4, 7)], 12: [(4, 1)],
               14: [(3, 7)], 20: [(3, 1)], 21: [(3, "expired")],
               29: [(2, 7)], 35: [(2, 1)], 36: [(2, "expired")]}
        flags = {2: 0, 3: 0, 4: 0, 5: 0}
        posted = 0
        for k in range(40):
            with self.subTest(night=k):
                lines = self.sweep(board, k)
                expected, subjects = [], []
                for number, what in due.get(k, []):
                    name = callers[number - 2][0].encode()
                    if what == "expired":
                        expected.append(b"Expired msg written to: " + name)
                        subjects.append(b"Your membership has ended")
                        continue
                    stage = b"1 day" if what == 1 else b"%d days" % what
                    expected.append(b"Warning msg (" + stage +
                                    b") written to: " + name)
                    flags[number] |= STAGE_FLAGS[what]
                    subjects.append({30: b"30 days left for " + name,
                                     7: b"One week left",
                                     1: b"Your membership ends soon"}[what])
                self.assertEqual(lines, expected)
                for number in flags:
                    self.assertEqual(flags_a(board, number), flags[number],
                                     "flags A of record %d" % number)
                messages = self.messages(board)
                self.assertEqual([m["subject"] for m in messages[posted:]],
                                 subjects)
                posted = len(messages)
        # The markers of Warn7.msg, as Bob got it on night 14.
        bob = [m for m in self.messages(board)
               if m["subject"] == b"One week left"
               and m["recipient"][1:8] == b"Bob Ray"]
        self.assertEqual(len(bob), 1)
        self.assertEqual(
            bob[0]["text"],
            b"Dear Bob Ray, your level 30 membership ends on " +
            date_text(T + 20) + b", in 6 days.\r\n\r\n" + TEAR_LINE)
        # The expired members are expired once.
        self.assertEqual(field(record_of(board, 3), "expiry"), 0)
        self.assertEqual(field(record_of(board, 3), "security"), 20)

    def test_a_gap_sends_the_nearest_reminder_only(self):
        board = self.make_board(BASE_SETTINGS, [("Eve Ash", T + 15, True, 0),
                                                ("Flo Birch", T + 3, True, 0)])
        self.assertEqual(self.sweep(board, 0), [
            b"Warning msg (30 days) written to: Eve Ash",
            b"Warning msg (7 days) written to: Flo Birch"])
        self.assertEqual(flags_a(board, 3), 0x03)
        # Ten nights without a sweep: on night 15 stage 7 and stage 1 are
        # both due for Eve; only the nearest goes out, and it marks both.
        # Flo is past her date: no "ends in 1 day", only the expiry.
        self.assertEqual(self.sweep(board, 15), [
            b"Warning msg (1 day) written to: Eve Ash",
            b"Expired msg written to: Flo Birch"])
        self.assertEqual(flags_a(board, 2), 0x07)
        self.assertEqual(len(self.messages(board)), 4)

    def test_renewal_in_the_middle_starts_the_ladder_again(self):
        settings = BASE_SETTINGS + [("UPGUSERSEC1", "30")]
        board = self.make_board(settings, [("Fay Lee", T + 10, True, 0)])
        self.assertEqual(self.sweep(board, 0),
                         [b"Warning msg (30 days) written to: Fay Lee"])
        self.assertEqual(self.sweep(board, 4),
                         [b"Warning msg (7 days) written to: Fay Lee"])
        self.assertEqual(flags_a(board, 2), 0x03)
        added = run_kestrava(board, "*1", "FAY", "LEE", "+30", when=night(5))
        self.assertEnds(added)
        self.assertEqual(flags_a(board, 2), 0x00)
        self.assertEqual(field(record_of(board, 2), "expiry"), T + 40)
        for k in range(6, 11):
            self.assertEqual(self.sweep(board, k), [], "night %d" % k)
        self.assertEqual(self.sweep(board, 11),
                         [b"Warning msg (30 days) written to: Fay Lee"])

    def test_problems_of_the_lists_in_the_check(self):
        settings = [("SYSOPNAME", "Mara_Quill"), ("WARNDAYS", "7,30,1"),
                    ("RENEWFLAG", "A1,A2"), ("GRACEDAYS", "3")]
        board = self.make_board(settings, [("Ann Lee", T + 35, True, 0)])
        result = run_kestrava(board, "--check")
        self.assertEqual(result.status, 3)
        for problem in [
                b"problem: WARNDAYS has 3 stages but RENEWFLAG 2 flags: a "
                b"stage without a flag of its own is sent again every night",
                b"problem: WARNDAYS is not in descending order (farthest "
                b"first): 7 then 30",
                b"problem: GRACEDAYS is given without GRACEFLAG"]:
            self.assertIn(problem, result.stdout)
        self.assertIn(b"WARNDAYS     7,30,1", result.stdout)


    def test_every_run_tells_the_problems_of_the_lists(self):
        settings = [("SYSOPNAME", "Mara_Quill"), ("WARNDAYS", "30,7,1"),
                    ("RENEWFLAG", "A1"), ("MAXLEVL", "50")]
        board = self.make_board(settings, [("Ann Lee", T + 5, True, 0)])
        result = run_kestrava(board, "UPDATE")
        problem = (b"WARNDAYS has 3 stages but RENEWFLAG 1 flag: a stage "
                   b"without a flag of its own is sent again every night")
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stderr,
                         b"kestrava: KESTRAVA.CTL: " + problem + b"\n")
        self.assertIn(b"  KESTRAVA.CTL: " + problem + b"\r\n",
                      read_file(board, "KESTRAVA.LOG"))
        # The run goes on as the file reads: stage 7 has no flag of its own.
        self.assertIn(b"Warning msg (7 days) written to: Ann Lee\n",
                      result.stdout)
        self.assertEqual(flags_a(board, 2), 0x01)


class GraceTest(LadderTest):

    def test_grace_from_start_to_end_and_a_renewal_in_it(self):
        settings = GRACE_SETTINGS + [("UPGUSERSEC1", "30")]
        board = self.make_board(settings, [("Gus Kim", T, True, 0),
                                           ("Hal Moy", T, True, 0)])
        self.assertEqual(self.sweep(board, 0), [
            b"Warning msg (1 day) written to: Gus Kim",
            b"Warning msg (1 day) written to: Hal Moy"])
        # The first night after the date: the grace notice, the flag, and
        # the member keeps level and subscriber mark.
        self.assertEqual(self.sweep(board, 1), [
            b"Grace msg written to: Gus Kim",
            b"Grace msg written to: Hal Moy"])
        for number in (2, 3):
            rec = record_of(board, number)
            self.assertEqual(rec[120], 0x87)
            self.assertEqual(field(rec, "security"), 30)
            self.assertEqual(field(rec, "attributes") & 0x10, 0x10)
            self.assertEqual(field(rec, "expiry"), T)
        grace = self.messages(board)[-1]
        self.assertEqual(grace["subject"], b"Days of grace")
        self.assertEqual(grace["text"], b"Hal Moy, your date " +
                         date_text(T) + b" has passed; renew now.\r\n\r\n" +
                         TEAR_LINE)
        # The report tells who is in grace, and until when.
        stats = run_kestrava(board, "STATS", "LIST.TXT", when=night(2))
        self.assertEnds(stats)
        self.assertEqual(read_file(board, "LIST.TXT"), b"".join(
            b" %d - %s%s%s in grace until %s\r\n" % (
                number - 1, name, b" " * (34 - 5 - len(name)),
                date_text(T), date_text(T + 3))
            for number, name in ((2, b"Gus Kim"), (3, b"Hal Moy"))))
        # Extended from the stored date, far enough that no stage is due.
        added = run_kestrava(board, "*1", "HAL", "MOY", "+60", when=night(2))
        self.assertEnds(added)
        self.assertEqual(flags_a(board, 3), 0x00)
        self.assertEqual(field(record_of(board, 3), "expiry"), T + 60)
        self.assertEqual(self.sweep(board, 2), [])
        self.assertEqual(self.sweep(board, 3), [])
        # The first night after the last day of grace takes it all back.
        self.assertEqual(self.sweep(board, 4),
                         [b"Expired msg written to: Gus Kim"])
        gus = record_of(board, 2)
        self.assertEqual(gus[120], 0x07)
        self.assertEqual(field(gus, "security"), 20)
        self.assertEqual(field(gus, "attributes") & 0x10, 0)
        self.assertEqual(field(gus, "expiry"), 0)
        self.assertEqual(self.sweep(board, 5), [])


class SummaryTest(LadderTest):

    def test_the_summary_of_an_update_that_posted(self):
        settings = GRACE_SETTINGS + [("SUMMARY", "YES")]
        board = self.make_board(settings, [
            ("Ann Lee", T + 5, True, 0), ("Bob Ray", T - 1, True, 0x07),
            ("Cy Fox", T - 10, True, 0x87), ("Di Far", T + 90, True, 0)])
        self.assertEqual(self.sweep(board, 0), [
            b"Warning msg (7 days) written to: Ann Lee",
            b"Grace msg written to: Bob Ray",
            b"Expired msg written to: Cy Fox",
            b"Summary msg written to: Mara Quill"])
        messages = self.messages(board)
        self.assertEqual(len(messages), 4)
        summary = messages[-1]
        self.assertEqual(summary["subject"],
                         b"Memberships 03-03-1993: 1 reminded, 1 in grace, "
                         b"1 expired")
        self.assertEqual(summary["sender"], SYSOP)
        self.assertEqual(summary["recipient"],
                         bytes([len(SYSOP)]) + SYSOP + b" " * (35 - len(SYSOP)))
        self.assertEqual(summary["text"], (
            b"Ann Lee" + b" " * 29 + b"reminder (7 days)" + b" " * 7 +
            date_text(T + 5) + b"\r\n" +
            b"Bob Ray" + b" " * 29 + b"grace" + b" " * 19 +
            date_text(T - 1) + b"\r\n" +
            b"Cy Fox" + b" " * 30 + b"expired" + b" " * 17 +
            date_text(T - 10) + b"\r\n" +
            b"\r\n" + TEAR_LINE))
        # A night that posts nothing sends no summary.
        self.assertEqual(self.sweep(board, 1), [])
        self.assertEqual(len(self.messages(board)), 4)
        # Without SYSOPNAME the summary has no one to go to: none is posted.
        board = self.make_board(settings[1:], [("Ann Lee", T + 5, True, 0)])
        self.assertEqual(self.sweep(board, 0), [
            b"Warning msg (7 days) written to: Ann Lee"])
        self.assertEqual(len(self.messages(board)), 1)


class ForecastTest(LadderTest):

    CALLERS = [("Ann Lee", T + 35, True, 0), ("Bob Ray", T + 20, True, 0),
               ("Cy Fox", T + 12, False, 0), ("Gus Kim", T + 2, True, 0),
               ("Hal Moy", T - 2, True, 0x87), ("Ivo Ten", T + 9, True, 0x01)]

    def forecast(self, board, *args):
        result = run_kestrava(board, "--forecast", *args)
        self.assertEnds(result)
        self.assertChanged(result, [])
        return result.stdout

    def test_its_nights_may_be_joined_to_the_option(self):
        # --forecast=40 as GNU programs take it, the same as --forecast 40.
        board = self.make_board(GRACE_SETTINGS, self.CALLERS)
        joined = run_kestrava(board, "--forecast=40", "--format", "csv")
        self.assertEnds(joined)
        self.assertEqual(joined.stdout,
                         self.forecast(board, "40", "--format", "csv"))
        self.assertEnds(run_kestrava(board, "--forecast=40", "41"), 2)

    def test_the_forecast_is_what_the_nightly_updates_then_do(self):
        for external in (False, True):
            with self.subTest(external=external):
                self.forecast_then_sweep(external)

    def forecast_then_sweep(self, external):
        board = self.make_board(GRACE_SETTINGS, self.CALLERS,
                                external=external)
        rows = list(csv.reader(io.StringIO(
            self.forecast(board, "40", "--format", "csv").decode())))
        self.assertEqual(rows[0], ["night", "user_number", "name", "sends",
                                   "stage_days"])
        json_rows = json.loads(self.forecast(board, "40", "--format",
                                             "json"))
        self.assertEqual([[str(v) if v is not None else "" for v in r.values()]
                          for r in json_rows], rows[1:])
        done = []
        numbers = {name.encode(): str(n)
                   for n, (name, _, _, _) in enumerate(self.CALLERS, 1)}
        for k in range(40):
            day = (NOW.date() + datetime.timedelta(days=k)).isoformat()
            for line in self.sweep(board, k):
                what, _, name = line.partition(b" written to: ")
                if what.startswith(b"Warning msg ("):
                    stage = what[len(b"Warning msg ("):].split(b" ")[0]
                    done.append([day, numbers[name], name.decode(),
                                 "reminder", stage.decode()])
                else:
                    sends = {b"Grace msg": "grace",
                             b"Expired msg": "expired"}[what]
                    done.append([day, numbers[name], name.decode(), sends,
                                 ""])
        self.assertEqual(rows[1:], done)
        self.assertGreater(len(done), 10)

    def test_the_table_and_the_chart(self):
        board = self.make_board(GRACE_SETTINGS, self.CALLERS[3:5])
        self.assertEqual(self.forecast(board, "14"), (
            b"Forecast of 14 nights from 03-03-1993, if nobody renews\n"
            b"\n"
            b"Night       Caller                              Sends\n"
            b"03-03-1993  Gus Kim                             "
            b"reminder (7 days)\n"
            b"03-05-1993  Gus Kim                             "
            b"reminder (1 day)\n"
            b"03-05-1993  Hal Moy                             expired\n"
            b"03-06-1993  Gus Kim                             grace\n"
            b"03-09-1993  Gus Kim                             expired\n"
            b"\n"
            b"Expiries per week\n"
            b"03-03-1993  ## 2\n"
            b"03-10-1993  0\n"))
        # The bars are blocks only where the locale shows UTF-8; in the C
        # locale (a cron job's mail) a byte of code page 437 would be a
        # stray byte.
        utf8 = run_kestrava(board, "--forecast", "14",
                            env={"LC_ALL": "C.UTF-8"})
        self.assertEnds(utf8)
        self.assertIn(b"03-03-1993  \xe2\x96\x88\xe2\x96\x88 2\n", utf8.stdout)

    def test_days_out_of_range_are_refused(self):
        board = self.make_board(GRACE_SETTINGS, self.CALLERS)
        # Without DAYS, 30 nights; 366 at most.
        self.assertTrue(self.forecast(board).startswith(
            b"Forecast of 30 nights from 03-03-1993"))
        self.assertTrue(self.forecast(board, "366").startswith(
            b"Forecast of 366 nights from 03-03-1993"))
        for days in ("0", "367", "ten"):
            result = run_kestrava(board, "--forecast", days)
            self.assertEqual(result.status, 2, days)
            self.assertEqual(
                result.stderr,
                b"kestrava: --forecast takes a number of nights, 1 to 366: " +
                days.upper().encode() + b"\n")
            self.assertChanged(result, [])


class ExampleTest(LadderTest):

    def test_the_sample_ladder_board_is_sound_and_climbs(self):
        # The examples on the sample board, LADDER.CTL as its control file.
        board = self.new_board()
        examples = os.path.join(REPO, "examples")
        for name in os.listdir(examples):
            shutil.copy(os.path.join(examples, name), board)
        shutil.copy(os.path.join(examples, "LADDER.CTL"),
                    os.path.join(board, "KESTRAVA.CTL"))
        check = run_kestrava(board, "--check")
        self.assertEqual((check.status, check.stderr), (0, b""),
                         check.stdout.decode("cp437"))
        for name in ("Warn30.msg", "Warn7.msg", "Grace.msg"):
            first = read_file(board, name).split(b"\r\n")[0]
            self.assertNotIn(b",", first)
            self.assertNotIn(b"[", first)
        lines = self.sweep(board, 0)
        self.assertTrue(lines, "the sample board has callers to remind")
        self.assertEqual(lines[-1], b"Summary msg written to: Mara Quill")
        summary = self.messages(board)[-1]
        self.assertTrue(summary["subject"].startswith(
            b"Memberships 03-03-1993: "), summary["subject"])
