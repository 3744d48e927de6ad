"""32-bit float WAV files (RIFF, little-endian), written and read sample-exact.

Written: a "fmt " chunk with format 3 (IEEE float) for one or two channels and
WAVE_FORMAT_EXTENSIBLE (0xFFFE, float sub-format) for more, a "fact" chunk and the
"data" chunk. Read: any chunk order; unknown chunks (PEAK, LIST, ...) are skipped.
Samples are copied as bit patterns: NaN payloads and -0 survive.
"""

import struct

import numpy as np

FLOAT = 3
EXTENSIBLE = 0xFFFE
# KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
FLOAT_GUID = struct.pack("<IHH8s", 3, 0x0000, 0x0010, bytes([0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71]))


def _chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def encode(samples, sample_rate):
    """Bytes of a float WAV; samples is frames x channels (or 1-D for one channel)."""
    data = np.asarray(samples, dtype=np.float32)
    if data.ndim == 1:
        data = data[:, None]
    frames, channels = data.shape
    if channels < 1:
        raise ValueError("a WAV file needs a channel")
    block = 4 * channels
    if channels <= 2:
        fmt = struct.pack("<HHIIHH", FLOAT, channels, int(sample_rate), int(sample_rate) * block, block, 32)
    else:
        fmt = struct.pack("<HHIIHH", EXTENSIBLE, channels, int(sample_rate), int(sample_rate) * block, block, 32)
        fmt += struct.pack("<HHI", 22, 32, 0) + FLOAT_GUID
    body = b"WAVE" + _chunk(b"fmt ", fmt) + _chunk(b"fact", struct.pack("<I", frames))
    body += _chunk(b"data", data.astype("<f4").tobytes())
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write(path, samples, sample_rate):
    with open(path, "wb") as f:
        f.write(encode(samples, sample_rate))


def decode(raw):
    """(samples as frames x channels float32, sample rate) of a float WAV."""
    if len(raw) < 12 or raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    pos = 12
    fmt = None
    data = None
    while pos + 8 <= len(raw):
        tag = raw[pos:pos + 4]
        size = struct.unpack_from("<I", raw, pos + 4)[0]
        body = raw[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = body
        elif tag == b"data":
            data = body
        pos += 8 + size + (size % 2)
    if fmt is None or data is None:
        raise ValueError("a WAV file needs fmt and data chunks")
    format_tag, channels, rate, _, block, bits = struct.unpack_from("<HHIIHH", fmt)
    if format_tag == EXTENSIBLE:
        if len(fmt) < 40 or fmt[24:40] != FLOAT_GUID:
            raise ValueError("extensible WAV that is not float")
    elif format_tag != FLOAT:
        raise ValueError("WAV format %d is not float" % format_tag)
    if bits != 32 or block != 4 * channels:
        raise ValueError("only 32-bit float samples are read")
    frames = len(data) // block
    samples = np.frombuffer(data[:frames * block], dtype="<f4").reshape(frames, channels)
    return samples.astype(np.float32), rate


def read(path):
    with open(path, "rb") as f:
        return decode(f.read())
