#!/usr/bin/env python3
"""Sums a Z80 routine profile (tests/players/zxprofile_test.cpp) by label.

usage: z80profile.py ROUTINE.sym PROFILE.txt
ROUTINE.sym is the symbol file the build writes beside the routine assembled
at base 0 (build/.../src/resources/players/ZXAYPLAYER_0.sym).
"""
import re
import sys

# Offsets of variables and constants, not code.
NOT_CODE = re.compile(r'^(C_|G_|H_|T_|VAR|VOL|MODULE|CODEEND|NTAB|CHA$|CHB$|CHC$|CHIP|CHS$|0000)')


def main(sym, profile):
    labels = []
    for line in open(sym):
        m = re.match(r'(\S+)\s+EQU\s+([0-9A-F]+)H', line)
        if m and not NOT_CODE.match(m.group(1)):
            labels.append((int(m.group(2), 16), m.group(1)))
    labels.sort()
    sums, total = {}, 0
    for line in open(profile):
        offset, t = line.split()
        offset, t = int(offset, 16), int(t)
        total += t
        name = '?'
        for at, label in labels:
            if at > offset:
                break
            name = label
        sums[name] = sums.get(name, 0) + t
    for name, t in sorted(sums.items(), key=lambda x: -x[1]):
        print(f'{t:6d} {name}')
    print(f'{total:6d} total')


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
