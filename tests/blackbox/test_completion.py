# SPDX-License-Identifier: MIT
"""The bash completion of kestrava (packaging/bash-completion/kestrava),
run by bash as its completion runs it: COMP_WORDS and COMP_CWORD set, the
function called, COMPREPLY read back."""

import os
import re

from harness import (KESTRAVA, REPO, BlackBoxTest, program_env,
                     run_in_session)

SCRIPT = os.path.join(REPO, "packaging", "bash-completion", "kestrava")

# Completes the last of the words given as arguments, in the directory it
# is started in; kestrava is the program under test. Prints COMPREPLY one
# a line, and how the completion is registered.
DRIVER = r'''
kestrava() { "$KESTRAVA" "$@"; }
source "$SCRIPT"
COMP_WORDS=(kestrava "$@")
COMP_CWORD=$#
_kestrava
printf '%s\n' "${COMPREPLY[@]}"
'''


class CompletionTest(BlackBoxTest):

    def complete(self, cwd, *words):
        proc = run_in_session(
            ["bash", "--norc", "--noprofile", "-c", DRIVER, "bash"] +
            list(words), cwd=cwd,
            env=program_env({"KESTRAVA": KESTRAVA, "SCRIPT": SCRIPT}))
        self.assertEqual(proc.stderr, b"", words)
        self.assertEqual(proc.returncode, 0, words)
        return sorted(filter(None, proc.stdout.decode().split("\n")))

    def test_commands_names_and_values(self):
        board = self.new_board()
        elsewhere = os.path.dirname(board)
        first_names = ["Ada", "Bert", "Cora", "Dov", "Finn", "John", "Mara"]
        cases = [
            (("",), ["'*1'", "'*2'", "'*3'", "'*4'", "'*5'", "STATS",
                  "STATSSUBONLY", "UPDATE"]),
            (("st",), ["STATS", "STATSSUBONLY"]),
            (("'*",), ["'*1'", "'*2'", "'*3'", "'*4'", "'*5'"]),
            # Edda Vance's record is deleted: no name of hers.
            (("'*2'", ""), first_names),
            (("'*2'", "j"), ["John"]),
            (("\\*2", "JOHN", "s"), ["Smith"]),
            (("'*2'", "john", ""), ["Smith"]),
            (("'*2'", "JOHN", "SMITH", ""), []),
            (("STATS", "'*'", "b"), ["Bert"]),
            (("STATSSUBONLY", "R.TXT", "'*'", "DOV", ""), ["Petrak"]),
            (("STATS", "R.TXT", "'"), ["'*'"]),
            (("UPDATE", ""), []),
            (("--st",), ["--status"]),
            (("--format", "j"), ["json"]),
            (("--recover", ""), ["finish", "undo"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(board, *words), expected)
        # -C names the board whose callers are offered, wherever the
        # command is typed.
        for words in (("-C", board, "'*1'", "a"),
                      ("--board=" + board, "'*1'", "a"),
                      ("'*1'", "-C" + board, "a")):
            with self.subTest(words=words):
                self.assertEqual(self.complete(elsewhere, *words), ["Ada"])
        self.assertEqual(self.complete(elsewhere, "'*1'", "a"), [])
        os.mkdir(os.path.join(board, "nodes"))
        self.assertEqual(self.complete(board, "-C", "no"), ["nodes/"])

    def test_every_option_of_the_help(self):
        board = self.new_board()
        helped = run_in_session([KESTRAVA, "--help"],
                                env=program_env()).stdout.decode()
        options = set(re.findall(r"(?<![\w-])(--?[a-zA-Z][\w-]*)",
                                 "\n".join(
                                     line.split("  ", 2)[1] if
                                     line.startswith("  -") else ""
                                     for line in helped.splitlines())))
        self.assertIn("--status", options)
        self.assertEqual(set(self.complete(board, "-")), options)

    def test_registered_for_kestrava(self):
        proc = run_in_session(
            ["bash", "--norc", "--noprofile", "-c",
             'source "$SCRIPT"; complete -p kestrava'],
            env=program_env({"SCRIPT": SCRIPT}))
        self.assertEqual(proc.stdout, b"complete -F _kestrava kestrava\n")
