"""Synth definitions in the servers' version 2 binary format ("SCgf", version 2).

File: "SCgf", int32 version (2), int16 number of definitions, then each definition:
  pstring name
  int32 K, K float32 constants
  int32 P, P float32 initial parameter values
  int32 N, N times (pstring parameter name, int32 parameter index)
  int32 U, U units:
      pstring class name, int8 rate, int32 inputs, int32 outputs, int16 special index,
      inputs as (int32 unit index, int32 output index), with unit index -1 and the
      constant's index for a constant,
      one int8 rate per output
  int16 V, V times (pstring variant name, P float32 values)
Big-endian throughout; a pstring is a length byte and that many bytes.

The graph is written in the order units are added: the servers run the units in
that order, and which wire buffers units share follows from it.
"""

import struct

SCALAR, CONTROL, AUDIO, DEMAND = 0, 1, 2, 3
RATE_NAMES = {"ir": SCALAR, "kr": CONTROL, "ar": AUDIO, "dr": DEMAND}

# Special index of BinaryOpUGen for the operators used by tests.
BINARY_OPS = {"+": 0, "-": 1, "*": 2}


def pstring(text):
    data = text.encode("ascii")
    if len(data) > 255:
        raise ValueError("name longer than 255 bytes: %r" % text)
    return bytes([len(data)]) + data


def _float_bits(value):
    """Constants are told apart by their bits: 0 and -0, and NaN payloads, stay distinct."""
    return struct.pack(">f", value)


class Output:
    """Output `index` of unit `unit` (a UGen), usable as another unit's input."""

    __slots__ = ("unit", "index")

    def __init__(self, unit, index):
        self.unit = unit
        self.index = index

    @property
    def rate(self):
        return self.unit.rate


class UGen:
    def __init__(self, graph, position, name, rate, inputs, num_outputs, special):
        self.graph = graph
        self.position = position
        self.name = name
        self.rate = rate
        self.inputs = inputs
        self.outputs = [Output(self, k) for k in range(num_outputs)]
        self.special = special

    def __getitem__(self, k):
        return self.outputs[k]

    @property
    def out(self):
        if len(self.outputs) != 1:
            raise ValueError("%s has %d outputs" % (self.name, len(self.outputs)))
        return self.outputs[0]


class SynthDef:
    def __init__(self, name):
        pstring(name)
        self.name = name
        self.constants = []  # float32 bit patterns, in order of first use
        self._constant_index = {}
        self.params = []  # initial values
        self.param_names = []  # (name, index)
        self.ugens = []
        self.variants = []  # (name, [values])

    def constant(self, value):
        """Index of a constant, added at first use."""
        key = _float_bits(value)
        if key not in self._constant_index:
            self._constant_index[key] = len(self.constants)
            self.constants.append(key)
        return self._constant_index[key]

    def _input(self, value):
        if isinstance(value, UGen):
            value = value.out
        if isinstance(value, Output):
            if value.unit.graph is not self:
                raise ValueError("input from another synth definition")
            return (value.unit.position, value.index)
        return (-1, self.constant(float(value)))

    def ugen(self, name, rate, inputs=(), outputs=1, special=0):
        """Appends a unit; inputs are constants (numbers) or outputs of earlier units."""
        if isinstance(rate, str):
            rate = RATE_NAMES[rate]
        sources = [self._input(x) for x in inputs]
        unit = UGen(self, len(self.ugens), name, rate, sources, outputs, special)
        self.ugens.append(unit)
        return unit

    def controls(self, named_values, rate=CONTROL):
        """One Control unit with a named parameter per (name, value); returns its outputs."""
        if isinstance(rate, str):
            rate = RATE_NAMES[rate]
        if rate not in (SCALAR, CONTROL):
            raise ValueError("named controls here are scalar or control rate")
        first = len(self.params)
        for k, (name, value) in enumerate(named_values):
            pstring(name)
            if any(n == name for n, _ in self.param_names):
                raise ValueError("parameter %r named twice" % name)
            self.params.append(float(value))
            self.param_names.append((name, first + k))
        unit = self.ugen("Control", rate, (), len(named_values), special=first)
        return unit.outputs

    def binary(self, op, a, b):
        """BinaryOpUGen at the faster rate of its inputs."""
        rates = [x.rate for x in (a, b) if isinstance(x, (UGen, Output))]
        return self.ugen("BinaryOpUGen", max(rates) if rates else SCALAR, (a, b), 1, BINARY_OPS[op])

    def variant(self, name, values):
        if len(values) != len(self.params):
            raise ValueError("a variant gives every parameter")
        self.variants.append((name, [float(v) for v in values]))

    def encode(self):
        out = pstring(self.name)
        out += struct.pack(">i", len(self.constants)) + b"".join(self.constants)
        out += struct.pack(">i", len(self.params)) + b"".join(_float_bits(v) for v in self.params)
        out += struct.pack(">i", len(self.param_names))
        for name, index in self.param_names:
            out += pstring(name) + struct.pack(">i", index)
        out += struct.pack(">i", len(self.ugens))
        for u in self.ugens:
            out += pstring(u.name) + struct.pack(">biih", u.rate, len(u.inputs), len(u.outputs), u.special)
            for source, index in u.inputs:
                out += struct.pack(">ii", source, index)
            out += bytes(u.rate for _ in u.outputs)
        out += struct.pack(">h", len(self.variants))
        for name, values in self.variants:
            out += pstring(name) + b"".join(_float_bits(v) for v in values)
        return out


def file_bytes(defs):
    """A whole synth definition file, as /d_recv takes it or a .scsyndef holds it."""
    defs = list(defs)
    return b"SCgf" + struct.pack(">ih", 2, len(defs)) + b"".join(d.encode() for d in defs)
