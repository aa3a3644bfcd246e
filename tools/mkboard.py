#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a sample QuickBBS board directory for kestrava and kestshow.

    mkboard.py DIR [--external] [--callers N] [--no-templates] [--seed S]
                   [--today YYYY-MM-DD] [--bbsdir-line]

The board holds the control file KESTRAVA.CTL, the message templates, the
host's USERS.BBS, an empty message base and, with --external, the date file
KESTRAVA.DAT and the slot counter ALIAS.BBS. Without --callers the user file
holds a few callers in every state that matters on --today (see
sample_callers); with --callers N it holds N generated records for
benchmarks. Everything written depends only on the options, so the same
command gives the same bytes.

Imported as a module it gives black-box tests the same pieces: day_number,
make_record, decode_record, control_text, write_board.
"""

import argparse
import datetime
import os
import random
import struct
import sys

RECORD_SIZE = 158
ALIAS_RECORD_SIZE = 36
MSGINFO_SIZE = 406

ATTR_DELETED = 0x01
ATTR_ANSI = 0x08
ATTR_SUBSCRIBER = 0x10

DAY_UNSET = -1
DAY_EXPIRED = 0
DAY_PERMANENT = 999999

SYSOP_NAME = "Mara Quill"

# The control file of the sample board, one (key, value) per line. Paid
# levels set flags A1.. (level 5 also B1) and raise the security level; when
# the paid period ends those flags are cleared again and the caller drops to
# level 20. The warning flag D8 is left alone by the regular templates.
SETTINGS = [
    ("SYSOPNAME", "Mara_Quill"),
    ("WARNDAYS", "14"),
    ("RENEWFLAG", "D8"),
    ("MAXLEVL", "100"),
    ("REGUSERSEC", "20"),
    ("REGAFLAG", "-----"),
    ("REGBFLAG", "-"),
    ("UPGUSERSEC1", "30"),
    ("UPGUSERSEC2", "40"),
    ("UPGUSERSEC3", "50"),
    ("UPGUSERSEC4", "60"),
    ("UPGUSERSEC5", "70"),
    ("UPGAFLAG1", "X"),
    ("UPGAFLAG2", "XX"),
    ("UPGAFLAG3", "XXX"),
    ("UPGAFLAG4", "XXXX"),
    ("UPGAFLAG5", "XXXXX"),
    ("UPGBFLAG5", "X"),
    ("NETCREDT1", "10"),
    ("NETCREDT2", "25"),
    ("NETCREDT3", "50"),
    ("NETCREDT4", "100"),
    ("NETCREDT5", "200"),
]

SECURITY_BY_LEVEL = {0: 20, 1: 30, 2: 40, 3: 50, 4: 60, 5: 70}

# name -> (subject, body lines). Subscrb3 to Subscrb5 are left out on purpose:
# those levels fall back to Subscrb0.
TEMPLATES = {
    "Warning.msg": (
        "Your membership ends soon",
        [
            "Hello,",
            "",
            "your paid membership of this board ends in a few days.",
            "To keep your access, please renew before it runs out.",
            "",
            "Merci - the sysop",
        ],
    ),
    "Expired.msg": (
        "Your membership has ended",
        [
            "Hello,",
            "",
            "your paid membership of this board has ended and your",
            "access is back to that of a regular caller.",
            "Renew any time to get it back.",
        ],
    ),
    "Subscrb0.msg": (
        "Welcome, member",
        [
            "Thank you for supporting the board!",
            "Your new access is active now.",
        ],
    ),
    "Subscrb1.msg": (
        "Welcome to level 1",
        [
            "Thank you for supporting the board!",
            "Level 1 opens the members' file area.",
        ],
    ),
    "Subscrb2.msg": (
        "Welcome to level 2",
        [
            "Thank you for supporting the board!",
            "Level 2 opens the members' file and message areas.",
            "\u250c\u2500\u2500\u2500\u2500\u2510",
            "\u2502 \u00e9 \u2502  caf\u00e9 na\u00efve",
            "\u2514\u2500\u2500\u2500\u2500\u2518",
        ],
    ),
}

MESSAGE_BASE_FILES = ["MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS"]

_MONTH_OFFSET = [0, 3, 3, 6, 8, 11, 13, 16, 19, 21, 24, 26]


def day_number(date):
    """The DayNumber of a datetime.date (or a (year, month, day) tuple)."""
    if isinstance(date, tuple):
        year, month, day = date
    else:
        year, month, day = date.year, date.month, date.day
    y = year - 1600
    n = 365 * y + (y - 1) // 4 + 28 * (month - 1) + _MONTH_OFFSET[month - 1]
    if month > 2 and y % 4 == 0:
        n += 1
    return n + day - 3


def parse_date(text):
    return datetime.date.fromisoformat(text)


def _text_field(text, places):
    """A length byte and `places` blank-padded CP437 characters."""
    raw = text.encode("cp437")[:places]
    return bytes([len(raw)]) + raw.ljust(places, b" ")


def make_record(name, *, attributes=0, flags=(0, 0, 0, 0), credit=0,
                security=20, date_slot=0, expiry=0, name_length=None,
                filler=None):
    """A 158-byte USERS.BBS record.

    `name_length` overrides the length byte (for names with a counted
    trailing blank and the like); `filler` is the 158-byte source of every
    byte the system does not name, blanks and zeros when None.
    """
    rec = bytearray(filler if filler is not None else _plain_filler())
    assert len(rec) == RECORD_SIZE
    raw = name.encode("cp437")[:35]
    rec[0] = len(raw) if name_length is None else name_length
    rec[1:36] = raw.ljust(35, b" ")
    rec[119] = attributes
    rec[120:124] = bytes(flags)
    struct.pack_into("<h", rec, 124, credit)
    struct.pack_into("<h", rec, 132, security)
    struct.pack_into("<H", rec, 152, date_slot)
    struct.pack_into("<i", rec, 154, expiry)
    return bytes(rec)


def decode_record(rec):
    """The fields of a USERS.BBS record that the system uses, as a dict."""
    assert len(rec) == RECORD_SIZE, len(rec)
    length = rec[0]
    return {
        "nameLength": length,
        "name": rec[1:1 + min(length, 35)].decode("cp437"),
        "attributes": rec[119],
        "flags": tuple(rec[120:124]),
        "netmailCredit": struct.unpack_from("<h", rec, 124)[0],
        "securityLevel": struct.unpack_from("<h", rec, 132)[0],
        "dateSlot": struct.unpack_from("<H", rec, 152)[0],
        "recordExpiry": struct.unpack_from("<i", rec, 154)[0],
    }


def _plain_filler():
    return bytes(RECORD_SIZE)


_CITIES = ["Ashford, KY", "Bramble Hill", "Corvallis, OR", "Dunmore, PA",
           "Eastport, ME", "Fallon, NV", "Glenwood", "Harrow Bay"]
_FIRST = ["Ada", "Bert", "Cora", "Dov", "Edda", "Finn", "Greta", "Hugo",
          "Ines", "Jory", "Kara", "Lev", "Mina", "Nils", "Orla", "Pavel",
          "Quinn", "Rosa", "Sven", "Tilde", "Uma", "Viggo", "Wren", "Xena",
          "Yuri", "Zora"]
_LAST = ["Abernathy", "Brask", "Castellan", "Dunleavy", "Eskildsen",
         "Fairweather", "Grindal", "Halloran", "Ingersoll", "Jaskolski",
         "Kettering", "Lindqvist", "Marchetti", "Nakamura", "Okafor",
         "Pellegrino", "Quarrie", "Rasmussen", "Szabo", "Thorvald",
         "Ulbricht", "Vantongeren", "Whitcombe", "Yarrow", "Zelenka"]


def _filler(rng, today):
    """Plausible host bytes for the fields the system leaves alone: city,
    password, phones, last call time and date, counters, screen length and
    the host's birthday field (overwritten where it holds the date)."""
    rec = bytearray(RECORD_SIZE)
    rec[36:62] = _text_field(rng.choice(_CITIES), 25)
    rec[62:78] = _text_field("".join(rng.choice("ABCDEFGHJKLMNPRSTUVWXYZ")
                                     for _ in range(rng.randint(4, 8))), 15)
    phone = "%03d-%03d-%04d" % (rng.randint(200, 999), rng.randint(200, 999),
                               rng.randint(0, 9999))
    rec[78:91] = _text_field(phone, 12)
    rec[91:104] = _text_field(phone[:8] + "%04d" % rng.randint(0, 9999), 12)
    rec[104:110] = _text_field("%02d:%02d" % (rng.randint(0, 23),
                                              rng.randint(0, 59)), 5)
    last = today - datetime.timedelta(days=rng.randint(0, 400))
    rec[110:119] = _text_field(last.strftime("%m-%d-%y"), 8)
    struct.pack_into("<hHHhHHHHHHHHH", rec, 126,
                     0,                        # pending credit
                     rng.randint(0, 300),      # times posted
                     rng.randint(0, 2000),     # highest message read
                     0,                        # security level (set later)
                     rng.randint(1, 900),      # times called
                     rng.randint(0, 80),       # uploads
                     rng.randint(0, 400),      # downloads
                     rng.randint(0, 5000),     # upload KB
                     rng.randint(0, 20000),    # download KB
                     rng.randint(0, 900),      # download KB today
                     rng.randint(0, 60),       # minutes today
                     24,                       # screen length
                     0)                        # combined-board pointer
    birthday = datetime.date(rng.randint(1940, 1978), rng.randint(1, 12),
                             rng.randint(1, 28))
    struct.pack_into("<i", rec, 154, day_number(birthday))
    return bytes(rec)


def sample_callers(today):
    """The small sample user file: one caller in each state on `today`.

    Each entry is a dict of make_record arguments plus "state". The date is
    the caller's expiration DayNumber; None means no date at all (no slot in
    external mode, DayUnset in the record otherwise).
    """
    t = day_number(today)
    return [
        dict(state="sysop", name=SYSOP_NAME, security=255, flags=(0xFF, 0, 0, 0),
             attributes=ATTR_ANSI, date=None),
        dict(state="new", name="John Smith", security=20, date=None),
        dict(state="paid", name="Ada Lindqvist", security=40,
             attributes=ATTR_SUBSCRIBER | ATTR_ANSI, flags=(0x03, 0, 0, 0),
             credit=25, date=t + 120),
        dict(state="expiring", name="Bert Okafor", security=30,
             attributes=ATTR_SUBSCRIBER, flags=(0x01, 0, 0, 0), credit=10,
             date=t + 5),
        dict(state="expired-unswept", name="Cora Halloran", security=50,
             attributes=ATTR_SUBSCRIBER, flags=(0x07, 0, 0, 0x80), credit=50,
             date=t - 3),
        dict(state="permanent", name="Dov Petrak", security=70,
             attributes=ATTR_SUBSCRIBER | ATTR_ANSI, flags=(0x1F, 0x01, 0, 0),
             credit=200, date=DAY_PERMANENT),
        dict(state="deleted", name="Edda Vance", security=30,
             attributes=ATTR_DELETED | ATTR_SUBSCRIBER, flags=(0x01, 0, 0, 0),
             date=t - 10),
        dict(state="expired", name="Finn Marchetti", security=20,
             flags=(0, 0, 0, 0x80), date=DAY_EXPIRED),
    ]


_GENERATED_STATES = ["new", "paid", "expiring", "expired-unswept", "paid",
                     "expired", "permanent", "paid", "deleted", "new"]


def generated_callers(count, today, rng):
    """`count` records for benchmarks: the sysop, then callers cycling
    through every state with unique two-word names."""
    t = day_number(today)
    callers = [sample_callers(today)[0]]
    nf, nl = len(_FIRST), len(_LAST)
    for i in range(count - 1):
        name = "%s %s" % (_FIRST[i % nf], _LAST[(i // nf) % nl])
        if i >= nf * nl:
            name += "-%d" % (i // (nf * nl))
        state = _GENERATED_STATES[i % len(_GENERATED_STATES)]
        level = 1 + i % 5
        c = dict(state=state, name=name, security=SECURITY_BY_LEVEL[level],
                 attributes=ATTR_SUBSCRIBER, flags=((1 << level) - 1, 0, 0, 0),
                 credit=rng.randint(0, 300))
        if state == "new":
            c.update(security=20, attributes=0, flags=(0, 0, 0, 0), date=None)
        elif state == "paid":
            c["date"] = t + rng.randint(15, 400)
        elif state == "expiring":
            c["date"] = t + rng.randint(0, 13)
        elif state == "expired-unswept":
            c["date"] = t - rng.randint(1, 30)
        elif state == "expired":
            c.update(security=20, attributes=0, flags=(0, 0, 0, 0x80),
                     date=DAY_EXPIRED)
        elif state == "permanent":
            c["date"] = DAY_PERMANENT
        elif state == "deleted":
            c.update(attributes=ATTR_DELETED | ATTR_SUBSCRIBER,
                     date=t - rng.randint(1, 300))
        callers.append(c)
    return callers


def dos_path(path):
    """An absolute host path as a DOS path on drive C: that both programs
    read back to the same directory (the door wants a value that begins with
    a capital letter)."""
    return "C:" + os.path.abspath(path).replace("/", "\\")


def control_text(settings=None, *, external_dir=None, bbs_dir=None,
                 log_dir=None, extra_lines=()):
    """The bytes of a KESTRAVA.CTL: `settings` (default SETTINGS) as
    "KEY value" lines, then EXTDATEDIR, QBBSBBSDIR and LOGFILE lines for the
    DOS directory texts given, then `extra_lines`; CR LF line ends."""
    lines = ["; Kestravion control file of the sample board"]
    for key, value in (SETTINGS if settings is None else settings):
        lines.append("%s %s" % (key, value))
    if external_dir is not None:
        lines.append("EXTDATEDIR %s" % external_dir)
    if bbs_dir is not None:
        lines.append("QBBSBBSDIR %s" % bbs_dir)
    if log_dir is not None:
        lines.append("LOGFILE %s" % log_dir)
    lines.extend(extra_lines)
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def template_text(subject, body):
    """A template file: the subject line, then the body, CP437 with CR LF."""
    return "".join(line + "\r\n" for line in [subject] + list(body)).encode(
        "cp437")


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def write_board(directory, *, external=False, callers=None, templates=True,
                seed=0, today=None, bbsdir_line=False):
    """Writes a board into `directory` (created when missing).

    `callers`: None for the sample callers, a number for that many generated
    records, or a list of caller dicts (see sample_callers). Returns the list
    of caller dicts as written, each with its record number "record" and, in
    external mode, its "slot".
    """
    today = today or datetime.date.today()
    rng = random.Random(seed)
    os.makedirs(directory, exist_ok=True)
    if callers is None:
        callers = sample_callers(today)
    elif isinstance(callers, int):
        if not 1 <= callers <= 32767:
            raise ValueError("--callers must be 1 to 32767")
        callers = generated_callers(callers, today, rng)

    dos_dir = dos_path(directory)
    write_file(os.path.join(directory, "KESTRAVA.CTL"), control_text(
        external_dir=dos_dir if external else None,
        bbs_dir=dos_dir if bbsdir_line else None))

    if templates:
        for name, (subject, body) in TEMPLATES.items():
            write_file(os.path.join(directory, name),
                       template_text(subject, body))

    users = bytearray()
    dates = bytearray()
    slots = 0
    written = []
    # A large file draws its host bytes from a pool, which keeps 32767
    # records well under a second.
    pool = [_filler(rng, today) for _ in range(min(len(callers), 512))]
    for number, c in enumerate(callers, start=1):
        c = dict(c, record=number)
        date = c.get("date")
        slot = 0
        args = {k: c[k] for k in ("name", "attributes", "flags", "credit",
                                  "security", "name_length") if k in c}
        filler = pool[number - 1] if number <= len(pool) else rng.choice(pool)
        if external:
            if date is not None:
                slots += 1
                slot = slots
                dates += struct.pack("<i", date)
            c["slot"] = slot
            # The birthday field keeps the host's own value.
            expiry = struct.unpack_from("<i", filler, 154)[0]
        else:
            expiry = DAY_UNSET if date is None else date
        users += make_record(date_slot=slot, expiry=expiry, filler=filler,
                             **args)
        written.append(c)
    write_file(os.path.join(directory, "USERS.BBS"), bytes(users))

    write_file(os.path.join(directory, "MSGINFO.BBS"), bytes(MSGINFO_SIZE))
    for name in MESSAGE_BASE_FILES:
        write_file(os.path.join(directory, name), b"")

    if external:
        write_file(os.path.join(directory, "KESTRAVA.DAT"), bytes(dates))
        write_file(os.path.join(directory, "ALIAS.BBS"),
                   b" " * (ALIAS_RECORD_SIZE * slots))
    return written


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Write a sample QuickBBS board for kestrava/kestshow.")
    parser.add_argument("dir", help="board directory (created when missing)")
    parser.add_argument("--external", action="store_true",
                        help="keep dates in KESTRAVA.DAT (EXTDATEDIR)")
    parser.add_argument("--callers", type=int, metavar="N",
                        help="N generated records (1 to 32767; record 1 "
                        "the sysop) in place of the sample callers")
    parser.add_argument("--no-templates", action="store_true",
                        help="write no message templates")
    parser.add_argument("--seed", type=int, default=0,
                        help="seed of the generated bytes (default 0)")
    parser.add_argument("--today", type=parse_date, metavar="YYYY-MM-DD",
                        help="the day the callers' states refer to "
                        "(default: the system date)")
    parser.add_argument("--bbsdir-line", action="store_true",
                        help="write QBBSBBSDIR naming the board directory "
                        "(default: none, so the current directory is used)")
    parser.add_argument("--list", action="store_true",
                        help="print the callers written")
    args = parser.parse_args(argv)
    try:
        callers = write_board(args.dir, external=args.external,
                              callers=args.callers,
                              templates=not args.no_templates,
                              seed=args.seed, today=args.today,
                              bbsdir_line=args.bbsdir_line)
    except (ValueError, OSError) as e:
        print("mkboard: %s" % e, file=sys.stderr)
        return 1
    if args.list:
        for c in callers:
            print("%5d  %-35s %s" % (c["record"], c["name"], c["state"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
