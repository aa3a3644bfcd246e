# SPDX-License-Identifier: MIT
"""Shared helpers of the black-box tests.

A test makes a fresh board directory (tools/mkboard.py), runs the built
program in it under libfaketime with a fixed clock, TZ=UTC and LC_ALL=C (so
the screen is raw CP437 bytes without colours, stdout being a pipe) and
stdin from /dev/null, and compares exact bytes: the screen, the log and
every file of the directory that the run touched.

The programs come from the environment: KESTRAVA, KESTSHOW and MKBOARD,
which CTest sets; by hand they default to ./build/ of the repository. A
program path may be any executable that runs the program, such as the
scripts that run the arm64 build under qemu (make check-arm64).

Every run is a process group of its own. A run that outlives its timeout
is killed with its whole group, and what faketime left in /dev/shm is
removed; a test that runs longer than TEST_TIMEOUT seconds fails with an
exception, so that its clean-ups (unmounting, removing its boards) run.
"""

import datetime
import difflib
import importlib.util
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

# The suite's own clean-up module: the faketime names, whether a process
# lives.
import suite

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# Absolute, since each run starts in its board directory.
KESTRAVA = os.path.abspath(
    os.environ.get("KESTRAVA", os.path.join(REPO, "build", "kestrava")))
KESTSHOW = os.path.abspath(
    os.environ.get("KESTSHOW", os.path.join(REPO, "build", "kestshow")))
MKBOARD = os.path.abspath(
    os.environ.get("MKBOARD", os.path.join(REPO, "tools", "mkboard.py")))

# The emulator the programs run under, when they are another machine's
# (make check-arm64): a few tests of what an emulator does not do as the
# machine would (an address space limit, some terminal requests) skip.
EMULATED = os.environ.get("KESTRAVA_EMULATED", "")

# What a run of the suite notes for the checks around it (CTest sets the
# directory; by hand nothing is noted): skipped.txt, a line "reason<TAB>test"
# for each skipped test, which make check counts at its end, and
# wrappers.txt, the process id of every faketime wrapper a test started, so
# that what one left in /dev/shm is told from what other runs have there.
RUN_NOTES = os.environ.get("BLACKBOX_RUN_NOTES", "")

# CI's machine must have every tool and run as root: there a test that
# would skip for want of one fails instead.
IN_CI = os.environ.get("CI", "") == "true"


def _note(name, line):
    if not RUN_NOTES:
        return
    # One write of one line, appended: the test files run in parallel.
    fd = os.open(os.path.join(RUN_NOTES, name),
                 os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    try:
        os.write(fd, line.encode() + b"\n")
    finally:
        os.close(fd)


def skip_for_want(test, reason, detail=""):
    """Skips `test` because the machine or the account lacks something:
    `reason` says what, in the words of make check's count ("need
    strace"), `detail` adds the particulars. Under CI the test fails."""
    text = reason + (": " + detail if detail else "")
    if IN_CI:
        test.fail("would skip under CI: " + text)
    _note("skipped.txt", "%s\t%s" % (reason, test.id()))
    test.skipTest(text)


def skip_here(test, reason):
    """Skips `test` where it cannot tell anything (under an emulator that
    does not behave as the machine would): counted, also under CI."""
    _note("skipped.txt", "%s\t%s" % (reason, test.id()))
    test.skipTest(reason)


def need_root(test, what):
    """Skips `test` unless it runs as root; `what` is what root is needed
    for ("mounts", "another user")."""
    if os.geteuid() != 0:
        skip_for_want(test, "need root for " + what)


def program_for_others(test, program):
    """A copy of `program` that any account can run, in a directory of its
    own removed after `test`: the build tree may lie where another account
    cannot reach it (below /root). A script that runs the program under an
    emulator is copied together with the program it names."""
    directory = tempfile.mkdtemp(prefix="kestrava-bin-")
    test.addCleanup(shutil.rmtree, directory, ignore_errors=True)
    os.chmod(directory, 0o755)
    copy = os.path.join(directory, os.path.basename(program))
    with open(program, "rb") as f:
        head = f.read(2)
    if head == b"#!":
        with open(program) as f:
            script = f.read()
        target = re.search(r"^program='([^']*)'$", script, re.M).group(1)
        inner = os.path.join(directory, "program")
        shutil.copy(target, inner)
        os.chmod(inner, 0o755)
        script = script.replace("program='%s'" % target,
                                "program='%s'" % inner)
        with open(copy, "w") as f:
            f.write(script)
    else:
        shutil.copy(program, copy)
    os.chmod(copy, 0o755)
    return copy


def need_command(test, command, package):
    """The path of `command`, or the test skips naming its package."""
    path = shutil.which(command)
    if path is None:
        skip_for_want(test, "need " + command,
                      "install the package " + package)
    return path

_spec = importlib.util.spec_from_file_location("mkboard", MKBOARD)
mkboard = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(mkboard)

# The clock of every run unless a test says otherwise.
NOW = datetime.datetime(1993, 3, 3, 14, 5, 0)
TODAY = NOW.date()

CRLF = b"\r\n"

# The title box every run of the maintenance program starts with.
BANNER = (
    b" \xda" + b"\xc4" * 16 + b"\xbf\n"
    b" \xb3 Tollivar v0.20 \xb3\n"
    b" \xb3    by Orvendel \xb3\n"
    b" \xc0" + b"\xc4" * 16 + b"\xd9\n"
    b"\n"
)

USAGE_LINES = [
    b"",
    b"To enter user data use the following format:",
    b"",
    b"    KESTRAVA *[?] USERNAME [+][-][# of days] or [date] or [NOEXP]",
    b"            (Add or update user)",
    b"            (? = upgrade level 1-5) ",
    b"",
    b"    KESTRAVA UPDATE",
    b"            (Check for expired users)",
    b"",
    b"    KESTRAVA STATS [deflt = SCRN] [LPT1:] [FILENAME] [* Username]",
    b"            (Print list of all users and expiration dates, if any)",
    b"            (One user: KESTRAVA STATS '*' JOHN SMITH, the * in quotes)",
    b"",
    b"    KESTRAVA STATSSUBONLY [deflt = SCRN] [LPT1:] [FILENAME] [* Username]",
    b"            (Print list of subscribers only and expiration dates)",
]

LOG_HEADER = b"***** QuickBBS Kestravion Maintence Log file begun  *****"
LOG_DASHES = b"-" * 79


def usage_screen(message):
    """What AbortWithUsage shows: the message, then the usage lines."""
    return b"".join(line + b"\n" for line in [message] + USAGE_LINES)


def screen(*lines):
    """Screen lines, each ended by "\\n"."""
    return b"".join(line + b"\n" for line in lines)


def log_line(message, when=NOW):
    """One log line: mm/dd/yy hh:mm, two blanks, the message, CR LF."""
    return when.strftime("%m/%d/%y %H:%M  ").encode() + message + CRLF


def log_text(*messages, when=NOW):
    return b"".join(log_line(m, when) for m in messages)


class Result:
    """One finished run: stdout, stderr, status and the files it changed."""

    def __init__(self, args, stdout, stderr, status, before, after,
                 program=None):
        self.args = args
        self.program = program
        self.stdout = stdout
        self.stderr = stderr
        self.status = status
        self.before = before
        self.after = after
        # Relative paths created, deleted or changed by the run.
        self.changed = sorted(
            p for p in set(before) | set(after)
            if before.get(p) != after.get(p))

    def __repr__(self):
        return "Result(args=%r, status=%r, stderr=%r, changed=%r)" % (
            self.args, self.status, self.stderr, self.changed)


def snapshot(directory):
    """Every file below `directory`: relative path -> bytes."""
    files = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    files[os.path.relpath(path, directory)] = f.read()
    return files


# The sanitizer runtime's allocator reads the monotonic clock when it maps
# a new region for a size class, with that region's lock held. Its first
# allocations come before libfaketime's constructor, so that read is
# libfaketime's first call: it sets itself up there (dlsym, sem_open,
# setenv), which allocates again, and when an allocation falls into the
# size class being mapped (which depends on the program's path and on the
# build, so it happens in one clone and not in another) the run deadlocks. With the allocator's timed release to the system switched off
# it never reads the clock, and libfaketime sets itself up in its
# constructor as usual.
SANITIZER_CLOCK_OPTIONS = ["verify_asan_link_order=0",
                           "allocator_release_to_os_interval_ms=-1"]


def program_env(extra=None):
    """The environment a program runs in: UTC, the C locale, no faketime
    settings of the caller's own; `extra` adds or overrides variables."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("FAKETIME", "LC_", "LANG"))}
    env.update(TZ="UTC", LC_ALL="C")
    # faketime preloads its library, which a dynamically linked ASan runtime
    # would otherwise refuse; see above for the allocator's clock.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [
        env.get("ASAN_OPTIONS")] + SANITIZER_CLOCK_OPTIONS))
    env.update(extra or {})
    return env


# Found once, since some tests run the programs with a PATH of their own.
FAKETIME = shutil.which("faketime") or "faketime"


def faketime_command(program, args, when=NOW):
    """The command line that runs `program` with `args` at `when`."""
    return [FAKETIME, "-f", when.strftime("%Y-%m-%d %H:%M:%S"),
            program] + list(args)


# The faketime wrapper keeps a semaphore and a shared memory object named
# by its process id in /dev/shm while it runs, and removes them when it
# ends; a wrapper that is killed leaves them behind, and a later wrapper
# that gets the same process id then refuses to start
# ("sem_open: File exists").
_FAKETIME_SHM = suite.SHM
_FAKETIME_NAMES = suite.FAKETIME_NAMES
_FAKETIME_COLLISION = b"faketime: sem_open: File exists"
_FAKETIME_ATTEMPTS = 5


def remove_faketime_leftovers(pid):
    """Removes what the faketime wrapper with process id `pid` left."""
    for prefix in _FAKETIME_NAMES:
        try:
            os.remove(os.path.join(_FAKETIME_SHM, "%s%d" % (prefix, pid)))
        except OSError:
            pass


def remove_stale_faketime_leftovers():
    """Removes our own faketime entries whose process has ended, so that
    no wrapper finds the name it needs taken."""
    try:
        names = os.listdir(_FAKETIME_SHM)
    except OSError:
        return
    uid = os.geteuid()
    for name in names:
        prefix = next((p for p in _FAKETIME_NAMES if name.startswith(p)), None)
        if prefix is None or not name[len(prefix):].isdigit():
            continue
        path = os.path.join(_FAKETIME_SHM, name)
        try:
            if os.stat(path).st_uid != uid:
                continue
        except OSError:
            continue
        if not suite.process_exists(int(name[len(prefix):])):
            try:
                os.remove(path)
            except OSError:
                pass


def _group_is_running(group):
    """Whether a process of `group` has not yet exited (a zombie has: it
    holds no files, directories or mounts any more)."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        # pid (comm) state ppid pgrp ...; comm may hold blanks and brackets.
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 2 and int(fields[2]) == group and fields[0] != "Z":
            return True
    return False


def kill_group(proc):
    """Kills the process group of `proc` (started by start_in_session) and
    waits for `proc` and for the rest of its group to be gone. SIGKILL is
    delivered at once but a process takes a moment to exit, and until then
    it still holds its files and the mounts it works in."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except OSError:
        pass
    proc.wait()
    deadline = time.monotonic() + 10
    while _group_is_running(proc.pid) and time.monotonic() < deadline:
        time.sleep(0.01)
    remove_faketime_leftovers(proc.pid)


def _end_session(proc):
    if proc.poll() is None:
        kill_group(proc)
    else:
        remove_faketime_leftovers(proc.pid)


# The test being run, which ends every session it started (BlackBoxTest).
_current_test = None


def start_in_session(command, **options):
    """subprocess.Popen in a session, and so a process group, of its own.
    When the test ends, before its other clean-ups, the group is killed if
    it is still there."""
    remove_stale_faketime_leftovers()
    proc = subprocess.Popen(command, start_new_session=True, **options)
    if command and command[0] == FAKETIME:
        _note("wrappers.txt", str(proc.pid))
    if _current_test is not None:
        _current_test.addCleanup(_end_session, proc)
    return proc


def run_in_session(command, timeout=120, input=None, **options):
    """subprocess.run for a program run, in a session of its own: at the
    timeout the whole group is killed, then subprocess.TimeoutExpired is
    raised. faketime's entries in /dev/shm never outlive the run. Returns
    a CompletedProcess."""
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.PIPE)
    if input is not None:
        options["stdin"] = subprocess.PIPE
    for attempt in range(_FAKETIME_ATTEMPTS):
        proc = start_in_session(command, **options)
        with proc:
            try:
                stdout, stderr = proc.communicate(input, timeout=timeout)
            except BaseException:
                kill_group(proc)
                raise
            remove_faketime_leftovers(proc.pid)
            # Whatever the program left running goes with it.
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except OSError:
                pass
        # A wrapper that got the process id of one killed elsewhere (in
        # another test file run at the same time, before its clean-up)
        # refuses to start, before it runs anything: its leftovers are
        # removed above, and the run is tried again.
        if not (stderr or b"").startswith(_FAKETIME_COLLISION):
            break
    return subprocess.CompletedProcess(command, proc.returncode, stdout,
                                       stderr)


def run_program(program, board, args, when=NOW, env=None, timeout=120):
    """Runs `program` with `args` in `board` with the clock fixed at
    `when` and returns a Result. `env` adds or overrides variables."""
    full_env = program_env(env)
    before = snapshot(board)
    with open(os.devnull, "rb") as stdin:
        proc = run_in_session(faketime_command(program, args, when),
                              timeout=timeout, cwd=board, env=full_env,
                              stdin=stdin)
    return Result(list(args), proc.stdout, proc.stderr, proc.returncode,
                  before, snapshot(board), program)


def run_killed_at_write(board, n, args, signal="SIGKILL", call="pwrite64"):
    """Runs kestrava with `args` in `board` and sends it `signal` at its
    n-th data write (strace's fault injection, at pwrite64), or at its n-th
    system call `call` ("fdatasync": the n-th sync); a Result."""
    # LeakSanitizer cannot work under ptrace.
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                  "verify_asan_link_order=0",
                                  "detect_leaks=0"]))
    return run_program("strace", board, [
        "-f", "-o", "/dev/null", "-e", "trace=" + call,
        "-e", "inject=%s:signal=%s:when=%d" % (call, signal, n),
        KESTRAVA] + list(args), env={"ASAN_OPTIONS": asan})


def run_kestrava(board, *args, when=NOW, env=None):
    return run_program(KESTRAVA, board, args, when, env)


def run_kestshow(board, *args, when=NOW, env=None):
    return run_program(KESTSHOW, board, args, when, env)


def recv_within(sock, size, timeout=60):
    """sock.recv(size) once bytes (or the end) have come, within `timeout`
    seconds; a door that sends nothing fails the test in its own time,
    saying so, where a bare recv would wait for ever. The socket itself
    stays blocking: its other end may be the door's own line."""
    ready, _, _ = select.select([sock], [], [], timeout)
    if not ready:
        raise AssertionError("nothing came on the socket in %d seconds"
                             % timeout)
    return sock.recv(size)


def read_file(board, name):
    with open(os.path.join(board, name), "rb") as f:
        return f.read()


def write_file(board, name, data):
    path = os.path.join(board, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def set_word(board, name, offset, value):
    """Stores a 16-bit little-endian word at `offset` of a board file."""
    data = bytearray(read_file(board, name))
    struct.pack_into("<H", data, offset, value)
    write_file(board, name, bytes(data))


def truncate(board, name, size):
    with open(os.path.join(board, name), "r+b") as f:
        f.truncate(size)


def append(board, name, data):
    with open(os.path.join(board, name), "ab") as f:
        f.write(data)


# Every run repeats what --check finds in the control file, one line each
# on stderr and in the log. The tests of that compare them exactly
# (raw=True); the others compare what is left without them, so that a
# test's control file may read differently than written.
_CONTROL_WARNINGS = (b"KESTRAVA.CTL line ", b"KESTRAVA.CTL: ")
_LOG_MESSAGE_AT = len(b"mm/dd/yy hh:mm  ")


def without_control_warnings(stderr):
    """stderr without the lines that tell the control file's problems."""
    return b"".join(
        line for line in (stderr or b"").splitlines(keepends=True)
        if not line[len(b"kestrava: "):].startswith(_CONTROL_WARNINGS))


def read_log(board, name="KESTRAVA.LOG", raw=False):
    path = os.path.join(board, name)
    if not os.path.exists(path):
        return None
    log = read_file(board, name)
    if raw:
        return log
    return b"".join(
        line for line in log.splitlines(keepends=True)
        if not line[_LOG_MESSAGE_AT:].startswith(_CONTROL_WARNINGS))


def read_user(board, number, name="USERS.BBS"):
    """The decoded record `number` (from 1) of the user file."""
    data = read_file(board, name)
    size = mkboard.RECORD_SIZE
    return mkboard.decode_record(data[(number - 1) * size:number * size])


def _lines_for_diff(data):
    if data is None:
        return ["<no file>"]
    return [repr(line) for line in data.splitlines(keepends=True)] or ["<empty>"]


# Longer than any test takes, shorter than CTest's timeout of a test file,
# which kills without clean-ups.
TEST_TIMEOUT = int(os.environ.get("BLACKBOX_TEST_TIMEOUT", "240"))


class TestTimeout(Exception):
    """A test ran longer than TEST_TIMEOUT seconds."""


def _test_timed_out(signum, frame):
    raise TestTimeout("the test ran longer than %d seconds" % TEST_TIMEOUT)


def _test_terminated(signum, frame):
    raise TestTimeout("the test was terminated (SIGTERM)")


class BlackBoxTest(unittest.TestCase):
    """A TestCase with fresh boards and readable byte comparisons."""

    maxDiff = None

    def run(self, result=None):
        # The alarm, or a SIGTERM, ends the test with an exception, so that
        # unittest runs its clean-ups (which end the test's process groups).
        global _current_test
        outer_test = _current_test
        previous = signal.signal(signal.SIGALRM, _test_timed_out)
        previous_term = signal.signal(signal.SIGTERM, _test_terminated)
        outer_alarm = signal.alarm(TEST_TIMEOUT)
        _current_test = self
        try:
            return super().run(result)
        finally:
            _current_test = outer_test
            signal.alarm(outer_alarm)
            signal.signal(signal.SIGALRM, previous)
            signal.signal(signal.SIGTERM, previous_term)

    def new_board(self, **options):
        """A fresh board in a temporary directory, removed after the test.
        `options` go to mkboard.write_board (today defaults to TODAY)."""
        directory = tempfile.mkdtemp(prefix="kestrava-")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        options.setdefault("today", TODAY)
        self.callers = mkboard.write_board(directory, **options)
        return directory

    def assertBytes(self, actual, expected, what="bytes"):
        """Equal bytes, or a line-by-line diff of both shown with repr."""
        if actual == expected:
            return
        diff = "\n".join(difflib.unified_diff(
            _lines_for_diff(expected), _lines_for_diff(actual),
            "expected", "actual", lineterm=""))
        self.fail("%s differ:\n%s" % (what, diff))

    def assertScreen(self, result, expected):
        self.assertBytes(result.stdout, expected, "screen of %r" % result)

    def assertLog(self, board, expected, name="KESTRAVA.LOG"):
        self.assertBytes(read_log(board, name), expected, "log " + name)

    def assertChanged(self, result, expected):
        """The run changed exactly the files `expected` (relative paths)."""
        self.assertEqual(result.changed, sorted(expected),
                         "files changed by %r" % result)

    def assertEnds(self, result, status=0, stderr=None):
        """The run ends with `status` and `stderr`. By default stderr is
        empty for status 0, and for any other status of kestrava one line
        that begins "kestrava: ", where a cron job's mail shows it. The
        control file's warnings of kestrava are left out."""
        actual = result.stderr
        if result.program == KESTRAVA:
            actual = without_control_warnings(actual)
        if stderr is None and status != 0 and result.program == KESTRAVA:
            self.assertTrue(actual.startswith(b"kestrava: "),
                            "stderr of %r" % result)
            self.assertEqual(actual.count(b"\n"), 1, "stderr of %r" % result)
            self.assertTrue(actual.endswith(b"\n"), "stderr of %r" % result)
        else:
            self.assertBytes(actual, stderr or b"", "stderr of %r" % result)
        self.assertEqual(result.status, status, "status of %r" % result)
