import struct
import unittest

import numpy as np

from sc import wav


def floats(*hexes):
    return np.frombuffer(bytes.fromhex("".join(hexes)), dtype=">f4").astype(np.float32)


class FloatWav(unittest.TestCase):
    def test_mono_layout(self):
        data = wav.encode(np.array([1.0, -0.5], dtype=np.float32), 48000)
        expected = (b"RIFF" + struct.pack("<I", 4 + 24 + 12 + 16) + b"WAVE"
                    + b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, 48000, 192000, 4, 32)
                    + b"fact" + struct.pack("<II", 4, 2)
                    + b"data" + struct.pack("<I", 8) + bytes.fromhex("0000803f000000bf"))
        self.assertEqual(data.hex(), expected.hex())

    def test_many_channels_use_the_extensible_header(self):
        data = wav.encode(np.zeros((1, 3), dtype=np.float32), 44100)
        self.assertEqual(struct.unpack_from("<4sIHHIIHHHHI", data, 12),
                         (b"fmt ", 40, 0xFFFE, 3, 44100, 44100 * 12, 12, 32, 22, 32, 0))
        self.assertEqual(data[44:60].hex(), "0300000000001000800000aa00389b71")
        samples, rate = wav.decode(data)
        self.assertEqual((samples.shape, rate), ((1, 3), 44100))

    def test_bits_survive_a_round_trip(self):
        x = floats("7fc00123", "ffc00000", "80000000", "7f800000", "ff800000", "00000001", "3f7fffff", "c2f60000")
        samples, rate = wav.decode(wav.encode(np.stack([x, x[::-1]], axis=1), 96000))
        self.assertEqual(rate, 96000)
        self.assertEqual(samples[:, 0].view(np.uint32).tolist(), x.view(np.uint32).tolist())
        self.assertEqual(samples[:, 1].view(np.uint32).tolist(), x[::-1].view(np.uint32).tolist())

    def test_unknown_chunks_are_skipped(self):
        data = bytearray(wav.encode(np.array([0.25, 2.0, 3.0], dtype=np.float32), 48000))
        odd = b"PEAK" + struct.pack("<I", 3) + b"xyz\0"  # odd size, padded
        data[12:12] = odd
        struct.pack_into("<I", data, 4, len(data) - 8)
        samples, _ = wav.decode(bytes(data))
        self.assertEqual(samples[:, 0].tolist(), [0.25, 2.0, 3.0])

    def test_refuses_what_it_cannot_read_exactly(self):
        pcm = bytearray(wav.encode(np.zeros(2, dtype=np.float32), 48000))
        struct.pack_into("<H", pcm, 20, 1)  # PCM
        for bad in (b"", b"RIFX" + bytes(8), bytes(pcm)):
            with self.assertRaises(ValueError):
                wav.decode(bad)
        with self.assertRaises(ValueError):
            wav.decode(wav.encode(np.zeros(2), 48000)[:40])  # no data chunk


if __name__ == "__main__":
    unittest.main()
