# SPDX-License-Identifier: MIT
"""kestrava --report FILE.html, opened in a real browser (headless Chromium
from Debian's package chromium): it renders with nothing refused and no
console message, and the numbers of its charts and its table are those of
STATS --format csv, --forecast --format csv and the ledger of the same
board."""

import collections
import csv
import datetime
import html.parser
import io
import os
import shutil
import struct
import subprocess
import tempfile

from harness import (KESTRAVA, NOW, REPO, RUN_NOTES, BlackBoxTest, mkboard,
                     need_command, program_env, read_file, run_in_session,
                     run_kestrava, write_file)

TODAY = NOW.date()


class Page(html.parser.HTMLParser):
    """What the browser made of the page: the attributes of every element
    that carries data-*, and the cells of the callers' table."""

    def __init__(self, dom):
        super().__init__()
        self.data = []
        self.rows = []
        self.elements = collections.Counter()
        self._cell = None
        self._in_body = False
        self.feed(dom)

    def handle_starttag(self, tag, attrs):
        self.elements[tag] += 1
        attrs = dict(attrs)
        if any(name.startswith("data-") for name in attrs):
            self.data.append(attrs)
        if tag == "tbody":
            self._in_body = True
        elif tag == "tr" and self._in_body:
            self.rows.append([])
        elif tag == "td" and self._in_body:
            self._cell = ""

    def handle_endtag(self, tag):
        if tag == "tbody":
            self._in_body = False
        elif tag == "td" and self._cell is not None:
            self.rows[-1].append(self._cell)
            self._cell = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data

    def chart(self, key, *values):
        """{attrs[key]: (int(attrs[v]) for v in values)} of the elements
        that carry `key`."""
        return {a[key]: tuple(int(a[v]) for v in values)
                for a in self.data if key in a}


def set_name(board, record, name):
    """Gives USERS.BBS record `record` (from 1) the CP437 name `name`."""
    data = bytearray(read_file(board, "USERS.BBS"))
    at = (record - 1) * mkboard.RECORD_SIZE
    data[at:at + 36] = bytes([len(name)]) + name.ljust(35, b" ")
    write_file(board, "USERS.BBS", bytes(data))


class HtmlReportTest(BlackBoxTest):

    def setUp(self):
        self.chromium = need_command(self, "chromium", "chromium")

    def browse(self, path, *options):
        """Runs headless Chromium on the file: (stdout, stderr)."""
        profile = tempfile.mkdtemp(prefix="kestrava-chromium-")
        self.addCleanup(shutil.rmtree, profile, ignore_errors=True)
        command = [self.chromium, "--headless", "--disable-gpu",
                   "--disable-quic", "--no-first-run",
                   "--disable-background-networking",
                   "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + profile, "--enable-logging=stderr",
                   "--v=0",
                   # Its shared memory in files under TMPDIR (the profile,
                   # removed after the test) rather than in /dev/shm, where
                   # a renderer ended before it unlinks its file would leave
                   # one behind.
                   "--disable-dev-shm-usage"]
        # Chromium's sandbox will not start as root; the sysop's runs keep
        # it.
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        # Its caches and settings go into the profile too, not the home
        # directory of whoever runs the tests.
        home = {"HOME": profile, "TMPDIR": profile,
                "XDG_CONFIG_HOME": os.path.join(profile, "config"),
                "XDG_CACHE_HOME": os.path.join(profile, "cache")}
        proc = run_in_session(command + list(options) +
                              ["file://" + os.path.abspath(path)],
                              timeout=120, stdin=subprocess.DEVNULL,
                              env=program_env(home))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        # A console message, or anything the page's policy refused
        # (something it would have loaded from elsewhere), is logged.
        for line in proc.stderr.decode(errors="replace").splitlines():
            self.assertNotIn("CONSOLE", line)
            self.assertNotIn("Refused to", line)
        return proc.stdout

    def ledger_board(self):
        """The sample board with LEDGER YES and grants in three months."""
        board = self.new_board()
        with open(os.path.join(board, "KESTRAVA.CTL"), "ab") as f:
            f.write(b"LEDGER YES\r\n")
        for when, args in (
                (NOW - datetime.timedelta(days=60), ("*1", "JOHN", "SMITH",
                                                     "+120")),
                (NOW - datetime.timedelta(days=30), ("*2", "JOHN", "SMITH",
                                                     "+30")),
                (NOW - datetime.timedelta(days=30), ("*2", "FINN",
                                                     "MARCHETTI", "+40")),
                (NOW, ("*3", "ADA", "LINDQVIST", "+10"))):
            self.assertEnds(run_kestrava(board, *args, when=when))
        return board

    def test_the_numbers_are_those_of_the_rows(self):
        board = self.ledger_board()
        # Markup in a name is text; a CP437 letter comes out as itself.
        set_name(board, 5, b"<b>Cora</b> & \"Zo\x89\"")
        result = run_kestrava(board, "--report", "report.html")
        self.assertEnds(result)
        self.assertChanged(result, ["report.html"])
        self.assertEqual(result.stdout, b"")
        page = Page(self.browse(os.path.join(board, "report.html"),
                                "--dump-dom").decode())
        self.assertEqual(page.elements["script"], 0)
        self.assertEqual(page.elements["b"], 0)
        self.assertEqual(page.elements["svg"], 4)

        rows = run_kestrava(board, "STATS", "--format", "csv")
        self.assertEnds(rows)
        table = list(csv.reader(io.StringIO(rows.stdout.decode(),
                                            newline="")))
        header, callers = table[0], table[1:]
        self.assertIn(["4", "<b>Cora</b> & \"Zo\u00eb\""],
                      [row[:2] for row in callers])
        self.assertEqual(page.rows, callers)
        state = header.index("state")
        security = header.index("security_level")
        self.assertEqual(
            {s: n for s, (n,) in page.chart("data-state",
                                            "data-value").items() if n},
            dict(collections.Counter(row[state] for row in callers)))
        self.assertEqual(
            {int(s): n for s, (n,) in page.chart("data-security",
                                                 "data-value").items()},
            dict(collections.Counter(
                int(row[security]) for row in callers
                if row[state] in ("member", "permanent"))))

        forecast = run_kestrava(board, "--forecast", "84", "--format", "csv")
        self.assertEnds(forecast)
        weeks = collections.Counter()
        for row in csv.DictReader(io.StringIO(forecast.stdout.decode(),
                                              newline="")):
            night = datetime.date.fromisoformat(row["night"])
            week = TODAY + datetime.timedelta(
                days=(night - TODAY).days // 7 * 7)
            weeks[(week.isoformat(), row["sends"])] += 1
        self.assertTrue(weeks)
        self.assertEqual(
            page.chart("data-week", "data-reminders", "data-expiries"),
            {(TODAY + datetime.timedelta(days=7 * w)).isoformat():
             (weeks[((TODAY + datetime.timedelta(days=7 * w)).isoformat(),
                     "reminder")],
              weeks[((TODAY + datetime.timedelta(days=7 * w)).isoformat(),
                     "expired")])
             for w in range(12)})

        months = collections.Counter()
        with open(os.path.join(board, "KESTRAVA.LDG"), newline="") as f:
            for row in csv.DictReader(f):
                months[(row["time"][:7], row["event"])] += 1
        charted = page.chart("data-month", "data-grants", "data-extensions")
        self.assertEqual(len(charted), 12)
        self.assertEqual(max(charted), TODAY.strftime("%Y-%m"))
        self.assertEqual(
            {m: v for m, v in charted.items() if v != (0, 0)},
            {m: (months[(m, "granted")], months[(m, "extended")])
             for m, event in months if event in ("granted", "extended")})

    def test_the_sample_board_on_a_screen_and_a_phone(self):
        board = self.ledger_board()
        self.assertEnds(run_kestrava(board, "UPDATE"))
        self.assertEnds(run_kestrava(board, "--report", "report.html"))
        path = os.path.join(board, "report.html")
        for name, size in (("report.png", "1000,1700"),
                           ("report-phone.png", "390,2400")):
            with self.subTest(name=name):
                shot = os.path.join(board, name)
                self.browse(path, "--screenshot=" + shot,
                            "--window-size=" + size,
                            "--hide-scrollbars")
                png = read_file(board, name)
                self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
                width, height = struct.unpack(">II", png[16:24])
                self.assertEqual("%d,%d" % (width, height), size)
                # The screenshot of docs/ is this run's.
                if RUN_NOTES:
                    shutil.copy(shot, os.path.join(RUN_NOTES, name))



class HtmlReportTargetTest(BlackBoxTest):

    def test_the_crontab_line_writes_the_page(self):
        with open(os.path.join(REPO, "examples", "kestrava.cron")) as f:
            line = next(line for line in f.read().splitlines()
                        if line.startswith("# 45 4 ") and "--report" in line)
        command = line[2:].split(None, 6)[6]
        board = self.new_board()
        served = tempfile.mkdtemp(prefix="kestrava-www-")
        self.addCleanup(shutil.rmtree, served, ignore_errors=True)
        command = command.replace("/srv/bbs/kestrava", board).replace(
            "/var/www/bbs-private", served).replace("kestrava", KESTRAVA, 1)
        proc = run_in_session(["sh", "-c", command],
                              env=program_env(), stdin=subprocess.DEVNULL)
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr),
                         (0, b"", b""))
        page = read_file(served, "members.html")
        self.assertTrue(page.startswith(b"<!DOCTYPE html>"))
        self.assertIn(b"<td>Ada Lindqvist</td>", page)

    def test_a_file_of_the_board_is_never_written_over(self):
        board = self.new_board()
        for target in ("USERS.BBS", "kestrava.log", "MSGINFO.BBS"):
            with self.subTest(target=target):
                result = run_kestrava(board, "--report", target)
                self.assertEnds(result, 2)
                self.assertEqual(result.stdout, b"")
                self.assertChanged(result, [])
