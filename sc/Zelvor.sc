// Client-side declaration of the Zelvor oscillator unit (Zelvor_scsynth / Zelvor_supernova).
// The argument order is the server's input order; see HelpSource/Classes/Zelvor.schelp.
//
// Nothing is refused beyond what the class library refuses for every UGen (not-a-number
// constants): the unit limits or replaces whatever it gets. But an input at a rate the unit
// does not read the way it is given gets a warning when the SynthDef is built, as the core
// UGens check their inputs' rates there: a sync below audio rate is never read, and
// minSweep and initPhase are read once, when the synth starts.

Zelvor : PureUGen {

	// minSweep 10: the shortest sweep lasts 10 samples, no random draw, plain cosine from
	// SampleRate / 20 up. initPhase 0: start of the cycle, +1 in the constructor's sample (not
	// heard: the first block starts one step on).
	*ar { |freq = 440.0, clip = 0.0, skew = 0.0, sync = 0.0, minSweep = 10.0, initPhase = 0.0,
		mul = 1.0, add = 0.0|
		^this.multiNew('audio', freq, clip, skew, sync, minSweep, initPhase).madd(mul, add)
	}

	*kr { |freq = 440.0, clip = 0.0, skew = 0.0, sync = 0.0, minSweep = 10.0, initPhase = 0.0,
		mul = 1.0, add = 0.0|
		^this.multiNew('control', freq, clip, skew, sync, minSweep, initPhase).madd(mul, add)
	}

	// Called once the SynthDef's graph is complete, so the rates are final. An input that
	// is neither a UGen nor a number gets the class library's own "bad input" error, and
	// no warning about its rate beside it.
	checkInputs {
		var error = this.checkValidInputs;
		if(error.isNil) { this.inputWarnings.do(_.warn) };
		^error
	}

	// What the author of the SynthDef should hear about its inputs. Constants are always
	// read as meant; an audio-rate sync is what the unit reads; minSweep and initPhase at
	// scalar rate (Rand, \name.ir, an argument named i_...) cannot change after the start.
	// Only UGens have a rate to warn about.
	inputWarnings {
		var sync = inputs[3], warnings = [];
		if(sync.isKindOf(UGen) and: { sync.rate != \audio }) {
			warnings = warnings.add(("Zelvor: sync is read only at audio rate, so this % input (%) "
				++ "is never read; give it an audio-rate trigger (such as Impulse.ar, or T2A.ar of a "
				++ "control-rate one)").format(this.rateName(sync), this.sourceName(sync)));
		};
		[[\minSweep, inputs[4]], [\initPhase, inputs[5]]].do { |pair|
			var name, in;
			#name, in = pair;
			if(in.isKindOf(UGen) and: { in.rate == \control or: { in.rate == \audio } }) {
				warnings = warnings.add(("Zelvor: % is read once, when the synth starts; later "
					++ "changes of this % input (%) are ignored (an i-rate input, such as %, "
					++ "says so)").format(name, this.rateName(in), this.sourceName(in), "\\" ++ name ++ ".ir"));
			};
		};
		^warnings
	}

	rateName { |in| ^(audio: "audio-rate", control: "control-rate", scalar: "i-rate")[in.rate] ? in.rate }

	// What feeds an input: a control by its name, any other UGen by its class.
	sourceName { |in|
		if(in.isKindOf(OutputProxy)) {
			^if(in.source.isKindOf(Control) and: { in.name.notNil }) {
				"the control %".format(in.name.asString.quote)
			} { in.source.class.name }
		};
		^in.class.name
	}
}
