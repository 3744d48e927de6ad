#!/usr/bin/python3
"""Writes the fuzzer's seed inputs into fuzz/corpus/ (run it after changing the input layout).

Each seed is one hand-made case in the layout that zelvor_fuzz.cpp reads: a header (flags,
sample rate, block size, input rates, random seed, the six inputs at construction), then
blocks, each a length and, for freq, clip, skew and sync, how the input changes.
"""
import os
import struct

SCALAR, CONTROL, AUDIO = 0, 1, 2
SR48K, SR44K = 0, 1  # indices into the fuzzer's table of sample rates


def u8(x):
    return struct.pack("<B", x)


def u16(x):
    return struct.pack("<H", x & 0xFFFF)


def u32(x):
    return struct.pack("<I", x & 0xFFFFFFFF)


# Values (the fuzzer's value()).
def nan():
    return u8(0)


def inf(sign=1):
    return u8(2 if sign > 0 else 3)


def zero(negative=False):
    return u8(5 if negative else 4)


def denormal(bits=1, negative=False):
    return u8(6 | (0x80 if negative else 0)) + u32(bits)


def fmax(negative=False):
    return u8(7 | (0x80 if negative else 0))


def raw(x):
    return u8(10) + struct.pack("<f", x)


def landmark(which, steps=0):
    """0 sineFreq, 1 syncFreq, 2 -sineFreq, 3 -syncFreq, nudged by float steps."""
    return u8(11) + u8(which) + struct.pack("<b", steps)


def header(rates, values, flags=0, sr=SR48K, block_size_log2=6, seed=1):
    bits = 0
    for k, r in enumerate(rates):
        bits |= r << (2 * k)
    return u8(flags) + u8(sr) + u8(block_size_log2) + u16(bits) + u32(seed) + b"".join(values)


def length(n):
    """A block length: 0..4096 through the long form; -1, -2 and INT_MIN through the short."""
    short = {-(2**31): 0, -65536: 1, -2: 2, -1: 3}
    if n in short:
        return u8(short[n])
    return u8(200) + u16(n)


# Audio fills (the fuzzer's fillAudio()).
def keep():
    return u8(0)


def const(v):
    return u8(1) + v


def samples(vs):
    return u8(2) + b"".join(vs)


def line(a, b):
    return u8(3) + a + b


def spots(base, at):
    out = u8(4) + base + u8(len(at))
    for i, v in at:
        out += u16(i) + v
    return out


def sine(centre, depth, period):
    return u8(5) + centre + depth + u16(period - 1)


def impulses(period, offset=0):
    return u8(8) + u8(period - 1) + u8(offset) + u8(0)


def ctl(v=None):
    """A control or scalar input for one block: unchanged, or a new value."""
    return u8(0) if v is None else u8(1) + v


SEEDS = {
    # Audio freq sweeping through zero and past the plain-cosine threshold, audio sync.
    "sweep_and_sync": header([AUDIO, CONTROL, CONTROL, AUDIO, SCALAR, SCALAR],
                             [raw(100), raw(0.3), raw(0.2), zero(), raw(10), zero()])
    + b"".join(length(64) + line(raw(-3000), raw(3000)) + ctl() + ctl() + impulses(23, i) for i in range(8))
    + length(64) + sine(raw(0), raw(8000), 200) + ctl(raw(0.9)) + ctl(raw(-0.7)) + impulses(5),
    # Control-rate freq meeting NaN, infinities (twice in a row), -0 and huge values.
    "control_nonfinite": header([CONTROL, CONTROL, CONTROL, SCALAR, SCALAR, SCALAR],
                                [raw(440), raw(0.5), zero(), zero(), raw(3.9), raw(1.25)])
    + length(64) + ctl(inf()) + ctl(nan()) + ctl(inf(-1))
    + length(64) + ctl(inf()) + ctl() + ctl()
    + length(64) + ctl(raw(440)) + ctl(zero(True)) + ctl(fmax())
    + length(64) + ctl(nan()) + ctl() + ctl(),
    # Output sharing the sync buffer, sync held at 1, freq at rest: one cycle per trigger.
    "shared_held_sync": header([SCALAR, SCALAR, SCALAR, AUDIO, SCALAR, SCALAR],
                               [zero(), zero(), zero(), raw(1), raw(10), zero()], flags=2)
    + b"".join(length(64) + ctl() + ctl() + ctl() + (const(raw(1)) if i % 2 else keep()) for i in range(6)),
    # A control-rate unit: blocks of one sample, freq near its own thresholds.
    "control_rate_unit": header([CONTROL, AUDIO, AUDIO, AUDIO, SCALAR, SCALAR],
                                [landmark(0), raw(0), raw(0), zero(), raw(4), raw(0.75)], flags=1)
    + b"".join(length(1) + ctl(landmark(i % 4, i % 3 - 1)) + const(raw(0.5)) + const(raw(-1)) + impulses(1)
               for i in range(16)),
    # Empty, negative and very long blocks.
    "block_lengths": header([AUDIO, CONTROL, AUDIO, AUDIO, CONTROL, CONTROL],
                            [raw(1000), raw(0), raw(0), zero(), raw(100), raw(2)])
    + length(0) + ctl(raw(1)) + length(-1) + ctl(raw(0.5)) + length(-(2**31)) + ctl(raw(0))
    + length(4096) + sine(raw(500), raw(700), 977) + ctl(raw(0.25)) + line(raw(-2), raw(2)) + impulses(250)
    + length(1) + const(raw(1000)) + ctl() + keep() + keep(),
    # Audio inputs full of odd samples: NaN, infinities, denormals, -0, huge values.
    "odd_samples": header([AUDIO, AUDIO, AUDIO, AUDIO, SCALAR, SCALAR],
                          [raw(200), raw(0.5), raw(0), zero(), nan(), nan()])
    + length(64) + spots(raw(200), [(3, nan()), (10, inf()), (11, inf(-1)), (20, denormal(5)), (30, fmax(True))])
    + spots(raw(0.5), [(1, nan()), (2, inf())]) + spots(raw(0), [(4, inf(-1))]) + spots(zero(), [(5, nan()), (6, inf())])
    + length(64) + samples([denormal(i + 1, i % 2 == 1) for i in range(64)]) + const(zero(True)) + const(nan())
    + const(raw(1)),
    # After a NaN frequency at construction, steps that are short binary fractions (3000,
    # 1500 and 6000 Hz at 48 kHz, minSweep 4): the rising sweep reaches 2 on the sample
    # whose phase reaches 2, where the cycle must end.
    "exact_steps_after_nan": header([CONTROL, CONTROL, CONTROL, SCALAR, SCALAR, SCALAR],
                                    [nan(), raw(0), raw(-0.5), zero(), raw(4), zero()])
    + b"".join(length(64) + ctl(raw(f)) + ctl() + ctl() for f in (3000, 3000, 1500, 6000)),
    # minSweep out of range (infinite) and initPhase out of range, at 44.1 kHz.
    "replaced_settings": header([AUDIO, SCALAR, SCALAR, AUDIO, SCALAR, SCALAR],
                                [raw(-440), raw(1), raw(-1), zero(), inf(), inf(-1)], sr=SR44K)
    + b"".join(length(128) + line(raw(-440), raw(440)) + ctl() + ctl() + impulses(37) for _ in range(4)),
}


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
