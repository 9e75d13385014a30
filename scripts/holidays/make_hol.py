#!/usr/bin/env python3
"""Writes the shipped holiday files data/*.hol from the tables scripts/holidays/*.tsv.

Usage: make_hol.py [--check]   (--check: fail when a committed .hol differs from its table)
"""
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parent.parent / "data"
HEADING = ["Name", "Datum", "Wochentag", "Versatz", "Hinweis"]
MARKS = {"#", "*", "1", "-"}


def fail(src, lineno, msg):
    sys.exit(f"{src.name}:{lineno}: {msg}")


def check_rule(src, lineno, anchor, weekday, offset):
    if anchor != "Easter" and not re.fullmatch(r"\d\d\.\d\d", anchor):
        fail(src, lineno, f"anchor {anchor!r} is neither dd.mm nor Easter")
    if weekday != "0" and not re.fullmatch(r"-?(Sa|Fr|Th|We|Tu|Mo|Su)", weekday):
        fail(src, lineno, f"weekday rule {weekday!r}")
    if not re.fullmatch(r"0|[+-]?[1-9]\d*", offset):
        fail(src, lineno, f"offset {offset!r}")


def parse_marks(src, lineno, text, codes):
    cells = {}
    for group in text.split():
        mark, _, who = group.partition(":")
        if mark not in MARKS or not who:
            fail(src, lineno, f"mark group {group!r}")
        if who in ("all", "rest"):
            targets = [c for c in codes if who == "all" or c not in cells]
        else:
            targets = who.split(",")
        for c in targets:
            if c not in codes:
                fail(src, lineno, f"unknown region {c!r}")
            if c in cells:
                fail(src, lineno, f"region {c} marked twice")
            cells[c] = "" if mark == "-" else mark
    return [cells.get(c, "") for c in codes]


def build(src):
    codes, names, rows = [], [], []
    for lineno, line in enumerate(src.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        f = line.split("\t")
        if f[0] == "region":
            if len(f) != 3 or f[1] in codes:
                fail(src, lineno, "region line needs a new code and a name")
            codes.append(f[1])
            names.append(f[2])
            continue
        if len(f) < 4:
            fail(src, lineno, "a row needs name, anchor, weekday rule and offset")
        f += [""] * (6 - len(f))
        name, anchor, weekday, offset, marks, note = f[:6]
        check_rule(src, lineno, anchor, weekday, offset)
        if codes and not marks:
            fail(src, lineno, "row without marks")
        rows.append([name, anchor, weekday, offset, note] + parse_marks(src, lineno, marks, codes))
    if not codes:
        # The optional days need a sixth column to be offered at all; it marks every day as shown.
        names = ["alle"]
        rows = [r + ["1"] for r in rows]
    out = bytearray()
    for cells in [HEADING + names] + rows:
        out += b"\0".join(c.encode("utf-8") for c in cells) + b"\1"
    return bytes(out)


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for src in sorted(HERE.glob("*.tsv")):
        target = DATA / (src.stem + ".hol")
        data = build(src)
        if check:
            if not target.exists() or target.read_bytes() != data:
                stale.append(target.name)
        else:
            target.write_bytes(data)
            print(f"wrote {target}")
    if stale:
        sys.exit("out of date: " + ", ".join(stale) + " (run scripts/holidays/make_hol.py)")


if __name__ == "__main__":
    main()
