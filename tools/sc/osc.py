"""OSC 1.0 encoding (messages, bundles) and the servers' binary NRT score files.

All numbers are big-endian. Strings are NUL-terminated and padded with NULs to a
multiple of 4 bytes; blobs are an int32 length, the bytes, then padding. A bundle is
"#bundle", an NTP 32.32 fixed-point time tag, then each element as an int32 length
and its bytes. A score file is a sequence of bundles, each prefixed by its length.
"""

import struct
from fractions import Fraction


class Float32:
    """Marks a value to be sent as an OSC float ('f') whatever its Python type."""

    __slots__ = ("value",)

    def __init__(self, value):
        self.value = float(value)


class Int32:
    """Marks a value to be sent as an OSC int ('i')."""

    __slots__ = ("value",)

    def __init__(self, value):
        self.value = int(value)


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def osc_string(text):
    if isinstance(text, str):
        text = text.encode("utf-8")
    if b"\0" in text:
        raise ValueError("OSC strings cannot hold NUL")
    return pad4(text + b"\0")


def osc_blob(data):
    data = bytes(data)
    return struct.pack(">i", len(data)) + pad4(data)


def pack_float(value):
    """A float32 that must hold the value exactly (NaN payloads and -0 kept)."""
    packed = struct.pack(">f", value)
    back = struct.unpack(">f", packed)[0]
    if back == back and back != value:
        raise ValueError("%r is not a 32-bit float" % (value,))
    return packed


def _argument(arg):
    """Type tag and bytes of one argument."""
    if isinstance(arg, Float32):
        return "f", pack_float(arg.value)
    if isinstance(arg, Int32):
        return "i", struct.pack(">i", arg.value)
    if isinstance(arg, bool):
        raise TypeError("OSC has no plain boolean here; use Int32")
    if isinstance(arg, int):
        return "i", struct.pack(">i", arg)
    if isinstance(arg, float):
        return "f", pack_float(arg)
    if isinstance(arg, str):
        return "s", osc_string(arg)
    if isinstance(arg, (bytes, bytearray, memoryview)):
        return "b", osc_blob(arg)
    if hasattr(arg, "dtype"):  # numpy scalars
        if arg.dtype.kind == "f":
            return "f", pack_float(float(arg))
        if arg.dtype.kind in "iu":
            return "i", struct.pack(">i", int(arg))
    raise TypeError("no OSC type for %r" % (arg,))


def message(address, *args):
    """One OSC message: address pattern, type tag string, arguments."""
    if not address.startswith("/"):
        raise ValueError("an OSC address starts with /")
    tags = ","
    body = b""
    for arg in args:
        tag, data = _argument(arg)
        tags += tag
        body += data
    return osc_string(address) + osc_string(tags) + body


def timetag(seconds):
    """NTP 32.32 fixed point, truncated: whole seconds in the high 32 bits."""
    tag = int(Fraction(seconds) * (1 << 32)) if not isinstance(seconds, int) else seconds << 32
    if tag < 0 or tag >= 1 << 64:
        raise ValueError("time %r outside the time tag range" % (seconds,))
    return tag


def bundle(seconds, elements):
    """A bundle at `seconds` (float, int or Fraction) holding encoded messages or bundles."""
    out = b"#bundle\0" + struct.pack(">Q", timetag(seconds))
    for element in elements:
        out += struct.pack(">i", len(element)) + element
    return out


def score(bundles):
    """An NRT score file: every bundle prefixed by its length (int32)."""
    return b"".join(struct.pack(">i", len(b)) + b for b in bundles)


def parse_message(data):
    """(address, [args]) of one encoded message: the writer's own round trip checks, and the
    real-time benchmark's replies from the server."""
    def read_string(pos):
        end = data.index(b"\0", pos)
        return data[pos:end].decode("utf-8"), end + 1 + (-(end + 1) % 4)

    address, pos = read_string(0)
    tags, pos = read_string(pos)
    if not tags.startswith(","):
        raise ValueError("no type tag string")
    args = []
    for tag in tags[1:]:
        if tag == "i":
            args.append(struct.unpack_from(">i", data, pos)[0])
            pos += 4
        elif tag == "f":
            args.append(struct.unpack_from(">f", data, pos)[0])
            pos += 4
        elif tag == "s":
            text, pos = read_string(pos)
            args.append(text)
        elif tag == "d":  # the server's /status.reply carries its sample rates so
            args.append(struct.unpack_from(">d", data, pos)[0])
            pos += 8
        elif tag == "b":
            size = struct.unpack_from(">i", data, pos)[0]
            args.append(data[pos + 4:pos + 4 + size])
            pos += 4 + size + (-size % 4)
        else:
            raise ValueError("unknown type tag %r" % tag)
    if pos != len(data):
        raise ValueError("trailing bytes after the arguments")
    return address, args
