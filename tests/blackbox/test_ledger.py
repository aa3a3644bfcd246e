# SPDX-License-Identifier: MIT
"""Records a sysop can keep and script: the ledger KESTRAVA.LDG (LEDGER
YES), --history, and the report's rows for scripts (STATS and
STATSSUBONLY with --format csv or json), read back with Python's csv and
json modules."""

import csv
import datetime
import io
import json
import os
import shutil
import subprocess

from harness import (BANNER, KESTRAVA, LOG_HEADER, NOW, REPO, TODAY,
                     BlackBoxTest, faketime_command, log_text, mkboard, program_env,
                     read_file, read_log, run_in_session, run_kestrava,
                     need_command, run_killed_at_write, screen, write_file)

T = mkboard.day_number(TODAY)
HEADER = (b"time,event,record,name,level,old_expiration,new_expiration,"
          b"credit_added,note\r\n")
FIELDS = HEADER.decode().strip().split(",")
ROW_FIELDS = ["user_number", "name", "state", "expiration", "days_left",
              "security_level", "subscriber", "reminders_sent", "grace"]
STAMP = NOW.strftime("%Y-%m-%dT%H:%M:%S")


def iso(day_number):
    """The ISO date of a DayNumber (dates from 1901 to 2099)."""
    return (TODAY + datetime.timedelta(days=day_number - T)).isoformat()


def ledger_rows(board):
    """The ledger's records as dicts, after checking its header line."""
    data = read_file(board, "KESTRAVA.LDG")
    assert data.startswith(HEADER), data[:100]
    return list(csv.DictReader(io.StringIO(data.decode("utf-8"),
                                           newline="")))


def ledger_row(event, record, name, level, old, new, credit="", note="",
               offset="+00:00"):
    return dict(zip(FIELDS, [STAMP + offset, event, str(record), name, level,
                             old, new, credit, note]))


class LedgerTest(BlackBoxTest):

    def ledger_board(self, lines=("LEDGER YES",), **options):
        board = self.new_board(**options)
        with open(os.path.join(board, "KESTRAVA.CTL"), "ab") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in lines))
        return board


class LedgerLinesTest(LedgerTest):

    def test_grant_extension_reminder_and_expiry(self):
        for external in (False, True):
            with self.subTest(external=external):
                board = self.ledger_board(external=external)
                note = "paid 10 EUR, bank transfer \u20ac"
                result = run_kestrava(board, "*2", "JOHN", "SMITH", "+365",
                                      "--note", note)
                self.assertEnds(result)
                # Nothing on the screen or in the log tells of the note.
                self.assertNotIn(b"paid", result.stdout + read_log(board))
                self.assertEnds(run_kestrava(board, "*3", "ADA", "LINDQVIST",
                                             "NOEXP"))
                self.assertEnds(run_kestrava(board, "UPDATE"))
                self.assertEqual(ledger_rows(board), [
                    ledger_row("granted", 2, "John Smith", "2", "none",
                               iso(T + 365), "25", note),
                    ledger_row("extended", 3, "Ada Lindqvist", "3",
                               iso(T + 120), "never", "50"),
                    # The sweep: Bert is warned 14 days ahead, Cora (warned
                    # before) expires; their levels from UPGUSERSECn.
                    ledger_row("reminded 14", 4, "Bert Okafor", "1",
                               iso(T + 5), iso(T + 5)),
                    ledger_row("expired", 5, "Cora Halloran", "3",
                               iso(T - 3), "none"),
                ])

    def test_the_ladder_night_by_night(self):
        # Reminder stages 30, 7 and 1 days ahead, then three days of grace.
        callers = [dict(name=mkboard.SYSOP_NAME, date=None),
                   dict(name="Ivy Ladder", security=30, date=T + 31,
                        attributes=mkboard.ATTR_SUBSCRIBER)]
        board = self.ledger_board(
            lines=("LEDGER YES", "WARNDAYS 30,7,1", "RENEWFLAG A1,A2,A3",
                   "GRACEDAYS 3", "GRACEFLAG A8"), callers=callers)
        date = iso(T + 31)
        seen = []
        for k, event, sent, grace in (
                (1, None, "", "no"), (2, "reminded 30", "30", "no"),
                (25, "reminded 7", "30 7", "no"),
                (31, "reminded 1", "30 7 1", "no"),
                (32, "grace", "30 7 1", "yes"), (34, None, "30 7 1", "yes"),
                (35, "expired", "", "no")):
            when = NOW + datetime.timedelta(days=k)
            with self.subTest(night=k):
                self.assertEnds(run_kestrava(board, "UPDATE", when=when))
                rows = ledger_rows(board) if os.path.exists(
                    os.path.join(board, "KESTRAVA.LDG")) else []
                if event is not None:
                    seen.append(dict(zip(FIELDS, [
                        when.strftime("%Y-%m-%dT%H:%M:%S") + "+00:00", event,
                        "2", "Ivy Ladder", "1", date,
                        "none" if event == "expired" else date, "", ""])))
                self.assertEqual(rows, seen)
                row = next(csv.DictReader(io.StringIO(run_kestrava(
                    board, "STATS", "--format", "csv",
                    when=when).stdout.decode(), newline="")))
                self.assertEqual((row["reminders_sent"], row["grace"]),
                                 (sent, grace))

    def test_the_line_in_bytes_with_the_local_offset(self):
        # POSIX time zones, which need no time zone files.
        for tz, offset in (("XYZ-5:45", "+05:45"), ("ABC+3:30", "-03:30")):
            with self.subTest(tz=tz):
                board = self.ledger_board()
                self.assertEnds(run_kestrava(board, "*1", "john", "smith",
                                             "12/31/1993", env={"TZ": tz}))
                self.assertBytes(read_file(board, "KESTRAVA.LDG"), HEADER + (
                    STAMP + offset + ",granted,2,John Smith,1,none,"
                    "1993-12-31,10,\r\n").encode())

    def test_a_grant_and_a_sweep_that_change_nothing_leave_no_line(self):
        board = self.ledger_board()
        # Not found, and a date before today: no change, no line.
        self.assertEnds(run_kestrava(board, "*1", "NO", "ONE", "+3"), 3)
        self.assertEnds(run_kestrava(board, "*1", "JOHN", "SMITH", "-3"), 3)
        self.assertFalse(os.path.exists(os.path.join(board, "KESTRAVA.LDG")))
        self.assertEnds(run_kestrava(board, "UPDATE"))
        self.assertEnds(run_kestrava(board, "UPDATE"))
        # The second sweep finds nothing to do.
        self.assertEqual([r["event"] for r in ledger_rows(board)],
                         ["reminded 14", "expired"])

    def test_a_caller_name_with_cp437_letters_comes_out_as_utf8(self):
        callers = [dict(name=mkboard.SYSOP_NAME, date=None),
                   dict(name="Ren\u00e9 M\u00fcller", security=30,
                        attributes=mkboard.ATTR_SUBSCRIBER, date=T + 3)]
        board = self.ledger_board(callers=callers)
        self.assertEnds(run_kestrava(board, "UPDATE"))
        self.assertEqual(ledger_rows(board)[0]["name"], "Ren\u00e9 M\u00fcller")
        result = run_kestrava(board, "STATS", "--format", "csv")
        self.assertEnds(result)
        self.assertIn("Ren\u00e9 M\u00fcller".encode(), result.stdout)
        rows = json.loads(run_kestrava(board, "STATS", "--format",
                                       "json").stdout)
        self.assertEqual(rows[0]["name"], "Ren\u00e9 M\u00fcller")

    def test_the_ledger_lives_beside_the_log(self):
        board = self.ledger_board(lines=("LEDGER yes", "LOGFILE LOGS"))
        os.mkdir(os.path.join(board, "LOGS"))
        self.assertEnds(run_kestrava(board, "*1", "JOHN", "SMITH", "+1"))
        self.assertEqual(len(ledger_rows(os.path.join(board, "LOGS"))), 1)
        self.assertFalse(os.path.exists(os.path.join(board, "KESTRAVA.LDG")))

    def test_refusals_change_nothing(self):
        cases = [
            # The note would be lost without the ledger.
            ((), ["*1", "JOHN", "SMITH", "+1", "--note", "cash"], 3,
             b"kestrava: --note is kept in the ledger only, and KESTRAVA.CTL "
             b"does not set LEDGER YES; nothing was done\n"),
            (("LEDGER YES",), ["*1", "JOHN", "SMITH", "+1", "--note",
                               "x" * 201], 2,
             b"kestrava: option --note " + b"x" * 201 + b": the note is 201 "
             b"characters long; at most 200 are kept; see kestrava --help\n"),
            (("LEDGER YES",), ["*1", "JOHN", "SMITH", "+1", "--note",
                               "two\nlines"], 2,
             b"kestrava: option --note two\nlines: the note holds a control "
             b"code (a line end or a tab, say); see kestrava --help\n"),
            (("LEDGER YES",), ["STATS", "--format", "xml"], 2,
             b"kestrava: option --format xml: is csv or json; see kestrava "
             b"--help\n"),
        ]
        for lines, args, status, stderr in cases:
            with self.subTest(args=args):
                board = self.ledger_board(lines=lines)
                result = run_kestrava(board, *args)
                self.assertEnds(result, status, stderr)
                self.assertEqual(
                    [n for n in result.changed if n != "KESTRAVA.LOG"], [])
        # An option that the command does not read: the usage screen.
        for args, message in (
                (["UPDATE", "--format", "csv"],
                 b"--format goes with STATS and STATSSUBONLY only"),
                (["*1", "JOHN", "SMITH", "+1", "--format", "json"],
                 b"--format goes with STATS and STATSSUBONLY only"),
                (["STATS", "--note", "x"], b"--note goes with *1 to *5 only")):
            with self.subTest(args=args):
                board = self.ledger_board()
                result = run_kestrava(board, *args)
                self.assertEnds(result, 2)
                self.assertTrue(result.stdout.startswith(
                    BANNER + message + b"\n"), result.stdout)
                self.assertChanged(result, ["KESTRAVA.LOG"])


class LedgerCheckTest(LedgerTest):

    def test_the_check_names_the_ledger(self):
        board = self.ledger_board()
        result = run_kestrava(board, "--check")
        self.assertEnds(result)
        self.assertIn(b"\n  KESTRAVA.LDG: not there yet; the first change of "
                      b"a membership begins it\n", result.stdout)
        self.assertEnds(run_kestrava(board, "*1", "JOHN", "SMITH", "+1"))
        self.assertIn(b"\n  KESTRAVA.LDG, the ledger\n",
                      run_kestrava(board, "--check").stdout)
        # Turned off again: the ledger stays as it is.
        board = self.ledger_board(lines=("LEDGER NO",))
        write_file(board, "KESTRAVA.LDG", HEADER)
        self.assertIn(b"\n  KESTRAVA.LDG: kept, but LEDGER YES is not set: no "
                      b"line is added to it\n",
                      run_kestrava(board, "--check").stdout)
        self.assertEnds(run_kestrava(board, "*1", "JOHN", "SMITH", "+1"))
        self.assertBytes(read_file(board, "KESTRAVA.LDG"), HEADER)

    def test_history_warns_of_an_interrupted_change(self):
        board = self.ledger_board()
        self.assertEnds(run_kestrava(board, "*1", "JOHN", "SMITH", "+1"))
        write_file(board, "KESTRAVA.JNL", b"KJ")
        result = run_kestrava(board, "--history")
        self.assertEnds(result, 0, b"kestrava: KESTRAVA.JNL records an "
                        b"interrupted change; the next run undoes it, and "
                        b"with it its lines of the ledger\n")
        self.assertBytes(result.stdout, read_file(board, "KESTRAVA.LDG"))


class LedgerKillTest(LedgerTest):
    """kill -9 at every write of a grant, then a run that puts back what an
    interrupted change left: the ledger holds the grant's line exactly when
    the grant survived."""

    def test_the_line_is_there_exactly_when_the_change_is(self):
        need_command(self, "strace", "strace")
        args = ("*2", "ADA", "LINDQVIST", "+30", "--note", "cheque")
        before = read_file(self.ledger_board(), "USERS.BBS")
        clean = self.ledger_board()
        self.assertEnds(run_kestrava(clean, *args))
        granted = read_file(clean, "USERS.BBS")
        ledger = read_file(clean, "KESTRAVA.LDG")
        seen = set()
        # Every write of the files, then every sync: the last syncs come
        # after the change is marked whole, which a kill then keeps.
        for call in ("pwrite64", "fdatasync"):
            for n in range(1, 60):
                board = self.ledger_board()
                killed = run_killed_at_write(board, n, args, call=call)
                if killed.status == 0:
                    break
                with self.subTest(call=call, n=n):
                    self.assertIn(b"Killed", killed.stderr, killed)
                    # Any run first puts back an interrupted change.
                    self.assertEnds(run_kestrava(board, "STATS", "LIST.TXT"))
                    users = read_file(board, "USERS.BBS")
                    self.assertIn(users, (before, granted))
                    path = os.path.join(board, "KESTRAVA.LDG")
                    line = (read_file(board, "KESTRAVA.LDG")
                            if os.path.exists(path) else b"")
                    self.assertEqual(line, ledger if users == granted
                                     else b"")
                    seen.add(users == granted)
            else:
                self.fail("the run never ended")
        # Both outcomes were met.
        self.assertEqual(seen, {False, True})


class HistoryTest(LedgerTest):

    def test_one_caller_and_everybody(self):
        board = self.ledger_board()
        for args in (("*1", "BERT", "OKAFOR", "+30", "--note", "first"),
                     ("*2", "ADA", "LINDQVIST", "+10"),
                     ("*1", "BERT", "OKAFOR", "+30", "--note", "a, \"b\"")):
            self.assertEnds(run_kestrava(board, *args))
        log = read_log(board)
        ledger = read_file(board, "KESTRAVA.LDG")
        lines = ledger.split(b"\r\n")
        everybody = run_kestrava(board, "--history")
        self.assertEnds(everybody)
        self.assertBytes(everybody.stdout, ledger)
        bert = run_kestrava(board, "--history", "bert", "okafor")
        self.assertEnds(bert)
        self.assertBytes(bert.stdout, b"\r\n".join(
            [lines[0], lines[1], lines[3], b""]))
        notes = [r["note"] for r in csv.DictReader(io.StringIO(
            bert.stdout.decode(), newline=""))]
        self.assertEqual(notes, ["first", "a, \"b\""])
        # A name the ledger has no line for is said, not an empty list.
        nobody = run_kestrava(board, "--history", "NO", "ONE")
        self.assertEnds(nobody, 3, b"kestrava: the ledger KESTRAVA.LDG has "
                        b"no line for NO ONE\n")
        self.assertBytes(nobody.stdout, b"")
        # --history reads and writes nothing.
        for result in (everybody, bert, nobody):
            self.assertEqual(result.changed, [])
        self.assertEqual(read_log(board), log)

    def test_a_table_on_a_terminal(self):
        board = self.ledger_board()
        self.assertEnds(run_kestrava(board, "*1", "BERT", "OKAFOR", "+30",
                                     "--note", "caf\u00e9, cash"))
        self.assertEnds(run_kestrava(board, "*5", "DOV", "PETRAK", "NOEXP"))
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        with open(os.devnull, "rb") as stdin:
            proc = run_in_session(
                faketime_command(KESTRAVA, ["--history"]), cwd=board,
                env=program_env(), stdin=stdin, stdout=slave)
        os.close(slave)
        shown = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        # Outside a UTF-8 locale a letter beyond ASCII shows as "?".
        self.assertBytes(shown.replace(b"\r\n", b"\n"), (
            "Time                       Event     Record  Name         Level"
            "  Old date    New date    Credit  Note\n"
            "%s+00:00  extended  4       Bert Okafor  1      %s  %s  10"
            "      caf?, cash\n"
            "%s+00:00  extended  6       Dov Petrak   5      never       "
            "never       200\n" % (STAMP, iso(T + 5), iso(T + 35), STAMP)
        ).encode())

    def test_without_a_ledger(self):
        board = self.new_board()
        result = run_kestrava(board, "--history")
        self.assertEnds(result, 3, b"kestrava: no ledger to list: "
                        b"KESTRAVA.LDG is not there, and KESTRAVA.CTL does "
                        b"not set LEDGER YES\n")
        board = self.ledger_board()
        result = run_kestrava(board, "--history")
        self.assertEnds(result)
        self.assertBytes(result.stdout, HEADER)
        result = run_kestrava(board, "--history", "JOHN")
        self.assertEnds(result, 2, b"kestrava: --history takes a caller's "
                        b"first and last name, or nothing\n")


def screen_state(text):
    """(state, expiration, days left) from a screen report's state text."""
    if text == "NEW USER -- NO EXPIRATION DATE":
        return None
    if text == "EXPIRED USER":
        return ("expired", "", "")
    if text == "No Expiration Date - Permanent User":
        return ("permanent", "", "")
    date, left = text.split(None, 1)
    month, day, year = date.split("-")
    return ("member", "%s-%s-%s" % (year, month, day),
            left.replace(" days left", "").strip())


def screen_rows(stdout):
    """(user number, name, state text) of each line of a screen report: the
    state text starts in column 35."""
    rows = []
    for line in stdout.decode("cp437").split("\n"):
        if " - " not in line[:34]:
            continue
        number, name = line[1:34].split(" - ", 1)
        rows.append((int(number), name.rstrip(), line[34:]))
    return rows


class FormatTest(LedgerTest):

    def compare(self, board, words):
        """Both formats of `words` against the screen report of the same
        board; returns the CSV rows."""
        shown = run_kestrava(board, *words)
        self.assertEnds(shown)
        as_csv = run_kestrava(board, *words, "--format", "csv")
        as_json = run_kestrava(board, *words, "--format", "JSON")
        for result in (as_csv, as_json):
            # Standard output carries the rows alone; nothing on stderr.
            self.assertEnds(result)
            self.assertEqual(result.changed, ["KESTRAVA.LOG"])
        self.assertTrue(as_csv.stdout.startswith(
            ",".join(ROW_FIELDS).encode() + b"\r\n"))
        rows = list(csv.DictReader(io.StringIO(as_csv.stdout.decode("utf-8"),
                                               newline="")))
        objects = json.loads(as_json.stdout.decode("utf-8"))
        expected = screen_rows(shown.stdout)
        self.assertEqual(len(rows), len(expected))
        self.assertEqual(len(objects), len(expected))
        for row, obj, (number, name, state_text) in zip(rows, objects,
                                                        expected):
            self.assertEqual(list(row), ROW_FIELDS)
            self.assertEqual(list(obj), ROW_FIELDS)
            self.assertEqual((int(row["user_number"]), row["name"]),
                             (number, name))
            state = screen_state(state_text)
            if state is None:
                self.assertIn(row["state"], ("new", "no date"))
                state = (row["state"], "", "")
            self.assertEqual((row["state"], row["expiration"],
                              row["days_left"]), state)
            # The same values in JSON, typed.
            self.assertEqual(obj["user_number"], number)
            self.assertEqual(obj["name"], name)
            self.assertEqual(obj["state"], row["state"])
            self.assertEqual(obj["expiration"], row["expiration"] or None)
            self.assertEqual(obj["days_left"], int(row["days_left"])
                             if row["days_left"] else None)
            self.assertEqual(str(obj["security_level"]),
                             row["security_level"])
            self.assertEqual(obj["subscriber"], row["subscriber"] == "yes")
            self.assertEqual(obj["reminders_sent"],
                             [int(d) for d in row["reminders_sent"].split()])
            self.assertEqual(obj["grace"], row["grace"] == "yes")
        return rows

    def test_both_formats_against_the_screen_report(self):
        for external in (False, True):
            for words in (["STATS"], ["STATSSUBONLY"],
                          ["STATS", "*", "CORA", "HALLORAN"],
                          ["STATSSUBONLY", "SCRN:"]):
                with self.subTest(external=external, words=words):
                    board = self.new_board(external=external)
                    # A first report gives callers without a slot theirs.
                    self.assertEnds(run_kestrava(board, "STATS", "X.TXT"))
                    self.compare(board, words)

    def test_every_state_and_field(self):
        callers = [dict(name=mkboard.SYSOP_NAME, date=None)] + [
            dict(name=name, date=date, security=sec, attributes=attr,
                 flags=flags)
            for name, date, sec, attr, flags in [
                ("New Caller", None, 20, 0, (0, 0, 0, 0)),
                ("Past Everything", 1000000, 20, 0, (0, 0, 0, 0)),
                ("Gone Member", 0, 20, 0, (0, 0, 0, 0x80)),
                ("For Good", 999999, 70, mkboard.ATTR_SUBSCRIBER,
                 (0, 0, 0, 0)),
                ("Due Soon", T + 3, 30, mkboard.ATTR_SUBSCRIBER,
                 (0, 0, 0, 0x80)),
                ("Past Due", T - 2, 40, mkboard.ATTR_SUBSCRIBER,
                 (0, 0, 0, 0)),
                ("Smith, Jr", T + 400, 50, mkboard.ATTR_SUBSCRIBER,
                 (0, 0, 0, 0))]]
        board = self.new_board(callers=callers)
        rows = self.compare(board, ["STATS"])
        self.assertEqual([[r[f] for f in ROW_FIELDS] for r in rows], [
            ["1", "New Caller", "new", "", "", "20", "no", "", "no"],
            ["2", "Past Everything", "no date", "", "", "20", "no", "", "no"],
            ["3", "Gone Member", "expired", "", "", "20", "no", "14", "no"],
            ["4", "For Good", "permanent", "", "", "70", "yes", "", "no"],
            ["5", "Due Soon", "member", iso(T + 3), "3", "30", "yes", "14",
             "no"],
            ["6", "Past Due", "member", iso(T - 2), "-2", "40", "yes", "",
             "no"],
            ["7", "Smith, Jr", "member", iso(T + 400), "400", "50", "yes", "",
             "no"],
        ])

    def test_to_a_file_as_to_standard_output(self):
        board = self.new_board()
        piped = run_kestrava(board, "STATSSUBONLY", "--format", "json")
        result = run_kestrava(board, "STATSSUBONLY", "rows.json", "--format",
                              "json")
        self.assertEnds(result)
        # The screen is as for any report to a file.
        self.assertBytes(result.stdout, BANNER + screen(
            b"Stats report completed"))
        self.assertBytes(read_file(board, "rows.json"), piped.stdout)
        self.assertChanged(result, ["KESTRAVA.LOG", "rows.json"])
        self.assertLog(board, log_text(
            LOG_HEADER, b"Stats report completed", b"-" * 79,
            b"Program started", b"Stats report completed"))

    def test_standard_output_holds_the_rows_alone(self):
        # A refusal's usage screen goes to standard error: a script that
        # reads the rows gets none, never the screen's lines.
        board = self.new_board()
        result = run_kestrava(board, "STATS", "*", "JOHN", "--format", "csv")
        self.assertEqual((result.status, result.stdout), (2, b""))
        self.assertTrue(result.stderr.startswith(b"User: JOHN  not found\n"),
                        result.stderr)
        # The board's title box and closing line stay off it as well.
        result = run_kestrava(board, "STATS", "SCRN:", "--format", "json")
        self.assertEnds(result)
        self.assertEqual(json.loads(result.stdout)[0]["name"], "John Smith")

    def test_no_caller_listed(self):
        callers = [dict(name=mkboard.SYSOP_NAME, date=None),
                   dict(name="New Caller", date=None)]
        board = self.new_board(callers=callers)
        self.assertBytes(run_kestrava(board, "STATSSUBONLY", "--format",
                                      "json").stdout, b"[]\n")
        self.assertBytes(run_kestrava(board, "STATSSUBONLY", "--format",
                                      "csv").stdout,
                         ",".join(ROW_FIELDS).encode() + b"\r\n")

    def test_the_cron_line_of_the_manual(self):
        # Members whose date falls in the next 14 days, from --format csv
        # and standard tools only: the awk program of the README's crontab
        # line, run on the rows.
        with open(os.path.join(REPO, "README.md")) as f:
            cron = next(line for line in f if line.startswith("0 6 * * *"))
        self.assertIn("STATSSUBONLY --format csv | awk -F, '", cron)
        program = cron.split("awk -F, '", 1)[1].split("'", 1)[0]
        board = self.new_board()
        rows = run_kestrava(board, "STATSSUBONLY", "--format", "csv").stdout
        due = subprocess.run(["awk", "-F,", program], input=rows,
                             stdout=subprocess.PIPE, check=True).stdout
        self.assertEqual(due, ("3,Bert Okafor,member,%s,5,30,yes,,no\r\n" %
                               iso(T + 5)).encode())
