// Client-side declaration of the Zelvor oscillator unit (Zelvor_scsynth / Zelvor_supernova).
// The argument order is the server's input order; see HelpSource/Classes/Zelvor.schelp.
//
// No checks beyond the class library's own (which refuses not-a-number constants for every
// UGen): the unit limits or replaces whatever it gets, and an input rate it does not honour
// (sync below audio rate) is simply never read.

Zelvor : PureUGen {

	// minSweep 10: the shortest sweep lasts 10 samples, no random draw, plain cosine from
	// SampleRate / 20 up. initPhase 0: start of the cycle, first output +1.
	*ar { |freq = 440.0, clip = 0.0, skew = 0.0, sync = 0.0, minSweep = 10.0, initPhase = 0.0,
		mul = 1.0, add = 0.0|
		^this.multiNew('audio', freq, clip, skew, sync, minSweep, initPhase).madd(mul, add)
	}

	*kr { |freq = 440.0, clip = 0.0, skew = 0.0, sync = 0.0, minSweep = 10.0, initPhase = 0.0,
		mul = 1.0, add = 0.0|
		^this.multiNew('control', freq, clip, skew, sync, minSweep, initPhase).madd(mul, add)
	}
}
