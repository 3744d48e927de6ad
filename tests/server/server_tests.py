#!/usr/bin/python3
"""Zelvor in the real servers: scsynth and supernova render scores in non-real-time
mode with our built libraries, and every sample must equal the host layer's.

    server_tests.py --list
    server_tests.py --case NAME --server scsynth|supernova|both \
        --scsynth-lib PATH --supernova-lib PATH --renderer PATH [--workdir DIR]
    server_tests.py --case NAME --server ... --extensions DIR --renderer PATH
    server_tests.py --case NAME --server scsynth --release DIR ... (the other paths)

With --extensions, the servers load the unit from DIR as an Extensions folder holding an
installed Zelvor/ folder (a package unpacked, tests/package), and the host layer runs the
libraries found there.

With --release, scsynth is the one in DIR, a folder named after its SuperCollider release
that holds it and its own plugins/ (../shared/sc-servers/3.11.2, say). A DIR that does
not exist skips the case (exit 77): a clone outside the workplace has none.

A case fails (exit 1) with the server's log when a server is missing, a render fails,
a library does not load or a sample differs.
"""

import argparse
import math
import os
import shutil
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, HERE)

import numpy as np  # noqa: E402

import nrt  # noqa: E402
import scores as S  # noqa: E402
from scores import Audio, Case, Control, Instance, Synth  # noqa: E402

F32_BELOW_ONE = float(np.nextafter(np.float32(1), np.float32(0)))
INF = math.inf
NAN = math.nan
SKIP = 77  # CTest's skip

# ---------------------------------------------------------------------------------
# Input streams. Every generator is seeded by its case, so a failure can be replayed.

FREQS = [0.0, 0.5, 27.5, 110.0, 440.0, 1234.5, 2400.0, 4800.0, 6000.0, 9000.0, 15000.0,
         -0.0, -110.0, -440.0, -3000.0, -15000.0]


def segments(rng, n, pieces):
    """n samples made of runs of random length, each drawn by one of `pieces`."""
    out = []
    total = 0
    while total < n:
        length = int(rng.integers(max(1, n // 12), max(2, n // 3)))
        piece = pieces[int(rng.integers(len(pieces)))]
        out.append(np.asarray(piece(rng, length), dtype=np.float64))
        total += length
    return np.concatenate(out)[:n]


def audio_freq(rng, n, sample_rate=48000):
    return segments(rng, n, [
        lambda r, m: np.full(m, FREQS[int(r.integers(len(FREQS)))]),
        lambda r, m: np.linspace(r.uniform(-4000, 9000), r.uniform(-4000, 9000), m),  # sweeps, through 0 too
        lambda r, m: (lambda c: c + 0.6 * c * np.sin(2 * np.pi * r.uniform(2, 60) * np.arange(m) / sample_rate))(
            r.uniform(40, 3000)),
        lambda r, m: r.uniform(-2000, 8000, m),  # a new value every sample
    ])


def audio_unit(rng, n, lo, hi):
    """A clip or skew stream, mostly inside [lo, hi] and sometimes beyond it."""
    span = hi - lo
    return segments(rng, n, [
        lambda r, m: np.full(m, r.uniform(lo - 0.2 * span, hi + 0.2 * span)),
        lambda r, m: np.linspace(r.uniform(lo, hi), r.uniform(lo, hi), m),
        lambda r, m: r.uniform(lo - 0.1 * span, hi + 0.1 * span, m),
        lambda r, m: np.full(m, [lo, hi][int(r.integers(2))]),
    ])


def audio_sync(rng, n, spacing=(3, 200)):
    """Mostly 0, with triggers (1, more than 1, infinity), runs held at 1 (a trigger every
    sample) and values just below 1 (no trigger)."""
    s = np.zeros(n)
    pos = int(rng.integers(0, spacing[1]))
    while pos < n:
        value = [1.0, 1.0, 1.0, 2.5, INF, F32_BELOW_ONE, 0.5, -1.0][int(rng.integers(8))]
        hold = 1 if rng.random() < 0.8 else int(rng.integers(2, 12))
        s[pos:pos + hold] = value
        pos += hold + int(rng.integers(*spacing))
    return s


def control_walk(rng, blocks, lo, hi, palette=(), hold=0.4):
    """One value per block: held for a while, stepped, or jumped (ramps then run)."""
    v = np.empty(blocks)
    x = rng.uniform(lo, hi)
    for j in range(blocks):
        u = rng.random()
        if j and u < hold:
            pass
        elif palette and u < hold + 0.2:
            x = palette[int(rng.integers(len(palette)))]
        else:
            x = rng.uniform(lo, hi)
        v[j] = x
    return v


def f32(x):
    return float(np.float32(x))


class Streams:
    """Inputs for one case: blocks, block size and sample rate fixed, one random stream."""

    def __init__(self, name, blocks, block_size, sample_rate=48000):
        self.rng = np.random.default_rng(sum(ord(c) * 131 ** i for i, c in enumerate(name)) % 2 ** 32)
        self.blocks = blocks
        self.bs = block_size
        self.sr = sample_rate
        self.n = blocks * block_size

    def freq(self, rate):
        if rate == "a":
            return Audio(audio_freq(self.rng, self.n, self.sr))
        if rate == "c":
            return Control(control_walk(self.rng, self.blocks, -3000, 9000, FREQS))
        return f32(FREQS[int(self.rng.integers(len(FREQS)))] if self.rng.random() < 0.5
                   else self.rng.uniform(-2000, 5000))

    def unit(self, rate, lo, hi):
        if rate == "a":
            return Audio(audio_unit(self.rng, self.n, lo, hi))
        if rate == "c":
            return Control(control_walk(self.rng, self.blocks, lo - 0.2, hi + 0.2, (lo, hi)))
        return f32(self.rng.uniform(lo - 0.1, hi + 0.1))

    def clip(self, rate):
        return self.unit(rate, 0.0, 1.0)

    def skew(self, rate):
        return self.unit(rate, -1.0, 1.0)

    def sync(self, rate, spacing=(3, 200)):
        if rate == "a":
            return Audio(audio_sync(self.rng, self.n, spacing))
        if rate == "c":  # never read: the unit ignores a control-rate sync
            return Control(np.where(self.rng.random(self.blocks) < 0.5, 1.0, 0.0))
        return [0.0, 1.0][int(self.rng.integers(2))]

    def min_sweep(self):
        return [4.0, 4.5, 5.0, 7.25, 10.0, 16.0, 37.0, 99.0, 99.5, 150.0][int(self.rng.integers(10))]

    def init_phase(self):
        return [0.0, -0.0, 0.1, 0.3, 0.5, 0.75, 1.0, 1.25, 1.6, 1.99, 2.0, 2.5, -0.5][int(self.rng.integers(13))]

    def instance(self, rates, unit_rate="ar", label="", sync_spacing=(3, 200)):
        """rates: four letters (a, c, s) for freq, clip, skew and sync."""
        return Instance([self.freq(rates[0]), self.clip(rates[1]), self.skew(rates[2]),
                         self.sync(rates[3], sync_spacing), self.min_sweep(), self.init_phase()],
                        unit_rate, label=label or rates)

    def random_rates(self, sync_audio_needs_shaping_audio=False):
        while True:
            rates = "".join("acs"[int(self.rng.integers(3))] for _ in range(4))
            if not sync_audio_needs_shaping_audio or rates[3] != "a" or "a" in rates[:3]:
                return rates


# ---------------------------------------------------------------------------------
# Cases compared with the host layer.

def case_audio_rate_inputs():
    st = Streams("audio_rate_inputs", 48, 64)
    rates = ["asss", "sass", "ssas", "aaas", "aaaa", "asaa", "saaa", "aass", "acss", "caas", "acaa", "aaca"]
    return Case("audio_rate_inputs", [[st.instance(r) for r in rates]], 64, 48)


def case_control_rate_inputs():
    st = Streams("control_rate_inputs", 48, 64)
    rates = ["csss", "scss", "sscs", "ccss", "cccs", "ccca", "scca", "cssa", "cccc", "ccsc"]
    insts = [st.instance(r) for r in rates]
    # minSweep and initPhase from named controls too: read once, at their first-block value.
    insts.append(Instance([st.freq("c"), st.clip("c"), st.skew("c"), 0.0,
                           Control(control_walk(st.rng, 48, 4, 60)), Control(control_walk(st.rng, 48, 0, 2))],
                          label="cccs, minSweep and initPhase controls"))
    # Every block a new value: the ramps never rest.
    insts.append(Instance([Control(np.linspace(100, 7000, 48)), Control(np.linspace(1, 0, 48)),
                           Control(np.linspace(-1, 1, 48)), 0.0, 10.0, 0.0], label="ccc ramps every block"))
    return Case("control_rate_inputs", [insts], 64, 48)


def case_scalar_inputs():
    insts = []
    # (freq, clip, skew, minSweep, initPhase): the quarters of initPhase, the minSweep
    # replacements, mirrored cycles, the plain cosine, out-of-range clip and skew.
    table = [
        (440, 0, 0, 10, 0), (440, 0.5, 0, 10, 0), (440, 0.99, 0, 10, 0), (440, 1.5, 0, 10, 0),
        (440, 0.3, 0.7, 10, 0), (440, 0.3, -0.7, 10, 0), (440, 0.3, 1.8, 10, 0), (440, -0.4, -1.8, 10, 0),
        (-440, 0.3, 0.5, 10, 0), (-0.0, 0.2, 0, 10, 0.3), (0, 0.2, 0, 10, 1.3),
        (3000, 0.2, 0.1, 10, 0), (2400, 0.2, 0.1, 10, 0), (-2400, 0.2, 0.1, 10, 0), (23000, 0.1, 0, 10, 0),
        (330, 0.4, 0.2, 4, 0), (330, 0.4, 0.2, 4.5, 0), (330, 0.4, 0.2, 99, 0), (330, 0.4, 0.2, 99.5, 0),
        (330, 0.4, 0.2, 150, 0), (330, 0.4, 0.2, INF, 0), (5000, 0.4, 0.2, 4, 0),
        (300, 0.4, 0.2, 10, 0.1), (300, 0.4, 0.2, 10, 0.5), (300, 0.4, 0.2, 10, 0.6), (300, 0.4, 0.2, 10, 1.0),
        (300, 0.4, 0.2, 10, 1.2), (300, 0.4, 0.2, 10, 1.5), (300, 0.4, 0.2, 10, 1.9), (300, 0.4, 0.2, 10, 2.0),
        (300, 0.4, 0.2, 10, 2.01), (300, 0.4, 0.2, 10, -0.0), (300, 0.4, 0.2, 10, -1),
        (-300, 0.4, 0.2, 10, 0.4), (-300, 0.4, -0.6, 10, 1.7), (4000, 0.9, 0.9, 10, 0.8),
    ]
    for f, c, k, m, p in table:
        insts.append(Instance([f32(f), f32(c), f32(k), 0.0, f32(m), f32(p)], label="scalar"))
    # A scalar sync of 1 is never read.
    insts.append(Instance([440.0, 0.3, 0.0, 1.0, 10.0, 0.0], label="scalar sync 1"))
    return Case("scalar_inputs", [insts], 64, 24)


def case_sync():
    st = Streams("sync", 48, 64)
    n = 48 * 64
    insts = []
    for m in (4.0, 5.0, 10.0, 100.0):
        for f in (0.0, 100.0, 440.0, -440.0, 8000.0):
            sync = Audio(audio_sync(st.rng, n, (5, 120)))
            insts.append(Instance([f32(f), f32(st.rng.uniform(0, 0.9)), f32(st.rng.uniform(-0.8, 0.8)), sync, m, 0.0],
                                  label="sync minSweep %g" % m))
    held = np.zeros(n)
    held[300:1000] = 1.0  # held at 1 across block boundaries
    insts.append(Instance([100.0, 0.0, 0.0, Audio(held), 10.0, 0.25], label="sync held at 1"))
    first = np.zeros(n)
    first[0] = 1.0  # a trigger at construction, and again at block 0
    insts.append(Instance([0.0, 0.0, 0.0, Audio(first), 10.0, 0.25], label="sync at construction"))
    for r in ("asa", "cca", "aaa", "ccc"):
        insts.append(st.instance(r + "a", label="sync with %s" % r, sync_spacing=(2, 60)))
    return Case("sync", [insts], 64, 48)


def case_control_rate_unit():
    st = Streams("control_rate_unit", 64, 64)
    rates = ["ssss", "csss", "ccca", "asss", "aaaa", "cssa", "sssa", "accs", "cacc"]
    insts = [st.instance(r, unit_rate="kr", label="kr " + r) for r in rates]
    # a kr unit whose frequency reaches its plain cosine (rate SR / 64)
    insts.append(Instance([Control(control_walk(st.rng, 64, 0, 400)), 0.3, 0.1, 0.0, 4.0, 0.0], "kr",
                          label="kr fast"))
    return Case("control_rate_unit", [insts], 64, 64)


def mixed_case(name, block_size, blocks, sample_rate, count):
    st = Streams(name, blocks, block_size, sample_rate)
    insts = []
    for j in range(count):
        unit_rate = "kr" if j % 5 == 4 else "ar"
        insts.append(st.instance(st.random_rates(), unit_rate))
    return Case(name, [insts], block_size, blocks, sample_rate)


def case_block_size_1():
    return mixed_case("block_size_1", 1, 480, 48000, 14)


def case_block_size_16():
    return mixed_case("block_size_16", 16, 160, 48000, 14)


def case_block_size_128():
    return mixed_case("block_size_128", 128, 24, 44100, 14)


def case_many_instances():
    st = Streams("many_instances", 32, 64)
    synths = []
    for s in range(3):
        synths.append([st.instance(st.random_rates(), "kr" if j % 7 == 6 else "ar") for j in range(32)])
    # Without the extra readers: scsynth hands the output an input's buffer.
    synths.append(Synth([st.instance(st.random_rates(True)) for _ in range(24)], keep_inputs=False))
    return Case("many_instances", synths, 64, 32)


def case_special_values():
    st = Streams("special_values", 32, 64)
    n = 32 * 64
    x = audio_freq(st.rng, n)
    x[100:110] = INF
    x[500:520] = -INF
    x[700:705] = -0.0
    x[1500] = NAN
    insts = [
        Instance([Audio(x), 0.3, 0.2, 0.0, 10.0, 0.0], label="audio freq with inf, -0, NaN"),
        Instance([Control(np.r_[440, 440, INF, INF, 300, np.full(27, 300)]), 0.3, 0.0, 0.0, 10.0, 0.0],
                 label="control freq held at inf"),
        Instance([Control(np.r_[np.full(8, 440), NAN, np.full(23, 220)]), 0.3, 0.0, 0.0, 10.0, 0.0],
                 label="control freq NaN once"),
        Instance([440.0, Control(np.r_[0.2, -INF, 0.5, np.full(29, 0.5)]), Control(np.r_[INF, -0.0, np.full(30, 0.3)]),
                  0.0, 10.0, 0.0], label="control clip and skew infinite"),
        Instance([440.0, 0.3, 0.0, 0.0, NAN, 0.0], label="minSweep NaN"),
        Instance([440.0, 0.3, 0.0, 0.0, 10.0, NAN], label="initPhase NaN"),
        Instance([INF, 0.3, 0.0, 0.0, 10.0, 0.7], label="freq inf at construction"),
        Instance([NAN, 0.3, 0.0, 0.0, 10.0, 0.7], label="freq NaN at construction"),
        Instance([440.0, NAN, NAN, 0.0, 10.0, 0.7], label="clip and skew NaN"),
    ]
    return Case("special_values", [insts], 64, 32)


def shared_sync_case():
    st = Streams("shared_sync_buffer", 32, 64)
    synths = []
    for j, (f, c) in enumerate(((150.0, 0.8), (300.0, 0.9), (60.0, 0.6), ("a", 0.85))):
        freq = st.freq("a") if f == "a" else f
        inst = Instance([freq, c, 0.1 * j, Audio(audio_sync(st.rng, 32 * 64, (4, 18))), 10.0, 0.0],
                        share_sync=True, label="output on sync's buffer")
        synths.append([inst, st.instance("aaaa", label="after it, own buffer")])
    return Case("shared_sync_buffer", synths, 64, 32)


HOST_CASES = {
    "audio_rate_inputs": case_audio_rate_inputs,
    "control_rate_inputs": case_control_rate_inputs,
    "scalar_inputs": case_scalar_inputs,
    "sync": case_sync,
    "control_rate_unit": case_control_rate_unit,
    "block_size_1": case_block_size_1,
    "block_size_16": case_block_size_16,
    "block_size_128": case_block_size_128,
    "many_instances": case_many_instances,
    "special_values": case_special_values,
}


# ---------------------------------------------------------------------------------
# Running

class Context:
    def __init__(self, args, workdir):
        self.extensions = args.extensions and os.path.abspath(args.extensions)
        if self.extensions:
            self.libs = {s: os.path.join(self.extensions, "Zelvor", nrt.LIBRARY[s]) for s in nrt.SERVERS}
        else:
            self.libs = {"scsynth": os.path.abspath(args.scsynth_lib),
                         "supernova": os.path.abspath(args.supernova_lib)}
        self.renderer = os.path.abspath(args.renderer)
        self.workdir = workdir
        self.release = nrt.Release(args.release) if args.release else None
        for path in list(self.libs.values()) + [self.renderer]:
            if not os.path.isfile(path):
                raise AssertionError("not built: " + path)

    def folder(self, servers=nrt.SERVERS):
        """A plug-in folder as installed: both libraries side by side (or only some)."""
        if self.extensions and tuple(servers) == nrt.SERVERS:
            return self.extensions
        return nrt.plugin_folder([self.libs[s] for s in servers], self.workdir)


def render(ctx, case, server, folder=None):
    built = S.build(case, server, ctx.workdir)
    result = nrt.run(server, built.score, os.path.join(ctx.workdir, "%s_%s.wav" % (case.name, server)),
                     [folder or ctx.folder()], case.sample_rate, case.block_size, built.out_channels,
                     release=ctx.release)
    return built, result


def check_against_host(ctx, case, server, folder=None):
    built, result = render(ctx, case, server, folder)
    host = S.render_host(ctx.renderer, ctx.libs[server], case, ctx.workdir, "host_" + server)
    reports = S.compare(case, built, result.output, host)
    if reports:
        raise AssertionError("%s differs from the host layer in case %s:\n%s\n%s" % (
            server, case.name, "\n".join(reports), result.describe()))
    return built, result, host


def run_host_case(name):
    def test(ctx, server):
        check_against_host(ctx, HOST_CASES[name](), server)
    return test


def test_shared_sync_buffer(ctx, server):
    """Output forced onto sync's buffer: the servers must match the host layer with
    shareSyncWithOutput, and the graph must be one where sharing changes the sound."""
    case = shared_sync_case()
    check_against_host(ctx, case, server)
    forced = [i for i in case.instances() if i.share_sync]
    shared = S.render_host(ctx.renderer, ctx.libs[server], case, ctx.workdir, "shared", forced, True)
    apart = S.render_host(ctx.renderer, ctx.libs[server], case, ctx.workdir, "apart", forced, False)
    differing = sum(bool(S.mismatch_report("", a[1], b[1], 64)) for a, b in zip(shared, apart))
    if differing < len(forced) - 1:
        raise AssertionError("only %d of %d graphs sound different with a shared buffer: the case "
                             "does not show whether the server shared it" % (differing, len(forced)))


def loader_case(controls=True):
    """A small score; without controls it sends no /n_set (which a missing synth would answer)."""
    st = Streams("loader", 16, 64)
    return Case("loader", [[st.instance("aaaa"), st.instance("ccca" if controls else "asaa"),
                            st.instance("sssa", "kr")]], 64, 16)


def test_loads_own_library(ctx, server):
    """Both libraries in one folder: the server loads its own (the unit is found, the
    output matches the host layer) and says nothing about either library."""
    folder = ctx.folder()
    _, result, _ = check_against_host(ctx, loader_case(), server, folder)
    mentions = [line for line in result.log.splitlines()
                if "Zelvor" in line or folder in line or ".so" in line]
    if mentions:
        raise AssertionError("%s mentioned our libraries:\n  %s\n%s" % (server, "\n  ".join(mentions),
                                                                         result.describe()))


NOT_INSTALLED = {
    "scsynth": ["exception in GraphDef_Recv: UGen 'Zelvor' not installed.",
                "*** ERROR: SynthDef zelvor_loader_0 not found",
                "FAILURE IN SERVER /s_new SynthDef not found"],
    "supernova": ["Exception when reading synthdef: Cannot load synth zelvor_loader_0: "
                  "Unit generator Zelvor not installed",
                  "Cannot create synth (synthdef: zelvor_loader_0, node id: 1000)"],
}


def test_skips_other_library(ctx, server):
    """Only the other server's library in the folder: it is skipped without a word, so
    the unit is not installed and the synth renders silence."""
    other = [s for s in nrt.SERVERS if s != server]
    folder = ctx.folder(other)
    case = loader_case(controls=False)
    built = S.build(case, server, ctx.workdir)
    result = nrt.run(server, built.score, os.path.join(ctx.workdir, "skip_%s.wav" % server), [folder],
                     case.sample_rate, case.block_size, built.out_channels, check_log=False,
                     release=ctx.release)
    found = nrt.problems(result.log)
    if found != NOT_INSTALLED[server]:
        raise AssertionError("%s with only %s: expected exactly these messages\n  %s\ngot\n  %s\n%s" % (
            server, nrt.LIBRARY[other[0]], "\n  ".join(NOT_INSTALLED[server]), "\n  ".join(found),
            result.describe()))
    samples, _ = S.wav.read(result.output)
    if np.any(samples != 0):
        raise AssertionError("%s rendered sound without the unit\n%s" % (server, result.describe()))


def test_failures_are_reported(ctx, server):
    """The harness fails, with the server's words, on a missing server, a render that
    fails and a unit that is not installed."""
    try:
        nrt.find_server("zelvor-no-such-server")
    except nrt.ServerFailure as e:
        if "not installed" not in str(e):
            raise AssertionError("unexpected message for a missing server: %s" % e)
    else:
        raise AssertionError("a missing server was not reported")

    out = os.path.join(ctx.workdir, "failure.wav")
    try:
        # 3.11.2's scsynth says so and never exits: the timeout ends it.
        nrt.run(server, os.path.join(ctx.workdir, "no-such-score.osc"), out, [ctx.folder()], 48000, 64, 1,
                timeout=10, release=ctx.release)
    except nrt.ServerFailure as e:
        expected = {"scsynth": "Couldn't open non real time command file",
                    "supernova": "cannot open OSC command file"}[server]
        if expected not in str(e):
            raise AssertionError("the failed render's message lacks the server's words %r:\n%s" % (expected, e))
    else:
        raise AssertionError("a render without a score was not reported")

    case = loader_case(controls=False)
    built = S.build(case, server, ctx.workdir)
    try:
        nrt.run(server, built.score, out, [ctx.folder([])], 48000, 64, built.out_channels, release=ctx.release)
    except nrt.ServerFailure as e:
        if NOT_INSTALLED[server][0] not in str(e):
            raise AssertionError("a missing unit was reported without the server's message:\n%s" % e)
    else:
        raise AssertionError("a unit that is not installed was not reported")


def cross_case():
    st = Streams("both_servers", 40, 64)
    insts = [st.instance(r) for r in ("asss", "ccca", "aaaa", "cacs", "scsa", "ccss")]
    insts += [st.instance(r, "kr") for r in ("ccca", "aaaa")]
    for inst in insts:
        inst.inputs[4] = S.Scalar(max(4.0, float(inst.inputs[4].values[0])))
    return Case("both_servers", [insts], 64, 40, controls="buffer")


def test_same_output_both_servers(ctx, server):
    """One score, with control inputs read from a buffer instead of timed commands,
    rendered by both servers: identical output, sample for sample (and the host
    layer's, for each)."""
    case = cross_case()
    outputs = {}
    scores = {}
    for s in nrt.SERVERS:
        built, result, _ = check_against_host(ctx, case, s)
        with open(built.score, "rb") as f:
            scores[s] = f.read()
        samples, _ = S.wav.read(result.output)
        records = [S.wav.read(path)[0] for _, path in built.record_files]
        outputs[s] = (samples[:case.frames], records, result)
    if scores["scsynth"] != scores["supernova"]:
        raise AssertionError("the two scores differ; they must be one and the same")
    a, b = outputs["scsynth"], outputs["supernova"]
    reports = []
    for ch in range(a[0].shape[1]):
        r = S.mismatch_report("channel %d (%s)" % (ch, case.instances()[ch].describe()), b[0][:, ch], a[0][:, ch], 64)
        if r:
            reports.append(r)
    for ra, rb in zip(a[1], b[1]):
        for ch in range(ra.shape[1]):
            r = S.mismatch_report("recorded control-rate channel %d" % ch, rb[:, ch], ra[:, ch], 1)
            if r:
                reports.append(r)
    silent = [ch for ch in range(a[0].shape[1]) if not np.any(a[0][:, ch] != 0)]
    if silent:
        reports.append("silent channels %s" % silent)
    if reports:
        raise AssertionError("supernova (server) and scsynth (host column) differ:\n%s\n%s\n%s" % (
            "\n".join(reports), a[2].describe(), b[2].describe()))


TESTS = {name: run_host_case(name) for name in HOST_CASES}
TESTS.update({
    "shared_sync_buffer": test_shared_sync_buffer,
    "loads_own_library": test_loads_own_library,
    "skips_other_library": test_skips_other_library,
    "failures_are_reported": test_failures_are_reported,
})
BOTH_SERVER_TESTS = {"same_output_both_servers": test_same_output_both_servers}


# ---------------------------------------------------------------------------------
# Blocks that are not powers of two, and the output on a shaping input's buffer.

def odd_block_case(name, block_size, blocks):
    """Control inputs that move from block to block (and one that moves every block) at a
    block size that is not a power of two, where a ramp's step (1/n) * distance is not
    the distance divided by n."""
    st = Streams(name, blocks, block_size)
    insts = [st.instance(r) for r in ("csss", "scss", "sscs", "cccs", "ccca", "acss", "cacs")]
    insts.append(Instance([Control(np.linspace(100, 2000, blocks)), Control(np.linspace(0.9, 0.1, blocks)),
                           Control(np.linspace(-0.8, 0.8, blocks)), 0.0, 10.0, 0.0], label="ccc ramps every block"))
    insts.append(st.instance("cccs", unit_rate="kr", label="kr cccs"))
    # The control values from a buffer: scsynth's timing of /n_set at these block sizes is
    # not what the scores assume.
    return Case(name, [insts], block_size, blocks, controls="buffer")


def shaping_buffer_case():
    """One synth per instance, its inputs not kept, with freq, clip or skew the only audio
    wire that the unit reads: both servers give the unit's output that wire's buffer, so
    each sample's output overwrites that input's sample once read."""
    st = Streams("output_on_shaping_inputs", 32, 64)
    rates = ("asss", "accs", "ascc", "sass", "casc", "ssas", "ccac")
    return Case("output_on_shaping_inputs",
                [Synth([st.instance(r, label="output on %s's buffer" % ("freq", "clip", "skew")[r.index("a")])],
                       keep_inputs=False) for r in rates], 64, 32)


def test_output_on_shaping_inputs(ctx, server):
    """The output on the freq, clip or skew buffer, as the servers put it: the host
    layer's output, which has a buffer of its own."""
    check_against_host(ctx, shaping_buffer_case(), server)


def odd_block_test(block_size, frames):
    """supernova renders blocks of block_size: the host layer's at that size. scsynth
    takes the block size up to the next power of two (as its renders show): there the
    render asked for block_size must be the host layer's at that power of two."""
    name = "block_size_%d" % block_size

    def test(ctx, server):
        if server == "supernova":
            check_against_host(ctx, odd_block_case(name, block_size, frames // block_size), server)
            return
        size = 1 << (block_size - 1).bit_length()
        case = odd_block_case(name, size, frames // size)
        built = S.build(case, server, ctx.workdir)
        result = nrt.run(server, built.score, os.path.join(ctx.workdir, "%s_%s.wav" % (name, server)), [ctx.folder()],
                         case.sample_rate, block_size, built.out_channels)
        host = S.render_host(ctx.renderer, ctx.libs[server], case, ctx.workdir, "host_" + server)
        reports = S.compare(case, built, result.output, host)
        if reports:
            raise AssertionError("%s asked for blocks of %d differs from the host layer at blocks of %d:\n%s\n%s" % (
                server, block_size, size, "\n".join(reports), result.describe()))
    return test


TESTS.update({"block_size_7": odd_block_test(7, 2100), "block_size_100": odd_block_test(100, 3000)})
TESTS["output_on_shaping_inputs"] = test_output_on_shaping_inputs


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--list", action="store_true", help="print the per-server and the two-server case names")
    p.add_argument("--case")
    p.add_argument("--server", choices=list(nrt.SERVERS) + ["both"])
    p.add_argument("--scsynth-lib")
    p.add_argument("--supernova-lib")
    p.add_argument("--renderer")
    p.add_argument("--extensions", help="an Extensions folder with Zelvor/ installed, instead of the two libraries")
    p.add_argument("--release", help="a folder with another release's scsynth and plugins/")
    p.add_argument("--workdir", help="kept after a failure for a look at the files")
    args = p.parse_args(argv)
    if args.list:
        print(",".join(TESTS) + "|" + ",".join(BOTH_SERVER_TESTS))
        return 0
    table = BOTH_SERVER_TESTS if args.server == "both" else TESTS
    if args.case not in table or not ((args.scsynth_lib and args.supernova_lib) or args.extensions) \
            or not args.renderer:
        p.error("give --case (one of %s) and every path" % ", ".join(table))
    if args.release and args.server != "scsynth":
        p.error("--release holds scsynth only")
    if args.release and not os.path.isdir(args.release):
        print("SKIPPED %s: no folder %s, so no other SuperCollider release is tested "
              "(ZELVOR_SC_SERVERS names another)" % (args.case, args.release))
        return SKIP

    if args.workdir:
        shutil.rmtree(args.workdir, ignore_errors=True)
        os.makedirs(args.workdir)
        workdir = args.workdir
    else:
        workdir = tempfile.mkdtemp(prefix="zelvor-server-")
    start = time.monotonic()
    try:
        table[args.case](Context(args, workdir), args.server)
    except Exception as e:  # every failure, with what the server said
        print("FAIL %s on %s (%.2f s): %s" % (args.case, args.server, time.monotonic() - start, e))
        if not isinstance(e, AssertionError):
            traceback.print_exc(file=sys.stdout)
        print("files kept in " + workdir)
        return 1
    print("PASS %s on %s (%.2f s)" % (args.case, args.server, time.monotonic() - start))
    shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
