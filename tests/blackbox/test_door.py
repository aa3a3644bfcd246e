# SPDX-License-Identifier: MIT
"""Black-box tests of the door kestshow: each test builds a board in a fresh
temporary directory, runs the door there for one caller and compares the
exact bytes on the caller's line, on standard output and the exit status."""

import fcntl
import os
import pty
import re
import select
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import threading
import time
import tty
import unittest

from harness import recv_within, skip_here

KESTSHOW = os.environ.get("KESTSHOW", "")

# The host's user record: 158 bytes, attributes at 119 (8 = ANSI), the date
# slot at 152 (16-bit), the birthday field at 154 (32-bit), little-endian.
RECORD_SIZE = 158
ATTR_ANSI = 0x08


# What a caller is told in place of a report meant for the sysop.
NOT_AVAILABLE = b"This door is not available right now.\r\n"


def user_record(attributes=0, date_slot=0, record_expiry=0, name=b"CALLER"):
    record = bytearray(b" " * RECORD_SIZE)
    record[0] = len(name)
    record[1:1 + len(name)] = name
    record[119] = attributes
    record[152:154] = struct.pack("<H", date_slot)
    record[154:158] = struct.pack("<i", record_expiry)
    return bytes(record)


def date_file(*day_numbers):
    return b"".join(struct.pack("<i", n) for n in day_numbers)


def dorinfo(port_line=b"COM1"):
    return b"MY BBS\r\nSYSOP\r\nNAME\r\n" + port_line + b"\r\n19200 BAUD\r\n"


def codes(*lines):
    """What standard output receives for the lines: their codes in decimal."""
    return b"".join(str(c).encode() for line in lines for c in line)


def sent(*lines):
    """What the caller's line receives for the lines."""
    return b"".join(line + b"\r\n" for line in lines)


def dos_path(path):
    """The POSIX path as a DOS path: drive letter, capitals and backslashes;
    the door finds the components without regard to case."""
    return "C:" + path.upper().replace("/", "\\")


class DoorTestCase(unittest.TestCase):
    """A board with one caller at user index 1: ANSI, date slot 2."""

    def setUp(self):
        self.assertTrue(KESTSHOW, "KESTSHOW must name the built door")
        # Paths in the control file hold at most 64 characters: the
        # temporary directory (the suite's own below /tmp) is short.
        self._dir = tempfile.TemporaryDirectory(prefix="kd")
        self.root = self._dir.name
        self.line = self.path("line.out")
        self.write("line.out", b"")
        self.write("dorinfo1.def", dorinfo())
        self.write("KESTRAVA.CTL", b"EXTDATEDIR %s\r\nQBBSBBSDIR %s/\r\n" %
                   (self.root.encode(), self.root.encode()))
        self.write("USERS.BBS", user_record(name=b"SYSOP") +
                   user_record(ATTR_ANSI, 2, 146097))
        self.write("KESTRAVA.DAT", date_file(142809, 146097))
        self.write("EXP.ANS", b"Your date: [expdat]\r\n")
        self.write("EXP.ASC", b"plain [expdat]\r\n")

    def tearDown(self):
        self._dir.cleanup()

    def path(self, name):
        return os.path.join(self.root, name)

    def write(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def environment(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("FOSSIL_")}
        env.update(LC_ALL="C.UTF-8", FOSSIL_LOCAL="none",
                   FOSSIL_COM1=self.line)
        for key, value in extra.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def run_door(self, *args, pass_fds=(), **extra):
        """Runs the door without a controlling terminal; returns the line's
        bytes, standard output and the exit status."""
        if not args:
            args = ("1", self.root, "EXP")
        result = subprocess.run(
            [KESTSHOW, *args], cwd=self.root, env=self.environment(**extra),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, start_new_session=True, pass_fds=pass_fds,
            timeout=20)
        self.assertEqual(result.stderr, b"")
        with open(self.line, "rb") as f:
            return f.read(), result.stdout, result.returncode

    def assertShows(self, display, line_bytes, ansi=True):
        """The display file's text reaches the line as line_bytes."""
        self.write("EXP.ANS" if ansi else "EXP.ASC", display)
        self.write("line.out", b"")
        line, out, rc = self.run_door()
        self.assertEqual((line, rc), (line_bytes, 0))
        return out


class DisplayTest(DoorTestCase):
    def test_hi_gives_its_codes_on_standard_output(self):
        out = self.assertShows(b"Hi\r\n", b"Hi\r\n")
        self.assertEqual(out, b"72105")

    def test_every_byte_goes_out_unchanged(self):
        ansi = (b"\x1b[2J\x1b[1;33mGold\x1b[0m\x00\x07\x09\xb0\xdb\xff"
                b" until [expdat]!")
        display = ansi + b"\r\n" + b"\r\n" + b"tail\x1a\r\nnot sent\r\n"
        shown = ansi.replace(b"[expdat]", b"1/1/2000")
        out = self.assertShows(display, sent(shown, b"", b"tail"))
        self.assertEqual(out, codes(shown, b"tail"))

    def test_line_feed_alone_ends_a_line_too(self):
        # Linux line ends: an LF that does not follow a CR ends a line as
        # CR LF does; CR alone still ends one.
        out = self.assertShows(b"one\ntwo\r\n\nthree\rfour",
                               sent(b"one", b"two", b"", b"three", b"four"))
        self.assertEqual(out, codes(b"one", b"two", b"three", b"four"))

    def test_lf_only_display_file_is_read_whole(self):
        # Without the LF rule this file was one line of 255 characters.
        lines = [b"Line %03d [expdat]" % n for n in range(40)]
        shown = [line.replace(b"[expdat]", b"1/1/2000") for line in lines]
        out = self.assertShows(b"\n".join(lines) + b"\n", sent(*shown))
        self.assertEqual(out, codes(*shown))

    def test_ctrl_z_ends_the_file(self):
        self.assertShows(b"a\r\nb\x1a[expdat]\r\nc\r\n", sent(b"a", b"b"))
        self.assertShows(b"\x1aabc\r\n", b"")

    def test_empty_display_file_sends_nothing(self):
        self.write("EXP.ANS", b"")
        self.assertEqual(self.run_door(), (b"", b"", 0))

    def test_only_the_first_marker_of_a_line_is_replaced(self):
        self.assertShows(
            b"[expdat] [expdat] [EXPDAT]\r\n[expdat]\r\n",
            sent(b"1/1/2000 [expdat] [EXPDAT]", b"1/1/2000"))

    def test_lines_are_cut_to_255_characters(self):
        long_line = bytes(range(32, 127)) * 3  # 285 characters
        # The marker near the end makes the line grow past 255; it is cut.
        marked = b"x" * 245 + b"[expdat]"
        out = self.assertShows(long_line + b"\r\n" + marked + b"\r\nend",
                               sent(long_line[:255],
                                    (b"x" * 245 + b"1/1/2000")[:255], b"end"))
        self.assertEqual(out, codes(long_line[:255],
                                    (b"x" * 245 + b"1/1/2000")[:255], b"end"))

    def test_ansi_callers_get_ans_and_others_asc(self):
        for attributes, expected in ((ATTR_ANSI, b"ANS\r\n"),
                                     (0xFF, b"ANS\r\n"),
                                     (0xFF & ~ATTR_ANSI, b"ASC\r\n"),
                                     (0, b"ASC\r\n")):
            with self.subTest(attributes=attributes):
                self.write("USERS.BBS", user_record() +
                           user_record(attributes, 2))
                self.write("EXP.ANS", b"ANS\r\n")
                self.write("EXP.ASC", b"ASC\r\n")
                line, _, rc = self.run_door()
                self.assertEqual((line, rc), (expected, 0))
                self.write("line.out", b"")


class DateTest(DoorTestCase):
    def show_date(self, user, dat=None, control=None):
        self.write("USERS.BBS", user_record() + user)
        if dat is not None:
            self.write("KESTRAVA.DAT", dat)
        if control is not None:
            self.write("KESTRAVA.CTL", control)
        self.write("EXP.ANS", b"[expdat]\r\n")
        self.write("line.out", b"")
        line, out, rc = self.run_door()
        self.assertEqual(rc, 0, out)
        return line[:-2]

    def test_worked_date_values(self):
        for day_number, text in ((142809, b"12/31/1990"),
                                 (142810, b"1/1/1991"),
                                 (142812, b"1/3/1991"),
                                 (142868, b"2/28/1991"),
                                 (142869, b"3/1/1991"),
                                 (143234, b"2/29/1992"),
                                 (143249, b"3/15/1992"),
                                 (146096, b"12/31/1999"),
                                 (146097, b"1/1/2000"),
                                 (999999, b"11/9/4337"),
                                 (0, b"1/3/1600"),
                                 (-1, b"1/2/1600")):
            with self.subTest(day_number=day_number):
                self.assertEqual(
                    self.show_date(user_record(ATTR_ANSI, 1),
                                   date_file(day_number)), text)

    def test_slot_three_reads_bytes_8_to_11(self):
        self.assertEqual(
            self.show_date(user_record(ATTR_ANSI, 3),
                           date_file(142809, 142810, 143234, 146097)),
            b"2/29/1992")

    def test_slot_zero_shows_the_unset_date(self):
        self.assertEqual(self.show_date(user_record(ATTR_ANSI, 0, 146097)),
                         b"1/2/1600")

    def test_without_extdatedir_the_date_is_in_the_record(self):
        control = b"QBBSBBSDIR %s\r\n" % self.root.encode()
        self.assertEqual(
            self.show_date(user_record(ATTR_ANSI, 1, 143234),
                           control=control), b"2/29/1992")

    def test_without_qbbsbbsdir_the_user_file_is_in_the_control_directory(
            self):
        self.write("ctl/KESTRAVA.CTL",
                   b"EXTDATEDIR %s\r\n" % self.root.encode())
        self.write("ctl/USERS.BBS", user_record() +
                   user_record(ATTR_ANSI, 2))
        self.write("EXP.ANS", b"[expdat]\r\n")
        for directory in (self.path("ctl"), self.path("ctl") + "/",
                          dos_path(self.path("ctl")),
                          dos_path(self.path("ctl")) + "\\"):
            with self.subTest(directory=directory):
                self.write("line.out", b"")
                line, _, rc = self.run_door("1", directory, "EXP")
                self.assertEqual((line, rc), (b"1/1/2000\r\n", 0))


class ControlFileTest(DoorTestCase):
    """Two date files tell which EXTDATEDIR line the door used."""

    def setUp(self):
        super().setUp()
        self.write("first/KESTRAVA.DAT", date_file(0, 142809))
        self.write("later/KESTRAVA.DAT", date_file(0, 146097))
        self.write("EXP.ANS", b"[expdat]\r\n")

    def shown_with(self, control):
        self.write("KESTRAVA.CTL", control)
        self.write("line.out", b"")
        line, out, rc = self.run_door()
        return line, out, rc

    def test_control_file_rules(self):
        first = self.path("first").encode()
        later = self.path("later").encode()
        host = b"QBBSBBSDIR " + self.root.encode() + b"\r\n"
        first_dos = dos_path(self.path("first")).encode()
        later_dos = dos_path(self.path("later")).encode()
        cases = [
            (b"EXTDATEDIR " + first + b"\r\n", b"12/31/1990"),
            (b"EXTDATEDIR " + first + b"/\r\n", b"12/31/1990"),
            (b"EXTDATEDIR " + first_dos + b"\r\n", b"12/31/1990"),
            (b"EXTDATEDIR " + first_dos + b"\\\r\n", b"12/31/1990"),
            (b"extdatedir\t " + first + b"\tcomment\r\n", b"12/31/1990"),
            # The key anywhere in the line, in any case.
            (b"Dates: extdatedir " + first_dos + b"\r\n", b"12/31/1990"),
            # The later line wins.
            (b"EXTDATEDIR " + first + b"\r\nEXTDATEDIR " + later + b"\r\n",
             b"1/1/2000"),
            # Lines starting at or below "A" are never read for a key.
            (b"EXTDATEDIR " + first + b"\r\n; EXTDATEDIR " + later +
             b"\r\n EXTDATEDIR " + later + b"\r\n\tEXTDATEDIR " + later +
             b"\r\nAEXTDATEDIR " + later + b"\r\n1EXTDATEDIR " + later +
             b"\r\n\r\n", b"12/31/1990"),
            (b"EXTDATEDIR " + first + b"\r\nBextdatedir " + later_dos +
             b"\r\n", b"1/1/2000"),
        ]
        for control, date in cases:
            with self.subTest(control=control):
                line, out, rc = self.shown_with(host + control)
                self.assertEqual((line, rc), (date + b"\r\n", 0), out)

    def test_the_value_search_starts_at_column_11(self):
        # "BEXTDATEDI" fills columns 1 to 10: the value is the "R" after it.
        line, out, rc = self.shown_with(
            b"QBBSBBSDIR " + self.root.encode() + b"\r\n"
            b"BEXTDATEDIR " + dos_path(self.path("first")).encode() + b"\r\n")
        self.assertEqual((line, rc), (b"", 3))
        self.assertEqual(
            out, b"Error 3: cannot open R\\KESTRAVA.DAT: Not a directory\n")

    def test_a_value_without_a_capital_letter_is_empty(self):
        # The door then looks for \KESTRAVA.DAT at the root.
        line, out, rc = self.shown_with(
            b"QBBSBBSDIR " + self.root.encode() + b"\r\n"
            b"EXTDATEDIR " + self.path("first").lower().encode() + b"x\r\n"
            b"EXTDATEDIR d:\\first\r\n")
        self.assertEqual((line, rc), (b"", 2))
        self.assertEqual(
            out, b"Error 2: cannot open \\KESTRAVA.DAT: "
            b"No such file or directory\n")


class PortTest(DoorTestCase):
    def test_com2_uses_fossil_com2(self):
        self.write("dorinfo1.def", dorinfo(b"COM2"))
        self.write("com2.out", b"")
        line, out, rc = self.run_door(FOSSIL_COM2=self.path("com2.out"))
        self.assertEqual((line, rc), (b"", 0))
        self.assertEqual(self.read("com2.out"), b"Your date: 1/1/2000\r\n")
        self.assertEqual(out, codes(b"Your date: 1/1/2000"))

    def test_local_logons_send_nothing(self):
        for port_line in (b"COM0", b"CO", b"COMx"):
            with self.subTest(port_line=port_line):
                self.write("dorinfo1.def", dorinfo(port_line))
                line, out, rc = self.run_door()
                self.assertEqual((line, out, rc),
                                 (b"", codes(b"Your date: 1/1/2000"), 0))
        self.write("dorinfo1.def", b"MY BBS\r\nSYSOP\r\nNAME\r\n")
        self.assertEqual(self.run_door()[::2], (b"", 0))

    def test_a_capture_file_is_neither_truncated_nor_created(self):
        self.write("line.out", b"earlier caller\r\n")
        line, _, rc = self.run_door()
        self.assertEqual((line, rc),
                         (b"earlier caller\r\nYour date: 1/1/2000\r\n", 0))
        _, out, rc = self.run_door(FOSSIL_LOCAL=self.path("no-such-screen"))
        self.assertEqual(rc, 2, out)
        self.assertFalse(os.path.exists(self.path("no-such-screen")))

    def test_telnet_doubles_iac(self):
        self.write("EXP.ANS", b"\xff\xfe\xff\r\n")
        line, _, rc = self.run_door(FOSSIL_COM1=self.line + ",telnet")
        self.assertEqual((line, rc), (b"\xff\xff\xfe\xff\xff\r\n", 0))

    def test_telnet_doubles_iac_across_blocks(self):
        # Lines of 0xFF far longer than a block of the line's buffer, every
        # one doubled wherever the blocks fall; the codes are of the screen.
        lines = [b"\xff" * 255] * 40 + [b"a\xff"]
        self.write("EXP.ANS", b"\r\n".join(lines) + b"\r\n")
        line, out, rc = self.run_door(FOSSIL_COM1=self.line + ",telnet")
        self.assertEqual(rc, 0)
        self.assertEqual(line, sent(*lines).replace(b"\xff", b"\xff\xff"))
        self.assertEqual(out, codes(*lines))

    def test_socket_passed_as_descriptor(self):
        self.write("EXP.ANS", b"\xffA[expdat]\r\n")
        board, door = socket.socketpair()
        with board, door:
            door.setblocking(False)  # a board's socket may be non-blocking
            _, out, rc = self.run_door(
                pass_fds=(door.fileno(),),
                FOSSIL_COM1="fd:%d,telnet" % door.fileno())
            door.close()
            received = b""
            while chunk := recv_within(board, 4096):
                received += chunk
        self.assertEqual((received, rc), (b"\xff\xffA1/1/2000\r\n", 0))
        self.assertEqual(out, codes(b"\xffA1/1/2000"))

    def test_pty_master_passed_as_descriptor(self):
        # A board that keeps the caller's side of a pty passes the door the
        # master: opened again, a master would be a new pty of its own.
        master, slave = os.openpty()
        try:
            tty.setraw(slave)
            _, _, rc = self.run_door(pass_fds=(master,),
                                     FOSSIL_COM1="fd:%d" % master)
            got = b""
            while select.select([slave], [], [], 0.5)[0]:
                got += os.read(slave, 4096)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual((got, rc), (b"Your date: 1/1/2000\r\n", 0))

    def test_a_line_that_hangs_up_ends_with_an_error(self):
        board, door = socket.socketpair()
        fd = door.fileno()
        with door:
            board.close()
            _, out, rc = self.run_door(pass_fds=(fd,),
                                       FOSSIL_COM1="fd:%d" % fd)
        self.assertEqual(rc, 101)
        self.assertEqual(
            out, b"Error 101: cannot write to the caller's line "
            b"FOSSIL_COM1=fd:%d: Broken pipe\n" % fd)

    def test_a_pty_that_hangs_up_mid_file_ends_with_an_error(self):
        # The caller hangs up part way through a long display: the pty's
        # master side closes, the door's next write gets EIO. Also when the
        # pty is the door's controlling terminal, whose hang-up sends SIGHUP.
        self.write("EXP.ANS", (b"x" * 200 + b"\r\n") * 2000)
        for controlling in (False, True):
            with self.subTest(controlling=controlling):
                master, slave = os.openpty()
                tty.setraw(slave)
                name = os.ttyname(slave)

                def make_controlling():
                    if controlling:
                        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
                door = subprocess.Popen(
                    [KESTSHOW, "1", self.root, "EXP"], cwd=self.root,
                    env=self.environment(FOSSIL_COM1=name),
                    stdin=slave if controlling else subprocess.DEVNULL,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    start_new_session=True, preexec_fn=make_controlling)
                # Hang up once the first thousand characters are in.
                got = b""
                try:
                    deadline = time.monotonic() + 10
                    while len(got) < 1000 and time.monotonic() < deadline:
                        if select.select([master], [], [], 0.5)[0]:
                            got += os.read(master, 4096)
                finally:
                    os.close(master)
                    os.close(slave)
                out, err = door.communicate(timeout=20)
                self.assertEqual(got[:1000],
                                 ((b"x" * 200 + b"\r\n") * 5)[:1000])
                self.assertEqual((door.returncode, err), (101, b""))
                self.assertTrue(out.startswith(b"120" * 992), out[:40])
                # A controlling terminal that hangs up sends SIGHUP, which
                # may come before the failed write.
                reasons = [b"Input/output error"]
                if controlling:
                    reasons.append(b"hung up (SIGHUP)")
                self.assertIn(out[out.rindex(b"\n", 0, len(out) - 1) + 1:],
                              [b"Error 101: cannot write to the caller's line "
                               b"FOSSIL_COM1=%s: %s\n" % (name.encode(), r)
                               for r in reasons])

    def test_line_through_a_fifo_and_a_pty(self):
        expected = b"Your date: 1/1/2000\r\n"
        os.mkfifo(self.path("line.fifo"))
        received = []

        def reader():
            with open(self.path("line.fifo"), "rb") as f:
                received.append(f.read())
        thread = threading.Thread(target=reader)
        thread.start()
        _, _, rc = self.run_door(FOSSIL_COM1=self.path("line.fifo"))
        thread.join(10)
        self.assertEqual((received, rc), ([expected], 0))

        master, slave = os.openpty()
        try:
            tty.setraw(slave)
            _, _, rc = self.run_door(FOSSIL_COM1=os.ttyname(slave))
            self.assertEqual(rc, 0)
            got = b""
            while select.select([master], [], [], 0.5)[0]:
                got += os.read(master, 4096)
                if got == expected:
                    break
            self.assertEqual(got, expected)
        finally:
            os.close(master)
            os.close(slave)


class LocalScreenTest(DoorTestCase):
    """The door's controlling terminal is a real pty, as on a sysop's
    console; the parent reads what the terminal was sent."""

    def run_on_terminal(self, **extra):
        env = self.environment(FOSSIL_LOCAL=None, **extra)
        stdout_path = self.path("stdout.out")
        pid, master = pty.fork()
        if pid == 0:
            try:
                # Raw output so that the bytes arrive as the door wrote them.
                attributes = termios.tcgetattr(0)
                attributes[1] &= ~termios.OPOST
                termios.tcsetattr(0, termios.TCSANOW, attributes)
                if env.get("FOSSIL_COM1") == "CONTROLLING":
                    env["FOSSIL_COM1"] = os.ttyname(0)
                fd = os.open(stdout_path, os.O_WRONLY | os.O_CREAT, 0o644)
                os.dup2(fd, 1)
                os.chdir(self.root)
                os.execve(KESTSHOW, [KESTSHOW, "1", self.root, "EXP"], env)
            finally:
                os._exit(127)
        screen = b""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # EIO once the door has closed the terminal
                break
            if not chunk:
                break
            screen += chunk
        os.close(master)
        _, status = os.waitpid(pid, 0)
        with open(stdout_path, "rb") as f:
            return screen, f.read(), os.waitstatus_to_exitcode(status)

    def test_local_screen_shows_the_display_in_utf8(self):
        self.write("EXP.ANS", b"\x1b[1;31m\xc9\xcd\xbb\x1b[0m [expdat]\x00\r\n")
        screen, out, rc = self.run_on_terminal()
        shown = b"\x1b[1;31m\xc9\xcd\xbb\x1b[0m 1/1/2000\x00"
        self.assertEqual(rc, 0)
        self.assertEqual(screen, "\x1b[1;31m╔═╗\x1b[0m 1/1/2000\x00\r\n"
                         .encode())
        self.assertEqual(self.read("line.out"), shown + b"\r\n")
        self.assertEqual(out, codes(shown))

    def test_a_line_that_is_the_terminal_gets_each_byte_once(self):
        if os.environ.get("KESTRAVA_EMULATED"):
            # qemu-user answers TIOCGSID (tcgetsid) with junk.
            skip_here(self, "cannot be checked under qemu")
        for line in ("fd:0", "CONTROLLING"):
            with self.subTest(line=line):
                screen, out, rc = self.run_on_terminal(FOSSIL_COM1=line)
                self.assertEqual((screen, rc),
                                 (b"Your date: 1/1/2000\r\n", 0))
                self.assertEqual(out, codes(b"Your date: 1/1/2000"))

    def test_no_terminal_shows_nothing_locally(self):
        # run_door starts the door in a session of its own: no terminal.
        line, _, rc = self.run_door(FOSSIL_LOCAL=None)
        self.assertEqual((line, rc), (b"Your date: 1/1/2000\r\n", 0))

    def test_fossil_local_names_the_screen(self):
        self.write("screen.out", b"")
        self.write("EXP.ANS", b"\xdb\r\n")
        for locale, shown in (("C.UTF-8", "█\r\n".encode()),
                              ("C", b"\xdb\r\n")):
            with self.subTest(locale=locale):
                self.write("screen.out", b"")
                self.run_door(FOSSIL_LOCAL=self.path("screen.out"),
                              LC_ALL=locale)
                self.assertEqual(self.read("screen.out"), shown)


class FailureTest(DoorTestCase):
    def assertFails(self, status, *args, **extra):
        line, out, rc = self.run_door(*args, **extra)
        self.assertEqual((line, rc), (b"", status), out)
        self.assertRegex(out, rb"\AError %d: [^\n]+\n\Z" % status)
        return out

    def test_no_drop_file(self):
        os.remove(self.path("dorinfo1.def"))
        out = self.assertFails(2)
        self.assertEqual(
            out, b"Error 2: cannot open dorinfo1.def, DOOR32.SYS, DOOR.SYS "
            b"or CHAIN.TXT: No such file or directory\n")

    def test_failure_rows(self):
        def remove(name):
            return lambda: os.remove(self.path(name))

        def control_in(dates, users):
            return lambda: self.write(
                "KESTRAVA.CTL", b"EXTDATEDIR %s\r\nQBBSBBSDIR %s\r\n" %
                (self.path(dates).encode(), self.path(users).encode()))

        cases = [
            ("control file missing", remove("KESTRAVA.CTL"), 2, ()),
            ("control directory missing", None, 3, ("1", "nodir", "EXP")),
            ("user file missing", remove("USERS.BBS"), 2, ()),
            ("user directory missing", control_in(".", "nodir"), 3, ()),
            ("index beyond the end", None, 100, ("2", ".", "EXP")),
            ("negative index", None, 100, ("-1", ".", "EXP")),
            ("index beyond 16 bits", None, 100, ("65537", ".", "EXP")),
            ("short last record",
             lambda: self.write("USERS.BBS", user_record() + b"x" * 157),
             100, ()),
            ("date file missing", remove("KESTRAVA.DAT"), 2, ()),
            ("date directory missing", control_in("nodir", "."), 3,
             ()),
            ("slot beyond the end",
             lambda: self.write("KESTRAVA.DAT", date_file(1) + b"\0\0\0"),
             100, ()),
            ("display file missing", remove("EXP.ANS"), 2, ()),
            ("display directory missing", None, 3, ("1", ".", "nodir/EXP")),
        ]
        for name, prepare, status, args in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                if prepare:
                    prepare()
                self.assertFails(status, *args)

    def test_a_line_that_cannot_be_opened(self):
        out = self.assertFails(2, FOSSIL_COM1=self.path("no-such-line"))
        self.assertEqual(
            out, b"Error 2: cannot open FOSSIL_COM1=%s: No such file or "
            b"directory\n" % self.path("no-such-line").encode())
        self.assertFails(6, FOSSIL_COM1="fd:9")


class HelpTest(DoorTestCase):
    def test_help_and_version_touch_nothing(self):
        os.remove(self.path("dorinfo1.def"))
        for flag in ("--help", "-h", "--version", "-V"):
            with self.subTest(flag=flag):
                before = sorted(os.listdir(self.root))
                line, out, rc = self.run_door(flag)
                self.assertEqual((line, rc), (b"", 0))
                self.assertEqual(sorted(os.listdir(self.root)), before)
                if flag in ("--help", "-h"):
                    self.assertTrue(out.startswith(
                        b"Usage: kestshow USERINDEX CONTROLDIR SCREENNAME\n"),
                        out)
                    self.assertIn(b"FOSSIL_TIMEOUT", out)
                else:
                    self.assertEqual(
                        out, b"kestshow Tollivar v0.20 by Orvendel\n")


    def test_no_parameters_at_all_is_the_usage(self):
        # A sysop trying the door at a shell: its usage on standard error,
        # the status of a file not found, nothing sent or read.
        self.write("line.out", b"")
        result = subprocess.run(
            [KESTSHOW], cwd=self.root, env=self.environment(),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, start_new_session=True, timeout=20)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertTrue(result.stderr.startswith(
            b"Usage: kestshow USERINDEX CONTROLDIR SCREENNAME\n"), result)
        with open(self.line, "rb") as f:
            self.assertEqual(f.read(), b"")


class StandardOutputTest(DoorTestCase):
    """Nothing meant for the sysop reaches the caller: the codes go to
    standard output only when it is neither a terminal nor the line."""

    def test_a_board_on_stdio_gives_the_caller_the_screen_only(self):
        # The board hands the door its caller's socket as stdin and stdout.
        for line in ("fd:1", "fd:0", "fd:1,telnet"):
            with self.subTest(line=line):
                board, door = socket.socketpair()
                with board, door:
                    proc = subprocess.Popen(
                        [KESTSHOW, "1", self.root, "EXP"], cwd=self.root,
                        env=self.environment(FOSSIL_COM1=line),
                        stdin=door, stdout=door, stderr=subprocess.PIPE,
                        start_new_session=True)
                    door.close()
                    received = b""
                    while chunk := recv_within(board, 4096):
                        received += chunk
                    _, err = proc.communicate(timeout=20)
                self.assertEqual((received, proc.returncode, err),
                                 (b"Your date: 1/1/2000\r\n", 0, b""))

    def on_stdio(self, *args, line="fd:1", stderr_is_line=False, **extra):
        """Runs the door with its stdin and stdout the caller's socket, as
        a board on stdio does; returns what the caller received, standard
        error (None when that is the socket too) and the exit status."""
        board, door = socket.socketpair()
        with board, door:
            proc = subprocess.Popen(
                [KESTSHOW, *(args or ("1", self.root, "EXP"))],
                cwd=self.root, env=self.environment(FOSSIL_COM1=line, **extra),
                stdin=door, stdout=door,
                stderr=door if stderr_is_line else subprocess.PIPE,
                start_new_session=True)
            door.close()
            received = b""
            while chunk := recv_within(board, 65536):
                received += chunk
            _, err = proc.communicate(timeout=20)
        return received, err, proc.returncode

    def test_a_board_on_stdio_never_sends_the_caller_the_report(self):
        # The report is the sysop's: on standard error when standard output
        # is the caller's line; in the log beside the drop file when
        # standard error is too, the caller told in one plain line.
        report = b'Error 100: user index "abc" is not a number'
        for line in ("fd:1", "fd:0", "fd:0,telnet"):
            with self.subTest(line=line):
                self.assertEqual(self.on_stdio("abc", self.root, "EXP",
                                               line=line),
                                 (b"", report + b"\n", 100))
        self.assertFalse(os.path.exists(self.path("KESTSHOW.LOG")))
        self.assertEqual(self.on_stdio("abc", self.root, "EXP",
                                       stderr_is_line=True),
                         (NOT_AVAILABLE, None, 100))
        self.assertRegex(self.read("KESTSHOW.LOG"),
                         rb"\A\d\d/\d\d/\d\d \d\d:\d\d  " +
                         re.escape(report) + rb"\r\n\Z")
        # A failure during the display, once the line is open: a caller
        # who stops reading.
        screen = (b"x" * 78 + b"\r\n") * 40000
        self.write("EXP.ANS", screen)
        board, door = socket.socketpair()
        with board, door:
            proc = subprocess.Popen(
                [KESTSHOW, "1", self.root, "EXP"], cwd=self.root,
                env=self.environment(FOSSIL_COM1="fd:1", FOSSIL_TIMEOUT="1"),
                stdin=subprocess.DEVNULL, stdout=door, stderr=subprocess.PIPE,
                start_new_session=True)
            door.close()
            _, err = proc.communicate(timeout=20)
            received = b""
            while chunk := recv_within(board, 65536):
                received += chunk
        self.assertEqual((proc.returncode, err),
                         (101, b"Error 101: cannot write to the caller's line "
                          b"FOSSIL_COM1=fd:1: nothing taken for 1 second\n"))
        self.assertTrue(screen.startswith(received))

    def test_a_board_on_a_pty_gives_the_caller_the_screen_only(self):
        # The caller's pty is the door's stdin, stdout, stderr and
        # controlling terminal.
        for index, status in (("1", 0), ("abc", 100)):
            with self.subTest(index=index):
                master, slave = os.openpty()
                try:
                    tty.setraw(slave)
                    proc = subprocess.Popen(
                        [KESTSHOW, index, self.root, "EXP"], cwd=self.root,
                        env=self.environment(FOSSIL_COM1="fd:0"),
                        stdin=slave, stdout=slave, stderr=slave,
                        start_new_session=True,
                        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY,
                                                       0))
                    proc.wait(timeout=20)
                    got = b""
                    while select.select([master], [], [], 0.3)[0]:
                        got += os.read(master, 4096)
                finally:
                    os.close(master)
                    os.close(slave)
                self.assertEqual(
                    (got, proc.returncode),
                    (b"Your date: 1/1/2000\r\n" if status == 0
                     else NOT_AVAILABLE, status))

    def run_from_terminal(self, index):
        """Runs the door by hand with standard output a terminal: what the
        terminal showed, the exit status and standard error."""
        master, slave = os.openpty()
        try:
            tty.setraw(slave)
            proc = subprocess.Popen(
                [KESTSHOW, index, self.root, "EXP"], cwd=self.root,
                env=self.environment(), stdin=subprocess.DEVNULL,
                stdout=slave, stderr=subprocess.PIPE,
                start_new_session=True)
            _, err = proc.communicate(timeout=20)
            got = b""
            while select.select([master], [], [], 0.2)[0]:
                got += os.read(master, 4096)
        finally:
            os.close(master)
            os.close(slave)
        return got, proc.returncode, err

    def test_a_terminal_gets_no_codes(self):
        # Run by hand from a terminal, with the line a capture file.
        got, returncode, err = self.run_from_terminal("1")
        self.assertEqual((got, returncode, err), (b"", 0, b""))
        self.assertEqual(self.read("line.out"), b"Your date: 1/1/2000\r\n")

    def test_a_terminal_gets_the_report(self):
        # Run by hand: the terminal is the sysop's, not the caller's line.
        got, returncode, err = self.run_from_terminal("abc")
        self.assertEqual(
            (got, returncode, err),
            (b'Error 100: user index "abc" is not a number\n', 100, b""))

    def test_codes_still_go_to_a_pipe_or_a_file(self):
        line, out, rc = self.run_door()
        self.assertEqual((out, rc), (codes(b"Your date: 1/1/2000"), 0))
        # The line a capture file that standard output also names.
        with open(self.line, "ab") as capture:
            proc = subprocess.run(
                [KESTSHOW, "1", self.root, "EXP"], cwd=self.root,
                env=self.environment(), stdin=subprocess.DEVNULL,
                stdout=capture, stderr=subprocess.PIPE,
                start_new_session=True, timeout=20)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        self.assertEqual(self.read("line.out"),
                         b"Your date: 1/1/2000\r\n" * 2)


class StalledLineTest(DoorTestCase):
    """A line that stops taking bytes, or hangs up, ends the door with the
    hang-up report and status 101."""

    def setUp(self):
        super().setUp()
        # Far more than a socket buffers.
        self.write("EXP.ANS", (b"x" * 78 + b"\r\n") * 40000)

    def start(self, door, line_suffix="", **extra):
        return subprocess.Popen(
            [KESTSHOW, "1", self.root, "EXP"], cwd=self.root,
            env=self.environment(
                FOSSIL_COM1="fd:%d%s" % (door.fileno(), line_suffix),
                **extra),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, start_new_session=True,
            pass_fds=(door.fileno(),))

    def report(self, out):
        return out[out.rindex(b"\n", 0, len(out) - 1) + 1:]

    def test_a_line_that_stops_reading_ends_within_the_timeout(self):
        for seconds, wanted in (("1", b"1 second"), ("2", b"2 seconds")):
            with self.subTest(seconds=seconds):
                board, door = socket.socketpair()
                fd = door.fileno()
                with board, door:
                    started = time.monotonic()
                    proc = self.start(door, FOSSIL_TIMEOUT=seconds)
                    out, err = proc.communicate(timeout=20)
                    took = time.monotonic() - started
                self.assertEqual((proc.returncode, err), (101, b""))
                self.assertEqual(
                    self.report(out),
                    b"Error 101: cannot write to the caller's line "
                    b"FOSSIL_COM1=fd:%d: nothing taken for %s\n" %
                    (fd, wanted))
                self.assertGreaterEqual(took, int(seconds))
                self.assertLess(took, int(seconds) + 8)

    def test_the_codes_are_of_what_a_stalled_socket_took(self):
        # However the door gathers its sends, the codes stop at the last
        # byte the caller got whole; half of a doubled 0xFF is no byte.
        line = bytes(range(32, 256)) + b"\xff" * 31
        self.write("EXP.ANS", (line + b"\r\n") * 4000)
        for telnet in (False, True):
            with self.subTest(telnet=telnet):
                board, door = socket.socketpair()
                with board, door:
                    proc = self.start(door, ",telnet" if telnet else "",
                                      FOSSIL_TIMEOUT="1")
                    out, err = proc.communicate(timeout=20)
                    board.setblocking(False)
                    received = b""
                    try:
                        while chunk := board.recv(1 << 20):
                            received += chunk
                    except BlockingIOError:
                        pass
                self.assertEqual((proc.returncode, err), (101, b""))
                if telnet:
                    whole = bytearray()
                    i = 0
                    while i < len(received):
                        if received[i] == 0xFF:
                            if i + 1 == len(received):
                                break  # the first half of a pair
                            self.assertEqual(received[i + 1], 0xFF)
                            i += 1
                        whole.append(received[i])
                        i += 1
                    received = bytes(whole)
                self.assertLess(len(received), len(line) * 4000)
                # The line ends, of which the screen has no other CR or LF,
                # have no codes.
                self.assertEqual(out[:out.rindex(b"\n", 0, len(out) - 1)],
                                 codes(received.replace(b"\r", b"")
                                       .replace(b"\n", b"")))

    def test_sighup_ends_the_door_at_once(self):
        for timeout in ("60", "0"):
            with self.subTest(timeout=timeout):
                board, door = socket.socketpair()
                fd = door.fileno()
                with board, door:
                    proc = self.start(door, FOSSIL_TIMEOUT=timeout)
                    # Wait until the door is held up by the full socket.
                    received = recv_within(board, 65536)
                    time.sleep(0.3)
                    if timeout == "0":
                        # No limit: still waiting well past a second.
                        time.sleep(2)
                        self.assertIsNone(proc.poll())
                    started = time.monotonic()
                    proc.send_signal(signal.SIGHUP)
                    out, err = proc.communicate(timeout=20)
                    took = time.monotonic() - started
                    board.setblocking(False)
                    try:
                        while chunk := board.recv(1 << 20):
                            received += chunk
                    except BlockingIOError:
                        pass
                self.assertEqual((proc.returncode, err), (101, b""))
                self.assertLess(took, 5)
                self.assertEqual(
                    self.report(out),
                    b"Error 101: cannot write to the caller's line "
                    b"FOSSIL_COM1=fd:%d: hung up (SIGHUP)\n" % fd)
                # Nothing was sent after the signal: far less than the file.
                self.assertLess(len(received), 1 << 20)


    def test_sighup_ends_the_door_while_standard_output_is_full(self):
        # The board stopped reading the door's standard output as well: the
        # codes and the report get a second after the signal, no more.
        self.write("line.out", b"")
        read_end, write_end = os.pipe()
        try:
            proc = subprocess.Popen(
                [KESTSHOW, "1", self.root, "EXP"], cwd=self.root,
                env=self.environment(FOSSIL_TIMEOUT="0"),
                stdin=subprocess.DEVNULL, stdout=write_end,
                stderr=subprocess.PIPE, start_new_session=True)
            os.close(write_end)
            write_end = -1
            # Until the pipe is full and the door waits on it: the line
            # stops growing.
            deadline = time.monotonic() + 10
            size = -1
            while time.monotonic() < deadline:
                time.sleep(0.3)
                if size == os.path.getsize(self.line) > 0:
                    break
                size = os.path.getsize(self.line)
            self.assertIsNone(proc.poll())
            started = time.monotonic()
            proc.send_signal(signal.SIGHUP)
            proc.wait(timeout=20)
            took = time.monotonic() - started
            err = proc.stderr.read()
            proc.stderr.close()
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        self.assertEqual((proc.returncode, err), (101, b""))
        self.assertLess(took, 5)
        # Nothing like the whole screen went out.
        self.assertLess(os.path.getsize(self.line), 40000 * 80 // 2)


class LinuxLineEndTest(DoorTestCase):
    def test_lf_only_dorinfo_names_the_port(self):
        self.write("dorinfo1.def", b"MY BBS\nSYSOP\nNAME\nCOM2\n19200 BAUD\n")
        self.write("com2.out", b"")
        line, out, rc = self.run_door(FOSSIL_COM2=self.path("com2.out"))
        self.assertEqual((line, rc), (b"", 0))
        self.assertEqual(self.read("com2.out"), b"Your date: 1/1/2000\r\n")

    def test_lf_only_control_file(self):
        self.write("dates/KESTRAVA.DAT", date_file(0, 143234))
        self.write("KESTRAVA.CTL", b"QBBSBBSDIR %s\nEXTDATEDIR %s\n" %
                   (self.root.encode(), self.path("dates").encode()))
        line, _, rc = self.run_door()
        self.assertEqual((line, rc), (b"Your date: 2/29/1992\r\n", 0))

    def test_mixed_line_ends(self):
        # CR LF, LF alone and CR alone in one file each end one line.
        self.write("dorinfo1.def", b"MY BBS\r\nSYSOP\nNAME\rCOM2\n19200\r\n")
        self.write("dates/KESTRAVA.DAT", date_file(0, 143234))
        self.write("KESTRAVA.CTL", b"; comment\nQBBSBBSDIR %s\r\n\n"
                   b"EXTDATEDIR %s\n" %
                   (self.root.encode(), self.path("dates").encode()))
        self.write("EXP.ANS", b"a\nb [expdat]\r\n\nc\rd\r\n")
        self.write("com2.out", b"")
        line, out, rc = self.run_door(FOSSIL_COM2=self.path("com2.out"))
        self.assertEqual((line, rc), (b"", 0), out)
        self.assertEqual(self.read("com2.out"),
                         sent(b"a", b"b 2/29/1992", b"", b"c", b"d"))

    def test_crlf_files_read_as_before(self):
        self.assertShows(b"a\r\n\r\nb\r\n", sent(b"a", b"", b"b"))
        self.assertShows(b"a\rb\r", sent(b"a", b"b"))


class UserIndexTest(DoorTestCase):
    def test_an_index_that_is_not_a_number_is_refused(self):
        for index in ("abc", "1x", "-1", "+1", "1.0", "", " ", "0x1"):
            with self.subTest(index=index):
                line, out, rc = self.run_door(index, self.root, "EXP")
                self.assertEqual((line, rc), (b"", 100))
                self.assertEqual(out, b'Error 100: user index "%s" is not '
                                 b'a number\n' % index.encode())

    def test_leading_blanks_and_zeros_are_a_number(self):
        for index in ("1", "  1", "001"):
            with self.subTest(index=index):
                self.write("line.out", b"")
                line, _, rc = self.run_door(index, self.root, "EXP")
                self.assertEqual((line, rc), (b"Your date: 1/1/2000\r\n", 0))


class PosixControlValueTest(DoorTestCase):
    """A POSIX value begins at the first "/" or capital letter at or after
    column 11, whichever comes first."""

    def test_posix_values(self):
        self.write("dates/KESTRAVA.DAT", date_file(0, 143234))
        self.write("host/USERS.BBS", user_record() +
                   user_record(ATTR_ANSI, 2))
        dates = self.path("dates").encode()
        host = self.path("host").encode()
        cases = [
            b"EXTDATEDIR=%s\r\nQBBSBBSDIR=%s\r\n" % (dates, host),
            b"EXTDATEDIR=%s/\r\nQbbsBbsDir=%s/\r\n" % (dates, host),
            b"The extdatedir: %s\r\nThe qbbsbbsdir: %s\r\n" % (dates, host),
            b"EXTDATEDIR x%s\r\nQBBSBBSDIR \t%s\r\n" % (dates, host),
        ]
        for control in cases:
            with self.subTest(control=control):
                self.write("KESTRAVA.CTL", control)
                self.write("line.out", b"")
                line, out, rc = self.run_door()
                self.assertEqual((line, rc),
                                 (b"Your date: 2/29/1992\r\n", 0), out)


class NotARegularFileTest(DoorTestCase):
    """A FIFO or a device where a file belongs never holds the door up: it
    is refused with access denied (5), and nothing is sent."""

    FILES = ("dorinfo1.def", "KESTRAVA.CTL", "USERS.BBS", "KESTRAVA.DAT",
             "EXP.ANS")

    def test_a_fifo_in_place_of_each_file(self):
        for name in self.FILES:
            with self.subTest(name=name):
                os.remove(self.path(name))
                os.mkfifo(self.path(name))
                try:
                    line, out, rc = self.run_door()
                finally:
                    os.remove(self.path(name))
                    self.setUp()
                self.assertEqual((line, rc), (b"", 5), out)
                self.assertTrue(out.startswith(b"Error 5: cannot open "), out)
                self.assertTrue(out.endswith(b"FIFO, not a regular file\n"),
                                out)

    def test_a_device_in_place_of_each_file(self):
        for name in self.FILES:
            for device in ("/dev/zero", "/dev/null"):
                with self.subTest(name=name, device=device):
                    os.remove(self.path(name))
                    os.symlink(device, self.path(name))
                    try:
                        line, out, rc = self.run_door()
                    finally:
                        os.remove(self.path(name))
                        self.setUp()
                    self.assertEqual((line, rc), (b"", 5), out)
                    self.assertTrue(
                        out.endswith(b"character device, not a regular "
                                     b"file\n"), out)

    def test_a_fifo_line_without_a_reader_ends_within_the_timeout(self):
        os.mkfifo(self.path("line.fifo"))
        started = time.monotonic()
        _, out, rc = self.run_door(FOSSIL_COM1=self.path("line.fifo"),
                                   FOSSIL_TIMEOUT="1")
        self.assertEqual(rc, 101)
        self.assertLess(time.monotonic() - started, 9)
        self.assertEqual(
            out, b"Error 101: cannot write to the caller's line FOSSIL_COM1=%s:"
            b" nothing taken for 1 second\n" % self.path("line.fifo").encode())

    def test_a_line_in_a_missing_directory_is_path_not_found(self):
        line, out, rc = self.run_door(
            FOSSIL_COM1=self.path("nodir/line"))
        self.assertEqual((line, rc), (b"", 3))
        self.assertEqual(
            out, b"Error 3: cannot open FOSSIL_COM1=%s: Not a directory\n" %
            self.path("nodir/line").encode())


if __name__ == "__main__":
    unittest.main()
