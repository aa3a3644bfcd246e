# SPDX-License-Identifier: MIT
"""Helpers of the add and sweep tests: boards whose user records are random
bytes around the fields the commands use, the expected record after a
command, and a reader of the host's message base of its own (it shares no
code with the program's writer) that checks every byte of every message.
"""

import os
import random
import struct

from harness import mkboard, read_file, write_file

RECORD_SIZE = mkboard.RECORD_SIZE
HEADER_SIZE = 187
BLOCK_SIZE = 256
INFO_SIZE = 406

TEAR_LINE = b"---  Tollivar v0.20 by Orvendel"
SYSOP = b"Mara Quill"

# Record offsets of the fields a command may write.
ATTRIBUTES = 119
FLAGS = 120
CREDIT = 124
SECURITY = 132
DATE_SLOT = 152
EXPIRY = 154

# Templates of the test boards: (subject, body lines) as CP437 bytes. The
# warning is long enough to need three blocks.
TEMPLATES = {
    "Warning.msg": (b"Your membership ends soon",
                    [b"Hello,", b"", b"renew soon \x82 merci.",
                     b"w" * 300, b"x" * 120]),
    "Expired.msg": (b"Your membership has ended",
                    [b"Hello,", b"your paid period is over."]),
    "Subscrb0.msg": (b"Welcome new member", [b"Thanks from the sysop."]),
    "Subscrb1.msg": (b"Welcome to level 1", [b"Level 1 is yours."]),
    "Subscrb2.msg": (b"Welcome to level 2",
                     [b"Level 2 is yours.", b"\xc9\xcd\xbb caf\x82"]),
}


def _template(template):
    """A template given by file name (of TEMPLATES) or as (subject, body)."""
    return TEMPLATES[template] if isinstance(template, str) else template


def running_text(template):
    """The joined text blocks of a posted template: every body line with
    CR LF, then CR LF and the tear line."""
    _, body = _template(template)
    return b"".join(line + b"\r\n" for line in body) + b"\r\n" + TEAR_LINE


def subject(template):
    return _template(template)[0]


def control_text(settings, external_dir=None):
    lines = [b"%s %s" % (key.encode(), value.encode("cp437"))
             for key, value in settings]
    if external_dir is not None:
        lines.append(b"EXTDATEDIR " + external_dir.encode())
    return b"".join(line + b"\r\n" for line in lines)


def random_record(rng, name, *, name_length=None, attributes=None,
                  flags=None, credit=None, security=None, date_slot=None,
                  expiry=None):
    """A record of random bytes with the given fields set. A field left at
    None stays random; so do the name places behind the name."""
    rec = bytearray(rng.randbytes(RECORD_SIZE))
    raw = name.encode("cp437") if isinstance(name, str) else name
    rec[0] = len(raw) if name_length is None else name_length
    rec[1:1 + len(raw)] = raw
    if attributes is not None:
        rec[ATTRIBUTES] = attributes
    if flags is not None:
        rec[FLAGS:FLAGS + 4] = bytes(flags)
    if credit is not None:
        struct.pack_into("<h", rec, CREDIT, credit)
    if security is not None:
        struct.pack_into("<h", rec, SECURITY, security)
    if date_slot is not None:
        struct.pack_into("<H", rec, DATE_SLOT, date_slot)
    if expiry is not None:
        struct.pack_into("<i", rec, EXPIRY, expiry)
    return bytes(rec)


def patched(rec, *, attributes=None, flags=None, credit=None, security=None,
            date_slot=None, expiry=None):
    """The record with the given fields replaced and every other byte kept."""
    out = bytearray(rec)
    if attributes is not None:
        out[ATTRIBUTES] = attributes
    if flags is not None:
        out[FLAGS:FLAGS + 4] = bytes(flags)
    if credit is not None:
        struct.pack_into("<h", out, CREDIT, credit)
    if security is not None:
        struct.pack_into("<h", out, SECURITY, security)
    if date_slot is not None:
        struct.pack_into("<H", out, DATE_SLOT, date_slot)
    if expiry is not None:
        struct.pack_into("<i", out, EXPIRY, expiry)
    return bytes(out)


def field(rec, name):
    """One decoded field of a record: attributes, flags (a tuple), credit,
    security, date_slot or expiry."""
    if name == "attributes":
        return rec[ATTRIBUTES]
    if name == "flags":
        return tuple(rec[FLAGS:FLAGS + 4])
    formats = {"credit": ("<h", CREDIT), "security": ("<h", SECURITY),
               "date_slot": ("<H", DATE_SLOT), "expiry": ("<i", EXPIRY)}
    fmt, offset = formats[name]
    return struct.unpack_from(fmt, rec, offset)[0]


def name_field(rec):
    """The 36 bytes the message base gets as the recipient."""
    return rec[:36]


def write_test_board(board, settings, records, *, external=False,
                     dates=b"", alias_records=0, templates=None):
    """Lays out a board: the control file, the templates (all of TEMPLATES
    unless a list of names is given), USERS.BBS of `records`, an empty
    message base and, in external mode, KESTRAVA.DAT holding `dates` and
    ALIAS.BBS of `alias_records` blank records."""
    for name in os.listdir(board):
        os.remove(os.path.join(board, name))
    write_file(board, "KESTRAVA.CTL", control_text(
        settings, mkboard.dos_path(board) if external else None))
    for name in (TEMPLATES if templates is None else templates):
        subj, body = TEMPLATES[name]
        write_file(board, name, b"".join(
            line + b"\r\n" for line in [subj] + body))
    write_file(board, "USERS.BBS", b"".join(records))
    write_file(board, "MSGINFO.BBS", bytes(INFO_SIZE))
    for name in ("MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS"):
        write_file(board, name, b"")
    if external:
        write_file(board, "KESTRAVA.DAT", dates)
        write_file(board, "ALIAS.BBS", b" " * (36 * alias_records))


def new_rng(test):
    """A random source fixed per test, so a failure can be rerun."""
    return random.Random(test.id())


# ---- The message base reader ----------------------------------------------


class MessageBaseError(AssertionError):
    pass


def _check(condition, what):
    if not condition:
        raise MessageBaseError(what)


def _text_field(data, places, what):
    """A length byte and `places` characters, padded with blanks."""
    _check(len(data) == 1 + places, what + ": field size")
    length = data[0]
    _check(length <= places, what + ": length byte %d" % length)
    _check(data[1 + length:] == b" " * (places - length),
           what + ": padding is not blanks")
    return data[1:1 + length]


def read_message_base(board):
    """Reads the five files and returns (totals, messages, block_count).

    totals is (lowest, highest, count, board 1 count, the other 398 bytes).
    Each message is a dict of every header field, its text blocks (checked
    for lengths and blank padding), the joined text and its two index
    entries. Raises MessageBaseError when the files do not agree."""
    info = read_file(board, "MSGINFO.BBS")
    text = read_file(board, "MSGTXT.BBS")
    headers = read_file(board, "MSGHDR.BBS")
    to_index = read_file(board, "MSGTOIDX.BBS")
    index = read_file(board, "MSGIDX.BBS")
    _check(len(info) == INFO_SIZE, "MSGINFO.BBS is %d bytes" % len(info))
    _check(len(text) % BLOCK_SIZE == 0, "MSGTXT.BBS is not whole blocks")
    _check(len(headers) % HEADER_SIZE == 0, "MSGHDR.BBS is not whole headers")
    count = len(headers) // HEADER_SIZE
    _check(len(to_index) == 36 * count, "MSGTOIDX.BBS is not parallel")
    _check(len(index) == 3 * count, "MSGIDX.BBS is not parallel")
    totals = struct.unpack_from("<hhhh", info, 0) + (info[8:],)

    messages = []
    for i in range(count):
        h = headers[i * HEADER_SIZE:(i + 1) * HEADER_SIZE]
        what = "header %d" % (i + 1)
        (number, reply_to, next_reply, times_read, first, blocks, dest_net,
         dest_node, orig_net, orig_node) = struct.unpack_from(
             "<hhhhHhhhhh", h, 0)
        dest_zone, orig_zone = h[20], h[21]
        cost = struct.unpack_from("<h", h, 22)[0]
        block_texts = []
        for b in range(first, first + blocks):
            record = text[b * BLOCK_SIZE:(b + 1) * BLOCK_SIZE]
            _check(len(record) == BLOCK_SIZE,
                   what + ": block %d beyond MSGTXT.BBS" % b)
            _check(1 <= record[0] <= 255, what + ": block %d empty" % b)
            block_texts.append(
                _text_field(record, 255, what + " block %d" % b))
        recipient = h[42:78]
        messages.append({
            "number": number, "replyTo": reply_to, "nextReply": next_reply,
            "timesRead": times_read, "firstBlock": first,
            "blockCount": blocks,
            "addresses": (dest_net, dest_node, orig_net, orig_node,
                          dest_zone, orig_zone),
            "cost": cost, "attributes": h[24], "netAttributes": h[25],
            "board": h[26],
            "time": _text_field(h[27:33], 5, what + " time"),
            "date": _text_field(h[33:42], 8, what + " date"),
            "recipient": recipient,
            "sender": _text_field(h[78:114], 35, what + " sender"),
            "subject": _text_field(h[114:187], 72, what + " subject"),
            "blockLengths": [len(t) for t in block_texts],
            "text": b"".join(block_texts),
            "toIndex": to_index[36 * i:36 * (i + 1)],
            "index": struct.unpack_from("<hB", index, 3 * i),
        })
    return totals, messages, len(text) // BLOCK_SIZE


def expected_message(number, first_block, recipient, template_name,
                     time=b"14:05", date=b"03-03-93"):
    """The message the writer should have posted, in the reader's terms.
    `template_name` names a file of TEMPLATES or is (subject, body)."""
    joined = running_text(template_name)
    lengths = [min(255, len(joined) - k) for k in range(0, len(joined), 255)]
    return {
        "number": number, "replyTo": 0, "nextReply": 0, "timesRead": 0,
        "firstBlock": first_block, "blockCount": len(lengths),
        "addresses": (1, 1, 1, 1, 1, 1), "cost": 0, "attributes": 0x48,
        "netAttributes": 0, "board": 1, "time": time, "date": date,
        "recipient": recipient, "sender": SYSOP,
        "subject": subject(template_name), "blockLengths": lengths,
        "text": joined, "toIndex": recipient, "index": (number, 1),
    }


def expected_base(posts):
    """(totals, messages, block count) of a base that was empty and got
    `posts`, a list of (recipient name field, template) as for
    expected_message."""
    messages = []
    block = 0
    for number, (recipient, template_name) in enumerate(posts, start=1):
        message = expected_message(number, block, recipient, template_name)
        block += message["blockCount"]
        messages.append(message)
    n = len(posts)
    return (0, n, n, n, bytes(398)), messages, block
