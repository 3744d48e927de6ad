#!/usr/bin/python3
"""Where a case's instructions go on 64-bit ARM: one render of a case of
bench/server/score.py in Debian's arm64 scsynth under qemu-user, as scripts/bench-arm.sh
renders it, with the plug-in (bench/arm/icount.c) counting every translated block of our
library apart; each block's count is shared among its instructions, and each instruction
is charged to the chain of inlined functions it comes from (addr2line on a library built
with debug information: -DCMAKE_CXX_FLAGS=-g, which leaves the code the same).

  profile.py LIB CASE [DEPTH (4)] [LINES (30)]

prints instructions per sample per instance, by the DEPTH outermost functions of each
chain (0: by function and source line), the LINES largest. Needs build-arm-bench/ as
scripts/bench-arm.sh leaves it (the unpacked server and libicount.so). Not part of the
test suite.
"""

import collections
import os
import re
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.join(here, "..", "..")
sys.path.insert(0, here)
import count  # noqa: E402

K, SECONDS, RATE, BLOCK = 50, 1, 48000, 64


def render(lib, case, work):
    server = os.path.join(root, "build-arm-bench", "root-arm64")
    plugins = os.path.join(work, "plugins")
    os.makedirs(plugins)
    os.symlink(os.path.abspath(lib), os.path.join(plugins, "Zelvor_scsynth.so"))
    count.write_score(case, K, SECONDS, os.path.join(work, "score.osc"))
    libs = f"{server}/usr/lib/aarch64-linux-gnu:{server}/lib/aarch64-linux-gnu"

    def run(*extra):
        cmd = ["qemu-aarch64", "-L", server, "-E", "LD_LIBRARY_PATH=" + libs, *extra,
               f"{server}/usr/bin/scsynth", "-N", os.path.join(work, "score.osc"), "_",
               os.path.join(work, "out.wav"), str(RATE), "WAV", "float", "-o", "1", "-i", "0",
               "-z", str(BLOCK), "-D", "0", "-U", f"{plugins}:{server}/usr/lib/SuperCollider/plugins"]
        return subprocess.run(cmd, capture_output=True, text=True).stderr

    # qemu-user maps the library at the same address every run: the loader's record of it
    log = run("-E", "LD_DEBUG=files").split("\n")
    at = next(i for i, line in enumerate(log) if "Zelvor_scsynth.so" in line and "generating link map" in line)
    text = "\n".join(log[at:at + 4])
    base = int(re.search(r"base: (0x[0-9a-f]+)", text).group(1), 16)
    size = int(re.search(r"size: (0x[0-9a-f]+)", text).group(1), 16)
    blocks = os.path.join(work, "blocks")
    run("-d", "plugin", "-plugin",
        f"{root}/build-arm-bench/libicount.so,lo={base:#x},hi={base + size:#x},blocks={blocks}")
    per = collections.Counter()
    with open(blocks) as f:
        for line in f:
            pc, insns, ran = line.split()
            pc, insns, ran = int(pc, 16), int(insns), int(ran)
            for j in range(insns):
                per[pc + 4 * j] += ran // insns
    return per


def chains(lib, addrs):
    out = subprocess.run(["aarch64-linux-gnu-addr2line", "-e", lib, "-f", "-i", "-C", "-a"]
                         + [hex(a) for a in addrs], capture_output=True, text=True).stdout.split("\n")
    found, cur, i = {}, None, 0
    while i < len(out):
        if out[i].startswith("0x"):
            cur = int(out[i], 16)
            found[cur] = []
            i += 1
        elif cur is not None and i + 1 < len(out):
            name = out[i].replace("(anonymous namespace)::", "").split("(")[0]
            found[cur].append((name, os.path.basename(out[i + 1]).split(" ")[0]))
            i += 2
        else:
            i += 1
    return found


def main():
    lib, case = sys.argv[1], sys.argv[2]
    depth = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    lines = int(sys.argv[4]) if len(sys.argv) > 4 else 30
    with tempfile.TemporaryDirectory() as work:
        per = render(lib, case, work)
    found = chains(lib, sorted(per))
    total = collections.Counter()
    for a, n in per.items():
        chain = found.get(a) or [("?", "?")]
        if depth == 0:
            key = f"{chain[0][0]} {chain[0][1]}"
        else:
            key = " < ".join(name for name, _ in reversed(chain[-depth:]))
        total[key] += n
    norm = K * SECONDS * RATE
    for key, n in total.most_common(lines):
        print(f"{n / norm:7.2f}  {key}")
    print(f"{sum(per.values()) / norm:7.2f}  in the library, per sample per instance")


if __name__ == "__main__":
    main()
