#!/usr/bin/python3
"""Draws the README's pictures from the server renders of scripts/demo/render.sh.

    pictures.py DEMO_DIR PICTURE_DIR

DEMO_DIR holds renders.json and the WAV files that scsynth wrote; the PNGs go to
PICTURE_DIR: shapes.png, sync.png and spectrum.png.
"""
import json
import os
import struct
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

BLUE = "#1f5fa8"
GREY = "#9a9a9a"
RED = "#c0392b"


def read_wav(path):
    """Samples of a WAV file as a (frames, channels) float array: 32-bit float or
    16/24/32-bit integer PCM, plain or WAVE_FORMAT_EXTENSIBLE (as libsndfile writes it)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:  # extensible: the real tag opens the sub-format GUID
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        x = np.frombuffer(samples, dtype="<f4").astype(np.float64)
    elif tag == 1 and bits in (16, 32):
        x = np.frombuffer(samples, dtype=f"<i{bits // 8}") / float(2 ** (bits - 1))
    elif tag == 1 and bits == 24:
        b = np.frombuffer(samples, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        x = np.where(v >= 1 << 23, v - (1 << 24), v) / float(1 << 23)
    else:
        raise ValueError(f"{path}: unsupported sample format (tag {tag}, {bits} bits)")
    return x[: len(x) // channels * channels].reshape(-1, channels), rate


def style(ax):
    ax.grid(True, color="#e4e4e4", linewidth=0.7)
    ax.set_axisbelow(True)
    for side in ("top", "right"):
        ax.spines[side].set_visible(False)


def save(fig, path):
    # no time stamp or version in the file, so that a render of the same samples gives the same PNG
    fig.savefig(path, dpi=110, metadata={"Software": None})
    plt.close(fig)
    print(f"wrote {path}")


def shapes(render, wav, dest):
    x, rate = wav
    freq, clips, skews = render["freq"], render["clips"], render["skews"]
    period = rate / freq
    n = int(round(2 * period))
    # rendered sample k lies k + 1 samples into the cycle (the constructor's sample is not output)
    t = (np.arange(n) + 1) / period
    fig, axes = plt.subplots(len(clips), len(skews), figsize=(12, 7.2), sharex=True, sharey=True)
    for r, clip in enumerate(clips):
        for c, skew in enumerate(skews):
            ax = axes[r][c]
            style(ax)
            ax.plot(t, x[:n, r * len(skews) + c], color=BLUE, linewidth=1.6)
            ax.set_ylim(-1.15, 1.15)
            ax.set_xlim(0, 2)
            ax.set_xticks([0, 0.5, 1, 1.5, 2])
            ax.set_yticks([-1, 0, 1])
            if r == 0:
                ax.set_title(f"skew {skew:g}", fontsize=11)
            if c == 0:
                ax.set_ylabel(f"clip {clip:g}", fontsize=11)
            if r == len(clips) - 1:
                ax.set_xlabel("cycles")
    fig.suptitle(f"Zelvor.ar({freq:g}, clip, skew): two cycles across clip (rows) and skew (columns)"
                 f" — scsynth, {rate / 1000:g} kHz, minSweep {render['minSweep']}", fontsize=12)
    fig.tight_layout(rect=(0, 0, 1, 0.96))
    save(fig, os.path.join(dest, "shapes.png"))


def sync(render, wav, dest):
    x, rate = wav
    cases = render["cases"]
    n = x.shape[0]
    ms = np.arange(n) / rate * 1000
    fig = plt.figure(figsize=(12, 8.4))
    grid = fig.add_gridspec(3, 2, height_ratios=[1, 1, 1.1])
    for i, case in enumerate(cases):
        ax = fig.add_subplot(grid[i, :])
        style(ax)
        trig, synced, free = x[:, 3 * i], x[:, 3 * i + 1], x[:, 3 * i + 2]
        for k in np.nonzero(trig >= 1)[0]:
            ax.axvline(ms[k], color=RED, linewidth=1, linestyle=":", zorder=1)
        ax.plot(ms, free, color=GREY, linewidth=1.1, linestyle="--", label="free-running")
        ax.plot(ms, synced, color=BLUE, linewidth=1.6, label=f"synced to Impulse.ar({case['master']:g})")
        ax.set_xlim(0, ms[-1])
        ax.set_ylim(-1.2, 1.35)
        ax.set_yticks([-1, 0, 1])
        ax.set_title(f"Zelvor.ar({case['freq']:g}, clip: {case['clip']:g}, skew: {case['skew']:g}, "
                     f"sync: Impulse.ar({case['master']:g}))", fontsize=11, loc="left")
        ax.plot([], [], color=RED, linewidth=1, linestyle=":", label="triggers")
        ax.legend(loc="lower right", bbox_to_anchor=(1, 1), fontsize=9, ncol=3, frameon=False,
                  borderaxespad=0.1)
        ax.set_xlabel("ms")
    # close-up of the first case around its second trigger: the glide ends the cycle within
    # a few samples, and the new cycle starts at +1
    trig, synced, free = x[:, 0], x[:, 1], x[:, 2]
    hits = np.nonzero(trig >= 1)[0]
    at = hits[1] if len(hits) > 1 else hits[0]
    lo, hi = max(at - 30, 0), min(at + 45, n)
    k = np.arange(lo, hi) - at
    ax = fig.add_subplot(grid[2, :])
    style(ax)
    ax.axvline(0, color=RED, linewidth=1, linestyle=":", label="trigger")
    ax.plot(k, free[lo:hi], color=GREY, linewidth=1.1, linestyle="--", marker=".", markersize=4,
            label="free-running")
    ax.plot(k, synced[lo:hi], color=BLUE, linewidth=1.6, marker="o", markersize=3.5,
            label="synced: the glide runs the cycle out within a few samples, then it restarts at +1")
    ax.set_xlim(k[0], k[-1])
    ax.set_ylim(-1.2, 1.35)
    ax.set_yticks([-1, 0, 1])
    ax.set_title(f"Close-up of the first case at its second trigger (minSweep {render['minSweep']})",
                 fontsize=11, loc="left")
    ax.set_xlabel("samples from the trigger")
    ax.legend(loc="lower right", fontsize=9, framealpha=0.95)
    fig.suptitle(f"Soft sync, rendered by scsynth at {rate / 1000:g} kHz", fontsize=12)
    fig.tight_layout(rect=(0, 0, 1, 0.97))
    save(fig, os.path.join(dest, "sync.png"))


def blackman_harris(n):
    a = (0.35875, 0.48829, 0.14128, 0.01168)
    w = 2 * np.pi * np.arange(n) / n
    return a[0] - a[1] * np.cos(w) + a[2] * np.cos(2 * w) - a[3] * np.cos(3 * w)


def alias_share(power, hz, freq, nyquist, width):
    """Share of the power that lies away from the harmonics k * freq below Nyquist."""
    near = np.zeros_like(power, dtype=bool)
    for k in range(1, int(nyquist // freq) + 1):
        near |= np.abs(hz - k * freq) <= width
    return power[~near].sum() / power.sum()


def spectrum(render, wav, dest):
    x, rate = wav
    freq, cases = render["freq"], render["cases"]
    start, n = 2400, rate  # one second, after the first 50 ms
    window = blackman_harris(n)
    hz = np.fft.rfftfreq(n, 1 / rate)
    nyquist = rate / 2
    period = rate / freq
    fig = plt.figure(figsize=(12, 8.4))
    grid = fig.add_gridspec(len(cases), 2, width_ratios=[1, 3.2])
    results = []
    for i, case in enumerate(cases):
        sig = x[start:start + n, i]
        power = np.abs(np.fft.rfft(sig * window)) ** 2
        db = 10 * np.log10(np.maximum(power / power.max(), 1e-20))
        share = alias_share(power, hz, freq, nyquist, 6)
        results.append((case["label"], share))

        ax = fig.add_subplot(grid[i, 0])
        style(ax)
        m = int(round(3 * period))
        ax.plot(np.arange(m), sig[:m], color=BLUE, linewidth=1.2, marker="o", markersize=2.5)
        ax.set_ylim(-1.2, 1.2)
        ax.set_yticks([-1, 0, 1])
        ax.set_xlim(0, m - 1)
        ax.set_title(case["label"], fontsize=10)
        if i == len(cases) - 1:
            ax.set_xlabel("samples (3 cycles)")

        ax = fig.add_subplot(grid[i, 1])
        style(ax)
        for k in range(1, int(nyquist // freq) + 1):
            ax.axvline(k * freq / 1000, color="#d8e6f3", linewidth=2.2, zorder=0)
        ax.plot(hz / 1000, db, color=BLUE if case.get("minSweep") else RED, linewidth=0.8)
        ax.set_xlim(0, nyquist / 1000)
        ax.set_ylim(-130, 5)
        ax.set_ylabel("dB")
        ax.text(0.99, 0.93, f"power off the harmonics: {10 * np.log10(share):.1f} dB",
                transform=ax.transAxes, ha="right", va="top", fontsize=10,
                bbox=dict(facecolor="white", edgecolor="#cccccc", boxstyle="round,pad=0.3"))
        if i == len(cases) - 1:
            ax.set_xlabel("kHz   (light bands: the harmonics of %g Hz; every other peak is aliasing)" % freq)
    fig.suptitle(f"Square-like waves at {freq:g} Hz, rendered by scsynth at {rate / 1000:g} kHz "
                 f"(Blackman-Harris window, 1 s, 0 dB = strongest partial)", fontsize=12)
    fig.tight_layout(rect=(0, 0, 1, 0.96))
    save(fig, os.path.join(dest, "spectrum.png"))
    for label, share in results:
        print(f"  {label}: power off the harmonics {10 * np.log10(share):.1f} dB")


def main():
    demo, dest = sys.argv[1], sys.argv[2]
    os.makedirs(dest, exist_ok=True)
    draw = {"shapes": shapes, "sync": sync, "spectrum": spectrum}
    with open(os.path.join(demo, "renders.json")) as f:
        renders = json.load(f)
    for render in renders:
        if render["kind"] in draw:
            wav = read_wav(os.path.join(demo, render["name"] + ".wav"))
            draw[render["kind"]](render, wav, dest)


if __name__ == "__main__":
    main()
