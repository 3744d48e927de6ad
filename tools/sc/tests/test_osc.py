import math
import struct
import unittest
from fractions import Fraction

from sc import osc


class OscEncoding(unittest.TestCase):
    def test_examples_published_with_osc_1_0(self):
        self.assertEqual(
            osc.message("/oscillator/4/frequency", 440.0).hex(),
            "2f6f7363696c6c61746f722f342f6672657175656e6379002c660000" "43dc0000")
        self.assertEqual(
            osc.message("/foo", 1000, -1, "hello", osc.Float32(struct.unpack(">f", struct.pack(">f", 1.234))[0]),
                        osc.Float32(struct.unpack(">f", struct.pack(">f", 5.678))[0])).hex(),
            "2f666f6f000000002c69697366660000000003e8ffffffff68656c6c6f000000" "3f9df3b640b5b22d")

    def test_padding_of_strings_and_blobs(self):
        self.assertEqual(osc.osc_string("abc"), b"abc\0")
        self.assertEqual(osc.osc_string("abcd"), b"abcd\0\0\0\0")
        self.assertEqual(osc.osc_string(""), b"\0\0\0\0")
        self.assertEqual(osc.osc_blob(b"\x01\x02\x03\x04\x05"), b"\0\0\0\x05\x01\x02\x03\x04\x05\0\0\0")
        self.assertEqual(osc.osc_blob(b""), b"\0\0\0\0")

    def test_floats_are_exact_or_refused(self):
        with self.assertRaises(ValueError):
            osc.message("/x", 0.1)  # not a float32
        self.assertEqual(osc.message("/x", -0.0)[-4:], b"\x80\0\0\0")
        self.assertEqual(osc.message("/x", math.inf)[-4:], b"\x7f\x80\0\0")
        self.assertTrue(math.isnan(osc.parse_message(osc.message("/x", math.nan))[1][0]))
        with self.assertRaises(TypeError):
            osc.message("/x", True)
        with self.assertRaises(TypeError):
            osc.message("/x", None)
        with self.assertRaises(ValueError):
            osc.message("x")

    def test_round_trip(self):
        args = [3, -7, 1.5, "name", b"\x00\xff\x10", -0.0]
        address, back = osc.parse_message(osc.message("/n_set", *args))
        self.assertEqual(address, "/n_set")
        self.assertEqual(back, args)
        self.assertEqual(math.copysign(1, back[-1]), -1)

    def test_parses_the_servers_status_reply(self):
        # scsynth 3.13's /status.reply: counts as ints, loads as floats, sample rates as doubles
        data = (osc.osc_string("/status.reply") + osc.osc_string(",iiiiiffdd")
                + struct.pack(">iiiiiffdd", 1, 0, 1, 2, 3, 10.5, 12.25, 48000.0, 47999.998046875))
        self.assertEqual(osc.parse_message(data), ("/status.reply", [1, 0, 1, 2, 3, 10.5, 12.25, 48000.0, 47999.998046875]))
        with self.assertRaises(struct.error):  # a double cut short
            osc.parse_message(data[:-4])

    def test_time_tags_are_truncated_fixed_point(self):
        self.assertEqual(osc.timetag(0), 0)
        self.assertEqual(osc.timetag(1.25), (1 << 32) + (1 << 30))
        self.assertEqual(osc.timetag(0.001), 4294967)  # 0.001 * 2^32 = 4294967.296...
        self.assertEqual(osc.timetag(Fraction(96, 48000)), (96 << 32) // 48000)
        with self.assertRaises(ValueError):
            osc.timetag(-1)

    def test_score_matches_sclang(self):
        # sclang 3.13: Score([[0.0, [\b_allocRead, 2, "in.wav"], [\d_recv, Int8Array[1, 2, 3, -1, 0]]],
        #   [0.001, [\n_set, 1000, \f0, 1.5, \c1, -2.0]], [1.25, [\c_set, 0, 7]]]).write(path)
        # (Score puts a /g_new 1 0 0 bundle first)
        expected = bytes.fromhex(
            "000000302362756E646C650000000000000000000000001C2F675F6E657700002C69696900000000000000"
            "010000000000000000000000502362756E646C65000000000000000000000000202F625F616C6C6F635265"
            "6164000000002C69730000000002696E2E7761760000000000182F645F72656376002C6200000000000501"
            "0203FF00000000000000382362756E646C65000000000000418937000000242F6E5F73657400002C697366"
            "73660000000003E8663000003FC0000063310000C0000000000000282362756E646C650000000001400000"
            "00000000142F635F73657400002C6969000000000000000007")
        written = osc.score([
            osc.bundle(0, [osc.message("/g_new", 1, 0, 0)]),
            osc.bundle(0.0, [osc.message("/b_allocRead", 2, "in.wav"), osc.message("/d_recv", b"\x01\x02\x03\xff\x00")]),
            osc.bundle(0.001, [osc.message("/n_set", 1000, "f0", 1.5, "c1", -2.0)]),
            osc.bundle(1.25, [osc.message("/c_set", 0, 7)]),
        ])
        self.assertEqual(written.hex(), expected.hex().lower())


if __name__ == "__main__":
    unittest.main()
