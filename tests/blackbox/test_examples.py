# SPDX-License-Identifier: MIT
"""The shipped examples as a sysop uses them: a board set up from them is
sound, their templates post the subject their first line shows, the door's
display files show the caller's date, the man page's try-by-hand door
example works as written and the crontab line sweeps the board."""

import os
import re
import shutil
import subprocess

from harness import (KESTRAVA, KESTSHOW, REPO, BlackBoxTest,
                     faketime_command, program_env, read_file,
                     run_in_session, run_kestrava)

EXAMPLES = os.path.join(REPO, "examples")
TEMPLATES = ["Warning.msg", "Expired.msg", "Subscrb0.msg", "Subscrb1.msg",
             "Subscrb2.msg"]


def man_example(page, after):
    """The lines of the first .EX block of man/PAGE.1 after the text
    `after`, as a shell reads them (roff's \\e is a backslash)."""
    with open(os.path.join(REPO, "man", page + ".1")) as f:
        text = f.read()
    start = text.index(".EX\n", text.index(after)) + len(".EX\n")
    block = text[start:text.index(".EE\n", start)]
    return block.replace("\\e", "\\")


def shell_with_programs(script):
    """`script` run by sh, with kestrava and kestshow being the programs
    under test (which may be scripts that run them under an emulator)."""
    return ["sh", "-c",
            'kestrava() { "$KESTRAVA" "$@"; }\n'
            'kestshow() { "$KESTSHOW" "$@"; }\n' + script]


class ExamplesTest(BlackBoxTest):

    def example_board(self):
        """The sample board with the examples copied in, as the README's
        first board is set up (the control file is the example's)."""
        board = self.new_board()
        for name in os.listdir(EXAMPLES):
            shutil.copy(os.path.join(EXAMPLES, name), board)
        return board

    def run_shell(self, board, script):
        command = shell_with_programs(script)
        return run_in_session(
            faketime_command(command[0], command[1:]),
            cwd=board, stdin=subprocess.DEVNULL,
            env=program_env({"KESTRAVA": KESTRAVA, "KESTSHOW": KESTSHOW}))

    def test_a_board_from_the_examples_is_sound(self):
        board = self.example_board()
        result = run_kestrava(board, "--check")
        self.assertEqual((result.status, result.stderr), (0, b""),
                         result.stdout.decode("cp437"))

    def test_each_template_posts_its_first_line_as_subject(self):
        # Text after a comma on the first line would be the message's first
        # line, not part of the subject.
        board = self.example_board()
        out = run_kestrava(board, "--check").stdout
        for name in sorted(os.listdir(EXAMPLES)):
            if name.endswith(".msg"):
                with self.subTest(template=name):
                    first = read_file(EXAMPLES, name).splitlines()[0]
                    self.assertNotIn(b",", first)
        for name in TEMPLATES:
            with self.subTest(template=name):
                first = read_file(board, name).split(b"\r\n")[0]
                self.assertNotIn(b",", first)
                shown = re.search(
                    re.escape(b"  " + name.encode() + b"\n") +
                    rb'    subject "([^"\n]*)"', out)
                self.assertIsNotNone(shown, out)
                self.assertEqual(shown.group(1), first)

    def test_the_display_files_show_the_callers_date(self):
        # Ada Lindqvist (user index 2) has ANSI on and a date 120 days
        # after today (1993-03-03).
        shown = b"7/1/1993"
        for name in ("EXPIRE.ANS", "EXPIRE.ASC"):
            with self.subTest(name=name):
                text = read_file(EXAMPLES, name)
                self.assertEqual(text.count(b"[expdat]"), 1)
                self.assertTrue(text.endswith(b"\r\n"))
                self.assertNotIn(b"\n", text.replace(b"\r\n", b""))
        self.assertIn(b"\x1b[", read_file(EXAMPLES, "EXPIRE.ANS"))
        self.assertNotIn(b"\x1b", read_file(EXAMPLES, "EXPIRE.ASC"))
        board = self.example_board()
        result = self.run_shell(board, man_example(
            "kestshow", "To try the door by hand"))
        self.assertEqual((result.returncode, result.stderr), (0, b""),
                         result.stdout)
        self.assertEqual(read_file(board, "line.out"),
                         read_file(EXAMPLES, "EXPIRE.ANS").replace(
                             b"[expdat]", shown))

    def test_the_dorinfo_names_com1(self):
        lines = read_file(EXAMPLES, "dorinfo1.def").split(b"\r\n")
        self.assertEqual(lines[3], b"COM1")
        self.assertEqual(lines[-1], b"")

    def test_the_crontab_line_sweeps_the_board(self):
        with open(os.path.join(EXAMPLES, "kestrava.cron")) as f:
            entries = [line for line in f.read().splitlines()
                       if line.strip() and not line.startswith("#")]
        self.assertEqual(len(entries), 1, entries)
        # minute hour day month weekday user command (an /etc/cron.d file)
        fields = entries[0].split(None, 6)
        self.assertEqual(fields[:5], ["30", "4", "*", "*", "*"])
        self.assertEqual(fields[5], "sysop")
        board = self.example_board()
        command = fields[6].replace("/srv/bbs/kestrava", board)
        result = self.run_shell(board, command)
        # The screen goes nowhere: cron mails only a failure's line.
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        log = read_file(board, "KESTRAVA.LOG")
        self.assertIn(b"Warning msg written to: Bert Okafor\r\n", log)
        self.assertIn(b"Update completed\r\n", log)
