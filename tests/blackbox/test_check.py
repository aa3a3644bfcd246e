# SPDX-License-Identifier: MIT
"""kestrava --check: a report of what is wrong with a board's set-up, under
four headings, that writes nothing (not even a log line). A table of boards
with one problem each: every problem is reported with its line or file, the
summary counts exactly one, the exit status is 3 and every file of the board
is byte-identical afterwards. The sound sample board is "board OK" with
exit status 0."""

import json
import os
import subprocess

from harness import (KESTRAVA, BlackBoxTest, Result, append,
                     faketime_command, mkboard, program_env, run_in_session,
                     run_kestrava, set_word, snapshot, truncate, write_file)

T = mkboard.day_number(mkboard.parse_date("1993-03-03"))


def control(settings=None, extra=()):
    return mkboard.control_text(settings, extra_lines=list(extra))


def setting_line(key):
    """The line of KEY in the sample control file (a comment comes first)."""
    keys = [k for k, _ in mkboard.SETTINGS]
    return keys.index(key) + 2


def with_setting(key, raw):
    """The sample settings with KEY's line written as `raw` instead."""
    return [(raw, "") if k == key else (k, v) for k, v in mkboard.SETTINGS]


def without_setting(key):
    return [(k, v) for k, v in mkboard.SETTINGS if k != key]


EXTRA_LINE = len(mkboard.SETTINGS) + 2


def replace_with_fifo(board, name):
    os.remove(os.path.join(board, name))
    os.mkfifo(os.path.join(board, name))


def write_control(board, text):
    write_file(board, "KESTRAVA.CTL", text)


class CheckTest(BlackBoxTest):

    def check(self, board):
        result = run_kestrava(board, "--check")
        self.assertEqual(result.changed, [], "the check wrote %r" %
                         result.changed)
        # Problems found: one line on stderr, for a cron job's mail.
        self.assertEqual(result.stderr, b"" if result.status == 0 else
                         b"kestrava: --check found problems with the board;"
                         b" its report lists them\n")
        return result

    def assertOneProblem(self, board, problem):
        result = self.check(board)
        lines = result.stdout.split(b"\n")
        self.assertIn(b"  problem: " + problem, lines, result.stdout.decode(
            "cp437"))
        self.assertEqual(lines[-2:], [b"1 problem", b""],
                         result.stdout.decode("cp437"))
        self.assertEqual(result.status, 3)

    def test_a_sound_board_is_ok(self):
        for external in (False, True):
            with self.subTest(external=external):
                board = self.new_board(external=external)
                result = self.check(board)
                out = result.stdout
                self.assertEqual(result.status, 0, out.decode("cp437"))
                self.assertTrue(out.startswith(
                    b"Board check of 03-03-1993: nothing is written\n"
                    b"The board's files are read as QuickBBS 2.x writes "
                    b"them: USERS.BBS of 158-byte records, a Hudson message "
                    b"base\n\n"
                    b"Control file\n  KESTRAVA.CTL\n  Settings in effect:\n"
                    b"    LOGFILE      (not given: the log is in the current "
                    b"directory)\n"), out)
                self.assertNotIn(b"problem", out)
                for heading in (b"\nFiles\n", b"\nCallers\n", b"\nSummary\n"):
                    self.assertIn(heading, out)
                for line in (
                        b"    WARNDAYS     14",
                        b"    RENEWFLAG    D8",
                        b"    UPGAFLAG5    \"XXXXX\"",
                        b"  Warning.msg",
                        b"    subject \"Your membership ends soon\", 1 text "
                        b"block",
                        b"  Subscrb3.msg: none; level 3 posts Subscrb0.msg",
                        b"  USERS.BBS, 8 records",
                        b"  MSGINFO.BBS, highest message number 0, 0 "
                        b"messages, 0 on board 1",
                        b"  8 records, 4 paid members, 1 deleted record",
                        b"  UPDATE today would warn 1 caller and expire 1 "
                        b"member"):
                    self.assertIn(line + b"\n", out)
                self.assertTrue(out.endswith(b"\nSummary\nboard OK\n"), out)

    def test_a_file_in_another_case_shows_its_real_name(self):
        board = self.new_board()
        os.rename(os.path.join(board, "USERS.BBS"),
                  os.path.join(board, "users.bbs"))
        os.rename(os.path.join(board, "Warning.msg"),
                  os.path.join(board, "WARNING.MSG"))
        result = self.check(board)
        self.assertEqual(result.status, 0, result.stdout)
        self.assertIn(b"\n  USERS.BBS, found at users.bbs, 8 records\n",
                      result.stdout)
        self.assertIn(b"\n  Warning.msg, found at WARNING.MSG\n",
                      result.stdout)

    def test_a_report_that_cannot_be_written_fails(self):
        board = self.new_board()
        before = snapshot(board)
        with open("/dev/full", "wb") as full:
            proc = run_in_session(faketime_command(KESTRAVA, ["--check"]),
                                  cwd=board, env=program_env(),
                                  stdin=subprocess.DEVNULL, stdout=full)
        result = Result(["--check"], b"", proc.stderr, proc.returncode, before,
                        snapshot(board))
        self.assertEnds(result, 1, b"kestrava: cannot write to standard "
                        b"output: No space left on device\n")
        self.assertChanged(result, [])

    def test_a_journal_left_behind_is_told_and_kept(self):
        board = self.new_board()
        # Emptied as its complete change's run removed it (a power loss
        # leaves a journal cut short while written empty too, or cut at a
        # sector's bound).
        write_file(board, "KESTRAVA.JNL", b"")
        result = self.check(board)
        self.assertEqual(result.status, 0, result.stdout)
        self.assertIn(b"\n  USERS.BBS, 8 records\n  KESTRAVA.JNL: left by a run "
                      b"that was stopped once its change was complete (or "
                      b"before it began); the next command keeps the files "
                      b"as they are and removes it\n", result.stdout)

    def test_the_forecast_is_what_update_then_does(self):
        board = self.new_board()
        self.assertIn(b"UPDATE today would warn 1 caller and expire 1 member",
                      self.check(board).stdout)
        result = run_kestrava(board, "UPDATE")
        self.assertIn(b"Warning msg written to: Bert Okafor\n", result.stdout)
        self.assertIn(b"Expired msg written to: Cora Halloran\n",
                      result.stdout)
        self.assertIn(b"UPDATE today would warn 0 callers and expire 0 "
                      b"members", self.check(board).stdout)

    def test_control_file_problems(self):
        """(what the board's control file is, the problem reported)"""
        w = setting_line("WARNDAYS")
        cases = [
            (control(extra=["WARNDAY 14"]),
             b"line %d: \"WARNDAY 14\" sets nothing: no key begins it (did "
             b"you mean WARNDAYS?)" % EXTRA_LINE),
            (control(extra=["RENEWFLG D8"]),
             b"line %d: \"RENEWFLG D8\" sets nothing: no key begins it (did "
             b"you mean RENEWFLAG?)" % EXTRA_LINE),
            (control(extra=["UPGUSRSEC2 40"]),
             b"line %d: \"UPGUSRSEC2 40\" sets nothing: no key begins it (did "
             b"you mean UPGUSERSEC2?)" % EXTRA_LINE),
            (control(extra=["HELLO THERE"]),
             b"line %d: \"HELLO THERE\" sets nothing: no key begins it"
             % EXTRA_LINE),
            (control(with_setting("WARNDAYS", "WARNDAYS 1000")),
             b"line %d: WARNDAYS: \"1000\" reads as 100 (only 3 characters "
             b"are read)" % w),
            (control(with_setting("NETCREDT2", "NETCREDT2 2.5")),
             b"line %d: NETCREDT2: \"2.5\" reads as 2 (the fraction is "
             b"rounded)" % setting_line("NETCREDT2")),
            (control(with_setting("REGUSERSEC", "REGUSERSEC 99999")),
             b"line %d: REGUSERSEC: \"99999\" reads as 32767 (beyond -32768 "
             b"to 32767)" % setting_line("REGUSERSEC")),
            (control(with_setting("MAXLEVL", "MAXLEVL ten")),
             b"line %d: MAXLEVL: \"ten\" reads as 0 (not a number)"
             % setting_line("MAXLEVL")),
            (control(with_setting("UPGUSERSEC2", "UPGUSERSEC 40")),
             b"line %d: \"UPGUSERSEC 40\": no level digit 1 to 5 right after "
             b"UPGUSERSEC: sets nothing" % setting_line("UPGUSERSEC2")),
            (control(with_setting("UPGUSERSEC2", "UPGUSERSEC7 40")),
             b"line %d: \"UPGUSERSEC7 40\": no level digit 1 to 5 right after "
             b"UPGUSERSEC: sets nothing" % setting_line("UPGUSERSEC2")),
            (control(with_setting("RENEWFLAG", "RENEWFLAG d8")),
             b"line %d: RENEWFLAG: \"d8\" names no flag (a set letter A to D, "
             b"then a flag digit 1 to 8): no warning is remembered, so every "
             b"UPDATE warns again" % setting_line("RENEWFLAG")),
            (control(with_setting("UPGAFLAG3", "UPGAFLAG3 XXX-----XX")),
             b"line %d: UPGAFLAG3: \"XXX-----XX\" is cut to its first 8 "
             b"characters: \"XXX-----\"" % setting_line("UPGAFLAG3")),
            (control(with_setting("REGAFLAG", "REGAFLAG .....")),
             b"line %d: REGAFLAG: \".....\" changes no flag: only a capital X "
             b"sets a flag and - clears it" % setting_line("REGAFLAG")),
            (control(with_setting("SYSOPNAME", "SYSOPNAME Mara Quill")),
             b"line %d: SYSOPNAME: only the first word is read: \"Mara Quill\" "
             b"reads as \"Mara\"" % setting_line("SYSOPNAME")),
            (control(with_setting("SYSOPNAME", "SYSOPNAME " + "M" * 40)),
             b"line %d: SYSOPNAME: the name is 40 characters; a message holds "
             b"35: posted as \"%s\"" % (setting_line("SYSOPNAME"), b"M" * 35)),
            (control(extra=["WARNDAYS 14"]),
             b"WARNDAYS is given 2 times (lines %d, %d): line %d wins"
             % (w, EXTRA_LINE, EXTRA_LINE)),
            (control(without_setting("RENEWFLAG")),
             b"RENEWFLAG is not given: no flag remembers a warning, so every "
             b"UPDATE warns every caller whose date is near again"),
        ]
        for text, problem in cases:
            with self.subTest(problem=problem):
                board = self.new_board()
                write_control(board, text)
                self.assertOneProblem(board, problem)

    def test_file_problems(self):
        """(how the board is spoiled, the problem reported)"""
        def remove(name):
            return lambda b: os.remove(os.path.join(b, name))

        def log_directory(board):
            missing = mkboard.dos_path(os.path.join(board, "no", "such"))
            write_control(board, control(extra=["LOGFILE " + missing]))
            return missing

        cases = [
            (lambda b: os.remove(os.path.join(b, "KESTRAVA.CTL")),
             b"KESTRAVA.CTL: not found in the current directory: every "
             b"command stops at once"),
            (remove("Warning.msg"), b"Warning.msg: not found"),
            (lambda b: write_file(b, "Expired.msg", b""),
             b"Expired.msg: empty: the notice has no subject and no text"),
            # Lines of one block each: 49 of them and the tear line fill 50.
            (lambda b: write_file(b, "Warning.msg", b"Soon\r\n" +
                                  (b"x" * 253 + b"\r\n") * 60),
             b"Warning.msg: longer than a notice holds (50 blocks of 255 "
             b"characters with the tear line): only its first 49 text lines "
             b"are posted"),
            (remove("USERS.BBS"), b"USERS.BBS: not found"),
            (lambda b: replace_with_fifo(b, "USERS.BBS"),
             b"USERS.BBS: a FIFO, not a regular file"),
            (lambda b: append(b, "USERS.BBS", b"\0" * 10),
             b"USERS.BBS: its 1274 bytes are not a whole number of 158-byte "
             b"records"),
            (lambda b: os.mkfifo(os.path.join(b, "KESTRAVA.LOG")),
             b"KESTRAVA.LOG: a FIFO, not a regular file"),
            (remove("MSGINFO.BBS"), b"MSGINFO.BBS: not found"),
            (lambda b: append(b, "MSGHDR.BBS", b"\0" * 10),
             b"MSGHDR.BBS: ends in a partial record: its 10 bytes are not a "
             b"whole number of 187-byte records"),
            (lambda b: set_word(b, "MSGINFO.BBS", 2, 40000),
             b"MSGINFO.BBS: the highest message number is 40000, above "
             b"32767"),
            (lambda b: set_word(b, "MSGINFO.BBS", 4, 40000),
             b"MSGINFO.BBS: the number of messages is 40000, above 32767"),
            (lambda b: set_word(b, "MSGINFO.BBS", 6 + 2 * 199, 40000),
             b"MSGINFO.BBS: the message count of board 200 is 40000, above "
             b"32767"),
            (lambda b: set_word(b, "MSGINFO.BBS", 2, 32767),
             b"the message base is full: no notice can be posted"),
            (lambda b: write_file(b, "MSGIDX.BBS", b"\1\0\1"),
             b"MSGIDX.BBS: holds 1 record, but MSGHDR.BBS holds 0 headers: "
             b"the files of the message base disagree"),
        ]
        for spoil, problem in cases:
            with self.subTest(problem=problem):
                board = self.new_board()
                spoil(board)
                self.assertOneProblem(board, problem)
        # The DOS path of LOGFILE is named where it lies on this machine.
        board = self.new_board()
        log_directory(board)
        missing = os.path.join(board, "no", "such").encode()
        self.assertOneProblem(
            board, b"%s/KESTRAVA.LOG: its directory %s/ does not exist: "
            b"every command stops" % (missing, missing))

    def test_problems_of_a_posted_message_base(self):
        cases = [
            (lambda b: truncate(b, "MSGIDX.BBS", 0),
             b"MSGIDX.BBS: holds 0 records, but MSGHDR.BBS holds 2 headers: "
             b"the files of the message base disagree"),
            (lambda b: truncate(b, "MSGTXT.BBS", 256),
             b"MSGTXT.BBS: holds 1 text block, but the last header (message "
             b"2) uses blocks 1 to 1: a new notice would be written over its "
             b"text"),
            (lambda b: set_word(b, "MSGINFO.BBS", 2, 1),
             b"MSGINFO.BBS: the highest message number is 1, but MSGHDR.BBS "
             b"header 2 is message 2: a new notice would take a number "
             b"already in use"),
            (lambda b: set_word(b, "MSGINFO.BBS", 4, 3),
             b"MSGINFO.BBS: the number of messages is 3, but MSGHDR.BBS "
             b"holds 2 live (not deleted) headers"),
            (lambda b: set_word(b, "MSGINFO.BBS", 6 + 2 * 4, 1),
             b"MSGINFO.BBS: the message count of board 5 is 1, but "
             b"MSGHDR.BBS holds 0 live headers on it"),
            (lambda b: set_word(b, "MSGHDR.BBS", 10, 0x8000),
             b"MSGHDR.BBS: header 1 (message 1) has a block count of "
             b"-32768"),
            (lambda b: (set_word(b, "MSGHDR.BBS", 187, 1),
                        set_word(b, "MSGIDX.BBS", 3, 1)),
             b"MSGHDR.BBS: headers 1 and 2 are both message 1"),
            (lambda b: set_word(b, "MSGIDX.BBS", 0, 2),
             b"MSGIDX.BBS: record 1 holds message number 2, but MSGHDR.BBS "
             b"header 1 is message 1"),
        ]
        for spoil, problem in cases:
            with self.subTest(problem=problem):
                board = self.new_board()
                self.assertEqual(run_kestrava(board, "UPDATE").status, 0)
                spoil(board)
                self.assertOneProblem(board, problem)

    def test_date_file_problems(self):
        def date_file(board):
            # EXTDATEDIR's DOS path, named where it lies on this machine.
            return os.path.join(board, "KESTRAVA.DAT").encode()

        cases = [
            (lambda b: truncate(b, "KESTRAVA.DAT", 8),
             lambda b: date_file(b) + b": holds the dates of slots 1 to 2, "
             b"but USERS.BBS record 5 (Cora Halloran) has dateSlot 3, and 3 "
             b"more records point past its end: a date that is not there is "
             b"never read as 0"),
            (lambda b: append(b, "KESTRAVA.DAT", b"\0\0"),
             lambda b: date_file(b) + b": ends in a torn record: its 26 bytes "
             b"are not a whole number of 4-byte dates"),
            (lambda b: os.remove(os.path.join(b, "KESTRAVA.DAT")),
             lambda b: date_file(b) + b": not found"),
            (lambda b: truncate(b, "ALIAS.BBS", 3 * 36),
             lambda b: b"ALIAS.BBS: holds 3 records, but USERS.BBS record 8 "
             b"(Finn Marchetti) has dateSlot 6: the next new slot, 4, would "
             b"be someone's already"),
            (lambda b: os.remove(os.path.join(b, "ALIAS.BBS")),
             lambda b: b"ALIAS.BBS: not found"),
        ]
        for spoil, problem in cases:
            board = self.new_board(external=True)
            with self.subTest(problem=problem(board)):
                spoil(board)
                self.assertOneProblem(board, problem(board))

    def test_caller_problems(self):
        sample = mkboard.sample_callers(mkboard.parse_date("1993-03-03"))
        cases = [
            (sample + [dict(state="new", name="Zed", security=20,
                            date=None)],
             b"record 9, \"Zed\": not a name of two words, which the add "
             b"command cannot be given"),
            (sample + [dict(state="new", name="Ada van Lindqvist",
                            security=20, date=None)],
             b"record 9, \"Ada van Lindqvist\": not a name of two words, "
             b"which the add command cannot be given"),
            (sample + [dict(state="new", name="JOHN smith", security=20,
                            date=None)],
             b"the name JOHN SMITH is on records 2, 9: the add command finds "
             b"record 2 only"),
        ]
        for callers, problem in cases:
            with self.subTest(problem=problem):
                board = self.new_board(callers=callers)
                self.assertOneProblem(board, problem)

    def test_many_problems_of_one_kind_are_counted(self):
        board = self.new_board()
        write_control(board, control(extra=["NOKEY %d" % i
                                            for i in range(30)]))
        result = self.check(board)
        self.assertEqual(result.stdout.count(b"sets nothing"), 20)
        self.assertIn(b"  ... and 10 more lines that set nothing\n",
                      result.stdout)
        self.assertTrue(result.stdout.endswith(b"\n30 problems\n"))
        self.assertEqual(result.status, 3)


class CheckAsJsonTest(BlackBoxTest):
    """--check --format json: the same check as one object, for a script
    or a monitoring job."""

    def test_the_object_says_what_the_text_says(self):
        for extra in ([], ["GRACEDAYS 7 days", "FOO 1"]):
            with self.subTest(extra=extra):
                board = self.new_board()
                write_control(board, control(extra=extra))
                text = run_kestrava(board, "--check")
                result = run_kestrava(board, "--check", "--format", "json")
                self.assertEqual((result.status, result.changed),
                                 (text.status, []))
                report = json.loads(result.stdout)
                lines = text.stdout.decode("cp437").split("\n")
                problems = [line[len("  problem: "):] for line in lines
                            if line.startswith("  problem: ")]
                self.assertEqual([p["text"] for p in report["problems"]],
                                 problems)
                self.assertEqual(report["problem_count"], len(problems))
                self.assertEqual(report["verdict"],
                                 "problems" if problems else "board OK")
                begin = lines.index("  Settings in effect:") + 1
                end = lines.index("", begin)
                settings = [line.split(None, 1) for line in lines[begin:end]]
                self.assertEqual(list(report["settings"].items()),
                                 [(k, v) for k, v in settings])

                self.assertIn("UPDATE today would warn %d caller" %
                              report["forecast"]["warnings"], text.stdout
                              .decode())
                files = [s for s in report["sections"]
                         if s["heading"] == "Files"][0]
                self.assertIn("USERS.BBS, 8 records", files["lines"])
        # The control file's problems name their line and key.
        self.assertEqual(
            [(p["file"], p["line"], p["key"]) for p in report["problems"]],
            [("KESTRAVA.CTL", EXTRA_LINE, "GRACEDAYS"),
             ("KESTRAVA.CTL", EXTRA_LINE + 1, None), (None, None, None)])
        self.assertEqual(report["forecast"],
                         {"warnings": 1, "graces": 1, "expiries": 0})

    def test_csv_is_refused(self):
        board = self.new_board()
        result = run_kestrava(board, "--check", "--format", "csv")
        self.assertEqual((result.status, result.stdout, result.changed),
                         (2, b"", []))
        self.assertEqual(result.stderr, b"kestrava: --check gives its report "
                         b"as text or with --format json; it has no CSV "
                         b"form\n")
