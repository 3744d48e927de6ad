"""Scores that play Zelvor in the servers, and the host-layer job for the same inputs.

A case is a list of synths, each a list of instances of the unit with their six
inputs. From a case this module writes, for one server, the synth definitions, the
input sound files, the NRT score and the host renderer's job, and it lays the
server's output side by side with the host's for an exact comparison.

How inputs reach the unit in the servers:
- audio: a float WAV loaded with /b_allocRead and read with
  BufRd.ar(n, buf, Phasor.ar(0, 1, 0, 2^24), loop 0, interpolation 1), which copies
  sample i to output frame i (supernova's NRT input buses read silence);
- control: a named control, set for each block with /n_set in the middle of the
  block before the one it is for (supernova) or of that block (scsynth), so both
  servers see it from that block on; or, where a score must be the same for both
  servers, BufRd.kr of a buffer with one frame per block;
- scalar: a constant of the synth definition.
The constructor of the unit sees sample 0 of its audio inputs' first block and the
first block's value of its other inputs; the renderer mirrors that.

Unless an instance asks for its output to share the sync input's buffer, every audio
wire that feeds a unit is read once more at the end of the synth, so that the
unit's output gets a buffer of its own.
"""

import os
import struct
import subprocess
from fractions import Fraction

import numpy as np

from sc import osc, synthdef as sd, wav

SCALAR, CONTROL, AUDIO = 0, 1, 2
RATE_LETTER = {SCALAR: "s", CONTROL: "c", AUDIO: "a"}
INPUT_NAMES = ("freq", "clip", "skew", "sync", "minSweep", "initPhase")
KEEP_BUS = 512  # private audio buses that only keep wires alive
AUDIO_BUSES = 1024  # both servers' default
PHASOR_END = float(2 ** 24)
TINY = np.float32(2.0 ** -126)


def flushed(x):
    """float32 copy of x with denormals set to zero (the servers flush them)."""
    x = np.array(x, dtype=np.float32).reshape(-1)
    with np.errstate(invalid="ignore"):
        tiny = (np.abs(x) < TINY) & (x != 0)
    x[tiny] = 0
    return x


class Audio:
    rate = AUDIO

    def __init__(self, samples):
        self.values = flushed(samples)


class Control:
    rate = CONTROL

    def __init__(self, per_block):
        self.values = flushed(per_block)


class Scalar:
    rate = SCALAR

    def __init__(self, value):
        self.values = flushed([value])


class Instance:
    def __init__(self, inputs, unit_rate="ar", share_sync=False, label=""):
        if len(inputs) != 6:
            raise ValueError("Zelvor has six inputs")
        self.inputs = [x if isinstance(x, (Audio, Control, Scalar)) else Scalar(x) for x in inputs]
        self.unit_rate = unit_rate
        self.share_sync = share_sync
        if share_sync and self.inputs[3].rate != AUDIO:
            raise ValueError("only an audio-rate sync input can share the output buffer")
        self.label = label

    def describe(self):
        parts = []
        for name, x in zip(INPUT_NAMES, self.inputs):
            if x.rate == SCALAR:
                parts.append("%s=%r" % (name, float(x.values[0])))
            else:
                parts.append("%s:%s" % (name, "audio" if x.rate == AUDIO else "control"))
        return "%s Zelvor.%s(%s)%s" % (self.label, self.unit_rate, ", ".join(parts),
                                       " sharing sync's buffer" if self.share_sync else "")


class Synth:
    """Instances that run in one synth, in this order. keep_inputs: every audio wire that
    feeds a unit is read again at the end of the synth (the output then gets a buffer of
    its own); without it the servers may hand the output an input's buffer."""

    def __init__(self, instances, keep_inputs=True):
        self.instances = list(instances)
        self.keep_inputs = keep_inputs


class Case:
    """synths: lists of instances; controls: "n_set" or "buffer" (a score that does not
    depend on the server's command timing)."""

    def __init__(self, name, synths, block_size=64, blocks=32, sample_rate=48000, controls="n_set"):
        self.name = name
        self.synths = [s if isinstance(s, Synth) else Synth(s) for s in synths]
        self.block_size = block_size
        self.blocks = blocks
        self.sample_rate = sample_rate
        self.controls = controls
        self.frames = blocks * block_size
        for inst in self.instances():
            for x in inst.inputs:
                want = {AUDIO: self.frames, CONTROL: blocks, SCALAR: 1}[x.rate]
                if len(x.values) != want:
                    raise ValueError("%s: an input of %s has %d values, not %d"
                                     % (name, inst.describe(), len(x.values), want))
        for s in self.synths:
            if sum(i.share_sync for i in s.instances) > 1 or (any(i.share_sync for i in s.instances)
                                                              and not s.keep_inputs):
                raise ValueError("one instance per synth, with the other inputs kept, may share its sync buffer")
            if not s.keep_inputs and any(i.inputs[3].rate == AUDIO and all(x.rate != AUDIO for x in i.inputs[:3])
                                         for i in s.instances):
                # scsynth would give the output the sync input's buffer
                raise ValueError("without kept inputs an audio sync needs an audio shaping input")

    def instances(self):
        return [i for s in self.synths for i in s.instances]


def _block_time(case, block, server):
    """Time of a command that must be seen from `block` on, in seconds (exact)."""
    bs = case.block_size
    middle = Fraction(2 * block + 1, 2) if server == "scsynth" else Fraction(2 * block - 1, 2)
    return middle * bs / case.sample_rate


class Built:
    """Files of a case rendered for one server, and where each instance's output lands."""

    def __init__(self):
        self.score = None
        self.out_channels = 0
        self.channel = []  # instance -> output channel
        self.record = []   # instance -> (record file, column) for control-rate units
        self.record_files = []


def build(case, server, workdir):
    """Writes synth definitions, input files and the score; returns a Built."""
    built = Built()
    defs = []
    start = []  # messages at time 0
    sets = {}   # block -> list of /n_set messages
    control_values = []  # (node, name, per-block values) for n_set
    next_channel = 0
    bufnum = 0

    def new_buffer():
        nonlocal bufnum
        bufnum += 1
        return bufnum - 1

    for s, synth in enumerate(case.synths):
        instances = synth.instances
        node = 1000 + s
        d = sd.SynthDef("zelvor_%s_%d" % (case.name, s))
        defs.append(d)
        # Named controls first: one Control unit for the synth.
        names = []
        for i, inst in enumerate(instances):
            for k, x in enumerate(inst.inputs):
                if x.rate == CONTROL and case.controls == "n_set":
                    names.append(("i%dk%d" % (i, k), x.values))
        controls = dict(zip((n for n, _ in names), d.controls([(n, v[0]) for n, v in names]))) if names else {}
        for n, v in names:
            control_values.append((node, n, v))

        audio = [(i, k) for i, inst in enumerate(instances) for k, x in enumerate(inst.inputs) if x.rate == AUDIO]
        shared = [(i, 3) for i, inst in enumerate(instances) if inst.share_sync]
        rest = [ik for ik in audio if ik not in shared]
        wires = {}
        phasor = None
        if audio:
            phasor = d.ugen("Phasor", "ar", [0, 1, 0, PHASOR_END, 0])
        # A shared sync input's source comes first, so that it has the lowest buffer.
        for group, tag in ((shared, "sync"), (rest, "in")):
            if not group:
                continue
            path = os.path.join(workdir, "%s_%d_%s.wav" % (case.name, s, tag))
            wav.write(path, np.stack([instances[i].inputs[k].values for i, k in group], axis=1), case.sample_rate)
            b = new_buffer()
            start.append(osc.message("/b_allocRead", b, path, 0, -1))
            reader = d.ugen("BufRd", "ar", [b, phasor, 0, 1], outputs=len(group))
            for c, ik in enumerate(group):
                wires[ik] = reader[c]

        kr_sources = {}
        if case.controls == "buffer":
            kr = [(i, k) for i, inst in enumerate(instances) for k, x in enumerate(inst.inputs) if x.rate == CONTROL]
            if kr:
                path = os.path.join(workdir, "%s_%d_kr.wav" % (case.name, s))
                wav.write(path, np.stack([instances[i].inputs[k].values for i, k in kr], axis=1), case.sample_rate)
                b = new_buffer()
                start.append(osc.message("/b_allocRead", b, path, 0, -1))
                index = d.ugen("Phasor", "kr", [0, 1, 0, PHASOR_END, 0])
                reader = d.ugen("BufRd", "kr", [b, index, 0, 1], outputs=len(kr))
                for c, ik in enumerate(kr):
                    kr_sources[ik] = reader[c]

        recorded = []
        for i, inst in enumerate(instances):
            ins = []
            for k, x in enumerate(inst.inputs):
                if x.rate == AUDIO:
                    ins.append(wires[(i, k)])
                elif x.rate == CONTROL:
                    ins.append(controls[("i%dk%d" % (i, k))] if case.controls == "n_set" else kr_sources[(i, k)])
                else:
                    ins.append(float(x.values[0]))
            z = d.ugen("Zelvor", inst.unit_rate, ins)
            if inst.unit_rate == "ar":
                d.ugen("Out", "ar", [next_channel, z], outputs=0)
            else:
                recorded.append(z)
                d.ugen("Out", "ar", [next_channel, d.ugen("K2A", "ar", [z])], outputs=0)
            built.channel.append(next_channel)
            next_channel += 1
        if recorded:
            # recLevel 1, preLevel 0: the exact copy; loop 0: one value per block.
            b = new_buffer()
            start.append(osc.message("/b_alloc", b, case.blocks, len(recorded)))
            d.ugen("RecordBuf", "kr", [b, 0, 1, 0, 1, 0, 1, 0] + recorded)
            path = os.path.join(workdir, "%s_%d_record.wav" % (case.name, s))
            built.record_files.append((b, path))
            column = 0
            for inst in instances:
                if inst.unit_rate == "kr":
                    built.record.append((path, column))
                    column += 1
                else:
                    built.record.append(None)
        else:
            built.record.extend([None] * len(instances))
        keep = [phasor] + [wires[ik] for ik in rest] if phasor is not None else []
        if keep and synth.keep_inputs:
            if KEEP_BUS + len(keep) > AUDIO_BUSES:
                raise ValueError("%s: too many audio inputs in one synth to keep them all" % case.name)
            d.ugen("Out", "ar", [KEEP_BUS] + keep, outputs=0)

    built.out_channels = next_channel
    # One definition per file: supernova 3.13 reads only the first of several.
    start.extend(osc.message("/d_recv", sd.file_bytes([d])) for d in defs)
    for s in range(len(case.synths)):
        start.append(osc.message("/s_new", defs[s].name, 1000 + s, 1, 0))  # tail of the root group

    for node, name, values in control_values:
        bits = values.view(np.uint32)
        for j in range(1, case.blocks):
            if bits[j] != bits[j - 1]:
                sets.setdefault(j, []).append((node, name, float(values[j])))

    bundles = [osc.bundle(0, start)]
    for j in sorted(sets):
        by_node = {}
        for node, name, value in sets[j]:
            by_node.setdefault(node, []).extend([name, osc.Float32(value)])
        bundles.append(osc.bundle(_block_time(case, j, server),
                                  [osc.message("/n_set", node, *args) for node, args in by_node.items()]))
    bs, sr = case.block_size, case.sample_rate
    end = [osc.message("/b_write", b, path, "wav", "float", -1, 0, 0) for b, path in built.record_files]
    # supernova never runs a score's last bundle and renders no block after it, and it
    # runs a bundle only before a block that it renders: the writes come well before.
    bundles.append(osc.bundle(Fraction((2 * case.blocks + 3) * bs, 2 * sr), end or [osc.message("/c_set", 0, 0)]))
    # Every synth freed before the end (by scsynth; that block is past the frames compared):
    # 3.14.0's scsynth unloads the plug-ins at exit before it frees the synths left, and
    # crashes in the destructor of a unit whose library is gone (RecordBuf's, say).
    bundles.append(osc.bundle(Fraction((2 * case.blocks + 9) * bs, 2 * sr), [osc.message("/g_freeAll", 0)]))
    for _, path in built.record_files:
        if os.path.exists(path):
            os.remove(path)  # never read a recording left by an earlier render
    built.score = os.path.join(workdir, "%s_%s.osc" % (case.name, server))
    with open(built.score, "wb") as f:
        f.write(osc.score(bundles))
    return built


def write_job(case, path, instances=None, share_override=None):
    """The host renderer's job for the case's instances (all of them by default)."""
    instances = case.instances() if instances is None else instances
    out = b"ZRJ1" + struct.pack("<diii", float(case.sample_rate), case.block_size, case.blocks, len(instances))
    for inst in instances:
        share = inst.share_sync if share_override is None else share_override
        out += struct.pack("<iiI", inst.unit_rate == "kr", share, 12345)
        out += struct.pack("<6i", *(x.rate for x in inst.inputs))
        for x in inst.inputs:
            out += struct.pack("<i", len(x.values)) + x.values.astype("<f4").tobytes()
    with open(path, "wb") as f:
        f.write(out)


def render_host(renderer, library, case, workdir, tag="host", instances=None, share_override=None):
    """Per instance: (constructor output, rendered values) from the host layer."""
    instances = case.instances() if instances is None else instances
    job = os.path.join(workdir, "%s_%s.job" % (case.name, tag))
    out = os.path.join(workdir, "%s_%s.f32" % (case.name, tag))
    write_job(case, job, instances, share_override)
    proc = subprocess.run([renderer, library, job, out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if proc.returncode != 0:
        raise AssertionError("host renderer failed: " + proc.stdout.decode("utf-8", "replace"))
    data = np.fromfile(out, dtype="<f4").astype(np.float32)
    results = []
    pos = 0
    for inst in instances:
        n = case.blocks if inst.unit_rate == "kr" else case.frames
        results.append((data[pos], data[pos + 1:pos + 1 + n]))
        pos += 1 + n
    if pos != len(data):
        raise AssertionError("host renderer wrote %d values, expected %d" % (len(data), pos))
    return results


def hexbits(x):
    return "%08x" % struct.unpack("<I", struct.pack("<f", x))[0]


def mismatch_report(what, got, want, block_size, limit=8):
    """'' when got and want agree bit for bit; else a description of the first differences."""
    got = np.asarray(got, dtype=np.float32)
    want = np.asarray(want, dtype=np.float32)
    if len(got) < len(want):
        return "%s: the server rendered %d values, the host %d" % (what, len(got), len(want))
    got = got[:len(want)]
    bad = np.nonzero(got.view(np.uint32) != want.view(np.uint32))[0]
    if len(bad) == 0:
        return ""
    lines = ["%s: %d of %d values differ" % (what, len(bad), len(want))]
    for j in bad[:limit]:
        lines.append("  [%d] (block %d, sample %d): server %r (%s), host %r (%s)" % (
            j, j // block_size, j % block_size, float(got[j]), hexbits(got[j]), float(want[j]), hexbits(want[j])))
    return "\n".join(lines)


def compare(case, built, output, host, block_size=None):
    """Reports of every instance whose server output differs from the host's."""
    bs = case.block_size
    samples, rate = wav.read(output)
    reports = []
    if rate != case.sample_rate:
        reports.append("output sample rate %d, expected %d" % (rate, case.sample_rate))
    if samples.shape[1] != built.out_channels:
        reports.append("output has %d channels, expected %d" % (samples.shape[1], built.out_channels))
        return reports
    records = {}
    for n, inst in enumerate(case.instances()):
        ctor, values = host[n]
        column = samples[:, built.channel[n]]
        what = "instance %d, %s" % (n, inst.describe())
        if inst.unit_rate == "ar":
            r = mismatch_report(what, column, values, bs)
        else:
            path, col = built.record[n]
            if path not in records:
                if not os.path.exists(path):
                    reports.append("the server did not write the recording %s" % path)
                    return reports
                records[path] = wav.read(path)[0]
            r = mismatch_report(what + " (RecordBuf.kr, one value per block)", records[path][:, col], values, 1)
            # K2A: sample 0 is the constructor's output, sample (j + 1) * bs the value of block j.
            steps = column[::bs][:case.blocks + 1]
            r2 = mismatch_report(what + " (K2A.ar at block starts: constructor, then each block)", steps,
                                 np.concatenate([[ctor], values]), 1)
            r = "\n".join(x for x in (r, r2) if x)
        if r:
            reports.append(r)
    return reports
