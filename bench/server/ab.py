#!/usr/bin/python3
"""The A/B table of scripts/bench-ab.sh: two folders of analyse.py tables, render r of
one made at the same time as render r of the other. Per Zelvor case: the median over the
renders of each side's ratio to SinOsc, and the median of the paired change
(new ratio / old ratio - 1, render by render).

usage: ab.py OLD_TABLES NEW_TABLES OLD_NAME NEW_NAME
"""

import os
import re
import statistics
import sys


def ratios(path):
    """{case: ratio to SinOsc} of one analyse.py table."""
    table = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"(.*?)\s+([\d.]+)\s+([\d.]+)$", line.strip())
            if m and not line.startswith("scsynth"):
                table[m.group(1).strip()] = float(m.group(3))
    return table


def main():
    old_dir, new_dir, old_name, new_name = sys.argv[1:5]
    names = sorted(set(os.listdir(old_dir)) & set(os.listdir(new_dir)), key=lambda n: int(n.split(".")[0]))
    old = [ratios(os.path.join(old_dir, n)) for n in names]
    new = [ratios(os.path.join(new_dir, n)) for n in names]
    cases = [c for c in old[0] if c.startswith("Zelvor")]
    print(f"{len(names)} renders in pairs; ratio to SinOsc, medians")
    print(f"{'case':34} {old_name:>14} {new_name:>14}  paired change")
    for c in cases:
        a = [t[c] for t in old]
        b = [t[c] for t in new]
        change = statistics.median(y / x - 1 for x, y in zip(a, b))
        print(f"{c:34} {statistics.median(a):14.3f} {statistics.median(b):14.3f}  {100 * change:+6.1f} %")
    if all("Pulse" in t for t in old + new):
        print(f"ratio to Pulse, medians (Pulse costs {statistics.median(t['Pulse'] for t in old):.2f} and "
              f"{statistics.median(t['Pulse'] for t in new):.2f} times SinOsc)")
        for c in cases:
            a = statistics.median(t[c] / t["Pulse"] for t in old)
            b = statistics.median(t[c] / t["Pulse"] for t in new)
            print(f"{c:34} {a:14.3f} {b:14.3f}")


if __name__ == "__main__":
    main()
