# SPDX-License-Identifier: MIT
"""Black-box tests of the door started as each board of the family starts
it on Linux, with its drop files written line for line as the board writes
them (Synchronet's xtrn_sec.cpp, ENiGMA's core/dropfile.js, WWIV's
bbs/dropfile.cpp, Mystic's and EleBBS's DOOR32.SYS and DOOR.SYS): the
caller on a socket handed over, on a pseudo-terminal that is the door's
standard input and output, or on a serial line. What the caller receives
is compared byte for byte: the date, no text meant for the sysop, 0xFF
doubled only where the board does not escape it."""

import fcntl
import os
import socket
import subprocess
import termios
import time
import tty
import unittest

import harness
from harness import recv_within
from test_door import KESTSHOW, NOT_AVAILABLE, codes
from test_door_drop import DropFileTestCase, read_available

# Box characters and 0xFF in code page 437, as a display file holds them.
SCREEN = b"\x1b[1;33m\xda\xc4\xbf\xff [expdat]\x1b[0m\r\n"
SHOWN = SCREEN.replace(b"[expdat]", b"1/1/2000")
# The same on a raw telnet socket.
SHOWN_ON_TELNET = SHOWN.replace(b"\xff", b"\xff\xff")

# The caller is user 2 (record 2, index 1) on node 1 unless told otherwise.


def synchronet_door32(comm_type, handle, node=1):
    """Synchronet's DOOR32.SYS for a native door: comm type 0 and handle
    -1 for its stdio doors, 2 and the socket otherwise; lines end in LF
    alone, as it writes them for native programs."""
    return (b"%d\n%d\n38400\nSynchronet BBS for Linux  Version 3.20a\n2\n"
            b"John Smith\nJohnny\n50\n60\n1\n%d\n" % (comm_type, handle, node))


def synchronet_dorinfo():
    """Synchronet's DORINFOn.DEF (in capitals, LF alone): COM1 for every
    remote caller."""
    return (b"MY BBS\nSYSOP\n\nCOM1\n38400 BAUD,N,8,1\n0\nJOHNNY\n\nANYTOWN\n"
            b"1\n50\n60\n")


def enigma_door32(node=1):
    """ENiGMA's door32.sys: always telnet with no handle (-1), CR LF."""
    return b"".join(line + b"\r\n" for line in [
        b"2", b"-1", b"115200", b"My BBS", b"2", b"John Smith", b"Johnny",
        b"30", b"546", b"1", b"%d" % node])


def enigma_dorinfo():
    return b"".join(line + b"\r\n" for line in [
        b"My BBS", b"sysop", b"sysop", b"COM1", b"57600", b"0", b"Johnny",
        b"Johnny", b"Anytown", b"2", b"30", b"546", b"-1"])


def wwiv_drop_files(instance=1):
    """What WWIV writes on Linux for every chain, all at once: door32.sys
    ("wt": LF alone; comm type 0, the socket's number as the handle),
    door.sys (LF alone; COM1 without a colon), dorinfo1.def ("wd": CR LF),
    chain.txt (LF, but CR LF after the baud rate that WriteLine writes)."""
    door32 = (b"0\n7\n38400\nWWIV 5.9.0\n2\nJohn Smith\nJOHNNY\n10\n3540\n1\n"
              b"%d\n" % instance)
    door_sys = [b"COM1", b"38400", b"8", b"%d" % instance, b"38400", b"Y",
                b"N", b"N", b"N", b"John Smith", b"Anytown, CA",
                b"555-1212", b"John Smith", b"X", b"10", b"5", b"01/01/93",
                b"3540", b"59", b"GR", b"25", b"N", b"1,2,3", b"0",
                b"12/31/99", b"2", b"Y", b"0", b"0", b"0", b"0", b"01/01/70",
                b"/srv/wwiv/data", b"/srv/wwiv/gfiles", b"Sysop", b"JOHNNY",
                b"00:01", b"Y", b"N", b"N", b"7", b"0", b"01/01/93",
                b"14:05", b"00:01", b"99", b"0", b"0", b"0", b"", b"0", b"0"]
    dorinfo = b"".join(line + b"\r\n" for line in [
        b"My BBS", b"Sysop", b"", b"COM1", b"38400 BAUD,N,8,1", b"0",
        b"John", b"Smith", b"Anytown, CA", b"1", b"10", b"59"])
    chain = (b"2\nJOHNNY\nJohn Smith\n\n31\nM\n      0.00\n01/01/93\n80\n25\n"
             b"10\n0\n0\n1\n1\n    3540.00\n/srv/wwiv/gfiles\n/srv/wwiv/data\n"
             b"node1.log\n38400\r\n1\nMy BBS\nSysop\n50100\n60\n0\n0\n0\n0\n"
             b"8N1\n38400\n0\nN\nN\nN\n0\n0\n")
    return {"door32.sys": door32,
            "door.sys": b"".join(line + b"\n" for line in door_sys),
            "dorinfo1.def": dorinfo, "chain.txt": chain}


def mystic_door32(handle):
    """Mystic's DOOR32.SYS: the caller's telnet socket itself, CR LF."""
    return b"".join(line + b"\r\n" for line in [
        b"2", b"%d" % handle, b"38400", b"Mystic BBS v1.12 A48", b"2",
        b"John Smith", b"Johnny", b"20", b"60", b"1", b"1"])


def elebbs_door_sys():
    """EleBBS's DOOR.SYS (CR LF): the port on line 1, the record on 26."""
    lines = [b"COM1:", b"38400", b"8", b"1", b"38400", b"Y", b"Y", b"Y", b"Y",
             b"John Smith", b"Anytown", b"555-1212", b"555-1212", b"",
             b"10", b"5", b"01-01-93", b"3540", b"59", b"GR", b"24", b"N",
             b"", b"", b"01-01-93", b"2"] + [b"0"] * 26
    return b"".join(line + b"\r\n" for line in lines)


class BoardTestCase(DropFileTestCase):
    """The door under faketime (the log's date), in a session of its own
    that the test's end kills if it is still there."""

    def setUp(self):
        super().setUp()
        self.write("EXP.ANS", SCREEN)

    def start(self, args, cwd=None, **popen):
        env = dict(popen.pop("env", None) or self.environment(
            FOSSIL_COM1=None, FOSSIL_LOCAL=None, TZ="UTC"))
        # The files' own times: which drop file is newer is the door's to
        # tell.
        env["NO_FAKE_STAT"] = "1"
        return harness.start_in_session(
            harness.faketime_command(KESTSHOW, args), cwd=cwd or self.root,
            env=env, **popen)

    def on_pty(self, args, env, stderr_is_pty=True, cwd=None):
        """Runs the door as ENiGMA, WWIV and Synchronet run stdio doors: the
        caller's pty (raw, as a board sets it for binary output) is its
        standard input, output and controlling terminal, and standard error
        too unless the board keeps that for its log. Returns what the caller
        received, standard error (None when it is the pty) and the status."""
        master, slave = os.openpty()
        try:
            tty.setraw(slave)
            tty.setraw(master)
            proc = self.start(
                args, cwd=cwd, env=env, stdin=slave, stdout=slave,
                stderr=slave if stderr_is_pty else subprocess.PIPE,
                preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
            _, err = proc.communicate(timeout=30)
            got = read_available(master, 0.3)
        finally:
            os.close(master)
            os.close(slave)
        return got, err, proc.returncode

    def connection(self):
        """A real TCP connection: (the caller's end, the board's end)."""
        with socket.socket() as listening:
            listening.bind(("127.0.0.1", 0))
            listening.listen(1)
            caller = socket.create_connection(listening.getsockname())
            board, _ = listening.accept()
        self.addCleanup(caller.close)
        self.addCleanup(board.close)
        return caller, board


class SocketHandedOverTest(BoardTestCase):
    def test_door32_socket_handles(self):
        # Mystic hands over the caller's raw telnet socket: 0xFF is sent
        # twice to carry it as data. Synchronet's door socket is its own,
        # and it escapes 0xFF itself; its door environment says so.
        # FOSSIL_TELNET decides outright. The board keeps the socket: after
        # the door the caller is back at its menu, and the keys the caller
        # typed meanwhile are the board's.
        synchronet = dict(SBBSNODE=self.root + "/", SBBSNNUM="1",
                          SBBSCTRL="/sbbs/ctrl")
        cases = [
            ("Mystic", mystic_door32, {}, SHOWN_ON_TELNET),
            ("Mystic, FOSSIL_TELNET=no", mystic_door32,
             {"FOSSIL_TELNET": "no"}, SHOWN),
            ("Synchronet", lambda fd: synchronet_door32(2, fd), synchronet,
             SHOWN),
            ("Synchronet, FOSSIL_TELNET=yes",
             lambda fd: synchronet_door32(2, fd),
             dict(synchronet, FOSSIL_TELNET="yes"), SHOWN_ON_TELNET),
        ]
        for board_name, drop, extra, shown in cases:
            with self.subTest(board=board_name):
                caller, board = self.connection()
                caller.sendall(b"q")
                self.write("DOOR32.SYS", drop(board.fileno()))
                proc = self.start(
                    ["-", self.root, "EXP"],
                    env=self.environment(FOSSIL_COM1=None, **extra),
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, pass_fds=(board.fileno(),))
                out, err = proc.communicate(timeout=30)
                self.assertEqual((proc.returncode, err), (0, b""))
                self.assertEqual(out, codes(SHOWN[:-2]))
                board.sendall(b"Main menu: ")
                self.assertEqual(recv_within(board, 16), b"q")
                board.close()
                received = b""
                while chunk := recv_within(caller, 65536):
                    received += chunk
                self.assertEqual(received, shown + b"Main menu: ")

    def test_a_handle_the_board_names_stays_the_boards(self):
        # Mystic on Linux names the caller's socket as descriptor 1 and
        # keeps it. Run as another account than the board's, the door
        # cannot see that the board holds it, and still leaves it alone.
        harness.need_root(self, "another account")
        door_program = harness.program_for_others(self, KESTSHOW)
        os.chmod(self.root, 0o755)
        self.write("DOOR32.SYS", mystic_door32(1))
        caller, board = self.connection()
        caller.sendall(b"q")
        proc = harness.start_in_session(
            [door_program, "-", self.root, "EXP"], cwd=self.root,
            env=self.environment(FOSSIL_COM1=None), stdin=board,
            stdout=board, stderr=subprocess.PIPE, user=65534, group=65534,
            extra_groups=[])
        _, err = proc.communicate(timeout=30)
        self.assertEqual((proc.returncode, err), (0, b""))
        board.sendall(b"Main menu: ")
        self.assertEqual(recv_within(board, 16), b"q")
        board.close()
        received = b""
        while chunk := recv_within(caller, 65536):
            received += chunk
        self.assertEqual(received, SHOWN_ON_TELNET + b"Main menu: ")


class StdioOnAPtyTest(BoardTestCase):
    def write_enigma(self):
        """ENiGMA's drop file directory, apart from the door's."""
        self.write("drop/node1/door32.sys", enigma_door32())
        return self.path("drop/node1/door32.sys")

    def test_boards_that_run_doors_on_a_pty(self):
        # The caller gets the screen once, in code page 437 although the
        # sysop's locale is UTF-8, 0xFF as it is (the board passes the
        # pty's bytes on itself), and nothing else.
        enigma = self.write_enigma()
        synchronet = {"SBBSNODE": self.root + "/"}
        cases = [
            ("ENiGMA", ["--dropfile", enigma, "-", self.root, "EXP"],
             {}, {}, True),
            # A local screen named that is the caller's line is no screen
            # of the sysop's.
            ("ENiGMA, FOSSIL_LOCAL=fd:1",
             ["--dropfile", enigma, "-", self.root, "EXP"], {},
             {"FOSSIL_LOCAL": "fd:1"}, True),
            ("WWIV", ["-", self.root, "EXP"], wwiv_drop_files(), {}, True),
            # Synchronet reads its stdio doors' standard error into its log.
            ("Synchronet stdio", ["-", self.root, "EXP"],
             {"DOOR32.SYS": synchronet_door32(0, -1)}, synchronet, False),
            ("OpenDoors' COM0:STDIO", ["-", self.root, "EXP"],
             {"DOOR.SYS": elebbs_door_sys().replace(b"COM1:",
                                                    b"COM0:STDIO")}, {}, True),
        ]
        for board_name, args, files, extra, stderr_is_pty in cases:
            with self.subTest(board=board_name):
                for name, data in files.items():
                    self.write(name, data)
                env = self.environment(FOSSIL_COM1=None, FOSSIL_LOCAL=None,
                                       LC_ALL="C.UTF-8")
                env.update(extra)
                got, err, rc = self.on_pty(args, env, stderr_is_pty)
                for name in files:
                    os.remove(self.path(name))
                self.assertEqual((got, rc), (SHOWN, 0))
                self.assertIn(err, (None, b""))
        self.assertFalse(os.path.exists(self.path("KESTSHOW.LOG")))

    def test_utf8_when_the_caller_asks_for_it(self):
        got, _, rc = self.on_pty(
            ["--dropfile", self.write_enigma(), "-", self.root, "EXP"],
            self.environment(FOSSIL_COM1=None, FOSSIL_LOCAL=None,
                             FOSSIL_CHARSET="utf8", LC_ALL="C"))
        self.assertEqual(
            (got, rc),
            ("\x1b[1;33m┌─┐\u00a0 1/1/2000\x1b[0m\r\n".encode(), 0))

    def test_a_failure_is_told_to_the_sysop_only(self):
        # A missing display file: on ENiGMA, where standard error is the
        # caller's pty too, the report goes to KESTSHOW.LOG beside the drop
        # file and the caller reads one plain line; Synchronet logs what its
        # doors write on standard error, and the caller reads nothing.
        # The exit status is the report's.
        enigma = self.write_enigma()
        env = self.environment(FOSSIL_COM1=None, FOSSIL_LOCAL=None, TZ="UTC")
        report = (b"Error 2: cannot open %s/NOPE.ANS: No such file or "
                  b"directory" % self.root.encode())
        self.assertEqual(
            self.on_pty(["--dropfile", enigma, "-", self.root,
                         self.path("NOPE")], env),
            (NOT_AVAILABLE, None, 2))
        self.assertEqual(self.read("drop/node1/KESTSHOW.LOG"),
                         b"03/03/93 14:05  " + report + b"\r\n")
        self.write("DOOR32.SYS", synchronet_door32(0, -1))
        self.assertEqual(
            self.on_pty(["-", self.root, self.path("NOPE")], env,
                        stderr_is_pty=False),
            (b"", report + b"\n", 2))
        self.assertFalse(os.path.exists(self.path("KESTSHOW.LOG")))
        # No drop file at all: before the line is known, a line that the
        # environment names counts, and the log is in the current directory.
        self.write("node9/EXP.ANS", SCREEN)
        self.assertEqual(
            self.on_pty(["1", self.root, "EXP"], dict(env, FOSSIL_COM1="fd:1"),
                        cwd=self.path("node9")),
            (NOT_AVAILABLE, None, 2))
        self.assertEqual(
            self.read("node9/KESTSHOW.LOG"),
            b"03/03/93 14:05  Error 2: cannot open dorinfo1.def, DOOR32.SYS, "
            b"DOOR.SYS or CHAIN.TXT: No such file or directory\r\n")


class SerialLineTest(BoardTestCase):
    def test_elebbs_on_com1(self):
        # EleBBS writes DOOR.SYS and dorinfo1.def for the call; the port is
        # reached through FOSSIL_COM1 (a pty stands in for the serial
        # device), and the caller's record is DOOR.SYS's.
        self.write("DOOR.SYS", elebbs_door_sys())
        self.write("dorinfo1.def", b"MY BBS\r\nSYSOP\r\n\r\nCOM1\r\n")
        master, slave = os.openpty()
        try:
            tty.setraw(slave)
            tty.setraw(master)
            proc = self.start(["-", self.root, "EXP"], env=self.environment(
                FOSSIL_COM1=os.ttyname(slave)), stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            out, err = proc.communicate(timeout=30)
            got = read_available(master, 0.3)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual((got, out, err, proc.returncode),
                         (SHOWN, codes(SHOWN[:-2]), b"", 0))


class WholeScreenTest(BoardTestCase):
    def test_a_caller_who_typed_and_reads_late_gets_every_byte(self):
        # The connection handed over as the door's standard input, output
        # and error (a wrapper wrote DOOR32.SYS). The caller types during
        # the screen and starts reading a second late; the whole screen
        # arrives. Where the door holds the connection alone (inetd's way)
        # its end follows; where the board keeps it, the door leaves it as
        # it is: the board goes on, and the caller's keys are the board's.
        lines = [b"%05d " % n + b"x" * 72 for n in range(4000)]
        screen = b"".join(line + b"\r\n" for line in lines)
        self.write("EXP.ANS", screen)
        self.write("DOOR32.SYS", synchronet_door32(0, -1))
        for board_keeps_it in (False, True):
            with self.subTest(board_keeps_it=board_keeps_it):
                caller, board = self.connection()
                # Not under faketime, whose wrapper would hold the
                # connection too. A shell execs the door once this process
                # has let go of its copy (or not): the door never meets the
                # test's own copy by chance.
                go, ready = os.pipe()
                proc = harness.start_in_session(
                    ["/bin/sh", "-c", 'read go <&%d; exec "$0" "$@"' % go,
                     KESTSHOW, "-", self.root, "EXP"], cwd=self.root,
                    env=self.environment(FOSSIL_COM1=None, FOSSIL_LOCAL=None),
                    stdin=board, stdout=board, stderr=board, pass_fds=(go,))
                os.close(go)
                if not board_keeps_it:
                    board.close()
                os.write(ready, b"go\n")
                os.close(ready)
                caller.sendall(b"hello? anybody there?")
                time.sleep(1.5)
                received = b""
                while len(received) < len(screen):
                    chunk = recv_within(caller, 65536)
                    if not chunk:
                        break
                    received += chunk
                self.assertEqual(received, screen)
                self.assertEqual(proc.wait(timeout=30), 0)
                if board_keeps_it:
                    self.assertEqual(recv_within(board, 64), b"hello? anybody there?")
                    board.sendall(b"Main menu: ")
                    board.close()
                    self.assertEqual(recv_within(caller, 64), b"Main menu: ")
                self.assertEqual(recv_within(caller, 64), b"")


class DropFilesSideBySideTest(BoardTestCase):
    def age(self, name, seconds=3600):
        then = time.time() - seconds
        os.utime(self.path(name), (then, then))

    def test_a_stale_drop_file_beside_this_calls(self):
        # A DOOR32.SYS left by another board (naming a socket long closed)
        # beside this call's door32.sys from ENiGMA; an old dorinfo1.def
        # (COM1) beside this call's DOOR32.SYS (WWIV's stdio) with the
        # index given: this call's is read either way.
        cases = [
            ({"DOOR32.SYS": mystic_door32(57), "door32.sys": enigma_door32()},
             "DOOR32.SYS", "-"),
            ({"dorinfo1.def": synchronet_dorinfo(),
              "DOOR32.SYS": wwiv_drop_files()["door32.sys"]},
             "dorinfo1.def", "1"),
        ]
        for files, stale, index in cases:
            with self.subTest(stale=stale, files=sorted(files)):
                for name, data in files.items():
                    self.write(name, data)
                self.age(stale)
                self.write("line.out", b"")
                got, err, rc = self.on_pty(
                    [index, self.root, "EXP"],
                    self.environment(FOSSIL_COM1=self.line, FOSSIL_LOCAL=None))
                for name in files:
                    os.remove(self.path(name))
                self.assertEqual((got, err, rc), (SHOWN, None, 0))
                self.assertEqual(self.read("line.out"), b"")


class NodeTest(BoardTestCase):
    def test_the_nodes_dorinfo_file(self):
        # Synchronet's DORINFO2.DEF on node 2 (its environment names the
        # node), ENiGMA's with --node from its {node}; WWIV writes
        # dorinfo1.def on every node.
        self.write("com2.out", b"")
        cases = [
            ({"DORINFO2.DEF": synchronet_dorinfo().replace(b"COM1", b"COM2")},
             [], {"SBBSNNUM": "2"}),
            ({"DORINFO2.DEF": enigma_dorinfo().replace(b"COM1", b"COM2")},
             ["--node", "2"], {}),
            ({"dorinfo1.def": wwiv_drop_files(2)["dorinfo1.def"].replace(
                b"COM1", b"COM2"), "door.sys": wwiv_drop_files(2)["door.sys"]},
             [], {}),
        ]
        for files, options, extra in cases:
            with self.subTest(files=sorted(files), options=options):
                for name, data in files.items():
                    self.write(name, data)
                self.write("com2.out", b"")
                proc = self.start(
                    options + ["1", self.root, "EXP"],
                    env=self.environment(FOSSIL_COM2=self.path("com2.out"),
                                         **extra),
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE)
                out, err = proc.communicate(timeout=30)
                for name in files:
                    os.remove(self.path(name))
                self.assertEqual((proc.returncode, err), (0, b""), out)
                self.assertEqual(self.read("com2.out"), SHOWN)


class ChainTxtTest(BoardTestCase):
    def test_wwivs_chain_txt(self):
        # The record from line 1, COM1 from line 21.
        self.write("chain.txt", wwiv_drop_files()["chain.txt"])
        proc = self.start(["--dropfile", "chain.txt", "-", self.root, "EXP"],
                          env=self.environment(), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = proc.communicate(timeout=30)
        self.assertEqual((proc.returncode, err, self.read("line.out")),
                         (0, b"", SHOWN))
        self.assertEqual(out, codes(SHOWN[:-2]))


if __name__ == "__main__":
    unittest.main()
