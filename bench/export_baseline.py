#!/usr/bin/env python3
"""What a sysop would write instead of daystats-data export: struct.unpack
over HISTORY.DAT and csv.writer, the same 42 columns; with --json,
json.dumps, the same 42 members, one object a line.

    export_baseline.py [--json] HISTORY.DAT OUT
"""
import csv
import datetime
import json
import struct
import sys

RECORD = struct.Struct("<B8s26H9H2i16s")
HEADER = ("index,date,iso_date,active_minutes,calls,new_users,public_posts,private_posts,netmail_posts,errors,"
          "uploads,downloads,upload_kb,download_kb,calls_local,calls_300,calls_1200,calls_1275,calls_2400,"
          "calls_4800,calls_7200,calls_9600,calls_12000,calls_14400,calls_16800,calls_19200,calls_21600,"
          "calls_24000,calls_26400,calls_28800,calls_31200,calls_33600,calls_38400,calls_57600,calls_64000,"
          "calls_115200,slot_22,slot_23,slot_24,slot_25,tail_hex,date_raw_hex").split(",")


def iso(text):
    try:
        d = datetime.datetime.strptime(text, "%m/%d/%y")
    except ValueError:
        return ""
    year = d.year if d.year % 100 >= 80 else d.year  # strptime's own pivot is 69; the board's is 80
    if d.year % 100 >= 80 and d.year >= 2000:
        year -= 100
    elif d.year % 100 < 80 and d.year < 2000:
        year += 100
    return "%04d-%02d-%02d" % (year, d.month, d.day)


def rows(data):
    for i in range(len(data) // RECORD.size):
        f = RECORD.unpack_from(data, i * RECORD.size)
        n, chars = f[0], f[1]
        text = chars[:min(n, 8)].decode("cp437")
        slots, counters, kb, tail = f[2:28], f[28:37], f[37:39], f[39]
        raw = "" if n <= 8 and chars[n:] == bytes(8 - n) else data[i * RECORD.size:i * RECORD.size + 9].hex()
        yield [i + 1, text, iso(text) if n == 8 else ""] + list(counters) + list(kb) + list(slots) + [tail.hex(), raw]


def main():
    args = sys.argv[1:]
    as_json = args[:1] == ["--json"]
    if as_json:
        args = args[1:]
    data = open(args[0], "rb").read()
    if as_json:
        with open(args[1], "w", encoding="utf-8") as out:
            out.write("[")
            for i, row in enumerate(rows(data)):
                out.write(("\n" if i == 0 else ",\n") +
                          json.dumps(dict(zip(HEADER, row)), ensure_ascii=False, separators=(",", ":")))
            out.write("\n]\n" if len(data) >= RECORD.size else "]\n")
    else:
        with open(args[1], "w", newline="") as out:
            w = csv.writer(out, lineterminator="\n")
            w.writerow(HEADER)
            w.writerows(rows(data))


main()
