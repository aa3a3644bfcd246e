# SPDX-License-Identifier: MIT
"""Start-up of kestrava: the title box, the checks in their order, the
run's opening log lines, the usage screen and the command words."""

import datetime
import os
import pty
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import (BANNER, CRLF, KESTRAVA, LOG_DASHES, LOG_HEADER,
                     BlackBoxTest, log_line, log_text, mkboard, read_log,
                     read_file, run_kestrava, screen, usage_screen,
                     skip_here, write_file)

EXT_MISSING = screen(
    b"You have specified the EXTDATEDIR, but I can't find KESTRAVA.DAT.",
    b"Remove this parameter if you want to use USERS.BBS birthday field",
    b"to store the expiration date.")
ALIAS_MISSING = screen(
    b"You must maintain the 'ALIAS.BBS' file to use the external storage"
    b" file.")


# The exit status of each ending with the usage screen: 2 for what was
# typed wrong, 3 for what the board lacks.
ABORT_STATUS = {
    b"No action specified": 2,
    b"Improper syntax": 2,
    b"No user name entered": 2,
    b"No expiration date entered": 2,
    b"WARNING.MSG not found!": 3,
    b"EXPIRED.MSG not found!": 3,
}


def abort_status(message):
    if message.startswith(b"Can't find: "):
        return 3
    return ABORT_STATUS[message]


def remove(board, *names):
    for name in names:
        os.remove(os.path.join(board, name))


class StartUpTest(BlackBoxTest):

    def assertAborts(self, board, args, message, log_before=b""):
        """The run ends with the message and usage screen, the message's
        status, and only the log changed, with the abort line after the
        opening line."""
        result = run_kestrava(board, *args)
        self.assertScreen(result, BANNER + usage_screen(message))
        self.assertEnds(result, abort_status(message))
        opening = log_text(LOG_DASHES, b"Program started") if log_before \
            else log_line(LOG_HEADER)
        self.assertLog(board, log_before + opening +
                       log_line(b"Program aborted: " + message))
        self.assertChanged(result, ["KESTRAVA.LOG"])
        return result


class TitleAndBareStopTest(StartUpTest):

    def test_missing_control_file_stops_without_log(self):
        board = self.new_board()
        remove(board, "KESTRAVA.CTL")
        for args in (["UPDATE"], ["STATS", "X.TXT"]):
            result = run_kestrava(board, *args)
            self.assertScreen(
                result, BANNER + screen(b"KESTRAVA.CTL Control file not found"))
            self.assertEnds(result, 3, b"kestrava: KESTRAVA.CTL not found in " +
                            os.path.realpath(board).encode() +
                            b"; run kestrava in the board's directory or name"
                            b" it with -C DIR\n")
            self.assertChanged(result, [])

    def test_bare_kestrava_shows_the_usage_board_or_no_board(self):
        # Without a command word the sysop is shown how to start: the usage
        # screen and status 2; a board logs it as before.
        empty = tempfile.mkdtemp(prefix="kestrava-empty-")
        self.addCleanup(shutil.rmtree, empty, ignore_errors=True)
        for args in ([], [""], ["  "]):
            with self.subTest(args=args):
                result = run_kestrava(empty, *args)
                self.assertScreen(
                    result, BANNER + usage_screen(b"No action specified"))
                self.assertEnds(result, 2, b"kestrava: No action specified;"
                                b" see kestrava --help\n")
                self.assertEqual(os.listdir(empty), [])
                self.assertAborts(self.new_board(), args,
                                  b"No action specified")

    def test_missing_control_file_leaves_existing_log_alone(self):
        board = self.new_board()
        remove(board, "KESTRAVA.CTL")
        write_file(board, "KESTRAVA.LOG", log_line(b"an earlier run"))
        result = run_kestrava(board, "UPDATE")
        self.assertChanged(result, [])

    def test_external_mode_missing_files_stop_and_say_where(self):
        # Each file is checked only after the one before it was found; the
        # screen shows the stop's lines, stderr and the log where the file
        # was looked for.
        for missing, expected, line in (
                ("KESTRAVA.DAT", EXT_MISSING,
                 b"KESTRAVA.DAT not found: {0}/KESTRAVA.DAT (the EXTDATEDIR"
                 b" of {0}/KESTRAVA.CTL)"),
                ("ALIAS.BBS", ALIAS_MISSING,
                 b"ALIAS.BBS not found in {0} ({0}/KESTRAVA.CTL sets no"
                 b" QBBSBBSDIR); external dates need it")):
            with self.subTest(missing=missing):
                board = self.new_board(external=True)
                remove(board, missing)
                result = run_kestrava(board, "UPDATE")
                line = line.replace(b"{0}", os.path.realpath(board).encode())
                self.assertScreen(result, BANNER + expected)
                self.assertEnds(result, 3, b"kestrava: " + line + b"\n")
                self.assertLog(board, log_text(LOG_HEADER,
                                               b"Program aborted: " + line))
                self.assertChanged(result, ["KESTRAVA.LOG"])

    def test_external_checks_come_before_the_command_words(self):
        board = self.new_board(external=True)
        remove(board, "KESTRAVA.DAT", "ALIAS.BBS")
        result = run_kestrava(board)
        self.assertScreen(result, BANNER + EXT_MISSING)
        self.assertEnds(result, 3)

    def test_extdatedir_without_value_looks_in_root(self):
        if os.path.exists("/KESTRAVA.DAT"):
            skip_here(self, "cannot be checked with a /KESTRAVA.DAT")
        # "EXTDATEDIR" alone names \KESTRAVA.DAT, which is not there.
        board = self.new_board()
        with open(os.path.join(board, "KESTRAVA.CTL"), "ab") as f:
            f.write(b"EXTDATEDIR" + CRLF)
        result = run_kestrava(board, "UPDATE")
        self.assertScreen(result, BANNER + EXT_MISSING)
        self.assertEnds(result, 3)


class MissingFileAbortTest(StartUpTest):

    def test_missing_required_templates(self):
        cases = [
            (["Warning.msg"], b"WARNING.MSG not found!"),
            (["Expired.msg"], b"EXPIRED.MSG not found!"),
            # Warning.msg is checked first; both are never shown together.
            (["Warning.msg", "Expired.msg"], b"WARNING.MSG not found!"),
            # Templates are checked before the user file.
            (["Expired.msg", "USERS.BBS"], b"EXPIRED.MSG not found!"),
        ]
        for names, message in cases:
            with self.subTest(missing=names):
                board = self.new_board()
                remove(board, *names)
                self.assertAborts(board, ["UPDATE"], message)

    def test_missing_user_file_in_current_directory(self):
        board = self.new_board()
        remove(board, "USERS.BBS")
        self.assertAborts(board, ["UPDATE"], b"Can't find: USERS.BBS")

    def test_missing_user_file_shows_the_built_path(self):
        # QBBSBBSDIR without a trailing "\" gets one; the message shows the
        # DOS path as built from the control file.
        board = self.new_board()
        os.mkdir(os.path.join(board, "host"))
        dos = mkboard.dos_path(os.path.join(board, "host"))
        with open(os.path.join(board, "KESTRAVA.CTL"), "ab") as f:
            f.write(b"QBBSBBSDIR " + dos.encode() + CRLF)
        remove(board, "USERS.BBS")
        self.assertAborts(board, ["UPDATE"],
                          b"Can't find: " + dos.encode() + b"\\USERS.BBS")

    def test_user_file_checked_before_external_files(self):
        board = self.new_board(external=True)
        remove(board, "USERS.BBS", "KESTRAVA.DAT")
        self.assertAborts(board, ["UPDATE"], b"Can't find: USERS.BBS")

    def test_absent_level_templates_are_no_failure(self):
        board = self.new_board()
        remove(board, "Subscrb0.msg", "Subscrb1.msg", "Subscrb2.msg")
        self.assertAborts(board, ["*1"], b"No user name entered")

    def test_no_level_templates_at_all(self):
        board = self.new_board(templates=False)
        for name in ("Warning.msg", "Expired.msg"):
            subject, body = mkboard.TEMPLATES[name]
            with open(os.path.join(board, name), "wb") as f:
                f.write(mkboard.template_text(subject, body))
        self.assertAborts(board, ["*1"], b"No user name entered")


class CommandWordTest(StartUpTest):

    def test_empty_or_blank_tail(self):
        for args in ([], [""], ["   "], ["", ""]):
            with self.subTest(args=args):
                board = self.new_board()
                self.assertAborts(board, args, b"No action specified")

    def test_improper_syntax(self):
        for word in ("*0", "*6", "*", "STAT", "*12", "UPDATES", "STATSSUB",
                     "\tUPDATE", "-", "-7UPDATE"):
            with self.subTest(word=word):
                board = self.new_board()
                self.assertAborts(board, [word, "JOHN", "SMITH", "+30"],
                                  b"Improper syntax")

    def test_missing_add_arguments(self):
        cases = [
            (["*1"], b"No user name entered"),
            (["*5"], b"No user name entered"),
            (["*1", ""], b"No user name entered"),
            # Word 2 JOHN, word 3 empty: the name is "JOHN ", no date.
            (["*1", "JOHN"], b"No expiration date entered"),
            (["*1", "john", "smith"], b"No expiration date entered"),
            # A one-word name takes the date as its second word.
            (["*1", "SYSOP", "+30"], b"No expiration date entered"),
            # One argument holding blanks splits like separate ones.
            (["*3 JOHN SMITH"], b"No expiration date entered"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                board = self.new_board()
                self.assertAborts(board, args, message)

    def test_command_words_in_any_case(self):
        # A board whose only caller is record 1: the sweep examines nothing
        # and the report lists nobody.
        update, stats = b"Update completed", b"Stats report completed"
        cases = [
            (["update"], update),
            (["Update"], update),
            (["UPDATE"], update),
            (["", "", "uPdAtE"], update),
            (["UPDATE", "words", "are", "ignored", "x", "y", "z"], update),
            (["stats"], stats),
            (["StatsSubOnly"], stats),
        ]
        for args, closing in cases:
            with self.subTest(args=args):
                board = self.new_board(callers=1)
                result = run_kestrava(board, *args)
                self.assertScreen(result, BANNER + screen(closing))
                self.assertEnds(result)
                self.assertLog(board, log_text(LOG_HEADER, closing))
                self.assertChanged(result, ["KESTRAVA.LOG"])

    def test_add_command_words(self):
        # The name is word 2, a blank and word 3; the date is word 4. An
        # unknown name shows how the words were split.
        cases = [
            (["*1", "NO", "BODY", "+30"], b"NO BODY"),
            (["*5", "no", "body", "+30"], b"NO BODY"),
            (["*2 no body +30"], b"NO BODY"),
            (["*3", "NO", "BODY", "+30", "five", "six", "seven"], b"NO BODY"),
            (["*4", "No", "Body", "NOEXP"], b"NO BODY"),
            # Two blanks after *1 leave word 2 empty: the name is " NO" and
            # the next word becomes the date argument.
            (["*1", "", "NO", "30"], b" NO"),
        ]
        for args, name in cases:
            with self.subTest(args=args):
                board = self.new_board()
                result = run_kestrava(board, *args)
                self.assertScreen(result, BANNER + screen(
                    b"Looking for " + name + b" in USERS.BBS",
                    b"I can't find user: " + name + b" in your USERS.BBS"))
                self.assertEnds(result, 3)
                self.assertLog(board, log_text(
                    LOG_HEADER, b"New user: " + name + b" -- NOT FOUND"))
                self.assertChanged(result, ["KESTRAVA.LOG"])


class LogTest(StartUpTest):

    def test_later_runs_start_with_dashes(self):
        board = self.new_board()
        self.assertAborts(board, [], b"No action specified")
        self.assertAborts(board, ["*0"], b"Improper syntax",
                          log_before=read_log(board))

    def test_each_run_logs_its_own_time(self):
        board = self.new_board()
        when1 = datetime.datetime(1999, 12, 31, 23, 59, 30)
        when2 = datetime.datetime(2000, 1, 1, 0, 0, 5)
        run_kestrava(board, "*1", when=when1)
        run_kestrava(board, "*1", when=when2)
        run_kestrava(board, "*1", when=when2)
        abort = b"Program aborted: No user name entered"
        self.assertLog(board,
                       log_text(LOG_HEADER, abort, when=when1) +
                       log_text(LOG_DASHES, b"Program started", abort,
                                LOG_DASHES, b"Program started", abort,
                                when=when2))
        with open(os.path.join(board, "KESTRAVA.LOG"), "rb") as f:
            self.assertTrue(f.read().startswith(b"12/31/99 23:59  *****"))

    def test_deleted_log_starts_again_with_header(self):
        board = self.new_board()
        run_kestrava(board)
        remove(board, "KESTRAVA.LOG")
        self.assertAborts(board, [], b"No action specified")

    def test_existing_log_is_appended_to(self):
        board = self.new_board()
        old = b"some earlier text without a line end"
        write_file(board, "KESTRAVA.LOG", old)
        self.assertAborts(board, ["STAT"], b"Improper syntax", log_before=old)

    def test_logfile_names_a_directory(self):
        # The directory is found without regard to case; the log is
        # created there and nowhere else.
        board = self.new_board()
        os.mkdir(os.path.join(board, "Logs"))
        absolute = os.path.join(board, "abs")
        os.mkdir(absolute)
        for value, where in (("LOGS", "Logs"), ("logs\\", "Logs"),
                             (mkboard.dos_path(absolute), "abs")):
            with self.subTest(value=value):
                with open(os.path.join(board, "KESTRAVA.CTL"), "wb") as f:
                    f.write(mkboard.control_text(log_dir=value))
                result = run_kestrava(board, "*1")
                self.assertScreen(
                    result, BANNER + usage_screen(b"No user name entered"))
                self.assertEnds(result, 2)
                log = os.path.join(where, "KESTRAVA.LOG")
                self.assertChanged(result, [log])
                self.assertLog(board, log_text(
                    LOG_HEADER, b"Program aborted: No user name entered"), log)
                os.remove(os.path.join(board, log))

    def test_log_that_cannot_be_written_fails_on_stderr(self):
        # A missing log directory (the board stops the run: status 3), or a
        # directory where the log should be (status 1): one line on stderr
        # naming the log, nothing written.
        for log_dir, directory, status in (("NOSUCH", None, 3),
                                           (None, "KESTRAVA.LOG", 1)):
            with self.subTest(log_dir=log_dir, directory=directory):
                board = self.new_board()
                write_file(board, "KESTRAVA.CTL",
                           mkboard.control_text(log_dir=log_dir))
                if directory:
                    os.mkdir(os.path.join(board, directory))
                result = run_kestrava(board, "UPDATE")
                self.assertScreen(result, BANNER)
                self.assertEqual(result.status, status, result)
                self.assertEqual(result.stderr.count(b"\n"), 1, result)
                self.assertTrue(result.stderr.endswith(b"\n"), result)
                self.assertIn(b"KESTRAVA.LOG", result.stderr.upper())
                self.assertChanged(result, [])


class FileNameCaseTest(StartUpTest):

    def rename_all(self, board, change):
        for name in os.listdir(board):
            os.rename(os.path.join(board, name),
                      os.path.join(board, change(name)))

    def test_upper_case_board(self):
        board = self.new_board(external=True)
        self.rename_all(board, str.upper)
        self.assertTrue(os.path.exists(os.path.join(board, "WARNING.MSG")))
        self.assertAborts(board, ["*1"], b"No user name entered")

    def test_lower_case_board_appends_to_its_log(self):
        board = self.new_board(external=True)
        self.rename_all(board, str.lower)
        result = run_kestrava(board, "*1")
        self.assertScreen(result, BANNER + usage_screen(b"No user name entered"))
        self.assertEnds(result, 2)
        self.assertChanged(result, ["KESTRAVA.LOG"])
        os.rename(os.path.join(board, "KESTRAVA.LOG"),
                  os.path.join(board, "kestrava.log"))
        result = run_kestrava(board, "*1")
        self.assertChanged(result, ["kestrava.log"])
        abort = b"Program aborted: No user name entered"
        self.assertLog(board, log_text(LOG_HEADER, abort, LOG_DASHES,
                                       b"Program started", abort),
                       "kestrava.log")


class NormalFilesOnlyTest(StartUpTest):
    """Only a normal file counts as found: a directory of the same name is
    not one."""

    def test_directory_in_place_of_a_file(self):
        cases = [
            ("Warning.msg", b"WARNING.MSG not found!"),
            ("Expired.msg", b"EXPIRED.MSG not found!"),
            ("USERS.BBS", b"Can't find: USERS.BBS"),
        ]
        for name, message in cases:
            with self.subTest(name=name):
                board = self.new_board()
                remove(board, name)
                os.mkdir(os.path.join(board, name))
                self.assertAborts(board, ["UPDATE"], message)

    def test_directory_in_place_of_the_control_file(self):
        board = self.new_board()
        remove(board, "KESTRAVA.CTL")
        os.mkdir(os.path.join(board, "KESTRAVA.CTL"))
        result = run_kestrava(board, "UPDATE")
        self.assertScreen(
            result, BANNER + screen(b"KESTRAVA.CTL Control file not found"))
        self.assertEnds(result, 3)
        self.assertChanged(result, [])

    def test_directory_in_place_of_the_date_file(self):
        board = self.new_board(external=True)
        remove(board, "KESTRAVA.DAT")
        os.mkdir(os.path.join(board, "KESTRAVA.DAT"))
        result = run_kestrava(board, "UPDATE")
        self.assertScreen(result, BANNER + EXT_MISSING)
        self.assertEnds(result, 3)


class ControlFileTest(StartUpTest):
    """How the control file is read, seen through the user file path that
    start-up shows when USERS.BBS is not there."""

    def test_qbbsbbsdir_values(self):
        cases = [
            (b"QBBSBBSDIR C:\\QBBS\r\n", b"C:\\QBBS\\"),
            (b"QBBSBBSDIR C:\\QBBS\\\r\n", b"C:\\QBBS\\"),
            (b"qbbsbbsdir    C:\\QBBS\r\n", b"C:\\QBBS\\"),
            (b"QBBSBBSDIRC:\\QBBS\r\n", b"C:\\QBBS\\"),
            (b"   QBBSBBSDIR C:\\QBBS\r\n", b"C:\\QBBS\\"),
            # A word ends at a blank.
            (b"QBBSBBSDIR C:\\Q BBS\r\n", b"C:\\Q\\"),
            # No value: the directory is "\" alone.
            (b"QBBSBBSDIR\r\n", b"\\"),
            # The later line wins; a comma ends an item, also in a comment.
            (b"QBBSBBSDIR C:\\A\r\nQBBSBBSDIR C:\\B\r\n", b"C:\\B\\"),
            (b"; QBBSBBSDIR C:\\A, QBBSBBSDIR C:\\B\r\n", b"C:\\B\\"),
            (b"QBBSBBSDIR C:\\A\rQBBSBBSDIR C:\\B\r", b"C:\\B\\"),
            # In double quotes a comma belongs to the item.
            (b'"QBBSBBSDIR C:\\A,B"\r\n', b"C:\\A,B\\"),
            # A quoted item that begins with a blank is ignored.
            (b'" QBBSBBSDIR C:\\A"\r\n', b""),
            # A line feed alone ends a line as CR LF does.
            (b"QBBSBBSDIR C:\\A\nQBBSBBSDIR C:\\B\n", b"C:\\B\\"),
            (b"QBBSBBSDIR C:\\A\n\rQBBSBBSDIR C:\\B\r\n", b"C:\\B\\"),
            (b"; QBBSBBSDIR C:\\A\nQBBSBBSDIR C:\\B\n", b"C:\\B\\"),
        ]
        for lines, directory in cases:
            with self.subTest(lines=lines):
                board = self.new_board()
                write_file(board, "KESTRAVA.CTL",
                           mkboard.control_text() + lines)
                remove(board, "USERS.BBS")
                self.assertAborts(board, ["UPDATE"],
                                  b"Can't find: " + directory + b"USERS.BBS")

    def test_empty_control_file(self):
        board = self.new_board()
        write_file(board, "KESTRAVA.CTL", b"")
        self.assertAborts(board, ["*2"], b"No user name entered")


class ScreenTest(StartUpTest):

    def test_utf8_locale_shows_cp437_as_utf8(self):
        board = self.new_board()
        result = run_kestrava(board, "*1", env={"LC_ALL": "C.UTF-8"})
        self.assertScreen(result, BANNER.decode("cp437").encode("utf-8") +
                          usage_screen(b"No user name entered"))
        self.assertEnds(result, 2)

    def test_terminal_gets_colours_around_the_same_text(self):
        board = self.new_board()
        primary, secondary = pty.openpty()
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("FAKETIME", "LC_", "LANG"))}
        env.update(TZ="UTC", LC_ALL="C")
        with open(os.devnull, "rb") as stdin:
            proc = subprocess.Popen([KESTRAVA, "*1"], cwd=board, env=env,
                                    stdin=stdin, stdout=secondary,
                                    stderr=subprocess.DEVNULL)
        os.close(secondary)
        output = b""
        while True:
            try:
                chunk = os.read(primary, 4096)
            except OSError:  # the program has closed the terminal
                break
            if not chunk:
                break
            output += chunk
        os.close(primary)
        proc.wait(timeout=60)
        self.assertEqual(proc.returncode, 2)
        self.assertIn(b"\x1b[", output)
        # The terminal turns "\n" into CR LF; without the escape sequences
        # the text is the same as on a pipe.
        plain = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", output)
        self.assertBytes(plain.replace(b"\r\n", b"\n"),
                         BANNER + usage_screen(b"No user name entered"))
        # The message is shown in another colour than the usage lines.
        message_at = output.index(b"No user name entered")
        usage_at = output.index(b"To enter user data")
        self.assertIn(b"\x1b[", output[:message_at][-20:])
        self.assertIn(b"\x1b[", output[message_at:usage_at])


class OptionsTest(StartUpTest):
    """--help and --version come before anything else, wherever they stand
    on the line: no file is needed or touched, nothing is logged, and the
    run ends with status 0."""

    def test_help_and_version_without_a_board(self):
        empty = tempfile.mkdtemp(prefix="kestrava-empty-")
        self.addCleanup(shutil.rmtree, empty, ignore_errors=True)
        board = self.new_board()
        for directory in (empty, board):
            for args, start in ((["--help"], b"Usage: kestrava "),
                                (["-h"], b"Usage: kestrava "),
                                (["--help", "UPDATE"], b"Usage: kestrava "),
                                (["--version"], b"kestrava Tollivar v0.20"),
                                (["-V"], b"kestrava Tollivar v0.20")):
                with self.subTest(args=args, board=directory == board):
                    result = run_kestrava(directory, *args)
                    self.assertTrue(result.stdout.startswith(start), result)
                    self.assertEnds(result, 0)
                    self.assertChanged(result, [])
        self.assertEqual(os.listdir(empty), [])

    def test_help_names_the_forms_files_and_statuses(self):
        result = run_kestrava(self.new_board(), "--help")
        for text in (b"*N FIRST LAST DATE", b"UPDATE", b"STATSSUBONLY",
                     b"m/d/yyyy", b"19yy", b"NOEXP", b"KESTRAVA.CTL",
                     b"KESTRAVA.LOG", b"3 the board stopped the run",
                     b"--check", b"-C DIR", b"kestrava STATS '*' JOHN SMITH",
                     b"kestrava(1)"):
            self.assertIn(text, result.stdout)
        self.assertTrue(all(len(line) <= 79
                            for line in result.stdout.split(b"\n")))
        self.assertEqual(run_kestrava(self.new_board(), "--version").stdout,
                         b"kestrava Tollivar v0.20 by Orvendel\n")

    def test_options_anywhere_run_alone(self):
        # After a command, between its words or at the end of them: the
        # option runs and the command does not (the sweep would post).
        help_screen = run_kestrava(self.new_board(), "--help").stdout
        version = b"kestrava Tollivar v0.20 by Orvendel\n"
        for args, expected in (
                (["UPDATE", "--help"], help_screen),
                (["UPDATES", "--help"], help_screen),
                (["STATS", "--help"], help_screen),
                (["STATS", "X.TXT", "-h"], help_screen),
                (["*1", "-V", "JOHN", "SMITH", "+30"], version),
                (["STATS", "*", "JOHN", "SMITH", "--version"], version),
                (["--board", "NOSUCH", "--help"], help_screen),
                (["-C", "NOSUCH", "--chek"], None)):
            with self.subTest(args=args):
                board = self.new_board()
                result = run_kestrava(board, *args)
                if expected is None:
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(result.status, 2)
                else:
                    self.assertScreen(result, expected)
                    self.assertEnds(result, 0)
                self.assertChanged(result, [])

    def test_check_anywhere_runs_the_check_alone(self):
        board = self.new_board()
        expected = run_kestrava(board, "--check")
        self.assertTrue(expected.stdout.startswith(b"Board check"), expected)
        for args in (["UPDATE", "--check"], ["STATS", "X.TXT", "--check"]):
            with self.subTest(args=args):
                result = run_kestrava(board, *args)
                self.assertScreen(result, expected.stdout)
                self.assertEnds(result, expected.status)
                self.assertChanged(result, [])

    def test_unknown_option_is_named_with_the_nearest(self):
        # Never a file name, a caller's name or a date; nothing is read or
        # written, and the one line says what was meant.
        cases = [
            (["--chek"], b"unknown option --chek (did you mean --check?)"),
            (["UPDATE", "--chekc"],
             b"unknown option --chekc (did you mean --check?)"),
            (["STATS", "--HELP"], b"unknown option --HELP (did you mean"
             b" --help?)"),
            (["-v"], b"unknown option -v (did you mean -V?)"),
            (["*1", "JOHN", "SMITH", "-x30"], b"unknown option -x30"),
            (["-UPDATE"], b"unknown option -UPDATE"),
            (["UPDATE", "-C"], b"option -C needs a value: -C DIR"),
            (["--check=yes"], b"option --check takes no value"),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                board = self.new_board()
                result = run_kestrava(board, *args)
                self.assertScreen(result, b"")
                self.assertEnds(result, 2, b"kestrava: " + line +
                                b"; see kestrava --help\n")
                self.assertChanged(result, [])

    def test_day_counts_and_words_after_double_dash_are_words(self):
        # -30 is a date argument, as before; "--" ends the options.
        board = self.new_board()
        result = run_kestrava(board, "*1", "JOHN", "SMITH", "-30")
        self.assertEqual(result.status, 3, result)
        self.assertIn(b"prior to today", result.stdout)
        result = run_kestrava(board, "--", "--help")
        self.assertScreen(result, BANNER + usage_screen(b"Improper syntax"))
        self.assertEqual(result.status, 2, result)


class BoardDirectoryTest(StartUpTest):
    """-C DIR and --board DIR: the run works as if started in DIR."""

    def test_a_run_from_another_directory(self):
        elsewhere = tempfile.mkdtemp(prefix="kestrava-elsewhere-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        # A later relative -C goes on from the one before, as in make.
        for form in (["-C", "{}"], ["--board", "{}"], ["--board={}"],
                     ["-C{}"], ["-C", "{parent}", "--board", "{name}"]):
            with self.subTest(form=form):
                board = self.new_board()
                reference = self.new_board()
                expected = run_kestrava(reference, "UPDATE")
                args = [a.format(board, parent=os.path.dirname(board),
                                 name=os.path.basename(board))
                        for a in form] + ["UPDATE"]
                result = run_kestrava(elsewhere, *args)
                self.assertScreen(result, expected.stdout)
                self.assertEnds(result, 0)
                self.assertEqual(result.changed, [])
                self.assertEqual(os.listdir(elsewhere), [])
                for name in expected.changed:
                    self.assertBytes(read_file(board, name),
                                     expected.after[name], name)
                self.assertIn("MSGTXT.BBS", expected.changed)

    def test_option_after_the_command_and_check(self):
        elsewhere = tempfile.mkdtemp(prefix="kestrava-elsewhere-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        board = self.new_board(callers=1)
        result = run_kestrava(elsewhere, "STATS", "-C", board)
        self.assertScreen(result, BANNER + screen(b"Stats report completed"))
        self.assertEnds(result)
        expected = run_kestrava(board, "--check")
        result = run_kestrava(elsewhere, "--check", "-C", board)
        self.assertScreen(result, expected.stdout)
        self.assertEnds(result, expected.status)

    def test_endings_name_the_real_paths(self):
        # From another directory, through -C: the lines name where on this
        # machine the files were looked for, not the DOS path alone.
        elsewhere = tempfile.mkdtemp(prefix="kestrava-elsewhere-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        board = self.new_board()
        real = os.path.realpath(board).encode()
        nowhere = os.path.join(board, "nowhere")
        write_file(board, "KESTRAVA.CTL", mkboard.control_text(
            bbs_dir=mkboard.dos_path(nowhere)))
        result = run_kestrava(elsewhere, "-C", board, "UPDATE")
        self.assertEnds(result, 3, b"kestrava: USERS.BBS not found in " +
                        real + b"/nowhere (the QBBSBBSDIR of " + real +
                        b"/KESTRAVA.CTL)\n")
        self.assertTrue(result.stdout.endswith(usage_screen(
            b"Can't find: " + mkboard.dos_path(nowhere).encode() +
            b"\\USERS.BBS")), result.stdout)
        # A message base file missing where a DOS path puts it.
        write_file(board, "KESTRAVA.CTL", mkboard.control_text(
            bbs_dir=mkboard.dos_path(board)))
        os.remove(os.path.join(board, "MSGTXT.BBS"))
        result = run_kestrava(elsewhere, "-C", board, "UPDATE")
        self.assertEnds(result, 3, b"kestrava: Message not posted: " + real +
                        b"/MSGTXT.BBS not found\n")
        os.remove(os.path.join(board, "KESTRAVA.CTL"))
        result = run_kestrava(elsewhere, "--board", board, "UPDATE")
        self.assertEnds(result, 3, b"kestrava: KESTRAVA.CTL not found in " +
                        real + b"; run kestrava in the board's directory or"
                        b" name it with -C DIR\n")

    def test_a_directory_that_is_not_there(self):
        board = self.new_board()
        missing = os.path.join(board, "nosuch")
        # A relative one is named where it was looked for.
        for typed in (missing, "nosuch", "nosuch/"):
            with self.subTest(typed=typed):
                result = run_kestrava(board, "-C", typed, "UPDATE")
                self.assertScreen(result, b"")
                self.assertEnds(result, 3,
                                b"kestrava: cannot change to directory " +
                                os.path.join(os.path.realpath(board),
                                             typed).encode() +
                                b": No such file or directory\n")
                self.assertChanged(result, [])


def board_without(*names):
    return lambda board: remove(board, *names)


def set_totals(highest):
    """MSGINFO.BBS with the highest message number `highest`."""
    def change(board):
        data = bytearray(read_file(board, "MSGINFO.BBS"))
        data[2:4] = highest.to_bytes(2, "little")
        write_file(board, "MSGINFO.BBS", bytes(data))
    return change


def fill_alias(records):
    """ALIAS.BBS holding `records` records: no further date slot."""
    return lambda board: write_file(board, "ALIAS.BBS", b" " * 36 * records)


def control_lines(lines):
    def change(board):
        with open(os.path.join(board, "KESTRAVA.CTL"), "ab") as f:
            f.write(lines)
    return change


class EndingStatusTest(StartUpTest):
    """Every way a run ends, and its exit status: 0 done, 1 an unforeseen
    failure, 2 what was typed is wrong, 3 the board stopped the run. Every
    ending other than 0 has one line on stderr, where a cron job's mail
    shows it."""

    # (what, change to the sample board, external mode, words, status,
    #  the log ends with the stderr line as its abort line)
    ENDINGS = [
        ("upgraded", None, False, ["*2", "JOHN", "SMITH", "+30"], 0, False),
        ("credit not added is still done",
         control_lines(b"NETCREDT2 999\r\n"), False,
         ["*2", "ADA", "LINDQVIST", "NOEXP"], 0, False),
        ("sweep done", None, False, ["UPDATE"], 0, False),
        ("report done", None, True, ["STATS"], 0, False),
        ("report of one caller", None, False,
         ["STATSSUBONLY", "*", "ADA", "LINDQVIST"], 0, False),
        ("no command", None, False, [], 2, False),
        ("unknown command", None, False, ["EXPIRE"], 2, False),
        ("level out of range", None, False, ["*6", "JOHN", "SMITH", "+30"],
         2, False),
        ("no user name", None, False, ["*1"], 2, False),
        ("one-word name", None, False, ["*1", "SYSOP", "+30"], 2, False),
        ("no date argument", None, False, ["*1", "JOHN", "SMITH"], 2, False),
        ("date of no accepted form", None, False,
         ["*1", "JOHN", "SMITH", "2027-01-01"], 2, False),
        ("date that is no calendar date", None, False,
         ["*1", "JOHN", "SMITH", "02/30/2027"], 2, False),
        ("day count beyond every date", None, False,
         ["*1", "JOHN", "SMITH", "+99999999999"], 2, True),
        ("control file missing", board_without("KESTRAVA.CTL"), False,
         ["UPDATE"], 3, False),
        ("warning template missing", board_without("Warning.msg"), False,
         ["UPDATE"], 3, False),
        ("expired template missing", board_without("Expired.msg"), False,
         ["UPDATE"], 3, False),
        ("user file missing", board_without("USERS.BBS"), False, ["STATS"],
         3, False),
        ("date file missing", board_without("KESTRAVA.DAT"), True,
         ["UPDATE"], 3, True),
        ("alias file missing", board_without("ALIAS.BBS"), True, ["UPDATE"],
         3, True),
        ("caller not found", None, False, ["*1", "NO", "BODY", "+30"], 3,
         False),
        ("report caller not found", None, False, ["STATS", "*", "NO", "BODY"],
         3, False),
        ("report of a one-word name", None, False, ["STATS", "*", "JOHN"], 2,
         False),
        ("report of no name", None, False, ["STATSSUBONLY", "X.TXT", "*"], 2,
         False),
        ("date before today", None, False, ["*1", "JOHN", "SMITH", "-30"], 3,
         False),
        ("message base file missing", board_without("MSGTXT.BBS"), False,
         ["UPDATE"], 3, True),
        ("message base totals missing", board_without("MSGINFO.BBS"), False,
         ["*1", "JOHN", "SMITH", "+30"], 3, True),
        ("message base full", set_totals(32767), False, ["UPDATE"], 3, True),
        ("no date slot left", fill_alias(32767), True, ["STATS"], 3, True),
        ("log directory missing", control_lines(b"LOGFILE NOSUCH\r\n"),
         False, ["UPDATE"], 3, True),
        ("report file not creatable", None, False, ["STATS", "NODIR\\R.TXT"],
         1, True),
        ("unknown option", None, False, ["UPDATE", "--chek"], 2, False),
        ("option without its value", None, False, ["UPDATE", "-C"], 2,
         False),
        ("no command and no board", board_without("KESTRAVA.CTL"), False,
         [], 2, False),
        ("board directory missing", None, False, ["-C", "NOSUCH", "UPDATE"],
         3, False),
        ("report over a board file", None, True, ["STATS", "alias.bbs"], 2,
         False),
        ("report after an expanded *", None, False,
         ["STATS", "Expired.msg", "KESTRAVA.CTL", "JOHN", "SMITH"], 2, False),
        ("check finds a problem", control_lines(b"MAXLEVEL 100\r\n"), False,
         ["--check"], 3, False),
    ]

    def test_every_ending_has_its_status_and_line(self):
        for what, change, external, words, status, stderr in self.ENDINGS:
            with self.subTest(what):
                board = self.new_board(external=external)
                if change:
                    change(board)
                result = run_kestrava(board, *words)
                self.assertEnds(result, status)
                if stderr:
                    # The log (when it could be written) ends with the
                    # same failure.
                    log = read_log(board)
                    if log is not None:
                        self.assertTrue(log.endswith(
                            b"Program aborted: " +
                            result.stderr[len(b"kestrava: "):-1] + CRLF),
                            log)


class LineFeedFilesTest(StartUpTest):
    """A control file and templates with LF line ends, as a Linux editor
    writes them, read exactly as the same files with CR LF."""

    def lf_board(self):
        board = self.new_board()
        for name in ["KESTRAVA.CTL"] + list(mkboard.TEMPLATES):
            path = os.path.join(board, name)
            with open(path, "rb") as f:
                data = f.read()
            self.assertIn(CRLF, data)
            write_file(board, name, data.replace(CRLF, b"\n"))
        return board

    def test_same_run_as_with_cr_lf(self):
        for words in (["*2", "JOHN", "SMITH", "+30"],
                      ["*1", "ADA", "LINDQVIST", "+10"], ["UPDATE"]):
            with self.subTest(words=words):
                crlf, lf = self.new_board(), self.lf_board()
                expected = run_kestrava(crlf, *words)
                result = run_kestrava(lf, *words)
                self.assertScreen(result, expected.stdout)
                self.assertEnds(result, expected.status)
                self.assertEqual(result.changed, expected.changed)
                self.assertIn("MSGTXT.BBS", result.changed)
                for name in result.changed:
                    self.assertBytes(result.after[name],
                                     expected.after[name], name)

    def test_a_comment_on_the_first_line_ends_there(self):
        board = self.new_board()
        os.mkdir(os.path.join(board, "host"))
        write_file(board, "KESTRAVA.CTL",
                   b"; kestrava settings\nQBBSBBSDIR HOST\n")
        remove(board, "USERS.BBS")
        self.assertAborts(board, ["UPDATE"], b"Can't find: HOST\\USERS.BBS")


if __name__ == "__main__":
    unittest.main()


class ForeignUserFileTest(StartUpTest):
    """A USERS.BBS of RemoteAccess 2 or EleBBS (records of 1016 bytes) is
    refused by every command before it reads a caller, and named by
    --check: exit status 3, no board file written."""

    MESSAGE = (b"USERS.BBS holds 1016-byte records, as RemoteAccess 2 and "
               b"EleBBS write them; kestrava works on QuickBBS 2.x's "
               b"158-byte records")

    def foreign_board(self, records, external=False):
        board = self.new_board(external=external)
        # Names where the other host keeps them, the rest blank: read as
        # 158-byte records it would be callers of garbage.
        data = b"".join(bytes([8]) + b"Ann Ames".ljust(35) +
                        b"\0" * (1016 - 36) for _ in range(records))
        write_file(board, "USERS.BBS", data)
        return board

    def test_every_command_refuses_it(self):
        commands = [("*1", "ANN", "AMES", "+30"), ("UPDATE",), ("STATS",),
                    ("STATSSUBONLY", "REPORT.TXT"),
                    ("STATS", "*", "ANN", "AMES")]
        for external in (False, True):
            for records in (1, 3, 40):
                for args in commands:
                    with self.subTest(external=external, records=records,
                                      args=args):
                        board = self.foreign_board(records, external)
                        result = run_kestrava(board, *args)
                        self.assertEnds(result, 3,
                                        b"kestrava: " + self.MESSAGE + b"\n")
                        self.assertScreen(result, BANNER)
                        self.assertChanged(result, ["KESTRAVA.LOG"])
                        self.assertLog(board, log_text(
                            LOG_HEADER, b"Program aborted: " + self.MESSAGE))

    def test_check_names_it(self):
        board = self.foreign_board(3)
        result = run_kestrava(board, "--check")
        self.assertEqual((result.status, result.stderr, result.changed),
                         (3, b"kestrava: --check found problems with the"
                          b" board; its report lists them\n", []))
        lines = result.stdout.split(b"\n")
        self.assertIn(b"  problem: " + self.MESSAGE, lines)
        # The callers are not read as 158-byte records: the only problem.
        self.assertEqual(lines[-2:], [b"1 problem", b""], result.stdout)

    def test_a_length_both_hosts_share_is_told_by_the_records(self):
        # 79 and 158 records of 1016 bytes are 508 and 1016 of 158: the
        # length says nothing. EleBBS keeps every caller's last call (time
        # at 419, date at 425) and first call (date at 887) as Pascal
        # strings, where a QuickBBS file never holds a date.
        def record(i):
            data = bytearray(1016)
            name = b"Caller %d" % i
            data[0] = len(name)
            data[1:1 + len(name)] = name
            data[419:425] = bytes([5]) + b"21:%02d" % (i % 60)
            data[425:434] = bytes([8]) + b"12-%02d-93" % (i % 28 + 1)
            data[887:896] = bytes([8]) + b"01-02-92"
            return bytes(data)

        for records in (79, 158):
            with self.subTest(records=records):
                board = self.new_board()
                write_file(board, "USERS.BBS",
                           b"".join(record(i) for i in range(records)))
                users = read_file(board, "USERS.BBS")
                result = run_kestrava(board, "UPDATE")
                self.assertEnds(result, 3, b"kestrava: " + self.MESSAGE + b"\n")
                self.assertChanged(result, ["KESTRAVA.LOG"])
                self.assertEqual(read_file(board, "USERS.BBS"), users)
                check = run_kestrava(board, "--check")
                self.assertEqual(check.status, 3)
                self.assertIn(b"  problem: " + self.MESSAGE, check.stdout)

    def test_a_file_of_neither_host_is_refused(self):
        # Most of its first records, read as 158-byte records, hold a name
        # length no QuickBBS writes: neither host's file. A board of ours
        # with a few such damaged records is not refused for them.
        neither = (b"the rest of a file that is no user file at all " * 4)
        for records, damaged, refused in ((8, 8, True), (300, 200, True),
                                          (8, 3, False)):
            with self.subTest(records=records, damaged=damaged):
                board = self.new_board(callers=records)
                users = bytearray(read_file(board, "USERS.BBS"))
                for r in range(damaged):
                    users[r * 158:(r + 1) * 158] = neither[:158]
                write_file(board, "USERS.BBS", bytes(users))
                result = run_kestrava(board, "STATS", "REPORT.TXT")
                if not refused:
                    self.assertEnds(result)
                    continue
                message = (b"USERS.BBS does not read as QuickBBS 2.x's "
                           b"158-byte records (most of its first records "
                           b"hold no name), nor as RemoteAccess 2 or EleBBS "
                           b"records: it is no user file kestrava knows")
                self.assertEnds(result, 3, b"kestrava: " + message + b"\n")
                self.assertChanged(result, ["KESTRAVA.LOG"])
                check = run_kestrava(board, "--check")
                self.assertEqual(check.status, 3)
                self.assertIn(b"  problem: " + message, check.stdout)

    def test_our_own_lengths_are_no_foreign_file(self):
        # 508 records of 158 bytes are also 79 records of 1016: ours. A
        # QuickBBS file with a torn last record is ours too.
        for size in (508 * 158, 8 * 158 + 100):
            with self.subTest(size=size):
                board = self.new_board(callers=508)
                with open(os.path.join(board, "USERS.BBS"), "r+b") as f:
                    f.truncate(size)
                result = run_kestrava(board, "STATS", "REPORT.TXT")
                self.assertEnds(result, 0)
