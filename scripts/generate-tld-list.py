#!/usr/bin/env python3
"""Writes the top-level-domain list of the chat text highlighter.

Source: the ICANN section of Debian's publicsuffix list. Output: one domain per line in
lower case, CR LF line ends, no header; internationalised domains both in Unicode and in
their "xn--" form.

Usage: scripts/generate-tld-list.py [public_suffix_list.dat] > \
           libraries/nuvv_shared/util/resources/tlds-alpha-by-domain.txt
"""
import sys

import scriptargs


def top_level_domains(lines):
    in_icann = False
    for line in lines:
        line = line.strip()
        if line.startswith("// ===BEGIN ICANN DOMAINS==="):
            in_icann = True
        elif line.startswith("// ===END ICANN DOMAINS==="):
            in_icann = False
        elif in_icann and line and not line.startswith("//") and "." not in line and line[0] not in "!*":
            yield line.lower()


def main():
    given = scriptargs.arguments(__doc__, 0, 1)
    source = given[0] if given else "/usr/share/publicsuffix/public_suffix_list.dat"
    with open(source, encoding="utf-8") as f:
        domains = set()
        for domain in top_level_domains(f):
            domains.add(domain)
            if not domain.isascii():
                domains.add("xn--" + domain.encode("punycode").decode("ascii"))
    sys.stdout.buffer.write("".join(d + "\r\n" for d in sorted(domains)).encode("utf-8"))


if __name__ == "__main__":
    main()
