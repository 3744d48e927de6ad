#!/usr/bin/python3
"""Turns one benchmark render into the table of costs.

Reads the rendered float WAV (channels 0 and 1: the clock unit's milliseconds and
nanoseconds at the start of every block) and the segment list that score.scd wrote,
times every segment from its block stamps (leaving out a margin at both ends, where
synths are built and freed), subtracts the empty graph of the same round and prints,
per case, the median over the rounds in ns per sample per instance and its ratio to
SinOsc.

usage: analyse.py RENDER.wav SEGMENTS K SAMPLE_RATE BLOCK [--margin SECONDS]
"""

import argparse
import statistics
import struct
import sys
from array import array


def read_float_wav(path):
    """(channels, frames as array('f') interleaved) of a 32-bit float WAV."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    pos = 12
    channels = None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt, channels = struct.unpack("<HH", body[0:4])
            bits = struct.unpack("<H", body[14:16])[0]
            if bits != 32 or fmt not in (3, 0xFFFE):
                sys.exit(f"{path}: expected 32-bit float samples")
        elif tag == b"data":
            samples = array("f")
            samples.frombytes(body[: len(body) // 4 * 4])
            if sys.byteorder != "little":
                samples.byteswap()
            return channels, samples
        pos += 8 + size + (size & 1)
    sys.exit(f"{path}: no data chunk")


# Cases whose cost is reported, with the empty graph each is measured against.
BASELINE = {"f_controlRate": "emptyKr"}
ORDER = [
    "SinOsc", "LFPulse", "LFTri", "VarSaw", "Blip", "Saw", "Pulse", "sinClip2", "sinTanh",
    "a_sweeping", "b_clip08", "c_freqAudio", "d_syncAudio", "e_plainCos", "f_controlRate",
    "sinVibrato", "sinFmAbove", "sinFmSpan",
    "g_vibrato", "h_clipLfo", "i_clipEnv", "j_allMoving", "k_fmAbove", "l_fmSpan", "m_denseSync",
]
LABELS = {
    "sinClip2": "(SinOsc*5).clip2(1)",
    "sinTanh": "(SinOsc*5).tanh",
    "a_sweeping": "Zelvor (a) 220 Hz, clip 0",
    "b_clip08": "Zelvor (b) clip 0.8",
    "c_freqAudio": "Zelvor (c) freq audio LFO",
    "d_syncAudio": "Zelvor (d) sync Impulse 97",
    "e_plainCos": "Zelvor (e) 4000 Hz plain cos",
    "f_controlRate": "Zelvor (f) control rate",
    "sinVibrato": "SinOsc, kr vibrato",
    "sinFmAbove": "SinOsc, ar FM 3000-4000",
    "sinFmSpan": "SinOsc, ar FM 1000-4000",
    "g_vibrato": "Zelvor (g) kr vibrato, clip 0.3",
    "h_clipLfo": "Zelvor (h) clip kr LFTri 0..1",
    "i_clipEnv": "Zelvor (i) clip kr envelope",
    "j_allMoving": "Zelvor (j) freq, clip, skew kr",
    "k_fmAbove": "Zelvor (k) ar FM 3000-4000",
    "l_fmSpan": "Zelvor (l) ar FM 1000-4000",
    "m_denseSync": "Zelvor (m) sync Impulse 900",
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("render")
    ap.add_argument("segments")
    ap.add_argument("k", type=int)
    ap.add_argument("rate", type=float)
    ap.add_argument("block", type=int)
    ap.add_argument("--margin", type=float, default=0.1)
    args = ap.parse_args()

    channels, samples = read_float_wav(args.render)
    frames = len(samples) // channels
    blocks = frames // args.block

    def stamp(b):
        j = b * args.block * channels
        return samples[j] * 1e6 + samples[j + 1]

    rounds = {}  # name -> list of ns per block, in score order
    with open(args.segments) as f:
        for line in f:
            name, start, end = line.split()
            b1 = int(-(-(float(start) + args.margin) * args.rate // args.block))
            b2 = int((float(end) - args.margin) * args.rate // args.block)
            if b2 > blocks - 1 or b2 <= b1:
                sys.exit(f"segment {name} {start} {end} lies outside the render")
            rounds.setdefault(name, []).append((stamp(b2) - stamp(b1)) / (b2 - b1))

    perSample = lambda nsPerBlock: nsPerBlock / (args.block * args.k)
    cost = {}
    order = [name for name in ORDER if name in rounds]  # a score may hold only some cases (ZB_ONLY)
    for name in order:
        base = rounds[BASELINE.get(name, "empty")]
        mine = rounds[name]
        cost[name] = statistics.median(perSample(m - b) for m, b in zip(mine, base))
    sin = cost["SinOsc"]

    n = len(rounds["empty"])
    print(f"scsynth NRT, {args.k} instances per case, {n} rounds, block {args.block}, "
          f"{args.rate:.0f} Hz; empty graph {perSample(statistics.median(rounds['empty'])):.3f} ns "
          f"per sample per instance (subtracted)")
    print(f"{'case':32s} {'ns/sample':>10s} {'/SinOsc':>8s}")
    for name in order:
        print(f"{LABELS.get(name, name):32s} {cost[name]:10.3f} {cost[name] / sin:8.2f}")


if __name__ == "__main__":
    main()
