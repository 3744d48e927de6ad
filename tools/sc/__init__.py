"""Writers for the files the SuperCollider servers read in non-real-time mode.

synthdef: synth definitions in the version 2 ("SCgf") binary format.
osc:      OSC messages and bundles, and NRT score files built from them.
wav:      32-bit float WAV files, as the servers read and write them.

Every byte-level rule of these formats lives in these three modules.
"""
