# SPDX-License-Identifier: MIT
"""The Debian package as a sysop gets it: installed into a scratch root with
dpkg, the installed programs run from their installed paths on a board set
up from the installed examples, the installed man pages read by man, and the
package removed again, leaving only what the sysop wrote.

DEB names the package (make check-package builds it and sets it). Installing
with dpkg --root needs root; otherwise the package is unpacked with dpkg -x
and the removal is not checked.
"""

import gzip
import io
import os
import shlex
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "blackbox"))
from harness import (TODAY, BlackBoxTest, faketime_command, mkboard,  # noqa
                     need_command, need_root, program_env, run_in_session,
                     snapshot)

DEB = os.environ.get("DEB", "")
PACKAGE = "kestravion"
DOC = "usr/share/doc/kestravion"

# Every file of the package, with its mode.
PACKAGE_FILES = {
    "usr/bin/kestrava": 0o755,
    "usr/bin/kestshow": 0o755,
    "usr/share/man/man1/kestrava.1.gz": 0o644,
    "usr/share/man/man1/kestshow.1.gz": 0o644,
    DOC + "/README.md": 0o644,
    DOC + "/docs/architecture.md": 0o644,
    DOC + "/docs/guarantees.md": 0o644,
    DOC + "/docs/performance.md": 0o644,
    DOC + "/docs/reference.md": 0o644,
    DOC + "/docs/report.png": 0o644,
    DOC + "/changelog.gz": 0o644,
    DOC + "/copyright": 0o644,
    DOC + "/examples/KESTRAVA.CTL": 0o644,
    DOC + "/examples/Warning.msg": 0o644,
    DOC + "/examples/Expired.msg": 0o644,
    DOC + "/examples/Subscrb0.msg": 0o644,
    DOC + "/examples/Subscrb1.msg": 0o644,
    DOC + "/examples/Subscrb2.msg": 0o644,
    DOC + "/examples/Grace.msg": 0o644,
    DOC + "/examples/LADDER.CTL": 0o644,
    DOC + "/examples/Warn30.msg": 0o644,
    DOC + "/examples/Warn7.msg": 0o644,
    DOC + "/examples/EXPIRE.ANS": 0o644,
    DOC + "/examples/EXPIRE.ASC": 0o644,
    DOC + "/examples/dorinfo1.def": 0o644,
    DOC + "/examples/kestrava.cron": 0o644,
    DOC + "/examples/kestrava.logrotate": 0o644,
    "usr/share/bash-completion/completions/kestrava": 0o644,
}

# The nightly sweep's units, installed and enabled nowhere.
UNITS = "lib/systemd/system/kestrava-update@"
PACKAGE_FILES[UNITS + ".service"] = 0o644
PACKAGE_FILES[UNITS + ".timer"] = 0o644

# The sysop's board, inside the scratch root. The door's paths hold at most
# 64 characters, so the scratch root is short.
BOARD = "srv/bbs"


def run(command, **options):
    return run_in_session(command, timeout=120, **options)


def dpkg_field(field):
    return subprocess.run(["dpkg-deb", "-f", DEB, field], check=True,
                          capture_output=True).stdout.decode().strip()


@unittest.skipUnless(DEB, "DEB names no package (make check-package)")
class InstalledPackageTest(BlackBoxTest):

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kpkg-", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.by_dpkg = os.geteuid() == 0
        if self.by_dpkg:
            admin = os.path.join(self.root, "var/lib/dpkg")
            for sub in ("info", "updates", "triggers"):
                os.makedirs(os.path.join(admin, sub))
            for name in ("status", "available"):
                open(os.path.join(admin, name), "w").close()
            # The scratch root has no libc6 of its own: the host's serves.
            self.dpkg("--force-depends", "--install", DEB)
        else:
            self.assertEqual(run(["dpkg-deb", "-x", DEB, self.root]).returncode,
                             0)
        self.board = os.path.join(self.root, BOARD)
        self.make_board()

    def dpkg(self, *args):
        result = run(["dpkg", "--root=" + self.root, "--log=/dev/null",
                      *args])
        self.assertEqual(result.returncode, 0, result.stderr)

    def installed(self, path):
        return os.path.join(self.root, path)

    def make_board(self):
        """The sample board, with the control file and the templates copied
        from the installed examples, as the README tells a sysop."""
        mkboard.write_board(self.board, today=TODAY)
        examples = self.installed(DOC + "/examples")
        for name in os.listdir(examples):
            shutil.copy(os.path.join(examples, name), self.board)

    def kestrava(self, *args, faked=True):
        command = [self.installed("usr/bin/kestrava"), *args]
        if faked:
            command = faketime_command(command[0], command[1:])
        return run(command, cwd=self.board, env=program_env(),
                   stdin=subprocess.DEVNULL)

    def test_files_and_fields(self):
        files = {}
        for top, _, names in os.walk(self.root):
            for name in names:
                path = os.path.join(top, name)
                relative = os.path.relpath(path, self.root)
                if relative.startswith(("usr/", "etc/", "lib/")):
                    files[relative] = stat.S_IMODE(os.lstat(path).st_mode)
        self.assertEqual(files, PACKAGE_FILES)
        for program in ("kestrava", "kestshow"):
            # Stripped: no symbol table left.
            with open(self.installed("usr/bin/" + program), "rb") as f:
                self.assertNotIn(b".symtab\0", f.read())
        with gzip.open(self.installed(DOC + "/changelog.gz")) as f:
            self.assertTrue(f.readline().startswith(
                b"kestravion (%s) " % dpkg_field("Version").encode()))
        self.assertRegex(dpkg_field("Depends"), r"^libc6 \(>= [0-9.]+\)")
        self.assertEqual(dpkg_field("Section"), "comm")
        self.assertTrue(dpkg_field("Description"))

    def test_copyright_is_machine_readable_and_mit(self):
        with open(self.installed(DOC + "/copyright")) as f:
            stanzas = [dict(self.fields(stanza))
                       for stanza in f.read().split("\n\n")]
        self.assertEqual(
            stanzas[0]["Format"],
            "https://www.debian.org/doc/packaging-manuals/"
            "copyright-format/1.0/")
        files = [s for s in stanzas if "Files" in s]
        self.assertEqual([(s["Files"], s["License"]) for s in files],
                         [("*", "MIT")])
        licence = [s["License"] for s in stanzas
                   if "Files" not in s and "License" in s]
        self.assertEqual(len(licence), 1)
        # The same permission text as the LICENSE at the top of the source.
        with open(os.path.join(os.path.dirname(__file__), "..", "..",
                               "LICENSE")) as f:
            text = f.read()
        permission = text[text.index("Permission is hereby"):]
        self.assertEqual(licence[0].split(None, 1)[0], "MIT")
        self.assertEqual(" ".join(licence[0].split()[1:]).replace(" .", ""),
                         " ".join(permission.split()))

    @staticmethod
    def fields(stanza):
        """(field, value) of a deb822 stanza; continuation lines are
        joined to their field with a line end."""
        name = None
        for line in stanza.splitlines():
            if line.startswith((" ", "\t")) and name:
                value += "\n" + line.strip()
            else:
                if name:
                    yield name, value
                name, _, value = line.partition(":")
                value = value.strip()
        if name:
            yield name, value

    def test_version_and_check(self):
        result = self.kestrava("--version", faked=False)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stderr, b"")
        self.assertTrue(result.stdout.startswith(b"kestrava "), result.stdout)
        before = snapshot(self.board)
        result = self.kestrava("--check")
        self.assertEqual((result.returncode, result.stderr), (0, b""),
                         result.stdout)
        self.assertEqual(snapshot(self.board), before, "--check wrote")

    def test_the_completion_offers_the_boards_callers(self):
        # As bash-completion loads it: sourced by bash, the installed
        # kestrava found on PATH.
        script = self.installed(
            "usr/share/bash-completion/completions/kestrava")
        path = self.installed("usr/bin") + ":" + os.environ["PATH"]
        result = run(["bash", "--norc", "--noprofile", "-c",
                      'source "$0"; COMP_WORDS=(kestrava "\'*2\'" j); '
                      'COMP_CWORD=2; _kestrava; printf "%s\\n" '
                      '"${COMPREPLY[@]}"', script],
                     cwd=self.board, env=program_env({"PATH": path}))
        self.assertEqual((result.stdout, result.stderr), (b"John\n", b""))

    def test_sweep_and_door(self):
        result = self.kestrava("UPDATE")
        self.assertEqual((result.returncode, result.stderr), (0, b""),
                         result.stdout)
        self.assertIn(b"Warning msg written to: Bert Okafor", result.stdout)
        self.assertIn(b"Expired msg written to: Cora Halloran",
                      result.stdout)
        self.assertTrue(result.stdout.endswith(b"Update completed\n"))
        # The door, for Ada Lindqvist (record 3, user index 2), whose date
        # is 120 days after today.
        with open(os.path.join(self.board, "dorinfo1.def"), "wb") as f:
            f.write(b"SAMPLE BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n19200 BAUD\r\n")
        with open(os.path.join(self.board, "EXPIRE.ANS"), "wb") as f:
            f.write(b"Paid until [expdat]\r\n")
        line = os.path.join(self.board, "line.out")
        open(line, "wb").close()
        env = program_env({"FOSSIL_COM1": line, "FOSSIL_LOCAL": "none"})
        result = run([self.installed("usr/bin/kestshow"), "2", self.board,
                      "EXPIRE"], cwd=self.board, env=env,
                     stdin=subprocess.DEVNULL)
        self.assertEqual((result.returncode, result.stderr), (0, b""),
                         result.stdout)
        with open(line, "rb") as f:
            self.assertEqual(f.read(), b"Paid until 7/1/1993\r\n")

    def test_nothing_is_enabled_or_started_on_install(self):
        # No maintainer scripts: installing enables and starts no unit.
        control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", DEB],
                                 check=True, capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(control)) as tar:
            names = {os.path.normpath(name) for name in tar.getnames()}
        self.assertEqual(sorted(names - {"."}), ["control", "md5sums"])
        self.assertFalse(os.path.exists(self.installed("etc")))

    def instance(self):
        """The systemd instance of the sysop's board: its directory,
        escaped as the man page says."""
        result = run(["systemd-escape", "--path", self.board])
        self.assertEqual(result.returncode, 0, result.stderr)
        instance = result.stdout.decode().strip()
        back = run(["systemd-escape", "--unescape", "--path", instance])
        self.assertEqual(back.stdout.decode().strip(), self.board)
        return instance

    def test_the_units_verify(self):
        need_command(self, "systemd-analyze", "systemd")
        instance = self.instance()
        units = tempfile.mkdtemp(prefix="units-", dir=self.root)
        names = []
        for suffix in (".service", ".timer"):
            names.append("kestrava-update@%s%s" % (instance, suffix))
            shutil.copy(self.installed(UNITS + suffix),
                        os.path.join(units, names[-1]))
        # Documentation= names the installed man page.
        result = run(["systemd-analyze", "verify"] + names, cwd=units,
                     env=dict(program_env(),
                              MANPATH=self.installed("usr/share/man")))
        self.assertEqual((result.returncode, result.stderr), (0, b""),
                         result.stdout)
        with open(self.installed(UNITS + ".timer")) as f:
            timer = f.read()
        self.assertIn("\nOnCalendar=", timer)
        self.assertIn("\n[Install]\nWantedBy=timers.target\n", timer)

    def board_of(self, uid, gid):
        """The sysop's board owned by another account, which can reach it
        and the installed programs."""
        for top, dirs, names in os.walk(self.board):
            for name in dirs + names:
                os.chown(os.path.join(top, name), uid, gid)
        os.chown(self.board, uid, gid)
        os.chmod(self.root, 0o755)

    def test_the_timers_service_sweeps_the_board_as_its_owner(self):
        """Without a running systemd: the service's ExecStart run by hand,
        as systemd would run it for the board's instance."""
        need_root(self, "another user")
        need_command(self, "setpriv", "util-linux")
        instance = self.instance()
        self.board_of(65534, 65534)
        with open(self.installed(UNITS + ".service")) as f:
            lines = f.read().splitlines()
        exec_start = [line[len("ExecStart="):] for line in lines
                      if line.startswith("ExecStart=")]
        self.assertEqual(len(exec_start), 1)
        # The specifiers systemd replaces (%f: the instance unescaped as a
        # path, %%: a %) and its $$ for a $.
        path = self.board  # what the instance unescapes to (see instance())
        command = (exec_start[0].replace("%%", "\0").replace("%f", path)
                   .replace("\0", "%").replace("$$", "$"))
        args = shlex.split(command)
        self.assertEqual(args[:2], ["/bin/sh", "-c"])
        self.assertIn("/usr/bin/kestrava -C ", args[2])
        args[2] = args[2].replace("/usr/bin/kestrava",
                                  self.installed("usr/bin/kestrava"))
        result = run(faketime_command(args[0], args[1:]), cwd="/",
                     env=program_env(), stdin=subprocess.DEVNULL)
        self.assertEqual((result.returncode, result.stderr), (0, b""),
                         result.stdout)
        self.assertTrue(result.stdout.endswith(b"Update completed\n"))
        log = os.path.join(self.board, "KESTRAVA.LOG")
        # Run as the board's owner: the log it began is the owner's.
        self.assertEqual(os.stat(log).st_uid, 65534)
        with open(log, "rb") as f:
            self.assertIn(b"Warning msg written to: Bert Okafor\r\n",
                          f.read())

    def test_the_logrotate_snippet_rotates_the_log_in_place(self):
        need_root(self, "another user")
        need_command(self, "logrotate", "logrotate")
        self.assertEqual(self.kestrava("UPDATE").returncode, 0)
        self.board_of(65534, 65534)
        log = os.path.join(self.board, "KESTRAVA.LOG")
        with open(log, "rb") as f:
            logged = f.read()
        with open(self.installed(DOC + "/examples/kestrava.logrotate")) as f:
            snippet = f.read()
        self.assertIn("\n\tcopytruncate\n", snippet)
        config = os.path.join(self.root, "logrotate.conf")
        with open(config, "w") as f:
            f.write(snippet.replace("/srv/bbs/kestrava/KESTRAVA.LOG", log)
                    .replace("su sysop sysop", "su nobody nogroup"))
        os.chmod(config, 0o644)
        result = run(["logrotate", "--force", "--state",
                      os.path.join(self.root, "logrotate.state"), config])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        # Copied, then emptied in place: the file kestrava appends to stays.
        with open(log, "rb") as f:
            self.assertEqual(f.read(), b"")
        with open(log + ".1", "rb") as f:
            self.assertEqual(f.read(), logged)
        self.assertEqual(self.kestrava("UPDATE").returncode, 0)

    def test_man_pages(self):
        need_command(self, "man", "man-db")
        for page in ("kestrava", "kestshow"):
            with self.subTest(page=page):
                path = self.installed("usr/share/man/man1/%s.1.gz" % page)
                result = run(["man", "--warnings", "-l", path],
                             env=dict(program_env(), MANWIDTH="80",
                                      MANPAGER="cat", PAGER="cat"))
                self.assertEqual((result.returncode, result.stderr),
                                 (0, b""))
                self.assertIn(b"%s(1)" % page.upper().encode(),
                              result.stdout)
                self.assertIn(b"EXIT STATUS", result.stdout)

    def test_removal_leaves_only_what_the_sysop_wrote(self):
        if not self.by_dpkg:
            need_root(self, "dpkg --root")
        self.assertEqual(self.kestrava("UPDATE").returncode, 0)
        with open(os.path.join(self.board, "KESTRAVA.CTL"), "ab") as f:
            f.write(b"; changed by the sysop\r\n")
        board = snapshot(self.board)
        self.dpkg("--purge", PACKAGE)
        # Nothing but the sysop's board and dpkg's own records is left: the
        # package's files and directories are gone.
        left = set()
        for top, dirs, names in os.walk(self.root):
            for name in dirs + names:
                relative = os.path.relpath(os.path.join(top, name), self.root)
                if not relative.startswith(("var/lib/dpkg/", BOARD + "/")):
                    left.add(relative)
        self.assertEqual(sorted(left), ["srv", BOARD, "var", "var/lib",
                                        "var/lib/dpkg"])
        self.assertEqual(snapshot(self.board), board)
        with open(os.path.join(self.root, "var/lib/dpkg/status")) as f:
            self.assertNotIn("Package: kestravion", f.read())


if __name__ == "__main__":
    unittest.main()
