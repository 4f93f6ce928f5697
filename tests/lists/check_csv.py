#!/usr/bin/env python3
"""Reads an exported list file with Python's csv module (delimiter ';',
quotechar '"') and checks that every line gives exactly the fields that the
exporter wrote beside it."""

import csv
import pathlib
import subprocess
import sys
import tempfile


def main() -> int:
    exporter = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([exporter, tmp], check=True)
        expected = [
            [bytes.fromhex(field) for field in line.split(" ")]
            for line in pathlib.Path(tmp, "fields.txt").read_text().splitlines()
        ]
        raw = pathlib.Path(tmp, "BANK.LIS").read_bytes()
        # Windows-1252 bytes pass through Latin-1 unchanged, one to one.
        with open(pathlib.Path(tmp, "BANK.LIS"), encoding="latin-1", newline="") as f:
            rows = [
                [field.encode("latin-1") for field in row]
                for row in csv.reader(f, delimiter=";", quotechar='"')
            ]
    if raw.count(b"\r\n") != len(expected) or raw.count(b"\n") != len(expected):
        print("every line must end with CR LF, and only there")
        return 1
    if len(rows) != len(expected):
        print(f"{len(rows)} rows read, {len(expected)} lines written")
        return 1
    for number, (row, fields) in enumerate(zip(rows, expected), start=1):
        if row != fields:
            print(f"line {number}: read {row!r}, written {fields!r}")
            return 1
    print(f"{len(rows)} lines read back into their exported fields")
    return 0


if __name__ == "__main__":
    sys.exit(main())
