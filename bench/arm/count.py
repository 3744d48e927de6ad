#!/usr/bin/python3
"""The ARM benchmark's scores and its table (scripts/bench-arm.sh).

  count.py score NAME K SECONDS SCORE   a score that plays only the case NAME of
                                        bench/server/score.py (K instances) for SECONDS
  count.py cases                        the cases to count, one a line
  count.py table K FRAMES ARCH=COUNTS...  the table: COUNTS is a file of "name icount"
                                        lines, one per render, for that architecture

A render's count is every instruction the server ran, its start and the score's reading
included; the same render with the case's empty graph (DC units in place of the unit)
differs from it only by the instances' work, so the difference over K x FRAMES is the
unit's instructions per sample per instance.
"""

import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", ".."))
sys.path.insert(0, os.path.join(here, "..", "server"))
import analyse  # noqa: E402
import score  # noqa: E402
from tools.sc import osc, synthdef  # noqa: E402

# The references that the ratios are taken to, and the empty graphs subtracted.
REFERENCES = ("SinOsc", "Pulse")
EMPTY = ("empty", "emptyKr")


def write_score(name, k, seconds, path):
    d = score.case_def(name, k)
    bundles = [osc.bundle(0, [osc.message("/d_recv", synthdef.file_bytes([d]))]),
               osc.bundle(0, [osc.message("/s_new", "zb_" + name, 1000, 0, 0)]),
               osc.bundle(seconds, [osc.message("/n_free", 1000)]),
               osc.bundle(seconds, [osc.message("/c_set", 0, 0)])]
    with open(path, "wb") as f:
        f.write(osc.score(bundles))


def cases():
    only = [n for n in os.environ.get("ZB_ONLY", "").split(",") if n]
    names = [n for n in analyse.ORDER if not only or "_" not in n or n in only]
    return list(EMPTY) + names


def table(k, frames, runs):
    per = {}
    for arch, path in runs:
        counts = {}
        with open(path) as f:
            for line in f:
                name, n = line.split()
                counts[name] = int(n)
        per[arch] = {name: (n - counts[analyse.BASELINE.get(name, "empty")]) / (k * frames)
                     for name, n in counts.items() if name not in EMPTY}
    archs = [a for a, _ in runs]
    head = f"{'case':32s}" + "".join(f" {a + ' instr':>12s} {'/SinOsc':>8s} {'/Pulse':>7s}" for a in archs)
    print(f"qemu-user, instructions per sample per instance; {k} instances, {frames} samples")
    print(head)
    names = [n for n in analyse.ORDER if any(n in per[a] for a in archs)]
    for name in names:
        row = f"{analyse.LABELS.get(name, name):32s}"
        for a in archs:
            c = per[a].get(name)
            if c is None:
                row += f" {'':>12s} {'':>8s} {'':>7s}"
                continue
            row += f" {c:12.1f} {c / per[a]['SinOsc']:8.2f} {c / per[a]['Pulse']:7.2f}"
        print(row)


def main():
    cmd = sys.argv[1]
    if cmd == "score":
        write_score(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[5])
    elif cmd == "cases":
        print("\n".join(cases()))
    elif cmd == "table":
        runs = [tuple(a.split("=", 1)) for a in sys.argv[4:]]
        table(int(sys.argv[2]), int(sys.argv[3]), runs)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
