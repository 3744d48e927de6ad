#!/usr/bin/python3
"""Writes the real-server benchmark's non-real-time score.

Every case below is one synth of K instances summed into one bus; each plays for a few
seconds, the cases in shuffled order, for several rounds. A clock synth at the head of
the tree stamps every block (bench/probe/Clock.cpp). Next to the score goes a list of
the segments, one "name start end" line each, for analyse.py.

usage: score.py SCORE K SECONDS ROUNDS   (ZB_ONLY: a comma list of the Zelvor cases to keep)
"""

import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from tools.sc import osc, synthdef  # noqa: E402

AR, KR = synthdef.AUDIO, synthdef.CONTROL
MUL, CLIP2, TANH = 2, 42, 36  # BinaryOpUGen *, clip2; UnaryOpUGen tanh


def mix(g, make, k, rate):
    """The sum of k signals from make(), each made just before it is added, so that only a
    few wires are live at a time (the server has a fixed number of them)."""
    total = make()
    made = 1
    while made < k:
        group = [make() for _ in range(min(3, k - made))]
        made += len(group)
        name = {1: "BinaryOpUGen", 2: "Sum3", 3: "Sum4"}[len(group)]
        total = g.ugen(name, rate, [total] + group)
    return total


def zelvor(g, rate, freq, clip, sync=0.0, skew=0.0):
    # freq, clip, skew, sync, minSweep, initPhase
    return g.ugen("Zelvor", rate, (freq, clip, skew, sync, 10.0, 0.0))


# Modulators, one per synth and shared by its K instances, so that their own cost is
# a K-th of a unit's: what is measured is the unit under moving inputs.
def lfo(g, rate, ugen, freq, mul, add):
    return g.ugen("MulAdd", rate, (g.ugen(ugen, rate, (freq, 0.0)), mul, add))


def vibrato(g):  # 220 Hz with a 5 Hz vibrato of +-5 Hz, at control rate
    return lfo(g, KR, "SinOsc", 5.0, 5.0, 220.0)


def envelope(g):  # a percussive envelope four times a second, at control rate
    return g.ugen("Decay2", KR, (g.ugen("Impulse", KR, (4.0, 0.0)), 0.01, 0.2))


def fm(g, lo, hi):  # audio-rate FM from lo to hi Hz at 3 Hz
    return lfo(g, AR, "SinOsc", 3.0, (hi - lo) / 2, (hi + lo) / 2)


def sin_times5(g):
    return g.ugen("BinaryOpUGen", AR, (g.ugen("SinOsc", AR, (220.0, 0.0)), 5.0), 1, MUL)


# name -> function(graph, k) giving the summed signal (audio rate)
CASES = {
    "empty": lambda g, k: mix(g, lambda: g.ugen("DC", AR, (0.0,)), k, AR),
    "emptyKr": lambda g, k: g.ugen("K2A", AR, (mix(g, lambda: g.ugen("DC", KR, (0.0,)), k, KR),)),
    "SinOsc": lambda g, k: mix(g, lambda: g.ugen("SinOsc", AR, (220.0, 0.0)), k, AR),
    "LFPulse": lambda g, k: mix(g, lambda: g.ugen("LFPulse", AR, (220.0, 0.0, 0.5)), k, AR),
    "LFTri": lambda g, k: mix(g, lambda: g.ugen("LFTri", AR, (220.0, 0.0)), k, AR),
    "VarSaw": lambda g, k: mix(g, lambda: g.ugen("VarSaw", AR, (220.0, 0.0, 0.5)), k, AR),
    "Blip": lambda g, k: mix(g, lambda: g.ugen("Blip", AR, (220.0, 200.0)), k, AR),
    "Saw": lambda g, k: mix(g, lambda: g.ugen("Saw", AR, (220.0,)), k, AR),
    "Pulse": lambda g, k: mix(g, lambda: g.ugen("Pulse", AR, (220.0, 0.5)), k, AR),
    "sinClip2": lambda g, k: mix(g, lambda: g.ugen("BinaryOpUGen", AR, (sin_times5(g), 1.0), 1, CLIP2), k, AR),
    "sinTanh": lambda g, k: mix(g, lambda: g.ugen("UnaryOpUGen", AR, (sin_times5(g),), 1, TANH), k, AR),
    "a_sweeping": lambda g, k: mix(g, lambda: zelvor(g, AR, 220.0, 0.0), k, AR),
    "b_clip08": lambda g, k: mix(g, lambda: zelvor(g, AR, 220.0, 0.8), k, AR),
    "c_freqAudio": lambda g, k: freq_audio(g, k),
    "d_syncAudio": lambda g, k: sync_audio(g, k),
    "e_plainCos": lambda g, k: mix(g, lambda: zelvor(g, AR, 4000.0, 0.0), k, AR),
    "f_controlRate": lambda g, k: g.ugen("K2A", AR, (mix(g, lambda: zelvor(g, KR, 220.0, 0.0), k, KR),)),
    # inputs in motion
    "sinVibrato": lambda g, k: (lambda f: mix(g, lambda: g.ugen("SinOsc", AR, (f, 0.0)), k, AR))(vibrato(g)),
    "sinFmAbove": lambda g, k: (lambda f: mix(g, lambda: g.ugen("SinOsc", AR, (f, 0.0)), k, AR))(fm(g, 3000, 4000)),
    "sinFmSpan": lambda g, k: (lambda f: mix(g, lambda: g.ugen("SinOsc", AR, (f, 0.0)), k, AR))(fm(g, 1000, 4000)),
    "g_vibrato": lambda g, k: (lambda f: mix(g, lambda: zelvor(g, AR, f, 0.3), k, AR))(vibrato(g)),
    "h_clipLfo": lambda g, k: (lambda c: mix(g, lambda: zelvor(g, AR, 220.0, c), k, AR))(lfo(g, KR, "LFTri", 0.2, 0.5, 0.5)),
    "i_clipEnv": lambda g, k: (lambda c: mix(g, lambda: zelvor(g, AR, 220.0, c, skew=0.2), k, AR))(envelope(g)),
    "j_allMoving": lambda g, k: (lambda f, c, s: mix(g, lambda: zelvor(g, AR, f, c, skew=s), k, AR))(
        vibrato(g), lfo(g, KR, "LFTri", 0.2, 0.5, 0.5), lfo(g, KR, "SinOsc", 0.3, 0.5, 0.0)),
    "k_fmAbove": lambda g, k: (lambda f: mix(g, lambda: zelvor(g, AR, f, 0.0), k, AR))(fm(g, 3000, 4000)),
    "l_fmSpan": lambda g, k: (lambda f: mix(g, lambda: zelvor(g, AR, f, 0.0), k, AR))(fm(g, 1000, 4000)),
    "m_denseSync": lambda g, k: (lambda y: mix(g, lambda: zelvor(g, AR, 220.0, 0.2, y), k, AR))(
        g.ugen("Impulse", AR, (900.0, 0.0))),
}


def freq_audio(g, k):
    # a slow LFO, exponential over 100 to 1000 Hz
    lfo = g.ugen("LinExp", AR, (g.ugen("SinOsc", AR, (0.25, 0.0)), -1.0, 1.0, 100.0, 1000.0))
    return mix(g, lambda: zelvor(g, AR, lfo, 0.0), k, AR)


def sync_audio(g, k):
    impulses = g.ugen("Impulse", AR, (97.0, 0.0))
    return mix(g, lambda: zelvor(g, AR, 220.0, 0.0, impulses), k, AR)


def case_def(name, k, prefix="zb_"):
    """The SynthDef of a case: its K instances summed onto bus 2, which no one listens to."""
    g = synthdef.SynthDef(prefix + name)
    g.ugen("Out", AR, (2.0, CASES[name](g, k)), 0)
    return g


def shuffled_rounds(names, rounds, seed):
    """The cases' names, every round in an order of its own (the same for the same seed)."""
    rng = random.Random(seed)
    for _ in range(rounds):
        order = list(names)
        rng.shuffle(order)
        yield from order


def main():
    score_path, k, seconds, rounds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    # ZB_ONLY=h_clipLfo,m_denseSync: only those Zelvor cases, beside the references.
    only = [name for name in os.environ.get("ZB_ONLY", "").split(",") if name]
    if only:
        for name in list(CASES):
            if "_" in name and name not in only:
                del CASES[name]
    defs = [case_def(name, k) for name in CASES]
    clock = synthdef.SynthDef("zb_clock")
    c = clock.ugen("ZelvorBenchClock", AR, (), 2)
    clock.ugen("Out", AR, (0.0, c[0], c[1]), 0)
    defs.append(clock)

    bundles = [osc.bundle(0, [osc.message("/d_recv", synthdef.file_bytes([d]))]) for d in defs]
    bundles.append(osc.bundle(0, [osc.message("/s_new", "zb_clock", 999, 0, 0)]))
    t, node, segments = 0.1, 1000, []
    gap = 0.05
    for name in shuffled_rounds(CASES, rounds, 7):
        bundles.append(osc.bundle(t, [osc.message("/s_new", "zb_" + name, node, 1, 0)]))
        bundles.append(osc.bundle(t + seconds, [osc.message("/n_free", node)]))
        segments.append((name, t, t + seconds))
        t += seconds + gap
        node += 1
    bundles.append(osc.bundle(t + 0.1, [osc.message("/c_set", 0, 0)]))

    with open(score_path, "wb") as f:
        f.write(osc.score(bundles))
    with open(score_path + ".segments", "w") as f:
        for name, start, end in segments:
            f.write("%s %.9f %.9f\n" % (name, start, end))
    print("wrote %s (%d segments, %.1f s)" % (score_path, len(segments), t))


if __name__ == "__main__":
    main()
