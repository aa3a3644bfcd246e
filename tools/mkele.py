#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a sample EleBBS (RemoteAccess 2 family) board for kestrava.

    mkele.py DIR [--today YYYY-MM-DD]

Every file is built field by field from EleBBS's record declarations
(struct.250: packed records, a String[n] as a length byte and n places,
little-endian numbers): USERS.BBS of 1016-byte USERSrecords with its
companions USERSIDX.BBS, LASTREAD.BBS and USERSELE.BBS, USERON.BBS,
MESSAGES.RA and MESSAGES.ELE, and beside them a Hudson message base, the
templates and a KESTRAVA.CTL with HOST ELEBBS.

Imported as a module it gives black-box tests the same pieces: user_record,
decode_user, users_index, useron_record, area_record, ele_area_record,
write_board, sub_date, and the drop files EleBBS writes for a door:
door32_sys, door_sys, dorinfo_def.
"""

import argparse
import datetime
import os
import random
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkboard  # noqa: E402

USER_RECORD_SIZE = 1016
USERON_RECORD_SIZE = 214
AREA_RECORD_SIZE = 224
ELE_AREA_RECORD_SIZE = 287
LASTREAD_RECORD_SIZE = 400
USERSELE_RECORD_SIZE = 251

ATTR_DELETED = 0x01
ATTR_ANSI = 0x08
ATTR_NO_KILL = 0x10
AREA_JAM = 0x80
ELE_AREA_SQUISH = 0x04


def s(places):
    """A String[places] field: (size, kind)."""
    return (1 + places, "str")


# USERSrecord in EleBBS's order: name, (size, kind); kind "str", "u8",
# "u16", "s16", "s32" or "bytes".
USER_FIELDS = [
    ("Name", s(35)), ("Location", s(25)), ("Organisation", s(50)),
    ("Address1", s(50)), ("Address2", s(50)), ("Address3", s(50)),
    ("Handle", s(35)), ("Comment", s(80)), ("PasswordCRC", (4, "s32")),
    ("DataPhone", s(15)), ("VoicePhone", s(15)), ("LastTime", s(5)),
    ("LastDate", s(8)), ("Attribute", (1, "u8")), ("Attribute2", (1, "u8")),
    ("Flags", (4, "bytes")), ("Credit", (4, "s32")), ("Pending", (4, "s32")),
    ("MsgsPosted", (2, "u16")), ("Security", (2, "u16")),
    ("LastRead", (4, "s32")), ("NoCalls", (4, "s32")),
    ("Uploads", (4, "s32")), ("Downloads", (4, "s32")),
    ("UploadsK", (4, "s32")), ("DownloadsK", (4, "s32")),
    ("TodayK", (4, "s32")), ("Elapsed", (2, "s16")),
    ("ScreenLength", (2, "u16")), ("LastPwdChange", (1, "u8")),
    ("Group", (2, "u16")), ("CombinedInfo", (400, "bytes")),
    ("FirstDate", s(8)), ("BirthDate", s(8)), ("SubDate", s(8)),
    ("ScreenWidth", (1, "u8")), ("Language", (1, "u8")),
    ("DateFormat", (1, "u8")), ("ForwardTo", s(35)), ("MsgArea", (2, "u16")),
    ("FileArea", (2, "u16")), ("DefaultProtocol", (1, "u8")),
    ("FileGroup", (2, "u16")), ("LastDOBCheck", (1, "u8")),
    ("Sex", (1, "u8")), ("XIrecord", (4, "s32")), ("MsgGroup", (2, "u16")),
    ("Attribute3", (1, "u8")), ("PassWord", s(15)),
    ("FreeSpace", (31, "bytes")),
]

USERON_FIELDS = [
    ("Name", s(35)), ("Handle", s(35)), ("Line", (1, "u8")),
    ("Baud", (2, "u16")), ("City", s(25)), ("Status", (1, "u8")),
    ("Attribute", (1, "u8")), ("StatDesc", s(10)),
    ("FreeSpace", (90, "bytes")), ("NoCalls", (2, "u16")),
    ("NodeNumber", (4, "s32")), ("LastUpdate", (4, "s32")),
]

AREA_FIELDS = [
    ("AreaNum", (2, "u16")), ("Unused", (2, "u16")), ("Name", s(40)),
    ("Typ", (1, "u8")), ("MsgKinds", (1, "u8")), ("Attribute", (1, "u8")),
    ("DaysKill", (1, "u8")), ("RecvKill", (1, "u8")),
    ("CountKill", (2, "u16")), ("ReadSecurity", (2, "u16")),
    ("ReadFlags", (4, "bytes")), ("ReadNotFlags", (4, "bytes")),
    ("WriteSecurity", (2, "u16")), ("WriteFlags", (4, "bytes")),
    ("WriteNotFlags", (4, "bytes")), ("SysopSecurity", (2, "u16")),
    ("SysopFlags", (4, "bytes")), ("SysopNotFlags", (4, "bytes")),
    ("OriginLine", s(60)), ("AkaAddress", (1, "u8")), ("Age", (1, "u8")),
    ("JAMbase", s(60)), ("Group", (2, "u16")), ("AltGroup", (6, "bytes")),
    ("Attribute2", (1, "u8")), ("NetmailArea", (2, "u16")),
    ("FreeSpace2", (7, "bytes")),
]

ELE_AREA_FIELDS = [
    ("AreaNum", (4, "s32")), ("GroupName", s(128)), ("Attribute", (1, "u8")),
    ("AccessSettings", (1, "u8")), ("AttachArea", (4, "s32")),
    ("FreeSpace", (148, "bytes")),
]


def layout(fields):
    """name -> (offset, size, kind), and the record's size."""
    at, table = 0, {}
    for name, (size, kind) in fields:
        table[name] = (at, size, kind)
        at += size
    return table, at


USER_LAYOUT, _user_size = layout(USER_FIELDS)
USERON_LAYOUT, _useron_size = layout(USERON_FIELDS)
AREA_LAYOUT, _area_size = layout(AREA_FIELDS)
ELE_AREA_LAYOUT, _ele_area_size = layout(ELE_AREA_FIELDS)
assert _user_size == USER_RECORD_SIZE
assert _useron_size == USERON_RECORD_SIZE
assert _area_size == AREA_RECORD_SIZE
assert _ele_area_size == ELE_AREA_RECORD_SIZE
assert USER_LAYOUT["SubDate"][0] == 905 and USER_LAYOUT["Security"][0] == 450


def _put(rec, table, name, value):
    at, size, kind = table[name]
    if kind == "str":
        raw = value.encode("cp437") if isinstance(value, str) else value
        raw = raw[:size - 1]
        rec[at] = len(raw)
        rec[at + 1:at + 1 + len(raw)] = raw
    elif kind == "bytes":
        raw = bytes(value)
        assert len(raw) <= size
        rec[at:at + len(raw)] = raw
    else:
        fmt = {"u8": "<B", "u16": "<H", "s16": "<h", "s32": "<i"}[kind]
        struct.pack_into(fmt, rec, at, value)


def _get(rec, table, name):
    at, size, kind = table[name]
    if kind == "str":
        return bytes(rec[at + 1:at + 1 + min(rec[at], size - 1)]).decode(
            "cp437")
    if kind == "bytes":
        return bytes(rec[at:at + size])
    fmt = {"u8": "<B", "u16": "<H", "s16": "<h", "s32": "<i"}[kind]
    return struct.unpack_from(fmt, rec, at)[0]


def _record(table, size, fields, rng):
    """A record of random bytes (what no test names is noise the programs
    must keep) with `fields` set."""
    rec = bytearray(rng.randbytes(size) if rng else bytes(size))
    for name, value in fields.items():
        _put(rec, table, name, value)
    return bytes(rec)


def sub_date(date):
    """A datetime.date as EleBBS writes it: "MM-DD-YY"."""
    return date.strftime("%m-%d-%y")


def user_record(name, *, rng=None, **fields):
    """A USERSrecord: `name`, the `fields` given (by their EleBBS names),
    LastDate and FirstDate set as EleBBS sets them for every caller, and
    with `rng` every other byte random."""
    values = {"Name": name, "Handle": name.split(" ")[0],
              "LastTime": "12:34", "LastDate": "02-14-93",
              "FirstDate": "01-02-92", "SubDate": "", "Attribute": 0,
              "Flags": bytes(4), "Credit": 0, "Security": 20}
    values.update(fields)
    return _record(USER_LAYOUT, USER_RECORD_SIZE, values, rng)


def decode_user(rec):
    """The fields of a USERSrecord by their EleBBS names."""
    assert len(rec) == USER_RECORD_SIZE, len(rec)
    return {name: _get(rec, USER_LAYOUT, name) for name, _ in USER_FIELDS}


def set_user_field(rec, name, value):
    out = bytearray(rec)
    _put(out, USER_LAYOUT, name, value)
    return bytes(out)


def _crc_no_final_inversion(text):
    return (zlib.crc32(text.upper().encode("cp437")) ^ 0xFFFFFFFF) & 0xFFFFFFFF


def users_index(rec):
    """The USERSIDX.BBS record of a user record: the CRC-32 of the
    upper-cased name and of the handle, without the final inversion."""
    user = decode_user(rec)
    return struct.pack("<II", _crc_no_final_inversion(user["Name"]),
                       _crc_no_final_inversion(user["Handle"]))


def useron_record(name="", *, node=0, line=0, rng=None):
    """A USERONrecord; an empty name is a free line."""
    return _record(USERON_LAYOUT, USERON_RECORD_SIZE,
                   {"Name": name, "Handle": name.split(" ")[0] if name else "",
                    "Line": line, "NodeNumber": node, "Status": 0}, rng)


def area_record(area, name, *, jam=False, rng=None):
    return _record(AREA_LAYOUT, AREA_RECORD_SIZE,
                   {"AreaNum": area, "Name": name,
                    "Attribute": AREA_JAM if jam else 0}, rng)


def ele_area_record(area, *, squish=False, rng=None):
    return _record(ELE_AREA_LAYOUT, ELE_AREA_RECORD_SIZE,
                   {"AreaNum": area, "GroupName": "",
                    "Attribute": ELE_AREA_SQUISH if squish else 0}, rng)


def control_text(extra_lines=(), settings=None):
    return mkboard.control_text(settings, extra_lines=["HOST ELEBBS"] +
                                list(extra_lines))


def write_board(directory, users, *, useron=(), areas=None, ele_areas=None,
                members=None, control=None, seed=0):
    """Writes a board into `directory`: `users` a list of user records
    (bytes), their companions, `useron` records, MESSAGES.RA of `areas`
    (default one Hudson area 1) and MESSAGES.ELE of `ele_areas` (none by
    default), KESTRAVA.MBR of `members` ((upper name, day) pairs) when
    given, the templates, an empty Hudson base and the control file."""
    rng = random.Random(seed)
    os.makedirs(directory, exist_ok=True)
    mkboard.write_file(os.path.join(directory, "KESTRAVA.CTL"),
                       control if control is not None else control_text())
    for name, (subject, body) in mkboard.TEMPLATES.items():
        mkboard.write_file(os.path.join(directory, name),
                           mkboard.template_text(subject, body))
    files = {
        "USERS.BBS": b"".join(users),
        "USERSIDX.BBS": b"".join(users_index(u) for u in users),
        "LASTREAD.BBS": b"".join(rng.randbytes(LASTREAD_RECORD_SIZE)
                                 for _ in users),
        "USERSELE.BBS": b"".join(rng.randbytes(USERSELE_RECORD_SIZE)
                                 for _ in users),
        "USERON.BBS": b"".join(useron),
        "MESSAGES.RA": b"".join(areas if areas is not None else
                                [area_record(1, "Members", rng=rng)]),
        "MSGINFO.BBS": bytes(mkboard.MSGINFO_SIZE),
    }
    if ele_areas is not None:
        files["MESSAGES.ELE"] = b"".join(ele_areas)
    if members is not None:
        files["KESTRAVA.MBR"] = b"".join(
            bytes([len(n)]) + n.encode("cp437").ljust(35, b" ") +
            struct.pack("<i", day) for n, day in members)
    for name in mkboard.MESSAGE_BASE_FILES:
        files[name] = b""
    for name, data in files.items():
        mkboard.write_file(os.path.join(directory, name), data)


def _text_file(lines):
    return b"".join((line.encode("cp437") if isinstance(line, str) else line)
                    + b"\r\n" for line in lines)


def door32_sys(record, name, *, comm_type=0, handle=0, node=1, ansi=True):
    """DOOR32.SYS as EleBBS writes it: the record counted from 1 on line 5
    (`record` is the USERS.BBS record, counted from 1)."""
    return _text_file(["%d" % comm_type, "%d" % handle, "38400",
                       "EleBBS v0.12", "%d" % record, name, name.split()[0],
                       "20", "60", "1" if ansi else "0", "%d" % node, ""])


def door_sys(record, name, *, port="COM1:", sub_date="", today=None,
             node=1):
    """DOOR.SYS as EleBBS writes it: SubDate on line 25 (a blank one as
    "31-12" and the year), on line 26 the record counted from 0."""
    if not sub_date:
        sub_date = "31-12" + (today or datetime.date.today()).strftime("%y")
    lines = [port, "38400", "8", "%d" % node, "38400", "N", "N", "N", "N",
             name, "Anytown", "555-1212", "555-1212", "", "20", "5",
             "02-14-93", "3600", "60", "GR", "24", "N", "", "", sub_date,
             "%d" % (record - 1), "Z", "0", "0", "0", "8192", "01-01-70",
             "/ele/msgbase/", "/ele/msgbase/", "Mara Quill", name.split()[0],
             "00:00", "Y", "N", "Y", "7", "0", "02-14-93", "14:05", "12:34",
             "32768", "0", "0", "0", "", "0", "0", ""]
    return _text_file(lines)


def dorinfo_def(name, *, port="COM1"):
    """DORINFO1.DEF as EleBBS writes it: the caller's first and last name,
    upper-cased, on lines 7 and 8, and no record."""
    first, _, last = name.upper().partition(" ")
    return _text_file(["MY ELEBBS", "MARA", "QUILL", port,
                       "38400 BAUD-R,N,8,1", "0", first, last, "ANYTOWN",
                       "1", "20", "60", ""])


def sample_users(today, rng):
    T = mkboard.day_number(today)
    return [user_record("Mara Quill", Security=255, rng=rng),
            user_record("John Smith", rng=rng, Credit=70000),
            user_record("Ada Member", rng=rng, Security=40,
                        SubDate=sub_date(today + datetime.timedelta(5)))], [
                ("ADA MEMBER", T + 5)]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("directory")
    parser.add_argument("--today", type=mkboard.parse_date,
                        default=datetime.date.today())
    args = parser.parse_args(argv)
    rng = random.Random(0)
    users, members = sample_users(args.today, rng)
    write_board(args.directory, users, members=members)
    return 0


if __name__ == "__main__":
    sys.exit(main())
