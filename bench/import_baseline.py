#!/usr/bin/env python3
"""What a sysop would write instead of daystats-data import: csv.reader and
struct.pack, writing HISTORY.DAT in place with no checks beyond int().

    import_baseline.py IN.CSV HISTORY.DAT
"""
import csv
import struct
import sys

RECORD = struct.Struct("<B8s26H9H2i16s")


def main():
    with open(sys.argv[1], newline="", encoding="utf-8") as f:
        rows = csv.reader(f)
        names = next(rows)
        at = {n: i for i, n in enumerate(names)}
        counters = [at[n] for n in names[3:14]]
        slots = [at[n] for n in names[14:40]]
        out = bytearray()
        for r in rows:
            text = r[at["date"]].encode("cp437")
            raw = r[at["date_raw_hex"]]
            head = bytes.fromhex(raw) if raw else bytes([len(text)]) + text.ljust(8, b"\0")
            values = [int(r[i]) for i in slots] + [int(r[i]) for i in counters]
            out += head + RECORD.pack(0, b"", *values, bytes.fromhex(r[at["tail_hex"]]))[9:]
    with open(sys.argv[2], "wb") as f:
        f.write(out)


main()
