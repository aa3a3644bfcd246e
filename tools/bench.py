#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The benchmark: what kestrava and kestshow cost on boards of 1,000, 8,000
and 32,767 callers, in both storage modes, beside the floor each figure is
measured against in the same run.

    python3 tools/bench.py --build BUILD_DIR [--sizes 1000,8000,32767]
                           [--runs N] [--no-strace] [--keep DIR]

Every figure is the median of N runs (default 11) with its spread (the
lowest and the highest run), the ratio of the median to the floor's median,
the system calls per caller or per post and the fsync and fdatasync calls
of the run (strace -f -c, one extra run, not timed) and the peak resident
memory (GNU time's maximum resident set size,
one extra run). A run that changes
the board starts from a fresh copy, made and synced to the disk outside
the timing (a board is found on the disk, not in dirty pages).

Cases:
  stats     STATS REPORT.TXT, the whole board to a file. Floor: cat of every
            file the run reads (user file, date file, control file,
            templates) to /dev/null, plus cat of a file of the report's size
            into a file, less one process start (an empty cat), so the floor
            is one process that reads the board and writes the report.
  statssub  STATSSUBONLY REPORT.TXT; the same floor with its report size.
  csv, json STATS --format csv (json) REPORT.TXT, the rows for scripts.
            Floor: the text STATS REPORT.TXT, alternated with it: the same
            reads and one row a caller, only laid out otherwise.
  forecast  --forecast 30 on the generator's board, the table to /dev/null.
            Floor: --check of the same board, alternated with it: the same
            reads and one decision a caller.
  check     --check on the generator's board, the text to /dev/null.
            Floor: cat of every file the check reads (the files above and
            the message base's MSGINFO.BBS and MSGHDR.BBS), alternated
            with it.
  scan      UPDATE on a board where no caller is due (every dated caller's
            date far ahead): a pure scan. Floor: the cat reads above.
  due       UPDATE on a board where callers are due for a warning and an
            expiry (two posts each). 1,000 and 8,000 callers: every caller
            but the sysop. 32,767 callers: every second one (16,383 callers,
            32,766 posts), since the message base holds at most 32,767
            messages. Floor: bench_floor making the same number of posts
            with the same block counts, with exactly the open, read, write
            and close calls the message base needs per post.
  durable   the due case's UPDATE against another floor: bench_floor
            --final writing each file the run changed (its final bytes,
            from a run done before) once, whole, with one fsync per file:
            what any run must do to leave its changes on the disk.
  inplace   the due case's UPDATE against bench_floor --spans: each
            file's changed span (from its first changed byte to its last,
            or to its new end) written into the board as it was, with one
            write, each file synced, then the directory.
  crashsafe the same against bench_floor --spans --journal: a rollback
            journal of the old bytes of those spans written and synced with
            its directory first, removed once the files are synced: the
            floor of any writer that is crash-safe by a rollback journal.
  nightly   UPDATE on a board that has run for years, as each night: every
            tenth caller long expired (date 0, warned), whose record the
            sweep writes back unchanged, the others paid far ahead: no
            notice. Floor: bench_floor --nightly, which reads the user
            file in 64 KB blocks and writes every tenth record back as it
            is, the same records the sweep writes.
  add       '*1' with the name on the last record, +30 days. Floor: the cat
            reads above plus one post of bench_floor, less one process start.
  grant     the add case's '*1' against the crashsafe floor of the files
            it changes.
  door      kestshow sending a 64 KB ANSI screen to a line that is a pty in
            raw mode (FOSSIL_COM1), read as fast as it comes, no local
            screen, the codes to /dev/null. Floor: cat of the screen file
            to the same pty.
  socket    the same with a 1 MB screen to a raw telnet socket on the
            loopback (FOSSIL_COM1=fd:N,telnet, each 0xFF doubled), read as
            fast as it comes. Floor: cat of the screen file to the same
            socket.

The boards come from tools/mkboard.py and are dated relative to the real
today, so no clock wrapper is needed.
"""

import argparse
import datetime
import importlib.util
import os
import platform
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
MKBOARD = os.path.join(REPO, "tools", "mkboard.py")

_spec = importlib.util.spec_from_file_location("mkboard", MKBOARD)
mkboard = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(mkboard)

SIZES = (1000, 8000, 32767)
MODES = ("record", "external")
# The most messages the host's message base can number.
MESSAGE_CAP = 32767

TARGETS = {"stats": 2.0, "statssub": 2.0, "csv": 1.5, "json": 1.5,
           "forecast": 2.0, "check": 2.0,
           "scan": 2.0, "due": 1.3,
           "durable": 2.0, "crashsafe": 1.1, "grant": 1.3,
           "door": 2.0, "socket": 2.0, "nightly": 1.5}
SCREEN_SIZE = 64 * 1024
SOCKET_SCREEN_SIZE = 1024 * 1024


class Measure:
    """The runs of one command: wall times, CPU times and peak memory."""

    def __init__(self, walls, cpus, rss_kb):
        self.walls = walls
        self.cpus = cpus
        self.rss_kb = rss_kb
        self.peak_kb = None

    @property
    def median(self):
        return statistics.median(self.walls)

    @property
    def low(self):
        return min(self.walls)

    @property
    def high(self):
        return max(self.walls)


def run_once(argv, cwd, env=None, stdout_path=None, append=False,
             stdout_fd=None, pass_fds=()):
    """Runs argv once; returns (wall seconds, cpu seconds, maxrss KB). The
    maxrss of a child forked from this Python counts Python's own pages, so
    peak memory comes from peak_memory instead. Standard output is
    stdout_fd when given, else stdout_path (else /dev/null); pass_fds stay
    open in the child."""
    out = open(stdout_path or os.devnull, "ab" if append else "wb")
    try:
        with open(os.devnull, "rb") as stdin:
            start = time.perf_counter()
            proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=stdin,
                                    stdout=out if stdout_fd is None
                                    else stdout_fd,
                                    stderr=subprocess.PIPE,
                                    pass_fds=pass_fds)
            _, status, usage = os.wait4(proc.pid, 0)
            wall = time.perf_counter() - start
            proc.returncode = os.waitstatus_to_exitcode(status)
            err = proc.stderr.read()
            proc.stderr.close()
    finally:
        out.close()
    if proc.returncode != 0:
        raise RuntimeError("%s in %s exited %d: %s" % (
            " ".join(argv), cwd, proc.returncode,
            err.decode(errors="replace")))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


class Job:
    """One command to time: argv, where, its environment, what to do
    (untimed) before each run, and where its standard output goes."""

    def __init__(self, argv, cwd, env=None, prepare=None, stdout_path=None,
                 append=False, stdout_fd=None, pass_fds=()):
        self.argv = argv
        self.cwd = cwd
        self.env = env
        self.prepare = prepare
        self.stdout_path = stdout_path
        self.append = append
        self.stdout_fd = stdout_fd
        self.pass_fds = pass_fds


def measure_together(runs, jobs):
    """`runs` timed runs of every job of the dict, taken in turn (run 1 of
    each, then run 2 of each...). Returns a dict of Measures."""
    results = {name: ([], [], []) for name in jobs}
    for _ in range(runs):
        for name, job in jobs.items():
            if job.prepare:
                job.prepare()
                # A board is timed as a board is found: on the disk. The
                # fresh copy's dirty pages are not the run's to write, and
                # would otherwise be written by the run's first sync of
                # each file (the whole user file, with the few records the
                # run changed).
                os.sync()
            wall, cpu, maxrss = run_once(job.argv, job.cwd, job.env,
                                         job.stdout_path, job.append,
                                         job.stdout_fd, job.pass_fds)
            for values, value in zip(results[name], (wall, cpu, maxrss)):
                values.append(value)
    return {name: Measure(*values) for name, values in results.items()}


def peak_memory(argv, cwd, env=None, prepare=None):
    """The peak resident memory in KB of one run, from GNU time (a small
    process, so its own size does not hide the program's)."""
    if not os.path.exists("/usr/bin/time"):
        return None
    if prepare:
        prepare()
    fd, path = tempfile.mkstemp(prefix="bench-time-")
    os.close(fd)
    try:
        with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as out:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", path] + argv,
                           cwd=cwd, env=env, stdin=stdin, stdout=out,
                           stderr=subprocess.DEVNULL, check=True)
        with open(path) as f:
            return int(f.read().split()[-1])
    finally:
        os.unlink(path)


def count_syscalls(argv, cwd, env=None, prepare=None, pass_fds=()):
    """The number of system calls of one run, under strace -f -c, and of
    its fsync and fdatasync calls: (calls, syncs)."""
    if prepare:
        prepare()
    fd, path = tempfile.mkstemp(prefix="bench-strace-")
    os.close(fd)
    try:
        with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as out:
            subprocess.run(["strace", "-f", "-c", "-o", path] + argv,
                           cwd=cwd, env=env, stdin=stdin, stdout=out,
                           stderr=subprocess.DEVNULL, check=True,
                           pass_fds=pass_fds)
        syncs = 0
        with open(path) as f:
            for line in f:
                fields = line.split()
                # % time, seconds, usecs/call, calls, [errors,] syscall
                if fields and fields[-1] in ("fsync", "fdatasync"):
                    syncs += int(fields[3])
                m = re.match(r"^100\.00\s+\S+\s+(?:\S+\s+)?(\d+)\s+(?:\d+\s+)?total",
                             line.strip())
                if m:
                    return int(m.group(1)), syncs
                if fields and fields[-1] == "total":
                    return (int(fields[3] if len(fields) >= 6 else fields[2]),
                            syncs)
    finally:
        os.unlink(path)
    return None


class Board:
    """A board directory and the pristine copy that fresh runs start from."""

    def __init__(self, root, name, callers, external, files_read):
        self.master = os.path.join(root, name + ".master")
        self.dir = os.path.join(root, name)
        self.callers = callers
        self.external = external
        self.files_read = files_read

    def keep(self):
        """Takes the board as it is now as the master copy."""
        if os.path.exists(self.master):
            shutil.rmtree(self.master)
        shutil.copytree(self.dir, self.master)

    def fresh(self):
        if os.path.exists(self.dir):
            shutil.rmtree(self.dir)
        shutil.copytree(self.master, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)


def changed_span(old, new):
    """The bytes FROM to TO of `new` that differ from `old`: from the first
    byte that differs to the last, or to the end of what was appended."""
    n = min(len(old), len(new))
    first = 0
    step = 1 << 16
    while first < n and old[first:first + step] == new[first:first + step]:
        first += step
    while first < n and old[first] == new[first]:
        first += 1
    if len(new) > len(old):
        return first, len(new)
    last = n
    while last > first and old[max(first, last - step):last] == \
            new[max(first, last - step):last]:
        last = max(first, last - step)
    while last > first and old[last - 1] == new[last - 1]:
        last -= 1
    return first, last


def board_files_read(external):
    names = ["KESTRAVA.CTL", "USERS.BBS"] + sorted(mkboard.TEMPLATES)
    if external:
        names.append("KESTRAVA.DAT")
    return names


def write_board(root, name, callers, external, today):
    board = Board(root, name, len(callers) if isinstance(callers, list)
                  else callers, external, board_files_read(external))
    # Written where the runs happen, since the control file names the
    # board's own directory; the master is a copy.
    mkboard.write_board(board.dir, external=external, callers=callers,
                        today=today)
    board.keep()
    return board


def standard_board(root, size, external, today):
    """The generator's own board: callers cycling through every state."""
    board = Board(root, "s%d%s" % (size, "e" if external else "r"), size,
                  external, board_files_read(external))
    argv = [sys.executable, MKBOARD, board.dir, "--callers", str(size),
            "--today", today.isoformat()]
    if external:
        argv.append("--external")
    subprocess.run(argv, check=True)
    board.keep()
    return board


def quiet_callers(size, today):
    """The generated callers with nobody due: every caller who would be
    warned or expired gets a date far ahead instead."""
    import random
    callers = mkboard.generated_callers(size, today, random.Random(0))
    far = mkboard.day_number(today) + 200
    for c in callers[1:]:
        if c["state"] in ("expiring", "expired-unswept", "expired"):
            c.update(state="paid", date=far, security=30,
                     attributes=mkboard.ATTR_SUBSCRIBER, flags=(1, 0, 0, 0))
    return callers


def nightly_callers(size, today):
    """A board that has run for years: every tenth caller expired long ago
    (date 0, security and flags taken back, already warned: the renew flag
    D8 is set), whose record the sweep writes back each night as it is;
    the others paid far ahead. No notice is due."""
    t = mkboard.day_number(today)
    callers = [mkboard.sample_callers(today)[0]]
    for i in range(size - 1):
        name = "%s %s" % (mkboard._FIRST[i % 26], mkboard._LAST[(i // 26) % 25])
        if i >= 26 * 25:
            name += "-%d" % (i // (26 * 25))
        if i % 10 == 0:
            callers.append(dict(state="expired", name=name, security=20,
                                attributes=0, flags=(0, 0, 0, 0x80),
                                credit=25, date=mkboard.DAY_EXPIRED))
        else:
            callers.append(dict(state="paid", name=name, security=40,
                                attributes=mkboard.ATTR_SUBSCRIBER,
                                flags=(0x03, 0, 0, 0), credit=25,
                                date=t + 200))
    return callers


def due_callers(size, today):
    """Callers due for both notices: paid members whose date has passed and
    who were never warned. On a board whose callers would post more than
    the message base holds, every second caller is due and the others are
    paid far ahead."""
    t = mkboard.day_number(today)
    callers = [mkboard.sample_callers(today)[0]]
    every = 1 if 2 * (size - 1) <= MESSAGE_CAP else 2
    for i in range(size - 1):
        name = "%s %s" % (mkboard._FIRST[i % 26], mkboard._LAST[(i // 26) % 25])
        if i >= 26 * 25:
            name += "-%d" % (i // (26 * 25))
        due = i % every == 0
        callers.append(dict(
            state="expired-unswept" if due else "paid", name=name,
            security=40, attributes=mkboard.ATTR_SUBSCRIBER,
            flags=(0x03, 0, 0, 0), credit=25,
            date=t - 5 if due else t + 200))
    return callers


def screen_text(screen_size=SCREEN_SIZE):
    """An ANSI screen of screen_size bytes: coloured lines with the date
    marker, CR LF."""
    lines = []
    size = 0
    n = 0
    while True:
        colour = 31 + n % 7
        line = ("\x1b[1;%dm%4d \x1b[0;37m| Your membership runs until "
                "\x1b[1;33m[expdat]\x1b[0m | " % (colour, n)).encode()
        line += ("\xb0\xb1\xb2\xdb" * 12).encode("latin-1") + b"\r\n"
        if size + len(line) > screen_size:
            break
        lines.append(line)
        size += len(line)
        n += 1
    text = b"".join(lines)
    return text + b" " * (screen_size - 2 - len(text)) + b"\r\n"


class Bench:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.kestrava = os.path.join(self.build, "kestrava")
        self.kestshow = os.path.join(self.build, "kestshow")
        self.floor_tool = os.path.join(self.build, "bench_floor")
        self.runs = args.runs
        self.strace = not args.no_strace and shutil.which("strace")
        self.today = datetime.date.today()
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("FAKETIME", "LD_PRELOAD", "FOSSIL_"))}
        self.env.update(TZ="UTC", LC_ALL="C")
        self.rows = []
        self.cases = args.cases.split(",") if args.cases else None
        self.modes = args.modes.split(",")

    # Floors -------------------------------------------------------------
    #
    # A figure and its floor are measured together: run i of the command,
    # then run i of each part of the floor, so that a busy moment of the
    # machine weighs on both alike.

    def cat_jobs(self, board, extra_write_bytes=None):
        """The floor of a scan: cat of the files the command reads, to
        /dev/null; with extra_write_bytes, plus cat of a file of that size
        into a new file, less one empty cat (one process start)."""
        jobs = {"read": Job(["cat"] + board.files_read, board.dir)}
        if extra_write_bytes is not None:
            with open(board.path("floor.src"), "wb") as f:
                f.write(b"x" * extra_write_bytes)
            out = board.path("floor.out")

            def no_output():
                if os.path.exists(out):
                    os.unlink(out)

            jobs["write"] = Job(["cat", "floor.src"], board.dir,
                                stdout_path=out, prepare=no_output)
            jobs["empty"] = Job(["cat", "/dev/null"], board.dir)
        return jobs

    @staticmethod
    def cat_floor(measures):
        """Run by run: the reads, plus the write less one process start."""
        if "write" not in measures:
            return measures["read"].walls
        return [r + w - e for r, w, e in zip(measures["read"].walls,
                                             measures["write"].walls,
                                             measures["empty"].walls)]

    def post_job(self, board, posts, blocks, sweep=False):
        """bench_floor making `posts` posts into a copy of the board's
        message base as it was before the run (with --sweep, also the log
        line and the record write the sweep must make per notice)."""
        work = board.path("floorbase")

        def prepare():
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            for name in ["MSGINFO.BBS", "USERS.BBS"] + mkboard.MESSAGE_BASE_FILES:
                shutil.copy(os.path.join(board.master, name), work)

        argv = [self.floor_tool] + (["--sweep"] if sweep else []) + [
            work, str(posts)] + [str(b) for b in blocks]
        return Job(argv, board.dir, prepare=prepare)

    def span_jobs(self, board, final):
        """The floors of a run that changed the board into what `final`
        holds (the files it changed, as it left them): bench_floor --spans
        writing each file's changed span into a copy of the board as it was
        before the run, each file synced and the directory, without and
        with a rollback journal of the old bytes written and synced first.
        Returns the jobs and the count of files."""
        specs = []
        for name in sorted(os.listdir(final)):
            with open(os.path.join(final, name), "rb") as f:
                new = f.read()
            old = b""
            if os.path.exists(os.path.join(board.master, name)):
                with open(os.path.join(board.master, name), "rb") as f:
                    old = f.read()
            first, last = changed_span(old, new)
            specs.append("%s:%d:%d" % (name, first, last))
        work = board.dir + ".spanwork"

        def prepare():
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(board.master, work)

        jobs = {
            "inplace": Job([self.floor_tool, "--spans", final, work] + specs,
                           board.dir, prepare=prepare),
            "journaled": Job([self.floor_tool, "--spans", "--journal", final,
                              work] + specs, board.dir, prepare=prepare),
        }
        return jobs, len(specs), work

    def syscalls(self, job):
        """System calls of one run; the fsyncs go to self.last_syncs."""
        self.last_syncs = None
        if not self.strace:
            return None
        counted = count_syscalls(job.argv, job.cwd, job.env or self.env,
                                 job.prepare, job.pass_fds)
        if counted is None:
            return None
        calls, self.last_syncs = counted
        return calls

    def extras(self, m, job):
        """Peak memory into m, and the system call count of one run."""
        m.peak_kb = peak_memory(job.argv, job.cwd, job.env or self.env,
                                job.prepare)
        return self.syscalls(job)

    def kestrava_job(self, board, *words, prepare=None):
        return Job([self.kestrava] + list(words), board.dir, self.env,
                   prepare=prepare)

    # Cases --------------------------------------------------------------

    def record(self, case, board, m, floor, calls, per, unit,
               floor_calls=None, note="", floor2=None):
        """One row. `floor` is the floor's time run by run (a Measure, or a
        list of seconds), run i taken beside run i of the command: the row
        gives the ratio of the medians and the spread of the ratios of the
        pairs."""
        floor_runs = floor.walls if isinstance(floor, Measure) else floor
        if calls is not None and getattr(self, "last_syncs", None) is not None:
            note = (note + "; " if note else "") + "%d fsyncs" % self.last_syncs
        self.rows.append(dict(
            case=case, size=board.callers,
            mode="external" if board.external else "record", m=m,
            floor=statistics.median(floor_runs), calls=calls,
            pairs=[c / f for c, f in zip(m.walls, floor_runs) if f > 0], per=per, unit=unit,
            floor_calls=floor_calls, note=note, floor2=floor2))
        self.print_row(self.rows[-1])

    def report_cases(self, board):
        for case, word in (("stats", "STATS"), ("statssub", "STATSSUBONLY")):
            # One untimed run first: in external mode it gives a slot to each
            # caller who has none, which later runs then only read.
            run_once([self.kestrava, word, "REPORT.TXT"], board.dir, self.env)
            board.keep()
            report_bytes = os.path.getsize(board.path("REPORT.TXT"))

            # The report is written as a new file, like the floor's.
            def no_report():
                if os.path.exists(board.path("REPORT.TXT")):
                    os.unlink(board.path("REPORT.TXT"))

            jobs = self.cat_jobs(board, report_bytes)
            jobs["cmd"] = self.kestrava_job(board, word, "REPORT.TXT",
                                            prepare=no_report)
            ms = measure_together(self.runs, jobs)
            calls = self.extras(ms["cmd"], jobs["cmd"])
            self.record(case, board, ms["cmd"], self.cat_floor(ms), calls,
                        board.callers, "caller",
                        note="%d report bytes" % report_bytes)

    def formats_case(self, board):
        """The rows for scripts against the text report of the same run."""
        run_once([self.kestrava, "STATS", "REPORT.TXT"], board.dir, self.env)
        board.keep()

        def no_report():
            if os.path.exists(board.path("REPORT.TXT")):
                os.unlink(board.path("REPORT.TXT"))

        jobs = {"text": self.kestrava_job(board, "STATS", "REPORT.TXT",
                                          prepare=no_report)}
        for case in ("csv", "json"):
            jobs[case] = self.kestrava_job(board, "STATS", "--format", case,
                                           "REPORT.TXT", prepare=no_report)
        ms = measure_together(self.runs, jobs)
        for case in ("csv", "json"):
            calls = self.extras(ms[case], jobs[case])
            self.record(case, board, ms[case], ms["text"], calls,
                        board.callers, "caller",
                        note="floor: text STATS")

    def forecast_case(self, board):
        """Thirty nights of the forecast against one night's check."""
        jobs = {"check": self.kestrava_job(board, "--check"),
                "cmd": self.kestrava_job(board, "--forecast", "30")}
        ms = measure_together(self.runs, jobs)
        calls = self.extras(ms["cmd"], jobs["cmd"])
        self.record("forecast", board, ms["cmd"], ms["check"], calls,
                    board.callers, "caller", note="floor: --check")

    def check_case(self, board):
        """The board check against cat of the files it reads."""
        jobs = {"read": Job(["cat"] + board.files_read +
                            ["MSGINFO.BBS", "MSGHDR.BBS"], board.dir),
                "cmd": self.kestrava_job(board, "--check")}
        ms = measure_together(self.runs, jobs)
        calls = self.extras(ms["cmd"], jobs["cmd"])
        self.record("check", board, ms["cmd"], ms["read"], calls,
                    board.callers, "caller")

    def scan_case(self, board):
        run_once([self.kestrava, "UPDATE"], board.dir, self.env)
        jobs = self.cat_jobs(board)
        jobs["cmd"] = self.kestrava_job(board, "UPDATE")
        ms = measure_together(self.runs, jobs)
        calls = self.extras(ms["cmd"], jobs["cmd"])
        self.record("scan", board, ms["cmd"], self.cat_floor(ms), calls,
                    board.callers, "caller")

    def due_case(self, board):
        board.fresh()
        run_once([self.kestrava, "UPDATE"], board.dir, self.env)
        posts, blocks = read_posts(board.dir)
        # Beside the board, which each run of the command makes afresh.
        final = board.dir + ".final"
        shutil.rmtree(final, ignore_errors=True)
        os.makedirs(final)
        changed = []
        for name in sorted(os.listdir(board.dir)):
            path = os.path.join(board.dir, name)
            kept = os.path.join(board.master, name)
            if not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                now = f.read()
            if os.path.exists(kept):
                with open(kept, "rb") as f:
                    if f.read() == now:
                        continue
            shutil.copy(path, final)
            changed.append(name)
        work = board.dir + ".finalwork"

        def final_prepare():
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)

        jobs = {
            "cmd": self.kestrava_job(board, "UPDATE", prepare=board.fresh),
            "posts": self.post_job(board, posts, blocks[:2]),
            "sweep": self.post_job(board, posts, blocks[:2], sweep=True),
            "final": Job([self.floor_tool, "--final", final, work] + changed,
                         board.dir, prepare=final_prepare),
        }
        spans, files, span_work = self.span_jobs(board, final)
        jobs.update(spans)
        ms = measure_together(self.runs, jobs)
        floor_calls = self.syscalls(jobs["posts"])
        calls = self.extras(ms["cmd"], jobs["cmd"])
        self.record("due", board, ms["cmd"], ms["posts"], calls, posts,
                    "post", floor_calls=floor_calls,
                    floor2=ms["sweep"].median,
                    note="%d posts, %d callers due" % (posts, posts // 2))
        self.last_syncs = None
        self.record("durable", board, ms["cmd"], ms["final"], None,
                    posts, "post",
                    note="floor: %d files written once, each synced" %
                    len(changed))
        self.record("inplace", board, ms["cmd"], ms["inplace"], None,
                    posts, "post",
                    note="floor: each file's changed span written once, "
                    "%d files and the directory synced (%d fsyncs)" %
                    (files, files + 1))
        self.record("crashsafe", board, ms["cmd"], ms["journaled"], None,
                    posts, "post",
                    note="floor: the same after a rollback journal of the "
                    "old bytes, synced with its directory (%d fsyncs)" %
                    (files + 3))
        shutil.rmtree(final, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(span_work, ignore_errors=True)
        board.fresh()

    def nightly_case(self, board):
        """UPDATE, nobody due, every tenth record written back unchanged."""
        board.fresh()
        run_once([self.kestrava, "UPDATE"], board.dir, self.env)
        assert read_posts(board.dir)[0] == 0
        work = board.path("floorusers")

        def floor_prepare():
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            shutil.copy(os.path.join(board.master, "USERS.BBS"), work)

        jobs = {
            "cmd": self.kestrava_job(board, "UPDATE", prepare=board.fresh),
            "floor": Job([self.floor_tool, "--nightly", work, "10"],
                         board.dir, prepare=floor_prepare),
        }
        ms = measure_together(self.runs, jobs)
        calls = self.extras(ms["cmd"], jobs["cmd"])
        self.record("nightly", board, ms["cmd"], ms["floor"], calls,
                    board.callers, "caller",
                    note="%d records the sweep writes back" %
                    ((board.callers - 1) // 10))
        board.fresh()

    def add_case(self, board):
        name = last_name(board.dir)
        # A date a year ahead is taken whatever the caller's state.
        date = (self.today + datetime.timedelta(days=365)).strftime("%m/%d/%Y")
        words = ["*1"] + name.upper().split(" ", 1) + [date]
        board.fresh()
        run_once([self.kestrava] + words, board.dir, self.env)
        posts, blocks = read_posts(board.dir)
        assert posts == 1, posts
        # The files the grant changed, as it left them.
        final = board.dir + ".final"
        shutil.rmtree(final, ignore_errors=True)
        os.makedirs(final)
        for name in sorted(os.listdir(board.dir)):
            path = os.path.join(board.dir, name)
            kept = os.path.join(board.master, name)
            if not os.path.isfile(path):
                continue
            if os.path.exists(kept):
                with open(path, "rb") as f, open(kept, "rb") as g:
                    if f.read() == g.read():
                        continue
            shutil.copy(path, final)
        jobs = self.cat_jobs(board)
        spans, files, span_work = self.span_jobs(board, final)
        jobs["journaled"] = spans["journaled"]
        jobs["cmd"] = self.kestrava_job(board, *words, prepare=board.fresh)
        jobs["post"] = self.post_job(board, 1, blocks[:1])
        jobs["empty"] = Job(["cat", "/dev/null"], board.dir)
        ms = measure_together(self.runs, jobs)
        calls = self.extras(ms["cmd"], jobs["cmd"])
        floor = [r + p - e for r, p, e in zip(ms["read"].walls,
                                              ms["post"].walls,
                                              ms["empty"].walls)]
        self.record("add", board, ms["cmd"], floor, calls, board.callers,
                    "caller", note="record %d" % board.callers)
        self.record("grant", board, ms["cmd"], ms["journaled"], None,
                    board.callers, "caller",
                    note="floor: a rollback journal, then each of the %d "
                    "files' changed span, synced (%d fsyncs)" %
                    (files, files + 3))
        shutil.rmtree(final, ignore_errors=True)
        shutil.rmtree(span_work, ignore_errors=True)
        board.fresh()

    def door_case(self, board):
        with open(board.path("EXPIRE.ANS"), "wb") as f:
            f.write(screen_text())
        shutil.copy(board.path("EXPIRE.ANS"), board.path("EXPIRE.ASC"))
        with open(board.path("dorinfo1.def"), "wb") as f:
            f.write(b"BENCH BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n"
                    b"19200 BAUD,N,8,1\r\n")
        # The caller's line: a pty in raw mode, as a board hands a door its
        # caller, read on the other side as fast as it comes.
        master, slave = os.openpty()
        tty.setraw(slave)
        line = os.ttyname(slave)

        def drain():
            while True:
                try:
                    if not os.read(master, 1 << 16):
                        break
                except OSError:  # EIO once the last slave side is closed
                    break

        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        env = dict(self.env, FOSSIL_COM1=line, FOSSIL_LOCAL="none")
        jobs = {
            "cmd": Job([self.kestshow, str(board.callers - 1), board.dir,
                        board.path("EXPIRE")], board.dir, env),
            "cat": Job(["cat", "EXPIRE.ANS"], board.dir, self.env,
                       stdout_path=line, append=True),
        }
        try:
            ms = measure_together(self.runs, jobs)
            calls = self.extras(ms["cmd"], jobs["cmd"])
        finally:
            os.close(slave)
            reader.join(5)
            os.close(master)
        self.record("door", board, ms["cmd"], ms["cat"], calls,
                    SCREEN_SIZE, "byte", note="64 KB screen to a pty")

    def socket_case(self, board):
        with open(board.path("SOCKET.ANS"), "wb") as f:
            f.write(screen_text(SOCKET_SCREEN_SIZE))
        shutil.copy(board.path("SOCKET.ANS"), board.path("SOCKET.ASC"))
        with open(board.path("dorinfo1.def"), "wb") as f:
            f.write(b"BENCH BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n"
                    b"19200 BAUD,N,8,1\r\n")
        # The caller's line: a TCP connection on the loopback, the board's
        # end passed to each run, the caller's read as fast as it comes.
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        board_end = socket.create_connection(listener.getsockname())
        caller_end, _ = listener.accept()
        listener.close()

        def drain():
            while caller_end.recv(1 << 16):
                pass

        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        fd = board_end.fileno()
        env = dict(self.env, FOSSIL_COM1="fd:%d,telnet" % fd,
                   FOSSIL_LOCAL="none")
        jobs = {
            "cmd": Job([self.kestshow, str(board.callers - 1), board.dir,
                        board.path("SOCKET")], board.dir, env,
                       pass_fds=(fd,)),
            "cat": Job(["cat", "SOCKET.ANS"], board.dir, self.env,
                       stdout_fd=fd),
        }
        try:
            ms = measure_together(self.runs, jobs)
            calls = self.syscalls(jobs["cmd"])
        finally:
            board_end.close()
            reader.join(5)
            caller_end.close()
        self.record("socket", board, ms["cmd"], ms["cat"], calls,
                    SOCKET_SCREEN_SIZE, "byte",
                    note="1 MB screen to a telnet socket")

    # Output -------------------------------------------------------------

    def print_header(self):
        print("%-9s %6s %-8s %10s %17s %9s %6s %11s %7s %9s %7s  %s" % (
            "case", "size", "mode", "median ms", "spread ms", "floor ms",
            "ratio", "pairs", "target", "calls/", "peak KB", "note"))
        sys.stdout.flush()

    def print_row(self, row):
        m = row["m"]
        ratio = m.median / row["floor"] if row["floor"] > 0 else float("inf")
        target = TARGETS.get(row["case"])
        per = ("%.2f/%s" % (row["calls"] / row["per"], row["unit"])
               if row["calls"] is not None else "-")
        note = row["note"]
        if row["floor_calls"] is not None:
            note += "; floor %.2f calls/%s" % (
                row["floor_calls"] / row["per"], row["unit"])
        if row["floor2"]:
            note += ("; posts + the sweep's own log line and record write "
                     "per notice: %.2f ms, ratio %.2f" % (
                         row["floor2"] * 1000, m.median / row["floor2"]))
        pairs = ("%5.2f-%5.2f" % (min(row["pairs"]), max(row["pairs"]))
                 if row["pairs"] else "-")
        print("%-9s %6d %-8s %10.2f %8.2f-%8.2f %9.2f %6.2f %11s %7s %9s %s  %s" % (
            row["case"], row["size"], row["mode"], m.median * 1000,
            m.low * 1000, m.high * 1000, row["floor"] * 1000, ratio, pairs,
            "<=%.1f" % target if target else "-", per,
            "%7d" % m.peak_kb if m.peak_kb else "      -", note))
        sys.stdout.flush()

    def print_summary(self):
        print()
        print("Growth from the smallest to the largest board "
              "(median ratio; callers grow %.1fx):" % (
                  max(self.sizes) / min(self.sizes)))
        for case in ("stats", "statssub", "csv", "json", "forecast", "check",
                     "scan", "due", "durable", "inplace", "crashsafe",
                     "nightly", "add", "grant", "door", "socket"):
            for mode in MODES:
                rows = {r["size"]: r for r in self.rows
                        if r["case"] == case and r["mode"] == mode}
                lo, hi = min(self.sizes), max(self.sizes)
                if lo not in rows or hi not in rows or lo == hi:
                    continue
                growth = rows[hi]["m"].median / rows[lo]["m"].median
                mem = (rows[hi]["m"].peak_kb or 0) - (rows[lo]["m"].peak_kb or 0)
                extra = ""
                if case == "due":
                    # The largest board posts for every second caller only.
                    extra = "   %.2fx time per post" % (
                        (rows[hi]["m"].median / rows[hi]["per"]) /
                        (rows[lo]["m"].median / rows[lo]["per"]))
                print("  %-9s %-8s %6.1fx time   %+6d KB peak memory%s" % (
                    case, mode, growth, mem, extra))
        print()
        failed = []
        for r in self.rows:
            target = TARGETS.get(r["case"])
            ratio = r["m"].median / r["floor"]
            if target and ratio > target:
                failed.append("%s %d %s: ratio %.2f > %.1f" % (
                    r["case"], r["size"], r["mode"], ratio, target))
        if failed:
            print("Targets missed:")
            for f in failed:
                print("  " + f)
        else:
            print("Every ratio target holds.")

    def wanted(self, case):
        return self.cases is None or case in self.cases

    def run(self, sizes, root):
        self.sizes = sizes
        print("kestrava benchmark, %s, %d runs per figure; %s, %d cores, "
              "Python %s" % (self.today.isoformat(), self.runs,
                             cpu_model(), os.cpu_count(),
                             platform.python_version()))
        print("median and spread (lowest-highest run) of the wall time; ratio "
              "= median / floor median; pairs = lowest-highest ratio of a run "
              "to the floor's run beside it; calls from strace -f -c")
        self.print_header()
        for size in sizes:
            for external in [m == "external" for m in self.modes]:
                mode = "external" if external else "record"
                boards = []
                std = standard_board(root, size, external, self.today)
                boards.append(std)
                if self.wanted("stats"):
                    self.report_cases(std)
                if self.wanted("formats"):
                    self.formats_case(std)
                if self.wanted("forecast"):
                    self.forecast_case(std)
                if self.wanted("check"):
                    self.check_case(std)
                tag = "%d%s" % (size, mode[0])
                if self.wanted("scan"):
                    quiet = write_board(root, "q" + tag,
                                        quiet_callers(size, self.today),
                                        external, self.today)
                    boards.append(quiet)
                    self.scan_case(quiet)
                if self.wanted("due"):
                    due = write_board(root, "d" + tag,
                                      due_callers(size, self.today), external,
                                      self.today)
                    boards.append(due)
                    self.due_case(due)
                if self.wanted("nightly"):
                    nightly = write_board(root, "n" + tag,
                                          nightly_callers(size, self.today),
                                          external, self.today)
                    boards.append(nightly)
                    self.nightly_case(nightly)
                if self.wanted("add"):
                    self.add_case(std)
                if self.wanted("door") and os.path.exists(self.kestshow):
                    self.door_case(std)
                if self.wanted("socket") and os.path.exists(self.kestshow):
                    self.socket_case(std)
                for b in boards:
                    shutil.rmtree(b.master, ignore_errors=True)
                    shutil.rmtree(b.dir, ignore_errors=True)
        self.print_summary()


def read_posts(board_dir):
    """The number of messages in the board's base and each one's block
    count, from MSGHDR.BBS."""
    with open(os.path.join(board_dir, "MSGHDR.BBS"), "rb") as f:
        headers = f.read()
    blocks = [int.from_bytes(headers[i + 10:i + 12], "little")
              for i in range(0, len(headers), 187)]
    return len(blocks), blocks


def last_name(board_dir):
    with open(os.path.join(board_dir, "USERS.BBS"), "rb") as f:
        data = f.read()
    rec = data[-mkboard.RECORD_SIZE:]
    return mkboard.decode_record(rec)["name"]


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.machine()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build"),
                        help="build directory with kestrava, kestshow and "
                        "bench_floor")
    parser.add_argument("--sizes", default=",".join(map(str, SIZES)),
                        help="comma-separated caller counts")
    parser.add_argument("--runs", type=int, default=15,
                        help="timed runs per figure (default 11)")
    parser.add_argument("--cases", help="comma-separated cases to run: "
                        "stats (with statssub), formats (csv and json), forecast, "
                        "check, scan, due, nightly, add, door, socket "
                        "(default: all)")
    parser.add_argument("--modes", default="record,external",
                        help="storage modes (default: record,external)")
    parser.add_argument("--no-strace", action="store_true",
                        help="skip the system call counts")
    parser.add_argument("--keep", metavar="DIR",
                        help="work in DIR and keep it (default: a temporary "
                        "directory, removed)")
    args = parser.parse_args(argv)
    sizes = [int(s) for s in args.sizes.split(",")]
    bench = Bench(args)
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        bench.run(sizes, os.path.abspath(args.keep))
    else:
        # A short path: the door reads paths of at most 64 characters.
        with tempfile.TemporaryDirectory(prefix="kb", dir="/tmp") as root:
            bench.run(sizes, root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
