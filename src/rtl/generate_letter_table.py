#!/usr/bin/env python3
"""Writes LetterTable.inc, the letter table of the right-to-left shaper.

Each row maps a key character to its four presentation forms (isolated, initial, medial, final).
Standard rows come from the compatibility decompositions (<isolated>, <initial>, <medial>, <final>)
of the Arabic Presentation Forms-A and -B blocks in the Unicode character database; a letter
without an initial or medial form uses its isolated form as initial and its final form as medial.
A key that is itself an isolated presentation form stands for its base letter (or letter
sequence) and gets that letter's forms. The rows that do not follow this rule are fixed below.

Usage: generate_letter_table.py [UnicodeData.txt] [-o LetterTable.inc]
The default input is /usr/share/unicode/UnicodeData.txt (Debian package unicode-data); the
default output is LetterTable.inc beside this script. The output is kept in the source tree so
that building needs neither this script nor the package.
"""

import argparse
import os
import re
import sys

BASE_LETTERS = (
    list(range(0x0622, 0x0628 + 1))
    + list(range(0x062A, 0x063A + 1))
    + list(range(0x0641, 0x0648 + 1))
    + [0x064A, 0x0679, 0x067E, 0x0686, 0x0698, 0x06AF, 0x06BA, 0x06BE, 0x06C1, 0x06C6, 0x06D2, 0x06D3]
)

ISOLATED_FORM_KEYS = [
    0xFB50, 0xFB52, 0xFB5A, 0xFB5E, 0xFB62, 0xFB66, 0xFB6A, 0xFB6E, 0xFB72, 0xFB76, 0xFB7E, 0xFB82,
    0xFB84, 0xFB86, 0xFB88, 0xFB8C, 0xFB8E, 0xFB96, 0xFB9A, 0xFB9E, 0xFBA0, 0xFBA4, 0xFBA6, 0xFBAA,
    0xFBAE, 0xFBB0, 0xFBD3, 0xFBD7, 0xFBD9, 0xFBDB, 0xFBDE, 0xFBE0, 0xFBE2, 0xFBE4, 0xFBEA, 0xFBEC,
    0xFBEE, 0xFBF0, 0xFBF2, 0xFBF4, 0xFBFC, 0xFC5D, 0xFD3D, 0xFE81, 0xFE83, 0xFE87, 0xFE8D,
]

# Rows that the fonts in use need in another shape than the database gives:
# key: (isolated, initial, medial, final).
FIXED_ROWS = {
    0x0629: (0xFE93, 0xFEEB, 0xFEEC, 0xFE94),  # teh marbuta
    0x0649: (0xFEEF, 0xFEF3, 0xFEF4, 0xFEF0),  # alef maksura
    0x0672: (0xFE83, 0xFE83, 0xFE84, 0xFE84),  # alef with wavy hamza above
    0x0673: (0xFE87, 0xFE87, 0xFE88, 0xFE88),  # alef with wavy hamza below
    0x067C: (0xFE95, 0xFE97, 0xFE98, 0xFE96),  # teh with ring
    0x0689: (0xFEA9, 0xFEA9, 0xFEAA, 0xFEAA),  # dal with ring
    0x0693: (0xFEAD, 0xFEAD, 0xFEAE, 0xFEAE),  # reh with ring
    0x06A9: (0xFED9, 0xFEDB, 0xFEDC, 0xFEDA),  # keheh
    0x06AB: (0xFED9, 0xFEDB, 0xFEDC, 0xFEDA),  # kaf with ring
    0x06BC: (0xFEE5, 0xFEE7, 0xFEE8, 0xFEE6),  # noon with ring
    0x06CC: (0xFEEF, 0xFEF3, 0xFEF4, 0xFEF0),  # Farsi yeh
    0x06CE: (0x06CE, 0xFBFE, 0xFBFF, 0xFBFD),  # yeh with small v
    0x06D5: (0xFBA6, 0xFBA6, 0xFBAB, 0xFBAB),  # ae
    0xFBE8: (0xFBE8, 0xFBE8, 0xFBE9, 0xFBE9),
    0xFBF6: (0xFBF6, 0xFBF8, 0xFBF8, 0xFBF7),
    0xFBF9: (0xFBF9, 0xFBFB, 0xFBF8, 0xFBFA),
    0xE6BE: (0xFBAA, 0xFBAC, 0xFBAD, 0xFBAB),  # private use, drawn by the label font
    0xEBA4: (0xFBA4, 0xFBA4, 0xFBA4, 0xFBA5),  # private use, drawn by the label font
}

FORM_TAGS = ("isolated", "initial", "medial", "final")


def in_presentation_blocks(cp):
    return 0xFB50 <= cp <= 0xFDFF or 0xFE70 <= cp <= 0xFEFF


def read_database(path):
    names = {}
    forms = {}  # (tag, base sequence) -> [presentation form, ...]
    decomposition = {}  # presentation form -> (tag, base sequence)
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 6:
                continue
            cp = int(fields[0], 16)
            names[cp] = fields[1]
            m = re.fullmatch(r"<(isolated|initial|medial|final)> ([0-9A-F ]+)", fields[5])
            if not m or not in_presentation_blocks(cp):
                continue
            base = tuple(int(x, 16) for x in m.group(2).split())
            decomposition[cp] = (m.group(1), base)
            forms.setdefault((m.group(1), base), []).append(cp)
    return names, forms, decomposition


def standard_row(key, names, forms, decomposition):
    if in_presentation_blocks(key):
        tag, base = decomposition.get(key, (None, None))
        if tag != "isolated":
            sys.exit(f"U+{key:04X} is not an isolated presentation form")
    else:
        base = (key,)
    found = {}
    for tag in FORM_TAGS:
        cps = forms.get((tag, base), [])
        if len(cps) > 1:
            sys.exit(f"U+{key:04X}: more than one {tag} form: " + ", ".join(f"U+{c:04X}" for c in cps))
        if cps:
            found[tag] = cps[0]
    if "isolated" not in found or "final" not in found:
        sys.exit(f"U+{key:04X}: no isolated or no final form in the database")
    if ("initial" in found) != ("medial" in found):
        sys.exit(f"U+{key:04X}: an initial form without a medial form or the reverse")
    isolated, final = found["isolated"], found["final"]
    return (isolated, found.get("initial", isolated), found.get("medial", final), final)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("database", nargs="?", default="/usr/share/unicode/UnicodeData.txt")
    parser.add_argument("-o", "--output", default=os.path.join(here, "LetterTable.inc"))
    args = parser.parse_args()

    names, forms, decomposition = read_database(args.database)
    rows = {}
    for key in BASE_LETTERS + ISOLATED_FORM_KEYS:
        rows[key] = (standard_row(key, names, forms, decomposition), False)
    for key, row in FIXED_ROWS.items():
        if key in rows:
            sys.exit(f"U+{key:04X} is both a standard and a fixed row")
        rows[key] = (row, True)

    out = [
        "// Letter table of the right-to-left shaper: key, isolated, initial, medial, final.",
        "// Generated by src/rtl/generate_letter_table.py from UnicodeData.txt; do not edit by hand.",
        "// Regenerate with: python3 src/rtl/generate_letter_table.py /usr/share/unicode/UnicodeData.txt",
        "// Rows marked \"fixed\" are written in the script; all others follow the database's",
        "// <isolated>/<initial>/<medial>/<final> decompositions. Sorted by key.",
        "// clang-format off",
    ]
    for key in sorted(rows):
        row, fixed = rows[key]
        cells = ", ".join(f"0x{c:04X}" for c in (key,) + tuple(row))
        name = names.get(key, "private use")
        out.append(f"{{{cells}}},  // {name.title()}{' (fixed)' if fixed else ''}")
    out.append("// clang-format on")
    text = "\n".join(out) + "\n"
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"wrote {len(rows)} rows to {args.output}", file=sys.stderr)


if __name__ == "__main__":
    main()
