import math
import struct
import unittest

from sc import synthdef as sd

# sclang 3.13's bytes (SynthDef.asBytes) for
#   SynthDef(\probe, { |freq = 440, amp = 0.25|
#       var ph = Phasor.ar(0, 1, 0, 2**24);
#       var r = BufRd.ar(2, 3, ph, 0, 1);
#       Out.ar(2, r * amp);
#       RecordBuf.kr(A2K.kr(r[0]), 5, loop: 0);
#       Out.ar(0, SinOsc.ar(freq, -0.0));
#   })
# a file of one definition: named controls, a multi-output unit, operators, both
# rates, constants in sclang's order of first use, and -0 kept apart from 0.
SCLANG_PROBE = bytes.fromhex(
    "534367660000000200010570726F626500000007000000003F8000004B800000404000004000000040A0"
    "0000800000000000000243DC00003E8000000000000204667265710000000003616D70000000010000000A"
    "07436F6E74726F6C010000000000000002000001010653696E4F736302000000020000000100000000000000"
    "000000FFFFFFFF0000000602034F75740200000002000000000000FFFFFFFF00000000000000010000000006"
    "506861736F720200000005000000010000FFFFFFFF00000000FFFFFFFF00000001FFFFFFFF00000000FFFFFF"
    "FF00000002FFFFFFFF00000000020542756652640200000004000000020000FFFFFFFF000000030000000300"
    "000000FFFFFFFF00000000FFFFFFFF0000000102020C42696E6172794F705547656E02000000020000000100"
    "0200000004000000000000000000000001020C42696E6172794F705547656E02000000020000000100020000"
    "000400000001000000000000000102034F75740200000003000000000000FFFFFFFF000000040000000500000"
    "00000000006000000000341324B0100000001000000010000000000040000000001095265636F7264427566"
    "0100000009000000010000FFFFFFFF00000005FFFFFFFF00000000FFFFFFFF00000001FFFFFFFF00000000FF"
    "FFFFFF00000001FFFFFFFF00000000FFFFFFFF00000001FFFFFFFF000000000000000800000000010000")


def probe_def():
    d = sd.SynthDef("probe")
    for c in (0.0, 1.0, 2.0 ** 24, 3.0, 2.0, 5.0, -0.0):  # sclang's constant order
        d.constant(c)
    freq, amp = d.controls([("freq", 440), ("amp", 0.25)])
    sine = d.ugen("SinOsc", "ar", [freq, -0.0])
    d.ugen("Out", "ar", [0, sine], outputs=0)
    ph = d.ugen("Phasor", "ar", [0, 1, 0, 2 ** 24, 0])
    r = d.ugen("BufRd", "ar", [3, ph, 0, 1], outputs=2)
    a = d.binary("*", r[0], amp)
    b = d.binary("*", r[1], amp)
    d.ugen("Out", "ar", [2, a, b], outputs=0)
    k = d.ugen("A2K", "kr", [r[0]])
    d.ugen("RecordBuf", "kr", [5, 0, 1, 0, 1, 0, 1, 0, k])
    return d


class SynthDefFormat(unittest.TestCase):
    def test_matches_sclang_byte_for_byte(self):
        self.assertEqual(sd.file_bytes([probe_def()]).hex(), SCLANG_PROBE.hex())

    def test_two_definitions_match_sclang(self):
        # sclang 3.13: [a, b].writeDef(stream) with
        # SynthDef(\a, { Out.ar(0, Phasor.ar(0, 1, 0, 2**24)) }) and the same graph as \b
        one = ("00000003000000003F8000004B80000000000000000000000000000206506861736F7202000000050000"
               "00010000FFFFFFFF00000000FFFFFFFF00000001FFFFFFFF00000000FFFFFFFF00000002FFFFFFFF0000"
               "000002034F75740200000002000000000000FFFFFFFF0000000000000000000000000000")
        expected = bytes.fromhex("53436766000000020002" + "0161" + one + "0162" + one)

        def graph(name):
            d = sd.SynthDef(name)
            d.ugen("Out", "ar", [0, d.ugen("Phasor", "ar", [0, 1, 0, 2 ** 24, 0])], outputs=0)
            return d
        self.assertEqual(sd.file_bytes([graph("a"), graph("b")]).hex(), expected.hex())

    def test_file_header_counts_definitions(self):
        a, b = sd.SynthDef("a"), sd.SynthDef("b")
        data = sd.file_bytes([a, b])
        self.assertEqual(data[:4], b"SCgf")
        self.assertEqual(struct.unpack(">ih", data[4:10]), (2, 2))
        # an empty definition: name, then four zero int32 counts and a zero int16 count
        self.assertEqual(data[10:], b"\x01a" + bytes(16 + 2) + b"\x01b" + bytes(16 + 2))

    def test_constants_are_told_apart_by_their_bits(self):
        d = sd.SynthDef("c")
        nan_a = struct.unpack(">f", bytes.fromhex("7fc00001"))[0]
        indices = [d.constant(x) for x in (0.0, -0.0, 0.0, math.inf, -0.0, nan_a)]
        self.assertEqual(indices, [0, 1, 0, 2, 1, 3])
        self.assertEqual(d.constants[3], bytes.fromhex("7fc00001"))

    def test_scalar_controls_and_variants(self):
        d = sd.SynthDef("v")
        (x,) = d.controls([("x", 1.5)], rate="kr")
        (y, z) = d.controls([("y", -2), ("z", 4)], rate="ir")
        d.ugen("Out", "kr", [0, x, y, z], outputs=0)
        d.variant("alt", [1, 2, 3])
        body = d.encode()
        expected = (b"\x01v" + struct.pack(">i", 1) + struct.pack(">f", 0.0)
                    + struct.pack(">ifff", 3, 1.5, -2, 4)
                    + struct.pack(">i", 3) + b"\x01x" + struct.pack(">i", 0)
                    + b"\x01y" + struct.pack(">i", 1) + b"\x01z" + struct.pack(">i", 2)
                    + struct.pack(">i", 3)
                    + b"\x07Control" + struct.pack(">biih", 1, 0, 1, 0) + b"\x01"
                    + b"\x07Control" + struct.pack(">biih", 0, 0, 2, 1) + b"\x00\x00"
                    + b"\x03Out" + struct.pack(">biih", 1, 4, 0, 0)
                    + struct.pack(">8i", -1, 0, 0, 0, 1, 0, 1, 1)
                    + struct.pack(">h", 1) + b"\x03alt" + struct.pack(">fff", 1, 2, 3))
        self.assertEqual(body.hex(), expected.hex())

    def test_bad_input_is_refused(self):
        d = sd.SynthDef("bad")
        with self.assertRaises(ValueError):
            sd.SynthDef("n" * 256)
        d.controls([("a", 0)])
        with self.assertRaises(ValueError):
            d.controls([("a", 1)])
        with self.assertRaises(ValueError):
            d.controls([("b", 1)], rate="ar")
        other = sd.SynthDef("other").ugen("DC", "ar", [0])
        with self.assertRaises(ValueError):
            d.ugen("Out", "ar", [0, other], outputs=0)
        with self.assertRaises(ValueError):
            d.variant("short", [])
        two = d.ugen("Pan2", "ar", [0, 0, 1], outputs=2)
        with self.assertRaises(ValueError):
            d.ugen("Out", "ar", [0, two], outputs=0)


if __name__ == "__main__":
    unittest.main()
