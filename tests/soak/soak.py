#!/usr/bin/python3
"""Soak: each server renders, in one score, over a thousand Zelvor instances with random
settings for a minute of audio or more.

Every instance is drawn at random: the unit at audio or control rate; freq fixed or
modulated at control or audio rate around zero, the plain-cosine threshold or the sync
frequency, or huge; clip and skew fixed or modulated, in and out of range; sync absent,
at control rate, or impulses, pulses, dust or a sine at audio rate; minSweep and
initPhase in and out of range. The instances start and stop all through the score, so
that construction, running and freeing overlap; a few live for the whole score.
supernova renders the score twice: once with one DSP thread, once with four and the
synths in a parallel group.

The instances fall in three classes, each summed onto an output channel of its own, and
every sum must be finite at every sample:
  finite     every input value finite;
  limited    NaN or infinities only where the unit limits or replaces them (clip, skew,
             sync, initPhase, an infinite minSweep);
  nonfinite  a non-finite freq or a NaN minSweep, which a ramp's jump, the restart of the
             cycle and minSweep's replacement keep from the output.
A fourth channel counts, over all instances, the samples whose magnitude is above 1
(NaN is not above 1): it must stay 0. Two canaries at the start prove that a NaN and a
count reach the output file. A dozen more instances, with ordinary inputs (a frequency
of one sign well above 20 Hz and well below the plain-cosine threshold, no sync, at audio
rate; clip, skew, initPhase and minSweep as the others), also play on channels of their
own: each must cross zero over its first second about as often as its frequency says, so
that a unit that stands still fails; a still canary (freq 0) proves that the count would
see one. A run passes only when the server exits 0, prints nothing that looks like a
problem, and the channels are as above.

    /usr/bin/python3 tests/soak/soak.py --build build [--instances N] [--seconds S]
"""

import argparse
import math
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests", "server"))

from sc import osc, synthdef as sd, wav  # noqa: E402
import nrt  # noqa: E402

SCALAR, CONTROL, AUDIO = sd.SCALAR, sd.CONTROL, sd.AUDIO
OP_MUL, OP_ADD, OP_GT, OP_ABS = 2, 0, 9, 5  # BinaryOpUGen / UnaryOpUGen special indices

FINITE, LIMITED, NONFINITE, ABOVE_ONE, CANARY_NAN, CANARY_COUNT, CANARY_STILL = range(7)
WATCHED = 12  # instances with ordinary inputs on channels of their own, from WATCH_FIRST on
WATCH_FIRST = 7
CHANNELS = WATCH_FIRST + WATCHED
PRIVATE_BUS = 900  # where the other instances' second copy goes: read by nothing
CLASSES = ("finite", "limited", "nonfinite")
GROUP = 2
INF = float("inf")
NAN = float("nan")

FREQ_KINDS = ("ir", "kr-sine", "kr-noise", "ar-sine", "ar-noise", "ar-saw")
SHAPE_KINDS = ("ir", "kr", "ar")
SYNC_KINDS = ("ir", "kr", "ar-impulse", "ar-pulse", "ar-dust", "ar-sine")

IR_PARAMS = (("f0", 0), ("c0", 0), ("s0", 0), ("y0", 0), ("minSweep", 10), ("initPhase", 0), ("out", 0),
             ("watch", PRIVATE_BUS))
KR_PARAMS = (("fc", 0), ("fd", 0), ("fr", 1), ("cc", 0), ("cd", 0), ("cr", 1),
             ("sc", 0), ("sd", 0), ("sr", 1), ("yr", 1), ("ya", 1))


def f32(x):
    """x as the nearest 32-bit float (NaN and infinities kept)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


# ---------------------------------------------------------------------------------------
# Synth definitions

def build_def(name, shape):
    """One synth definition: Zelvor fed as `shape` says, its output on the bus `out` and
    its count of samples above 1 in magnitude on ABOVE_ONE."""
    d = sd.SynthDef(name)
    ir = dict(zip((n for n, _ in IR_PARAMS), d.controls(IR_PARAMS, rate=SCALAR)))
    kr = dict(zip((n for n, _ in KR_PARAMS), d.controls(KR_PARAMS, rate=CONTROL)))

    def scaled(source, depth, centre):
        return d.binary("+", d.binary("*", source, depth), centre)

    def shaping(kind, fixed, centre, depth, rate):
        if kind == "ir":
            return ir[fixed]
        if kind == "kr":
            return scaled(d.ugen("SinOsc", CONTROL, (kr[rate], 0)), kr[depth], kr[centre])
        return scaled(d.ugen("LFNoise1", AUDIO, (kr[rate],)), kr[depth], kr[centre])

    kind = shape["freq"]
    if kind == "ir":
        freq = ir["f0"]
    else:
        rate = CONTROL if kind.startswith("kr") else AUDIO
        if kind.endswith("sine"):
            source = d.ugen("SinOsc", rate, (kr["fr"], 0))
        elif kind.endswith("noise"):
            source = d.ugen("LFNoise1", rate, (kr["fr"],))
        else:
            source = d.ugen("LFSaw", rate, (kr["fr"], 0))
        freq = scaled(source, kr["fd"], kr["fc"])
    clip = shaping(shape["clip"], "c0", "cc", "cd", "cr")
    skew = shaping(shape["skew"], "s0", "sc", "sd", "sr")

    kind = shape["sync"]
    if kind == "ir":
        sync = ir["y0"]
    elif kind == "kr":
        sync = d.binary("*", d.ugen("LFPulse", CONTROL, (kr["yr"], 0, 0.5)), kr["ya"])
    elif kind == "ar-impulse":
        sync = d.binary("*", d.ugen("Impulse", AUDIO, (kr["yr"], 0)), kr["ya"])
    elif kind == "ar-pulse":
        sync = d.ugen("LFPulse", AUDIO, (kr["yr"], 0, kr["ya"]))  # ya is the width here
    elif kind == "ar-dust":
        sync = d.binary("*", d.ugen("Dust", AUDIO, (kr["yr"],)), kr["ya"])
    else:
        sync = d.binary("*", d.ugen("SinOsc", AUDIO, (kr["yr"], 0)), kr["ya"])

    unit_rate = AUDIO if shape["rate"] == "ar" else CONTROL
    z = d.ugen("Zelvor", unit_rate, (freq, clip, skew, sync, ir["minSweep"], ir["initPhase"]))
    # The magnitude test runs on the unit's own output, at its rate: K2A's ramp between two
    # control values can round one step past them.
    above = d.ugen("BinaryOpUGen", unit_rate, (d.ugen("UnaryOpUGen", unit_rate, (z,), 1, OP_ABS), 1.0), 1, OP_GT)
    if unit_rate == CONTROL:
        z, above = d.ugen("K2A", AUDIO, (z,)), d.ugen("K2A", AUDIO, (above,))
    d.ugen("Out", AUDIO, (ir["out"], z), outputs=0)
    d.ugen("Out", AUDIO, (ABOVE_ONE, above), outputs=0)
    d.ugen("Out", AUDIO, (ir["watch"], z), outputs=0)
    return d


def canary_def():
    """A NaN on CANARY_NAN, and |-2| > 1 (a count of 1) on CANARY_COUNT."""
    d = sd.SynthDef("soak_canary")
    zero = d.ugen("SinOsc", AUDIO, (0, 0))
    d.ugen("Out", AUDIO, (CANARY_NAN, d.binary("*", zero, NAN)), outputs=0)
    minus_two = d.binary("+", zero, -2.0)
    above = d.ugen("BinaryOpUGen", AUDIO, (d.ugen("UnaryOpUGen", AUDIO, (minus_two,), 1, OP_ABS), 1.0), 1, OP_GT)
    d.ugen("Out", AUDIO, (CANARY_COUNT, above), outputs=0)
    return d


def still_def():
    """A unit that stands still (freq 0: +1 at every sample) on CANARY_STILL."""
    d = sd.SynthDef("soak_still")
    d.ugen("Out", AUDIO, (CANARY_STILL, d.ugen("Zelvor", AUDIO, (0.0, 0.5, 0.0, 0.0, 10.0, 0.0))), outputs=0)
    return d


def crossings(x):
    """The number of sign changes in x (zeros skipped)."""
    signs = np.sign(x[x != 0])
    return int(np.count_nonzero(signs[1:] != signs[:-1]))


WATCH_SKIP = 0.1  # seconds after the instance's start before its second begins


def slowest_cycle(shape, p, sample_rate):
    """The least |freq| in Hz of an instance whose inputs are ordinary (a frequency of one
    sign from above 30 Hz to a third of the plain-cosine threshold, no sync read, at
    audio rate), else None."""
    if shape["rate"] != "ar" or shape["sync"] not in ("ir", "kr"):
        return None
    if not (p["minSweep"] == p["minSweep"]):  # NaN
        return None
    m = largest_min_sweep(p["minSweep"])
    if shape["freq"] == "ir":
        lo = hi = abs(p["f0"])
    else:
        lo, hi = abs(p["fc"]) - abs(p["fd"]), abs(p["fc"]) + abs(p["fd"])
    if not (math.isfinite(hi) and lo > 30.0 and hi < sample_rate / (2 * m) / 3):
        return None
    return lo


# ---------------------------------------------------------------------------------------
# Random settings

def log_uniform(rng, lo, hi):
    return math.exp(rng.uniform(math.log(lo), math.log(hi)))


def min_sweep_value(rng):
    r = rng.random()
    if r < 0.55:
        return rng.uniform(4, 99)
    if r < 0.7:
        return rng.choice([4, 5, 10, 99, 100])
    if r < 0.85:
        return rng.choice([3.9, 0, -0.0, -5, -1e30])  # replaced by a draw in [5, 10)
    return rng.choice([99.5, 150, 1e30, 3e38])  # replaced by 100


def effective_min_sweep(m):
    if m < 4:
        return 7.5
    return 100.0 if m > 99 else m


def largest_min_sweep(m):
    """The largest minSweep the unit may take for the input m (a draw gives at most 10;
    NaN counts as a draw here)."""
    return effective_min_sweep(m) if m >= 4 else 10.0


def freq_settings(rng, sample_rate, min_sweep):
    """(centre, depth, modulation rate) of freq for an instance."""
    m = effective_min_sweep(min_sweep)
    threshold = sample_rate / (2 * m)  # plain cosine at and above
    sync_freq = sample_rate / (3 * math.log(m))
    sign = rng.choice([-1, 1])
    mode = rng.choice(["audio", "audio", "threshold", "threshold", "sync", "zero", "huge", "wide", "tiny"])
    if mode == "audio":  # crosses zero whenever the depth is above the centre
        centre, depth = rng.uniform(-2000, 2000), rng.uniform(0, 3000)
    elif mode == "threshold":
        centre, depth = sign * threshold * rng.uniform(0.9, 1.1), threshold * rng.uniform(0, 0.3)
    elif mode == "sync":
        centre, depth = sign * sync_freq * rng.uniform(0.8, 1.2), sync_freq * rng.uniform(0, 0.2)
    elif mode == "zero":
        centre, depth = rng.choice([0.0, -0.0, 1e-3, -1e-3]), rng.choice([0.0, 0.5, 5.0])
    elif mode == "huge":
        centre, depth = sign * rng.choice([1e6, 1e30, 1e38]), rng.choice([0.0, 1e5, 1e37])
    elif mode == "wide":  # sweeps through zero and both thresholds
        centre, depth = 0.0, 2.5 * sync_freq
    else:  # denormal and tiny frequencies (the servers flush denormals)
        centre, depth = sign * rng.choice([1e-40, 1e-30, 1e-10]), 0.0
    return centre, depth, log_uniform(rng, 0.05, 3000)


def settings(rng, shape, cls, sample_rate, out_bus):
    """The /s_new parameters of one instance of class `cls`."""
    p = {}
    p["minSweep"] = min_sweep_value(rng)
    p["fc"], p["fd"], p["fr"] = freq_settings(rng, sample_rate, p["minSweep"])
    p["f0"] = p["fc"] + p["fd"] * rng.uniform(-1, 1)
    for fixed, centre, depth, rate, lo, hi in (("c0", "cc", "cd", "cr", -0.3, 1.3), ("s0", "sc", "sd", "sr", -1.3, 1.3)):
        p[centre] = rng.uniform(lo, hi)
        p[depth] = rng.uniform(0, 0.8)
        p[rate] = log_uniform(rng, 0.05, 500)
        p[fixed] = p[centre] + p[depth] * rng.uniform(-1, 1) if rng.random() < 0.85 else rng.choice([-1e30, 1e30, 3e38])
    p["yr"] = log_uniform(rng, 0.5, 8000)
    p["ya"] = rng.uniform(0, 1) if shape["sync"] == "ar-pulse" else rng.choice([1.0, 1.0, 2.0, 1.5, f32(1 - 2**-24), 0.5])
    p["y0"] = rng.choice([0.0, 1.0, 3.0])
    r = rng.random()
    if r < 0.6:
        p["initPhase"] = rng.uniform(0, 2)
    elif r < 0.8:
        p["initPhase"] = rng.choice([0.0, -0.0, 0.5, 1.0, 1.5, 2.0])
    else:
        p["initPhase"] = rng.choice([-0.1, 2.5, -1e30, 1e30])

    bad = [NAN, INF, -INF]
    if cls == "limited":
        for name in rng.sample(["c0", "cc", "cd", "cr", "s0", "sc", "sd", "sr", "y0", "yr", "ya", "initPhase",
                                "minSweep"], rng.randint(1, 3)):
            p[name] = rng.choice([INF, -INF]) if name == "minSweep" else rng.choice(bad)
    elif cls == "nonfinite":
        name = rng.choice(["f0", "fc", "fd", "fr", "minSweep"])
        p[name] = NAN if name == "minSweep" else rng.choice(bad)
    p["out"] = out_bus
    return {k: f32(v) for k, v in p.items()}


def reads_non_finite_freq(shape, p):
    """True when the freq that the unit reads may not be finite."""
    if math.isnan(p["minSweep"]):
        return True
    if shape["freq"] == "ir":
        return not math.isfinite(p["f0"])
    return not all(math.isfinite(p[k]) for k in ("fc", "fd", "fr")) or abs(p["fc"]) + abs(p["fd"]) > 3e38


def random_shape(rng):
    return {
        "rate": rng.choice(["ar", "ar", "kr"]),
        "freq": rng.choice(FREQ_KINDS),
        "clip": rng.choice(SHAPE_KINDS),
        "skew": rng.choice(SHAPE_KINDS),
        "sync": rng.choice(SYNC_KINDS),
    }


class Plan:
    """The instances of one score: (start, end, def index, class, parameters)."""

    def __init__(self, seed, instances, seconds, sample_rate, defs=96, whole=40):
        rng = random.Random(seed)
        self.seconds = seconds
        self.shapes = [random_shape(rng) for _ in range(defs)]
        self.defs = [build_def("soak%03d" % i, s) for i, s in enumerate(self.shapes)]
        self.instances = []
        for i in range(instances):
            if i < whole:
                start, end = 0.0, seconds
            else:
                start = rng.uniform(0, seconds - 0.2)
                end = min(seconds, start + 0.05 + rng.expovariate(1 / 3.0))
            k = rng.randrange(defs)
            cls = rng.choices(CLASSES, weights=(6, 2, 2))[0]
            p = settings(rng, self.shapes[k], cls, sample_rate, (FINITE, LIMITED, NONFINITE)[CLASSES.index(cls)])
            if cls != "nonfinite" and reads_non_finite_freq(self.shapes[k], p):
                raise AssertionError("a %s instance with a non-finite freq: %r" % (cls, p))
            self.instances.append((start, end, k, cls, p))
        # Instances with ordinary inputs (few of the above have them), drawn apart so that
        # the draws above stay as they were, each also on a channel of its own.
        wrng = random.Random(seed + 1)
        ordinary = [k for k, s in enumerate(self.shapes) if s["rate"] == "ar" and s["sync"] in ("ir", "kr")]
        self.watched = []  # (instance index, least |freq|)
        for j in range(WATCHED):
            k = wrng.choice(ordinary)
            cls = wrng.choice(("finite", "limited"))
            p = settings(wrng, self.shapes[k], cls, sample_rate, (FINITE, LIMITED)[CLASSES.index(cls)])
            m = largest_min_sweep(p["minSweep"])
            centre = wrng.choice([-1, 1]) * log_uniform(wrng, 45, sample_rate / (2 * m) / 4)
            p["fc"], p["fd"] = f32(centre), f32(abs(centre) * wrng.uniform(0, 0.25))
            p["f0"] = f32(p["fc"] + p["fd"] * wrng.uniform(-1, 1))
            p["watch"] = f32(WATCH_FIRST + j)
            slowest = slowest_cycle(self.shapes[k], p, sample_rate)
            if not slowest:
                raise AssertionError("a watched instance without ordinary inputs: %r" % p)
            start = wrng.uniform(0, seconds - WATCH_SKIP - 1.2)
            end = min(seconds, start + WATCH_SKIP + 1.1 + wrng.expovariate(1 / 3.0))
            self.instances.append((start, end, k, cls, p))
            self.watched.append((len(self.instances) - 1, slowest))

    def counts(self):
        return {c: sum(1 for x in self.instances if x[3] == c) for c in CLASSES}

    def peak(self):
        events = sorted([(s, 1) for s, _, _, _, _ in self.instances] + [(e, -1) for _, e, _, _, _ in self.instances])
        now = best = 0
        for _, step in events:
            now += step
            best = max(best, now)
        return best

    def score(self, parallel):
        """Bundles of the NRT score; the synths go into a parallel group when asked."""
        at = {}

        def add(t, msg):
            at.setdefault(t, []).append(msg)

        add(0.0, osc.message("/d_recv", sd.file_bytes([canary_def()])))
        add(0.0, osc.message("/d_recv", sd.file_bytes([still_def()])))
        for d in self.defs:
            add(0.0, osc.message("/d_recv", sd.file_bytes([d])))
        add(0.0, osc.message("/p_new" if parallel else "/g_new", GROUP, 0, 0))
        add(0.0, osc.message("/s_new", "soak_canary", 999, 0, 0))
        add(0.5, osc.message("/n_free", 999))
        add(0.0, osc.message("/s_new", "soak_still", 998, 0, 0))
        add(WATCH_SKIP + 1.1, osc.message("/n_free", 998))
        for node, (start, end, k, _, p) in enumerate(self.instances, 1000):
            args = []
            for name, value in p.items():
                args += [name, osc.Float32(value)]
            add(start, osc.message("/s_new", self.defs[k].name, node, 1, GROUP, *args))
            add(end, osc.message("/n_free", node))
        # scsynth stops after the block that holds its last bundle; supernova never runs
        # the last bundle of a score.
        add(self.seconds + 0.05, osc.message("/c_set", 0, 0))
        add(self.seconds + 0.1, osc.message("/c_set", 0, 0))
        return osc.score(osc.bundle(t, at[t]) for t in sorted(at))


# ---------------------------------------------------------------------------------------
# Running the servers

def render(server, library, score_path, out_path, workdir, sample_rate, block_size, threads, timeout):
    exe = nrt.find_server(server)
    plugins = nrt.plugin_folder([library], workdir)
    command = [exe, "-N", score_path, "_", out_path, str(sample_rate), "WAV", "float",
               "-o", str(CHANNELS), "-i", "0", "-z", str(block_size), "-D", "0",
               "-U", plugins + ":" + nrt.SYSTEM_PLUGINS]
    holder = None
    if server == "supernova":
        # Its shared memory is named after the UDP port even in NRT mode: hold a port of
        # our own while it runs.
        holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        holder.bind(("127.0.0.1", 0))
        command += ["-T", str(threads), "-u", str(holder.getsockname()[1])]
    env = {k: v for k, v in os.environ.items() if k != "SC_PLUGIN_PATH"}
    began = time.monotonic()
    try:
        proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout, env=env)
        code, log = proc.returncode, proc.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired as e:
        code, log = "timeout after %d s" % timeout, (e.stdout or b"").decode("utf-8", "replace")
    finally:
        if holder:
            holder.close()
        shutil.rmtree(plugins, ignore_errors=True)
    return code, log, time.monotonic() - began, command


def check(name, plan, sample_rate, code, log, out_path, command):
    """Problems found in one run (empty when it passed)."""
    failures = []
    if code != 0:
        failures.append("the server exited %s" % code)
    failures += ["the server printed: " + line for line in nrt.problems(log)]
    if not os.path.exists(out_path):
        failures.append("no output file")
        return failures
    samples, rate = wav.read(out_path)
    frames = int(plan.seconds * sample_rate)
    if rate != sample_rate or samples.shape[1] != CHANNELS or samples.shape[0] < frames:
        failures.append("output is %d frames x %d channels at %d Hz; wanted %d x %d at %d" % (
            samples.shape[0], samples.shape[1], rate, frames, CHANNELS, sample_rate))
        return failures
    s = samples[:frames]
    for ch, cls in zip((FINITE, LIMITED, NONFINITE), CLASSES):
        bad = np.flatnonzero(~np.isfinite(s[:, ch]))
        if len(bad):
            failures.append("%d non-finite samples in the sum of the %s instances, the first at %.4f s" % (
                len(bad), cls, bad[0] / sample_rate))
    above = np.flatnonzero(s[:, ABOVE_ONE] != 0)
    if len(above):
        failures.append("%d samples with an output above 1 in magnitude, the first at %.4f s" % (
            len(above), above[0] / sample_rate))
    canary = int(0.4 * sample_rate)
    if not np.isnan(s[:canary, CANARY_NAN]).all():
        failures.append("the NaN canary did not reach the output file: the finiteness checks would see nothing")
    if not (s[:canary, CANARY_COUNT] == 1).all():
        failures.append("the count canary did not give 1: the above-1 count would see nothing")
    # Each watched instance over its first second: at least half the zero crossings of
    # its slowest frequency (two a cycle); the still canary must give too few.
    def too_few(channel, start, slowest):
        first = int(round((start + WATCH_SKIP) * sample_rate))
        got = crossings(s[first:first + sample_rate, channel])
        return got < slowest, got
    for j, (i, slowest) in enumerate(plan.watched):
        start, _, k, _, p = plan.instances[i]
        few, got = too_few(WATCH_FIRST + j, start, slowest)
        if few:
            failures.append("instance %d (%s, freq %g +- %g, from %.2f s) crossed zero %d times in a second; "
                            "at least %d expected" % (i, plan.shapes[k], p["fc"] if plan.shapes[k]["freq"] != "ir"
                                                      else p["f0"], p["fd"], start, got, int(slowest)))
    if not too_few(CANARY_STILL, 0.0, 100.0)[0]:
        failures.append("the still canary cycles: the watch for units that stand still would see nothing")
    silent = np.mean(s[:, FINITE] == 0)
    if silent > 0.05:
        failures.append("the finite instances are silent in %.0f%% of the samples" % (100 * silent))
    if failures:
        failures.append("command: " + " ".join(command))
        failures.append("--- server log (last 40 lines) ---\n" + "\n".join(log.splitlines()[-40:]))
    return failures


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="folder with the built libraries")
    ap.add_argument("--instances", type=int, default=1200)
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--seed", type=int, default=8)
    ap.add_argument("--runs", default="scsynth,supernova-1,supernova-4",
                    help="comma-separated: scsynth, supernova-1 (one DSP thread), supernova-4 (four, parallel group)")
    ap.add_argument("--timeout", type=int, default=600)
    ap.add_argument("--keep", action="store_true", help="keep the scores and rendered files")
    args = ap.parse_args()

    runs = {
        "scsynth": ("scsynth", 48000, 64, 1, False),
        "supernova-1": ("supernova", 44100, 64, 1, False),
        "supernova-4": ("supernova", 48000, 64, 4, True),
    }
    workdir = tempfile.mkdtemp(prefix="zelvor-soak-")
    passed = failed = 0
    try:
        for name in args.runs.split(","):
            server, sample_rate, block_size, threads, parallel = runs[name]
            library = os.path.join(args.build, nrt.LIBRARY[server])
            if not os.path.exists(library):
                print("soak %s: FAILED: %s is not built" % (name, library))
                failed += 1
                continue
            plan = Plan(args.seed, args.instances, args.seconds, sample_rate)
            score_path = os.path.join(workdir, name + ".osc")
            out_path = os.path.join(workdir, name + ".wav")
            with open(score_path, "wb") as f:
                f.write(plan.score(parallel))
            code, log, wall, command = render(server, library, score_path, out_path, workdir, sample_rate,
                                              block_size, threads, args.timeout)
            failures = check(name, plan, sample_rate, code, log, out_path, command)
            counts = plan.counts()
            print("soak %s: %d instances (%d finite, %d limited, %d nonfinite; at most %d at once, %d synth "
                  "definitions), %.1f s of audio at %d Hz, block %d, %d DSP thread%s%s, in %.1f s wall (%.1fx real "
                  "time)" % (
                      name, len(plan.instances), counts["finite"], counts["limited"], counts["nonfinite"],
                      plan.peak(), len(plan.defs), plan.seconds, sample_rate, block_size, threads,
                      "" if threads == 1 else "s", ", parallel group" if parallel else "", wall,
                      plan.seconds / wall if wall > 0 else 0,
                      ))
            if failures:
                failed += 1
                print("soak %s: FAILED\n  %s" % (name, "\n  ".join(failures)))
            else:
                passed += 1
            if not args.keep:
                for path in (score_path, out_path):
                    if os.path.exists(path):
                        os.remove(path)
    finally:
        if args.keep:
            print("soak files kept in " + workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)
    print("soak: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
