# SPDX-License-Identifier: MIT
"""What the next run does with the journal of a run that was killed part
way, when the board lived on in between: another program posted, the journal
came from another board, the control file spells a directory differently,
the journal was damaged, or a link was planted where it is created."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

from harness import (BlackBoxTest, append, need_command, read_file,
                     read_log, run_kestrava, run_killed_at_write, write_file)
from test_faults import LOCK_HOLDER

JOURNAL = "KESTRAVA.JNL"
BAD = "KESTRAVA.BAD"
SWEEP = ("UPDATE",)
REPORT = ("STATS", "REPORT.TXT")


class RecoveryTest(BlackBoxTest):

    def setUp(self):
        need_command(self, "strace", "strace")

    def killed_mid_change(self, args, changed, **options):
        """A board whose run of `args` was killed at a data write or a sync
        with its journal left and the file `changed` already written; the
        board and the Result."""
        for call in ("pwrite64", "fdatasync"):
            for n in range(1, 40):
                board = self.new_board(**options)
                killed = run_killed_at_write(board, n, args, call=call)
                if killed.status == 0:
                    break
                if JOURNAL in killed.after and changed in killed.changed:
                    return board, killed
        self.fail("no kill point leaves %s written under a journal" % changed)

    def assertFinishedAs(self, board, clean):
        """The next sweep finishes the interrupted change on `board`: its
        files end as `clean`'s, where the change ran whole and the other
        program then did its work, and the base is sound."""
        result = run_kestrava(board, *SWEEP)
        self.assertEqual(result.status, 0, result)
        self.assertIn(b"Finished an interrupted change", result.stdout)
        for name in ("MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS",
                     "MSGTXT.BBS", "USERS.BBS"):
            self.assertEqual(read_file(board, name), read_file(clean, name),
                             name)
        self.assertEqual(run_kestrava(board, "--check").status, 0)

    def assertRefused(self, result, *phrases):
        self.assertEqual(result.status, 3, result)
        self.assertTrue(result.stderr.startswith(b"kestrava: "), result)
        for phrase in phrases:
            self.assertIn(phrase, result.stderr)

    def test_a_post_made_after_the_crash_is_kept_and_the_change_finished(self):
        board, _ = self.killed_mid_change(SWEEP, "MSGTXT.BBS")
        # Another writer posts once the lock is free: its text lands past
        # the end the interrupted change left whole. Undoing would cut it
        # off; the change is finished from the journal instead.
        later = b"\x05Later" + bytes(250)
        append(board, "MSGTXT.BBS", later)
        clean = self.new_board()
        self.assertEnds(run_kestrava(clean, *SWEEP))
        result = run_kestrava(board, *REPORT)
        self.assertEqual(result.status, 0, result)
        self.assertIn(b"Finished an interrupted change that others could "
                      b"already see, as KESTRAVA.JNL recorded", result.stdout)
        self.assertNotIn(JOURNAL, result.after)
        for name in ("MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS",
                     "USERS.BBS"):
            self.assertEqual(read_file(board, name), read_file(clean, name),
                             name)
        self.assertEqual(read_file(board, "MSGTXT.BBS"),
                         read_file(clean, "MSGTXT.BBS") + later)
        # Its lines are logged as a run never stopped logs them, then the
        # line that says it was finished; nobody is due any more.
        log = read_log(board)
        told = log.index(b"Warning msg written to: ")
        self.assertLess(told, log.index(b"Finished an interrupted change"))
        self.assertEqual(log.count(b"Warning msg written to: "),
                         read_log(clean).count(b"Warning msg written to: "))
        again = run_kestrava(board, *SWEEP)
        self.assertEnds(again)
        self.assertNotIn(b"msg written to", again.stdout)

    def test_a_post_after_the_totals_finishes_the_change(self):
        # Killed once the base was whole (the totals written) and before
        # USERS.BBS was finished; then a tosser posts a whole message on
        # top. Undoing would cut its post off; the change is finished, its
        # callers' records written from the journal, the post kept.
        import struct

        def tosser_posts(board):
            info = bytearray(read_file(board, "MSGINFO.BBS"))
            text = read_file(board, "MSGTXT.BBS")
            headers = read_file(board, "MSGHDR.BBS")
            number = struct.unpack_from("<h", info, 2)[0] + 1
            header = bytearray(headers[-187:])
            struct.pack_into("<hHh", header, 0, number, 0, 0)
            struct.pack_into("<Hh", header, 8, len(text) // 256, 1)
            append(board, "MSGTXT.BBS", b"\x05Later" + bytes(250))
            append(board, "MSGHDR.BBS", bytes(header))
            append(board, "MSGIDX.BBS", struct.pack("<hB", number, 1))
            append(board, "MSGTOIDX.BBS", bytes([5]) + b"Later" + b" " * 30)
            for at in (2, 4, 6):
                value = struct.unpack_from("<h", info, at)[0] + 1
                struct.pack_into("<h", info, at, value)
            write_file(board, "MSGINFO.BBS", bytes(info))

        for n in range(1, 40):
            board = self.new_board()
            before = read_file(board, "MSGINFO.BBS")
            killed = run_killed_at_write(board, n, SWEEP)
            self.assertNotEqual(killed.status, 0, "no kill point fits")
            if (JOURNAL in killed.after and
                    read_file(board, "MSGINFO.BBS") != before and
                    "USERS.BBS" not in killed.changed):
                break
        tosser_posts(board)
        clean = self.new_board()
        self.assertEnds(run_kestrava(clean, *SWEEP))
        tosser_posts(clean)
        self.assertFinishedAs(board, clean)

    def test_a_deletion_under_the_lock_after_the_totals_finishes_the_change(
            self):
        # An MK-style deletion of an older message once the change's totals
        # were on the disk: the totals are the deleter's, built on the
        # change's (its highest number stays). Writing the old totals back
        # would leave them counting a deleted message; the rest of the
        # change is written instead and the totals stay the deleter's.
        def prepared(board):
            self.assertEnds(run_kestrava(board, "*1", "JOHN", "SMITH", "+30"))

        def mk_delete(board):
            header = bytearray(read_file(board, "MSGHDR.BBS"))
            header[24] |= 0x01
            write_file(board, "MSGHDR.BBS", bytes(header))
            index = bytearray(read_file(board, "MSGIDX.BBS"))
            index[0:2] = b"\xff\xff"
            write_file(board, "MSGIDX.BBS", bytes(index))
            to = bytearray(read_file(board, "MSGTOIDX.BBS"))
            to[0:36] = bytes([11]) + b"* Deleted *" + b" " * 24
            write_file(board, "MSGTOIDX.BBS", bytes(to))
            info = bytearray(read_file(board, "MSGINFO.BBS"))
            for at in (4, 6):
                value = int.from_bytes(info[at:at + 2], "little") - 1
                info[at:at + 2] = value.to_bytes(2, "little")
            write_file(board, "MSGINFO.BBS", bytes(info))

        for n in range(1, 60):
            board = self.new_board()
            prepared(board)
            before_info = read_file(board, "MSGINFO.BBS")
            killed = run_killed_at_write(board, n, SWEEP, call="fdatasync")
            if killed.status == 0:
                self.fail("no kill point leaves the totals written")
            if (JOURNAL in killed.after and
                    read_file(board, "MSGINFO.BBS") != before_info):
                break
        mk_delete(board)
        clean = self.new_board()
        prepared(clean)
        self.assertEnds(run_kestrava(clean, *SWEEP))
        mk_delete(clean)
        self.assertFinishedAs(board, clean)

    def test_a_post_within_the_end_the_change_meant_is_never_cut(self):
        # Killed before its text reached the file, or between two pieces
        # of a long text: another writer's post lands where the change's
        # text would have gone, and the file stays shorter than the change
        # meant to leave it.
        for callers, n in ((5, 1), (3000, 2)):
            with self.subTest(callers=callers, killed_at_write=n):
                board = self.new_board(callers=callers)
                killed = run_killed_at_write(board, n, SWEEP)
                self.assertIn(JOURNAL, killed.after)
                self.assertEqual(read_file(board, "MSGHDR.BBS"),
                                 killed.before["MSGHDR.BBS"])
                append(board, "MSGTXT.BBS", b"\x05Later" + bytes(250))
                text = read_file(board, "MSGTXT.BBS")
                result = run_kestrava(board, *REPORT)
                self.assertRefused(
                    result, b"another program has changed MSGTXT.BBS",
                    b"that the change did not write",
                    b"nothing was undone and the journal is kept")
                self.assertEqual(read_file(board, "MSGTXT.BBS"), text)
                self.assertIn(JOURNAL, os.listdir(board))

    def test_a_record_written_after_the_crash_is_never_overwritten(self):
        board, killed = self.killed_mid_change(SWEEP, "USERS.BBS")
        users = bytearray(read_file(board, "USERS.BBS"))
        at = next(i for i in range(len(users))
                  if users[i] != killed.before["USERS.BBS"][i])
        # The BBS writes the caller's record back at log-off, with bytes
        # neither the change nor the board had there.
        users[at] ^= 0x55
        write_file(board, "USERS.BBS", bytes(users))
        result = run_kestrava(board, *SWEEP)
        self.assertRefused(result, b"another program has changed USERS.BBS",
                           b"that neither it nor the change wrote")
        self.assertEqual(read_file(board, "USERS.BBS"), bytes(users))
        self.assertIn(JOURNAL, os.listdir(board))

    def test_the_sysop_recovers_a_refused_change_in_one_direction(self):
        # Refused because the BBS wrote a caller's record over the change's:
        # --recover applies the sysop's direction to every file that is
        # still the change's, leaves the BBS's file as it is, says so per
        # file, and the board runs again.
        for direction, done, base in (
                ("undo", b"put back as before the change", "before"),
                ("finish", b"already holds the change", "after")):
            with self.subTest(direction=direction):
                board, killed = self.killed_mid_change(SWEEP, "USERS.BBS")
                users = bytearray(read_file(board, "USERS.BBS"))
                at = next(i for i in range(len(users))
                          if users[i] != killed.before["USERS.BBS"][i])
                users[at] ^= 0x55
                write_file(board, "USERS.BBS", bytes(users))
                check = run_kestrava(board, "--check")
                self.assertIn(b"kestrava --recover", check.stdout)
                self.assertNotIn(b"remove KESTRAVA.JNL", check.stdout)
                refused = run_kestrava(board, *SWEEP)
                self.assertRefused(refused, b"kestrava --recover undo")
                result = run_kestrava(board, "--recover", direction)
                self.assertEqual(result.status, 0, result)
                self.assertIn(b"the sysop asked", result.stdout)
                self.assertIn(b"USERS.BBS: left as it is: another program "
                              b"has changed it", result.stdout)
                self.assertIn(b"MSGHDR.BBS: " + done, result.stdout)
                self.assertNotIn(JOURNAL, os.listdir(board))
                self.assertEqual(read_file(board, "USERS.BBS"), bytes(users))
                clean = self.new_board()
                if base == "after":
                    self.assertEnds(run_kestrava(clean, *SWEEP))
                self.assertEqual(read_file(board, "MSGHDR.BBS"),
                                 read_file(clean, "MSGHDR.BBS"))
                self.assertIn(b"as the sysop asked", read_log(board))
                self.assertEnds(run_kestrava(board, *REPORT))
        nothing = run_kestrava(self.new_board(), "--recover", "undo")
        self.assertEqual(nothing.status, 2, nothing)
        self.assertIn(b"there is nothing to do", nothing.stderr)
        wrong = run_kestrava(self.new_board(), "--recover", "both")
        self.assertEqual(wrong.status, 2, wrong)

    def test_a_journal_cut_by_hand_is_never_taken_as_cut_short(self):
        # The files already hold the change; the journal was cut to 100
        # bytes, which no power loss does (it cuts at a sector's bound): it
        # is set aside, and nothing is written (no notice is sent again
        # without the flags that go with it).
        board, killed = self.killed_mid_change(SWEEP, "USERS.BBS")
        with open(os.path.join(board, JOURNAL), "r+b") as journal:
            journal.truncate(100)
        files = {name: read_file(board, name)
                 for name in ("USERS.BBS", "MSGHDR.BBS", "MSGINFO.BBS")}
        result = run_kestrava(board, *SWEEP)
        self.assertRefused(result, b"KESTRAVA.JNL is damaged",
                           b"is now KESTRAVA.BAD")
        for name, data in files.items():
            self.assertEqual(read_file(board, name), data, name)
        self.assertTrue(os.path.exists(os.path.join(board, BAD)))

    def test_torn_power_loss_images_are_no_damage(self):
        # What a power loss leaves of unsynced writes: sectors never
        # written read as zeroes, a file cut at a sector's bound. Neither is
        # another program's work, and neither blocks the board.
        board = self.new_board(callers=300)
        before = {name: read_file(board, name)
                  for name in ("MSGTXT.BBS", "MSGHDR.BBS", "USERS.BBS")}
        killed = run_killed_at_write(board, 1, SWEEP, call="fdatasync")
        self.assertIn(JOURNAL, killed.after)
        # The journal's sync never came: its last sectors unwritten.
        journal = bytearray(read_file(board, JOURNAL))
        cut = len(journal) // 512 * 512
        write_file(board, JOURNAL, bytes(journal[:cut]))
        result = run_kestrava(board, *REPORT)
        self.assertEqual(result.status, 0, result)
        self.assertNotIn(BAD, os.listdir(board))
        self.assertNotIn(b"Undid", read_log(board))
        for name, data in before.items():
            self.assertEqual(read_file(board, name), data, name)

        # The text was written, not synced: a sector of it came back zero.
        board, killed = self.killed_mid_change(SWEEP, "MSGTXT.BBS",
                                               callers=300)
        text = bytearray(read_file(board, "MSGTXT.BBS"))
        old = len(killed.before["MSGTXT.BBS"])
        at = (old + 511) // 512 * 512
        self.assertLess(at + 512, len(text))
        text[at:at + 512] = bytes(512)
        write_file(board, "MSGTXT.BBS", bytes(text))
        result = run_kestrava(board, *REPORT)
        self.assertEqual(result.status, 0, result)
        self.assertIn(b"Undid an interrupted change", read_log(board))
        self.assertEqual(read_file(board, "MSGTXT.BBS"),
                         killed.before["MSGTXT.BBS"])

    def test_a_crafted_journal_that_would_empty_users_bbs_is_set_aside(self):
        # A journal of the release before (format 3, FNV-1a hashes, laid out
        # here by hand) whose hashes all hold, naming USERS.BBS with an old
        # length of 0 or one record less: an "undo" would empty the file or
        # cut a caller off. No change of this program alters USERS.BBS's
        # length: it is set aside, and nothing is written.
        import struct

        def fnv(data):
            h = 0xcbf29ce484222325
            for byte in data:
                h = ((h ^ byte) * 0x100000001b3) & 0xffffffffffffffff
            return h

        def crafted(board, old_length):
            path = os.path.join(board, "USERS.BBS")
            users = read_file(board, "USERS.BBS")
            st = os.stat(path)
            host = os.path.realpath(path).encode()
            body = b""
            for name in (b"USERS.BBS", host):
                body += struct.pack("<H", len(name)) + name
            body += struct.pack("<QQQQI", st.st_dev, st.st_ino, old_length,
                                len(users), 1)
            body += struct.pack("<QII", old_length, len(users) - old_length, 0)
            for at in range(old_length, len(users), 256):
                body += struct.pack("<Q", fnv(users[at:min(at + 256,
                                                           len(users))]))
            journal = bytearray(b"KJ\x03" + bytes(16) + body)
            struct.pack_into("<Q", journal, 3, len(journal) + 8)
            struct.pack_into("<Q", journal, 11, fnv(journal[:11]))
            return bytes(journal) + struct.pack("<Q", fnv(journal))

        for old_length in (0, 158 * 7):
            with self.subTest(old_length=old_length):
                board = self.new_board()
                users = read_file(board, "USERS.BBS")
                write_file(board, JOURNAL, crafted(board, old_length))
                result = run_kestrava(board, *SWEEP)
                self.assertRefused(result, b"KESTRAVA.JNL is damaged",
                                   b"USERS.BBS: a change never alters its "
                                   b"length", b"is now KESTRAVA.BAD")
                self.assertEqual(read_file(board, "USERS.BBS"), users)

    def test_a_journal_from_another_board_is_refused(self):
        crashed, _ = self.killed_mid_change(SWEEP, "MSGTXT.BBS")
        board = self.new_board()
        write_file(board, JOURNAL, read_file(crashed, JOURNAL))
        result = run_kestrava(board, *SWEEP)
        self.assertRefused(result, b"which is none of this board's files",
                           b"nothing was undone and the journal is kept")
        self.assertEqual(
            [n for n in result.changed if n != "KESTRAVA.LOG"], [])
        check = run_kestrava(board, "--check")
        self.assertIn(b"a journal copied from another board?", check.stdout)

    def test_a_directory_spelled_differently_is_the_same_directory(self):
        clean = self.new_board(external=True)
        self.assertEqual(run_kestrava(clean, *REPORT).status, 0)
        board, _ = self.killed_mid_change(REPORT, "KESTRAVA.DAT",
                                          external=True)
        control = read_file(board, "KESTRAVA.CTL")
        spelled = ("C:" + board.replace("/", "\\")).encode()
        self.assertIn(spelled, control)
        respelled = board.replace("/", "\\").lower().encode()
        write_file(board, "KESTRAVA.CTL", control.replace(spelled, respelled))
        result = run_kestrava(board, *REPORT)
        self.assertEqual(result.status, 0, result)
        self.assertIn(b"Undid an interrupted change", read_log(board))
        for name in ("USERS.BBS", "KESTRAVA.DAT", "REPORT.TXT"):
            self.assertEqual(read_file(board, name), read_file(clean, name),
                             name)

    def test_a_damaged_journal_is_set_aside_and_every_command_stops(self):
        board, killed = self.killed_mid_change(SWEEP, "MSGTXT.BBS")
        journal = bytearray(read_file(board, JOURNAL))
        journal[len(journal) // 2] ^= 0x01
        write_file(board, JOURNAL, bytes(journal))
        files = {name: read_file(board, name) for name in killed.changed
                 if name not in (JOURNAL, "KESTRAVA.LOG")}
        result = run_kestrava(board, *SWEEP)
        self.assertRefused(result, b"KESTRAVA.JNL is damaged",
                           b"is now KESTRAVA.BAD")
        self.assertNotIn(JOURNAL, os.listdir(board))
        self.assertEqual(read_file(board, BAD), bytes(journal))
        for name, data in files.items():
            self.assertEqual(read_file(board, name), data, name)
        for args in (SWEEP, REPORT):
            with self.subTest(args=args):
                again = run_kestrava(board, *args)
                self.assertRefused(again, b"KESTRAVA.BAD is a damaged journal")
        check = run_kestrava(board, "--check")
        self.assertEqual(check.status, 3)
        self.assertIn(b"then remove KESTRAVA.BAD", check.stdout)
        os.remove(os.path.join(board, BAD))
        self.assertEqual(run_kestrava(board, *REPORT).status, 0)

    def test_the_journal_is_never_made_through_a_planted_link(self):
        board = self.new_board()
        os.chmod(os.path.join(board, "USERS.BBS"), 0o600)
        outside = tempfile.mkdtemp(prefix="kestrava-")
        self.addCleanup(shutil.rmtree, outside, ignore_errors=True)
        target = os.path.join(outside, "copy")
        os.symlink(target, os.path.join(board, JOURNAL))
        result = run_kestrava(board, *SWEEP)
        self.assertNotEqual(result.status, 0)
        self.assertIn(b"KESTRAVA.JNL", result.stderr)
        self.assertFalse(os.path.exists(target))
        self.assertTrue(os.path.islink(os.path.join(board, JOURNAL)))

    def plant(self, board, name, kind):
        """Puts a link to a file outside, a link that leads nowhere, a
        directory or a FIFO at `name`; the outside file's path, or None."""
        path = os.path.join(board, name)
        if kind == "directory":
            os.mkdir(path)
            return None
        if kind == "FIFO":
            os.mkfifo(path)
            return None
        outside = tempfile.mkdtemp(prefix="kestrava-")
        self.addCleanup(shutil.rmtree, outside, ignore_errors=True)
        target = os.path.join(outside, "file")
        if kind == "link":
            write_file(outside, "file", b"KJ\x03")
        os.symlink(target, path)
        return target

    def test_a_name_planted_as_the_journal_is_never_followed(self):
        # What a link points to would read as a journal cut short (which is
        # emptied and removed): neither it nor the name is touched, and every
        # command that changes the board stops until the sysop removes it.
        for name, said in ((JOURNAL, b"not a journal of this program"),
                           (BAD, b"not a journal set aside by this program")):
            for kind, what in (("link", b"a symbolic link"),
                               ("dangling", b"a symbolic link"),
                               ("directory", b"a directory"),
                               ("FIFO", b"a FIFO")):
                with self.subTest(name=name, kind=kind):
                    board = self.new_board()
                    target = self.plant(board, name, kind)
                    result = run_kestrava(board, *SWEEP)
                    self.assertRefused(result, name.encode() + b" is " + what,
                                       said)
                    self.assertEqual(
                        [n for n in result.changed if n != "KESTRAVA.LOG"], [])
                    if kind == "link":
                        self.assertEqual(read_file(os.path.dirname(target),
                                                   "file"), b"KJ\x03")
                    if kind == "dangling":
                        self.assertFalse(os.path.lexists(target))
                    check = run_kestrava(board, "--check")
                    self.assertEqual(check.status, 3, check)
                    self.assertIn(name.encode() + b": " + what, check.stdout)

    def test_the_unlock_request_is_never_made_through_a_planted_link(self):
        board = self.new_board()
        outside = tempfile.mkdtemp(prefix="kestrava-")
        self.addCleanup(shutil.rmtree, outside, ignore_errors=True)
        target = os.path.join(outside, "copy")
        link = os.path.join(board, "MBUNLOCK.NOW")
        os.symlink(target, link)
        holder = subprocess.Popen(
            [sys.executable, "-c", LOCK_HOLDER,
             os.path.join(board, "MSGINFO.BBS"), "flock"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline(), b"locked\n")
        result = run_kestrava(board, *SWEEP, env={"KESTRAVA_LOCK_WAIT": "1"})
        self.assertEqual(result.status, 3, result)
        self.assertFalse(os.path.exists(target))
        self.assertTrue(os.path.islink(link))

    def test_the_journal_has_the_permissions_of_the_user_file(self):
        # 0o660 is more than a usual umask lets through.
        for mode in (0o600, 0o660):
            with self.subTest(mode=oct(mode)):
                board = self.new_board()
                os.chmod(os.path.join(board, "USERS.BBS"), mode)
                for n in range(1, 10):
                    run_killed_at_write(board, n, SWEEP)
                    path = os.path.join(board, JOURNAL)
                    if os.path.exists(path):
                        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode),
                                         mode)
                        break
                else:
                    self.fail("no journal left")
