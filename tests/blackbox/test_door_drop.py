# SPDX-License-Identifier: MIT
"""Black-box tests of the door's drop files (dorinfo1.def, DOOR32.SYS,
DOOR.SYS and --dropfile), its markers [expdat], [daysleft] and [name], a
caller's line in UTF-8, and date slots with the high bit set."""

import datetime
import os
import select
import socket
import struct
import subprocess
import time
import tty
import unittest

import harness
from harness import recv_within
from test_door import (ATTR_ANSI, KESTSHOW, DoorTestCase, codes, date_file,
                       dorinfo, sent, user_record)


def door32(comm_type, handle, position):
    """A DOOR32.SYS as the published description lays it out."""
    return (b"%s\r\n%s\r\n38400\r\nMy BBS 1.0\r\n%s\r\nJohn Smith\r\n"
            b"Johnny\r\n100\r\n58\r\n1\r\n1\r\n" %
            (comm_type, handle, position))


def door_sys(port, record):
    """The 52 lines of DOOR.SYS: the port on line 1, the user file's record
    number on line 26 (and a constant expiration date on line 25)."""
    lines = [b"Y"] * 52
    lines[0] = port
    lines[24] = b"01/01/99"
    lines[25] = record
    return b"\r\n".join(lines) + b"\r\n"


def chain_txt(user, port):
    """CHAIN.TXT as WWIV writes it on Linux: the user number first, the com
    port on line 21; the lines that WWIV ends with WriteLine (the baud rate
    here) end in CR LF, the others in LF alone."""
    return (user + b"\nJOHNNY\nJohn Smith\n\n31\nM\n      0.00\n01/01/93\n"
            b"80\n25\n10\n0\n0\n1\n1\n    3540.00\n/srv/wwiv/gfiles\n"
            b"/srv/wwiv/data\nnode1.log\n38400\r\n" + port +
            b"\nMy BBS\nSysop\n50000\n60\n0\n0\n0\n0\n8N1\n38400\n0\nN\nN\n"
            b"N\n0\n0\n")


def read_available(fd, wait=0.5):
    got = b""
    while select.select([fd], [], [], wait)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return got


class DropFileTestCase(DoorTestCase, harness.BlackBoxTest):
    """The board of DoorTestCase (the caller at index 1 sees 1/1/2000, the
    sysop at index 0 has no date slot and sees 1/2/1600) without its
    dorinfo1.def."""

    def setUp(self):
        super().setUp()
        os.remove(self.path("dorinfo1.def"))
        self.write("EXP.ANS", b"\xffA [expdat]\r\n")

    def run_with_line(self, args, line_kind, line_env=None, drop=None,
                      name="DOOR32.SYS", **extra):
        """Runs the door with the caller's line a pty or a socket; the drop
        file is written with the line's descriptor for %d. Returns what the
        caller received, standard output and the exit status."""
        if line_kind == "pty":
            board, door = os.openpty()
            tty.setraw(door)
            tty.setraw(board)
            line_fd = door
        else:
            board_socket, door_socket = socket.socketpair()
            board, door = board_socket.fileno(), door_socket.fileno()
            line_fd = door
        try:
            if drop is not None:
                self.write(name, drop.replace(b"%d", str(line_fd).encode()))
            env = {}
            if line_env is not None:
                env["FOSSIL_COM1"] = line_env(line_fd)
            env.update(extra)
            _, out, rc = self.run_door(*args, pass_fds=(line_fd,), **env)
            if line_kind == "pty":
                got = read_available(board)
            else:
                door_socket.close()
                got = b""
                while chunk := recv_within(board_socket, 65536):
                    got += chunk
        finally:
            if line_kind == "pty":
                os.close(board)
                os.close(door)
            else:
                board_socket.close()
                door_socket.close()
        return got, out, rc


class DropFileKindTest(DropFileTestCase):
    def test_each_kind_on_a_pty_and_on_a_socket(self):
        shown = b"\xffA 1/1/2000\r\n"
        doubled = b"\xff\xffA 1/1/2000\r\n"
        cases = [
            # kind, drop file, its name, the line, FOSSIL_COM1, received
            ("dorinfo1.def", dorinfo(), "dorinfo1.def", "pty",
             lambda fd: "fd:%d" % fd, shown),
            ("dorinfo1.def", dorinfo(), "dorinfo1.def", "socket",
             lambda fd: "fd:%d,telnet" % fd, doubled),
            ("DOOR.SYS", door_sys(b"COM1:", b"2"), "DOOR.SYS", "pty",
             lambda fd: "fd:%d" % fd, shown),
            ("DOOR.SYS", door_sys(b"COM1:", b"2"), "door.sys", "socket",
             lambda fd: "fd:%d,telnet" % fd, doubled),
            # A serial handle is written as it is, a telnet socket gets
            # 0xFF doubled; FOSSIL_COM1 has no say.
            ("DOOR32.SYS serial", door32(b"1", b"%d", b"2"), "DOOR32.SYS",
             "pty", None, shown),
            ("DOOR32.SYS serial", door32(b"1", b"%d", b"2"), "DOOR32.SYS",
             "socket", None, shown),
            ("DOOR32.SYS telnet", door32(b"2", b"%d", b"2"), "door32.sys",
             "socket", None, doubled),
        ]
        for kind, drop, name, line_kind, line_env, received in cases:
            with self.subTest(kind=kind, line=line_kind):
                # dorinfo1.def names no record: the index is given.
                index = "1" if name == "dorinfo1.def" else "-"
                try:
                    got, out, rc = self.run_with_line(
                        (index, self.root, "EXP"), line_kind, line_env, drop,
                        name)
                finally:
                    os.remove(self.path(name))
                self.assertEqual((got, rc), (received, 0), out)
                self.assertEqual(out, codes(b"\xffA 1/1/2000"))

    def test_the_forms_that_name_standard_output(self):
        # A board that runs doors on standard input and output gives the
        # door no handle: WWIV's and Synchronet's comm type 0 (whatever
        # line 2 says), ENiGMA's handle -1, OpenDoors' COM0: forms, and
        # CHAIN.TXT's com port 0. The screen goes to standard output as
        # it is, 0xFF not doubled, and no codes go with it.
        cases = [
            ("DOOR32.SYS", door32(b"0", b"0", b"2")),
            ("DOOR32.SYS", door32(b"0", b"7", b"2")),
            ("DOOR32.SYS", door32(b"1", b"-1", b"2")),
            ("door32.sys", door32(b"2", b"-1", b"2")),
            ("DOOR.SYS", door_sys(b"COM0:", b"2")),
            ("DOOR.SYS", door_sys(b"COM0", b"2")),
            ("door.sys", door_sys(b"COM0:STDIO", b"2")),
            ("CHAIN.TXT", chain_txt(b"2", b"0")),
        ]
        for name, drop in cases:
            with self.subTest(name=name, first_lines=drop[:16]):
                self.write(name, drop)
                try:
                    line, out, rc = self.run_door("-", self.root, "EXP")
                finally:
                    os.remove(self.path(name))
                self.assertEqual((line, out, rc),
                                 (b"", b"\xffA 1/1/2000\r\n", 0))

    def test_a_socket_that_door_sys_names(self):
        # COM0:SOCKETn: descriptor n, a telnet socket.
        board, door = socket.socketpair()
        with board, door:
            self.write("DOOR.SYS", door_sys(b"COM0:SOCKET%d" % door.fileno(),
                                            b"2"))
            _, out, rc = self.run_door("-", self.root, "EXP",
                                       pass_fds=(door.fileno(),))
            door.close()
            received = b""
            while chunk := recv_within(board, 65536):
                received += chunk
        self.assertEqual(
            (received, out, rc),
            (b"\xff\xffA 1/1/2000\r\n", codes(b"\xffA 1/1/2000"), 0))

    def test_door_sys_port_goes_through_fossil_com(self):
        self.write("DOOR.SYS", door_sys(b"COM2:", b"2"))
        self.write("com2.out", b"")
        line, _, rc = self.run_door("-", self.root, "EXP",
                                    FOSSIL_COM2=self.path("com2.out"))
        self.assertEqual((line, rc), (b"", 0))
        self.assertEqual(self.read("com2.out"), b"\xffA 1/1/2000\r\n")

    def test_dorinfo_comes_first_then_door32_then_door_sys(self):
        self.write("EXP.ANS", b"[expdat]\r\n")
        self.write("com2.out", b"")
        self.write("com3.out", b"")
        extra = dict(FOSSIL_COM2=self.path("com2.out"),
                     FOSSIL_COM3=self.path("com3.out"))
        self.write("DOOR.SYS", door_sys(b"COM3:", b"2"))
        self.assertEqual(self.run_door(**extra)[2], 0)
        self.write("DOOR32.SYS", door32(b"0", b"0", b"2"))
        self.assertEqual(self.run_door(**extra)[2], 0)
        self.write("dorinfo1.def", dorinfo(b"COM2"))
        self.assertEqual(self.run_door(**extra)[2], 0)
        # DOOR.SYS's COM3, DOOR32.SYS's standard output, then
        # dorinfo1.def's COM2.
        self.assertEqual((self.read("com3.out"), self.read("com2.out")),
                         (b"1/1/2000\r\n", b"1/1/2000\r\n"))

    def test_a_drop_file_left_from_an_earlier_call_is_passed_over(self):
        # A board writes its drop files afresh for each caller; one of
        # another kind left an hour before loses to this call's, as in
        # OpenDoors. Files of one call keep the order above.
        self.write("EXP.ANS", b"[expdat]\r\n")
        extra = dict(FOSSIL_COM2=self.path("com2.out"),
                     FOSSIL_COM3=self.path("com3.out"))
        for stale, fresh, port in (("dorinfo1.def", "DOOR.SYS", "com3.out"),
                                   ("DOOR.SYS", "dorinfo1.def", "com2.out")):
            with self.subTest(stale=stale):
                self.write("com2.out", b"")
                self.write("com3.out", b"")
                self.write("dorinfo1.def", dorinfo(b"COM2"))
                self.write("DOOR.SYS", door_sys(b"COM3:", b"2"))
                an_hour_ago = time.time() - 3600
                os.utime(self.path(stale), (an_hour_ago, an_hour_ago))
                self.assertEqual(self.run_door(**extra)[2], 0)
                self.assertEqual(self.read(port), b"1/1/2000\r\n")
                other = "com2.out" if port == "com3.out" else "com3.out"
                self.assertEqual(self.read(other), b"")
                os.remove(self.path("dorinfo1.def"))
                os.remove(self.path("DOOR.SYS"))

    def test_a_drop_file_that_cannot_be_read_is_never_passed_over(self):
        self.write("DOOR.SYS", door_sys(b"COM1:", b"2"))
        os.mkfifo(self.path("DOOR32.SYS"))
        line, out, rc = self.run_door("-", self.root, "EXP")
        self.assertEqual((line, rc), (b"", 5))
        self.assertTrue(out.startswith(b"Error 5: cannot open DOOR32.SYS"),
                        out)

    def test_the_report_keeps_off_a_socket_that_door32_names(self):
        # The board runs the door on its socket (stdin and stdout) and names
        # it in DOOR32.SYS: a report before the line is open goes to
        # standard error, as with FOSSIL_COMn=fd:1; so does one about a
        # line of DOOR32.SYS after the handle.
        cases = [
            (door32(b"2", b"1", b"2"), "abc",
             b'Error 100: user index "abc" is not a number\n'),
            (door32(b"2", b"1", b"x"), "-",
             b'Error 100: line 5 of DOOR32.SYS: user record position "x" is '
             b'not a number\n'),
        ]
        for drop, index, report in cases:
            with self.subTest(index=index):
                self.write("DOOR32.SYS", drop)
                board, door = socket.socketpair()
                with board, door:
                    proc = subprocess.Popen(
                        [KESTSHOW, index, self.root, "EXP"], cwd=self.root,
                        env=self.environment(FOSSIL_COM1=None), stdin=door,
                        stdout=door, stderr=subprocess.PIPE,
                        start_new_session=True)
                    door.close()
                    received = b""
                    while chunk := recv_within(board, 65536):
                        received += chunk
                    _, err = proc.communicate(timeout=20)
                self.assertEqual((received, err, proc.returncode),
                                 (b"", report, 100))


class DropFileOptionTest(DropFileTestCase):
    def setUp(self):
        super().setUp()
        self.write("EXP.ANS", b"[expdat]\r\n")

    def test_dropfile_names_the_file(self):
        self.write("node2/DOOR32.SYS", door32(b"0", b"0", b"2"))
        self.write("node2/door.sys", door_sys(b"COM1:", b"2"))
        self.write("node2/DORINFO2.DEF", dorinfo())
        self.write("node2/drop.txt", door_sys(b"COM1:", b"2"))
        for option in (("--dropfile", self.path("node2/door.sys")),
                       ("--dropfile=" + self.path("node2/door.sys"),),
                       ("--dropfile", self.path("node2/drop.txt"))):
            with self.subTest(option=option):
                self.write("line.out", b"")
                line, out, rc = self.run_door(*option, "-", self.root, "EXP")
                self.assertEqual((line, rc), (b"1/1/2000\r\n", 0), out)
        # DOOR32.SYS there: the door's standard output.
        self.write("line.out", b"")
        line, out, rc = self.run_door("-", self.root, "EXP", "--dropfile",
                                      self.path("node2/DOOR32.SYS"))
        self.assertEqual((line, out, rc), (b"", b"1/1/2000\r\n", 0))
        # A dorinfo file by any node's name, with the index given.
        self.write("line.out", b"")
        line, out, rc = self.run_door("--dropfile",
                                      self.path("node2/DORINFO2.DEF"), "1",
                                      self.root, "EXP")
        self.assertEqual((line, rc), (b"1/1/2000\r\n", 0), out)

    def test_dropfile_errors(self):
        missing_dir = self.path("node9/DOOR.SYS")
        missing = self.path("DOOR.SYS")
        cases = [
            (("--dropfile", missing_dir, "-", self.root, "EXP"), 3,
             b"Error 3: cannot open %s: Not a directory\n" %
             missing_dir.encode()),
            (("--dropfile", missing, "-", self.root, "EXP"), 2,
             b"Error 2: cannot open %s: No such file or directory\n" %
             missing.encode()),
            (("-", self.root, "EXP", "--dropfile"), 2,
             b"Error 2: --dropfile needs the drop file's path\n"),
        ]
        for args, status, report in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_door(*args), (b"", report, status))

    def test_the_command_lines_index_wins(self):
        self.write("DOOR32.SYS", door32(b"0", b"0", b"2"))
        self.write("DOOR.SYS", door_sys(b"COM1:", b"2"))
        # DOOR32.SYS has the caller on standard output, DOOR.SYS on COM1
        # (line.out), with the codes on standard output.
        for drop, shown in (("DOOR32.SYS", lambda text: text + b"\r\n"),
                            ("DOOR.SYS", codes)):
            with self.subTest(drop=drop):
                # The file names record 2 (index 1, 1/1/2000); the command
                # line's 0 is the sysop, who has no date (and no ANSI).
                self.write("line.out", b"")
                _, out, rc = self.run_door("--dropfile", self.path(drop), "0",
                                           self.root, "EXP")
                self.assertEqual((out, rc), (shown(b"plain 1/2/1600"), 0))
                _, out, rc = self.run_door("--dropfile", self.path(drop), "-",
                                           self.root, "EXP")
                self.assertEqual((out, rc), (shown(b"1/1/2000"), 0))

    def test_dash_with_dorinfo_asks_for_the_index(self):
        self.write("dorinfo1.def", dorinfo())
        line, out, rc = self.run_door("-", self.root, "EXP")
        self.assertEqual((line, out, rc),
                         (b"", b"Error 100: dorinfo1.def names no user record:"
                          b" give the caller's user index\n", 100))
        # A board that writes DOOR.SYS beside it (EleBBS): the caller's
        # record and port are DOOR.SYS's; an index given still takes
        # dorinfo1.def's port.
        self.write("DOOR.SYS", door_sys(b"COM2:", b"2"))
        self.write("com2.out", b"")
        line, out, rc = self.run_door("-", self.root, "EXP",
                                      FOSSIL_COM2=self.path("com2.out"))
        self.assertEqual((line, out, rc), (b"", codes(b"1/1/2000"), 0))
        self.assertEqual(self.read("com2.out"), b"1/1/2000\r\n")
        line, out, rc = self.run_door("1", self.root, "EXP",
                                      FOSSIL_COM2=self.path("com2.out"))
        self.assertEqual((line, rc), (b"1/1/2000\r\n", 0), out)

    def test_a_record_past_the_end_of_the_user_file(self):
        users = self.path("USERS.BBS")
        for drop, data in (("DOOR32.SYS", door32(b"2", b"9", b"3")),
                           ("DOOR.SYS", door_sys(b"COM1:", b"3"))):
            with self.subTest(drop=drop):
                self.write(drop, data)
                line, out, rc = self.run_door("-", self.root, "EXP")
                self.assertEqual(
                    (line, out, rc),
                    (b"", b"Error 100: cannot read user record 3 (named by "
                     b"%s) of %s/USERS.BBS\n" % (drop.encode(),
                                                 self.root.encode()), 100))
                os.remove(self.path(drop))
        self.assertTrue(os.path.exists(users))


class HostileDropFileTest(DropFileTestCase):
    """A drop file that is not what it should be ends the door with a
    failed read (100) and a report that quotes at most 20 characters of the
    field, without control codes; nothing reaches the caller."""

    def test_hostile_drop_files(self):
        mb = b"7" * (1 << 20)
        binary = bytes(range(256)) * 16
        cases = [
            ("DOOR32.SYS", b"",
             b"cannot read line 1 (comm type) of DOOR32.SYS: the file has 0 "
             b"lines"),
            ("DOOR32.SYS", b"2\r\n5\r\n38400\r\n",
             b"cannot read line 5 (user record position) of DOOR32.SYS: the "
             b"file has 3 lines"),
            ("DOOR32.SYS", binary,
             b'line 1 of DOOR32.SYS: comm type "??????????" is not 0, 1 or '
             b'2'),
            ("DOOR32.SYS", door32(mb, b"0", b"2"),
             b'line 1 of DOOR32.SYS: comm type "77777777777777777777..." is '
             b'not 0, 1 or 2'),
            ("DOOR32.SYS", door32(b"2", mb, b"2"),
             b'line 2 of DOOR32.SYS: handle "77777777777777777777..." is not'
             b' a descriptor number'),
            ("DOOR32.SYS", door32(b"2", b"9", b"\x1b[2J" + mb),
             b'line 5 of DOOR32.SYS: user record position "?[2J777777777777'
             b'7777..." is not a number'),
            ("DOOR32.SYS", door32(b"2", b"9", b"-2"),
             b'line 5 of DOOR32.SYS: user record position "-2" is not a '
             b'number'),
            ("DOOR.SYS", b"COM1:\r\n" * 25,
             b"cannot read line 26 (user record number) of DOOR.SYS: the "
             b"file has 25 lines"),
            ("DOOR.SYS", door_sys(b"COM1:", b"0"),
             b'line 26 of DOOR.SYS: user record number "0" is not a record '
             b'(they count from 1)'),
            ("DOOR.SYS", door_sys(b"COM1:", mb),
             b'line 26 of DOOR.SYS: user record number "7777777777777777777'
             b'7..." is not a number'),
            ("DOOR.SYS", door_sys(mb, b"2"),
             b'line 1 of DOOR.SYS: comm port "77777777777777777777..." is '
             b'not COM0: to COM999:, COM0:STDIO or COM0:SOCKETn'),
            ("DOOR.SYS", binary,
             b'line 1 of DOOR.SYS: comm port "??????????" is not COM0: to '
             b'COM999:, COM0:STDIO or COM0:SOCKETn'),
        ]
        for name, data, report in cases:
            with self.subTest(name=name, report=report):
                self.write(name, data)
                line, out, rc = self.run_door("-", self.root, "EXP")
                os.remove(self.path(name))
                self.assertEqual((line, rc), (b"", 100), out)
                self.assertTrue(out.startswith(b"Error 100: " + report), out)
                self.assertLess(len(out), 200)
                self.assertRegex(out, rb"\AError 100: [ -~]+\n\Z")

    def test_a_descriptor_that_is_not_open(self):
        self.write("DOOR32.SYS", door32(b"2", b"57", b"2"))
        line, out, rc = self.run_door("-", self.root, "EXP")
        self.assertEqual((line, out, rc),
                         (b"", b"Error 6: cannot open DOOR32.SYS socket handle"
                          b" 57: Bad file descriptor\n", 6))


class MarkerTest(DropFileTestCase):
    def setUp(self):
        super().setUp()
        self.write("dorinfo1.def", dorinfo())

    def shown(self, display, day_number=146097, name=b"John Smith",
              when=harness.NOW):
        self.write("USERS.BBS", user_record() +
                   user_record(ATTR_ANSI, 2, name=name))
        self.write("KESTRAVA.DAT", date_file(0, day_number))
        self.write("EXP.ANS", display)
        self.write("line.out", b"")
        env = harness.program_env(self.environment(LC_ALL=None))
        proc = harness.run_in_session(
            harness.faketime_command(KESTSHOW, ["1", self.root, "EXP"], when),
            timeout=20, cwd=self.root, env=env, stdin=subprocess.DEVNULL)
        self.assertEqual((proc.stderr, proc.returncode), (b"", 0),
                         proc.stdout)
        line = self.read("line.out")
        self.assertEqual(proc.stdout, codes(*line.split(b"\r\n")))
        return line

    def test_days_left_and_name(self):
        today = harness.mkboard.day_number(harness.TODAY)  # 3/3/1993
        in_45 = today + 45
        self.assertEqual(
            self.shown(b"[name], [daysleft] days to [expdat].\r\n", in_45),
            b"John Smith, 45 days to 4/17/1993.\r\n")
        for day_number, words in (
                (today, b"0"), (today - 3, b"-3"),
                (-1, b"NEW USER -- NO EXPIRATION DATE"),
                (1000000, b"NEW USER -- NO EXPIRATION DATE"),
                (0, b"EXPIRED USER"),
                (999999, b"No Expiration Date - Permanent User")):
            with self.subTest(day_number=day_number):
                self.assertEqual(self.shown(b"<[daysleft]>\r\n", day_number),
                                 b"<" + words + b">\r\n")
        # Another day, another count.
        self.assertEqual(
            self.shown(b"[daysleft]\r\n", in_45,
                       when=harness.NOW + datetime.timedelta(days=40)),
            b"5\r\n")

    def test_each_marker_once_per_line(self):
        self.assertEqual(
            self.shown(b"[name] [name] [daysleft] [daysleft] [expdat] "
                       b"[expdat] [NAME] [DaysLeft]\r\n[name]\r\n",
                       harness.mkboard.day_number(harness.TODAY) + 10),
            b"John Smith [name] 10 [daysleft] 3/13/1993 [expdat] [NAME] "
            b"[DaysLeft]\r\nJohn Smith\r\n")
        # A name that holds a marker is not replaced again, and its control
        # codes never reach a terminal.
        self.assertEqual(
            self.shown(b"[name] [expdat]\r\n", name=b"[expdat]\x1b[2J\x07"),
            b"[expdat]?[2J? 1/1/2000\r\n")

    def test_lines_are_cut_to_255_characters(self):
        line = b"x" * 240 + b"[daysleft] [name]"
        self.assertEqual(
            self.shown(line + b"\r\n", -1),
            (b"x" * 240 + b"NEW USER -- NO EXPIRATION DATE John Smith")[:255]
            + b"\r\n")


class Utf8LineTest(DropFileTestCase):
    def setUp(self):
        super().setUp()
        self.write("dorinfo1.def", dorinfo())
        self.display = b"\x1b[1;31m\xc9\xcd\xbb\x1b[0m [expdat]\xff\x00\x07"
        self.write("EXP.ANS", self.display + b"\r\n")

    def test_utf8_to_a_pty(self):
        master, slave = os.openpty()
        try:
            tty.setraw(slave)
            tty.setraw(master)
            _, out, rc = self.run_door(FOSSIL_COM1=os.ttyname(slave),
                                       FOSSIL_CHARSET="utf8")
            got = read_available(master)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual(rc, 0)
        self.assertEqual(
            got, "\x1b[1;31m╔═╗\x1b[0m 1/1/2000\u00a0\x00\x07\r\n".encode())
        # The codes are the display's, in code page 437.
        self.assertEqual(out, codes(self.display.replace(b"[expdat]",
                                                         b"1/1/2000")))

    def test_utf8_on_a_telnet_socket_and_the_default(self):
        for charset, received in (
                ("UTF-8", "\x1b[1;31m╔═╗\x1b[0m 1/1/2000\u00a0\x00\x07\r\n"
                 .encode()),
                (None, self.display.replace(b"[expdat]", b"1/1/2000")
                 .replace(b"\xff", b"\xff\xff") + b"\r\n"),
                ("cp437", self.display.replace(b"[expdat]", b"1/1/2000")
                 .replace(b"\xff", b"\xff\xff") + b"\r\n")):
            with self.subTest(charset=charset):
                got, _, rc = self.run_with_line(
                    ("1", self.root, "EXP"), "socket",
                    lambda fd: "fd:%d,telnet" % fd, FOSSIL_CHARSET=charset)
                self.assertEqual((got, rc), (received, 0))


class DateSlotTest(DropFileTestCase):
    """The door reads the date slot unsigned, 1 to 65535."""

    def setUp(self):
        super().setUp()
        self.write("dorinfo1.def", dorinfo())
        self.write("EXP.ANS", b"[expdat]\r\n")

    def test_slot_32769_reads_record_32769(self):
        dates = bytearray(date_file(*([142809] * 32770)))
        dates[32768 * 4:32769 * 4] = struct.pack("<i", 143234)
        self.write("KESTRAVA.DAT", bytes(dates))
        for slot, shown in ((32769, b"2/29/1992\r\n"),
                            (32768, b"12/31/1990\r\n")):
            with self.subTest(slot=slot):
                self.write("USERS.BBS", user_record() +
                           user_record(ATTR_ANSI, slot))
                self.write("line.out", b"")
                line, out, rc = self.run_door()
                self.assertEqual((line, rc), (shown, 0), out)

    def test_a_high_slot_past_the_end_is_a_short_read(self):
        self.write("KESTRAVA.DAT", date_file(*([142809] * 32770)))
        self.write("USERS.BBS", user_record() +
                   user_record(ATTR_ANSI, 65535))
        line, out, rc = self.run_door()
        self.assertEqual(
            (line, out, rc),
            (b"", b"Error 100: cannot read date slot 65535 of %s\\KESTRAVA.DAT"
             b"\n" % self.root.encode(), 100))


if __name__ == "__main__":
    unittest.main()
