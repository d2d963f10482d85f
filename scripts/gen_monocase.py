#!/usr/bin/env python3
"""Generates core/text/monocase_table.inc, the comparison keys of MonoCase.

MonoCase folds one 16-bit unit to the key that case-insensitive name
comparison uses. Four ranges are tabulated; every other unit is its own key.

  0x0000-0x05FF  capitals of Basic Latin .. Armenian -> their simple lowercase
                 mapping. A capital without one (the Greek upsilon-hook symbols
                 0x03D2-0x03D4) is decomposed, lowercased and recomposed.
  0x10A0-0x10C5  Georgian capitals -> the Mkhedruli letter of the same name
                 (the unit plus 0x30; the character database maps these to
                 Nuskhuri at 0x2D00 instead, which names do not use).
  0x24B6-0x24CF  circled capital Latin letters -> circled small letters.
  0xFE30-0xFFE6  compatibility, small, Arabic presentation, half-width and
                 full-width forms -> the character the form stands for (its
                 decomposition mapping), lowercased, so full-width capitals
                 meet ASCII small letters. Forms that stand for two characters
                 (Arabic ligatures and marks on a carrier) are their own key.

Reads UnicodeData.txt (Debian: unicode-data, /usr/share/unicode). Usage:
  gen_monocase.py [--ucd DIR] [--output FILE] [--check]
--check compares the generated text with FILE and fails when they differ.
"""

import argparse
import os
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

RANGES = [
    ("kMonoCaseBase", 0x0000, 0x05FF),
    ("kMonoCaseGeorgian", 0x10A0, 0x10C5),
    ("kMonoCaseCircled", 0x24B6, 0x24CF),
    ("kMonoCaseForms", 0xFE30, 0xFFE6),
]

# Rows that must hold whatever the database version; the generator refuses to
# write a table that breaks one of them.
PINNED = {
    0x0041: 0x0061, 0x005A: 0x007A, 0x00C0: 0x00E0, 0x00D6: 0x00F6,
    0x00D8: 0x00F8, 0x00DE: 0x00FE, 0x00D7: 0x00D7, 0x00DF: 0x00DF,
    0x00B5: 0x00B5, 0x0130: 0x0069, 0x0178: 0x00FF, 0x01C4: 0x01C6,
    0x01C5: 0x01C6, 0x0391: 0x03B1, 0x0410: 0x0430, 0x0531: 0x0561,
    0x03D2: 0x03C5, 0x03D3: 0x03CD, 0x03D4: 0x03CB,
    0x10A0: 0x10D0, 0x10C5: 0x10F5, 0x24B6: 0x24D0, 0x24CF: 0x24E9,
    0xFF01: 0x0021, 0xFF10: 0x0030, 0xFF21: 0x0061, 0xFF41: 0x0061,
    0xFF71: 0x30A2, 0xFFE0: 0x00A2, 0xFE35: 0x0028,
}


class Ucd:
    def __init__(self, directory):
        self.name = {}
        self.category = {}
        self.decomposition = {}  # code -> (tag or None, [codes])
        self.lower = {}
        with open(os.path.join(directory, "UnicodeData.txt"), encoding="utf-8") as f:
            for line in f:
                fields = line.rstrip("\n").split(";")
                code = int(fields[0], 16)
                self.name[code] = fields[1]
                self.category[code] = fields[2]
                if fields[5]:
                    parts = fields[5].split()
                    tag = parts[0] if parts[0].startswith("<") else None
                    codes = [int(p, 16) for p in (parts[1:] if tag else parts)]
                    self.decomposition[code] = (tag, codes)
                if fields[13]:
                    self.lower[code] = int(fields[13], 16)
        excluded = set()
        path = os.path.join(directory, "CompositionExclusions.txt")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                for line in f:
                    line = line.split("#")[0].strip()
                    if line:
                        excluded.add(int(line, 16))
        # Primary composites: canonical pairs that recompose.
        self.compose_pair = {}
        for code, (tag, codes) in self.decomposition.items():
            if tag is None and len(codes) == 2 and code not in excluded:
                self.compose_pair[tuple(codes)] = code
        self.version = "unknown"
        path = os.path.join(directory, "DerivedAge.txt")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                first = f.readline().strip()
            if first.startswith("# DerivedAge-") and first.endswith(".txt"):
                self.version = first[len("# DerivedAge-"):-len(".txt")]

    def full_decomposition(self, code):
        if code not in self.decomposition:
            return [code]
        out = []
        for c in self.decomposition[code][1]:
            out.extend(self.full_decomposition(c))
        return out

    def compose(self, codes):
        # Left-to-right pairwise composition; enough for a starter followed by
        # marks, which is all the folded forms contain.
        out = [codes[0]]
        for c in codes[1:]:
            pair = (out[-1], c)
            if pair in self.compose_pair:
                out[-1] = self.compose_pair[pair]
            else:
                out.append(c)
        return out

    def lowered(self, code):
        return self.lower.get(code, code)

    def single_folded(self, codes):
        """The one unit the sequence folds to, or None."""
        if len(codes) == 1:
            return self.lowered(codes[0])
        seq = []
        for c in codes:
            seq.extend(self.full_decomposition(c))
        seq = self.compose([self.lowered(c) for c in seq])
        if len(seq) == 1 and seq[0] <= 0xFFFF:
            return seq[0]
        return None


def key_base(ucd, u):
    if u in ucd.lower:
        return ucd.lower[u]
    if ucd.category.get(u) in ("Lu", "Lt") and u in ucd.decomposition:
        folded = ucd.single_folded(ucd.decomposition[u][1])
        if folded is not None:
            return folded
    return u


def key_georgian(ucd, u):
    name = ucd.name.get(u, "")
    small = u + 0x30
    if (not name.startswith("GEORGIAN CAPITAL LETTER ")
            or ucd.name.get(small) != "GEORGIAN LETTER " + name[len("GEORGIAN CAPITAL LETTER "):]):
        sys.exit("gen_monocase: U+%04X is not the capital of U+%04X" % (u, small))
    return small


def key_circled(ucd, u):
    if u not in ucd.lower:
        sys.exit("gen_monocase: U+%04X has no lowercase mapping" % u)
    return ucd.lower[u]


def key_forms(ucd, u):
    if u not in ucd.decomposition:
        return u
    folded = ucd.single_folded(ucd.decomposition[u][1])
    return u if folded is None else folded


def build(ucd):
    keys = {}
    for (name, first, last), rule in zip(RANGES, (key_base, key_georgian, key_circled, key_forms)):
        for u in range(first, last + 1):
            keys[u] = rule(ucd, u)
    for u, want in PINNED.items():
        if keys[u] != want:
            sys.exit("gen_monocase: U+%04X folds to U+%04X, expected U+%04X" % (u, keys[u], want))
    for u, k in keys.items():
        if (k == 0) != (u == 0) or k > 0xFFFF:
            sys.exit("gen_monocase: bad key U+%04X for U+%04X" % (k, u))
    return keys


def render(ucd, keys):
    lines = [
        "// Generated by scripts/gen_monocase.py from the Unicode character database",
        "// %s (UnicodeData.txt). Do not edit; run the script instead." % ucd.version,
        "//",
        "// Comparison keys of MonoCase, one table per folded range; units outside",
        "// the ranges are their own key.",
    ]
    for name, first, last in RANGES:
        changed = sum(1 for u in range(first, last + 1) if keys[u] != u)
        lines.append("")
        lines.append("// 0x%04X to 0x%04X: %d units change." % (first, last, changed))
        lines.append("inline constexpr unicode k%sFirst = 0x%04X;" % (name[1:], first))
        lines.append("inline constexpr unicode %s[0x%04X - 0x%04X + 1] = {" % (name, last, first))
        for row in range(first, last + 1, 8):
            cells = ", ".join("0x%04X" % keys[u] for u in range(row, min(row + 8, last + 1)))
            lines.append("    %s,  // %04X" % (cells, row))
        lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", default="/usr/share/unicode")
    parser.add_argument("--output", default=os.path.join(REPO, "core", "text", "monocase_table.inc"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    ucd = Ucd(args.ucd)
    keys = build(ucd)
    text = render(ucd, keys)
    for name, first, last in RANGES:
        changed = sum(1 for u in range(first, last + 1) if keys[u] != u)
        print("gen_monocase: 0x%04X-0x%04X %d units change" % (first, last, changed))
    if args.check:
        try:
            with open(args.output, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            sys.exit("gen_monocase: %s is out of date" % args.output)
        return
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
