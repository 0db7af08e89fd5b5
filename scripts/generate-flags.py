#!/usr/bin/python3
"""Writes one simple flag picture per country code of the built-in country table.

Each flag is three colour bands chosen from the code, with the code written across the
middle band: enough to tell countries apart in a list. The files are
"flags-svg/<lower-case code>.svg" under the output folder; the qrc lists them beside the
globe "global_40x30.svg" under the prefix "/nuvv_core/backend/resources".

Usage: scripts/generate-flags.py <countrynames.cpp> <output folder> <qrc file>
Running it twice writes the same bytes.
"""

import hashlib
import os
import re
import sys

PALETTE = ["#c8102e", "#ffffff", "#012169", "#009739", "#fedd00", "#000000", "#ff8200", "#0072ce",
           "#6cace4", "#ef3340", "#00843d", "#ffcd00"]


def codes_of(source):
    with open(source, encoding="utf-8") as f:
        return sorted(set(re.findall(r'\{"([A-Z]{2})",', f.read())))


def bands_of(code):
    digest = hashlib.sha1(code.encode("ascii")).digest()
    first = digest[0] % len(PALETTE)
    second = (first + 1 + digest[1] % (len(PALETTE) - 1)) % len(PALETTE)
    third = (second + 1 + digest[2] % (len(PALETTE) - 1)) % len(PALETTE)
    return [PALETTE[first], PALETTE[second], PALETTE[third]], digest[3] % 2 == 0


def flag_svg(code):
    colours, horizontal = bands_of(code)
    rects = []
    for i, colour in enumerate(colours):
        if horizontal:
            rects.append(f'<rect x="0" y="{i * 10}" width="40" height="10" fill="{colour}"/>')
        else:
            rects.append(f'<rect x="{i * 40 / 3:.3f}" y="0" width="{40 / 3:.3f}" height="30" fill="{colour}"/>')
    text_colour = "#ffffff" if colours[1] in ("#000000", "#012169", "#c8102e") else "#000000"
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30" viewBox="0 0 40 30">\n'
            + "".join(f"  {r}\n" for r in rects)
            + f'  <text x="20" y="19.5" font-family="sans-serif" font-size="10" font-weight="bold" '
              f'text-anchor="middle" fill="{text_colour}">{code}</text>\n'
            '</svg>\n')


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, out, qrc = sys.argv[1:]
    folder = os.path.join(out, "flags-svg")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    codes = codes_of(source)
    if not codes:
        sys.exit("no country codes found in " + source)
    for code in codes:
        with open(os.path.join(folder, code.lower() + ".svg"), "w", encoding="utf-8", newline="\n") as f:
            f.write(flag_svg(code))
    with open(qrc, "w", encoding="utf-8", newline="\n") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n    <qresource prefix="/nuvv_core/backend/resources">\n')
        f.write("        <file>global_40x30.svg</file>\n")
        for code in codes:
            f.write(f"        <file>flags-svg/{code.lower()}.svg</file>\n")
        f.write("    </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
