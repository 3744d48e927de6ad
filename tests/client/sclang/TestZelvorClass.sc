// The class file: where it comes from, its arguments, and the unit that it puts into a
// SynthDef (read back from the SynthDef's bytes, as a server would read them).
TestZelvorClass : ZelvorTest {
	classvar argNames, defaults;

	*initClass {
		argNames = #[freq, clip, skew, sync, minSweep, initPhase, mul, add];
		defaults = #[440.0, 0.0, 0.0, 0.0, 10.0, 0.0, 1.0, 0.0];
	}

	// The units of `def` as a server sees them: written to bytes and read back.
	zelvors { |def|
		^def.asSynthDesc.def.children.select { |unit| unit.class == Zelvor }
	}

	test_class_comes_from_the_project {
		this.assertEquals(Zelvor.filenameSymbol.asString,
			(this.class.sourceDir +/+ "sc/Zelvor.sc").standardizePath, "Zelvor is compiled from sc/Zelvor.sc");
		this.assert(Zelvor.superclass == PureUGen, "Zelvor is a PureUGen");
		this.assertEquals(Zelvor.ar.signalRange, \bipolar, "the output is bipolar");
	}

	test_arguments_and_defaults {
		[\ar, \kr].do { |selector|
			var method = Zelvor.class.findMethod(selector);
			this.assert(method.notNil, "Zelvor.% exists".format(selector));
			method !? {
				this.assertEquals(method.argNames.as(Array).drop(1), argNames.as(Array),
					"Zelvor.% takes its arguments in the unit's input order".format(selector));
				this.assertEquals(method.prototypeFrame.as(Array).drop(1).keep(argNames.size), defaults.as(Array),
					"Zelvor.% defaults".format(selector));
			};
		};
	}

	test_inputs_in_order_at_their_rates {
		// every input at a different rate or value, so that a swap shows
		var cases = [
			[\ar, \audio, { |f, c, s, y, m, i| Zelvor.ar(f, c, s, y, m, i) }],
			[\kr, \control, { |f, c, s, y, m, i| Zelvor.kr(f, c, s, y, m, i) }]
		];
		cases.do { |case|
			var selector, rate, make, def, units, unit;
			#selector, rate, make = case;
			def = SynthDef(("zelvor_inputs_" ++ selector).asSymbol, {
				var sig = make.(SinOsc.ar(3), LFNoise0.kr(2), 0.25, Impulse.ar(5), 7, Rand(0, 1));
				Out.perform(if(rate == \audio) { \ar } { \kr }, 0, sig);
			});
			units = this.zelvors(def);
			this.assertEquals(units.size, 1, "one Zelvor in the % SynthDef".format(selector));
			unit = units.first;
			unit !? {
				this.assertEquals(unit.rate, rate, "Zelvor.% runs at % rate".format(selector, rate));
				this.assertEquals(unit.inputs.size, 6, "Zelvor.% has six inputs".format(selector));
				this.assertEquals(unit.inputs.collect { |in| if(in.isNumber) { in } { [in.class, in.rate] } },
					[[SinOsc, \audio], [LFNoise0, \control], 0.25, [Impulse, \audio], 7, [Rand, \scalar]],
					"Zelvor.%: freq, clip, skew, sync, minSweep, initPhase in this order".format(selector));
				this.assertEquals(unit.numOutputs, 1, "Zelvor.% has one output".format(selector));
			};
		};
	}

	test_defaults_reach_the_unit {
		[\ar, \kr].do { |selector|
			var def = SynthDef(("zelvor_defaults_" ++ selector).asSymbol, {
				Out.perform(selector, 0, Zelvor.perform(selector))
			});
			var units = this.zelvors(def);
			this.assertEquals(units.collect(_.inputs), [[440, 0, 0, 0, 10, 0]],
				"Zelvor.% with no arguments: inputs 440, 0, 0, 0, 10, 0".format(selector));
		};
	}

	test_mul_and_add {
		var plain = Zelvor.ar, scaled = Zelvor.ar(mul: 0.5), both = Zelvor.ar(mul: 0.5, add: 0.25);
		var byUGen = Zelvor.kr(mul: SinOsc.kr(1), add: 3);
		this.assert(plain.class == Zelvor, "mul 1, add 0 leaves the unit alone");
		this.assert(scaled.class == BinaryOpUGen and: { scaled.operator == '*' }
			and: { scaled.inputs[0].class == Zelvor } and: { scaled.inputs[1] == 0.5 },
			"mul 0.5 multiplies the output");
		this.assert(both.class == MulAdd and: { both.inputs[0].class == Zelvor }
			and: { both.inputs[1..] == [0.5, 0.25] }, "mul 0.5, add 0.25 give a MulAdd of the output");
		this.assert(byUGen.class == MulAdd and: { byUGen.rate == \control }
			and: { byUGen.inputs[1].class == SinOsc } and: { byUGen.inputs[2] == 3 },
			"mul and add may be UGens, at control rate too");
	}

	test_multichannel_expansion {
		var sig = Zelvor.ar([100, 200], [0, 0.5], minSweep: [4, 20]);
		this.assertEquals(sig.size, 2, "an array argument expands to an array of units");
		this.assertEquals(sig.collect(_.inputs), [[100, 0, 0, 0, 4, 0], [200, 0.5, 0, 0, 20, 0]],
			"each unit takes its own element");
	}

	// The unit limits or replaces whatever it gets, so the class must let every value and
	// every rate through.
	test_nothing_is_rejected {
		var cases = [
			["values out of range", { Zelvor.ar(-440, -3, 7, 2, 1, 5) }],
			["infinities", { Zelvor.ar(inf, -inf, inf, inf, inf, -inf) }],
			// sclang cannot write a not-a-number constant into any SynthDef; it can only
			// reach the unit as a signal
			["not-a-number signals", { var nan = DC.kr(inf) - DC.kr(inf); Zelvor.ar(nan, nan, nan, K2A.ar(nan), nan, nan) }],
			["minSweep below 4 and above 99", { Zelvor.ar(440, 0, 0, 0, [0, 3.9, 99.5, 1000]) }],
			["sync at control rate", { Zelvor.ar(440, 0, 0, LFPulse.kr(10)) }],
			["sync as a constant trigger", { Zelvor.ar(440, 0, 0, 1) }],
			["audio-rate inputs into Zelvor.kr", { K2A.ar(Zelvor.kr(SinOsc.ar(1, 0, 5), SinOsc.ar(2), SinOsc.ar(3), Impulse.ar(4), DC.ar(8), DC.ar(1))) }],
			["control-rate read-once inputs", { Zelvor.ar(440, 0, 0, 0, LFNoise0.kr(1, 50, 50), LFNoise0.kr(1, 1, 1)) }]
		];
		cases.do { |case, i|
			var label, func, def;
			#label, func = case;
			this.assertNoException({
				def = SynthDef(("zelvor_accepts_" ++ i).asSymbol, { Out.ar(0, func.value) });
				def.asBytes;
			}, "the class accepts %".format(label));
			this.assert(def.notNil and: { def.children.any { |unit| unit.class == Zelvor } },
				"the SynthDef for % holds a Zelvor".format(label));
		};
	}

	// The warnings posted when a SynthDef is built: a sync that is neither audio rate nor a
	// constant (never read), a minSweep or initPhase that could change after the start
	// (read once). Constants, audio-rate triggers and i-rate values are silent.
	test_rate_warnings {
		var sync = { |rate, source|
			("WARNING: Zelvor: sync is read only at audio rate, so this % input (%) is never read; "
				++ "give it an audio-rate trigger (such as Impulse.ar, or T2A.ar of a control-rate one)")
			.format(rate, source)
		};
		var readOnce = { |name, rate, source|
			("WARNING: Zelvor: % is read once, when the synth starts; later changes of this % input (%) "
				++ "are ignored (an i-rate input, such as %, says so)").format(name, rate, source, "\\" ++ name ++ ".ir")
		};
		var cases = [
			// warned
			["sync from Impulse.kr", { Zelvor.ar(220, sync: Impulse.kr(3)) },
				[sync.("control-rate", "Impulse")]],
			["sync from an i-rate Rand", { Zelvor.ar(220, sync: Rand(0, 2)) }, [sync.("i-rate", "Rand")]],
			["sync from LFPulse.kr into Zelvor.kr", { K2A.ar(Zelvor.kr(2, sync: LFPulse.kr(1))) },
				[sync.("control-rate", "LFPulse")]],
			["sync from a control argument", { |trig = 0| Zelvor.ar(220, sync: trig) },
				[sync.("control-rate", "the control \"trig\"")]],
			["minSweep from LFNoise0.kr", { Zelvor.ar(220, minSweep: LFNoise0.kr(1)) },
				[readOnce.(\minSweep, "control-rate", "LFNoise0")]],
			["initPhase from a control argument", { |phase = 0| Zelvor.ar(220, initPhase: phase) },
				[readOnce.(\initPhase, "control-rate", "the control \"phase\"")]],
			["minSweep and initPhase at audio rate", { Zelvor.ar(220, minSweep: DC.ar(8), initPhase: DC.ar(1)) },
				[readOnce.(\minSweep, "audio-rate", "DC"), readOnce.(\initPhase, "audio-rate", "DC")]],
			["all three", { Zelvor.ar(220, 0, 0, LFPulse.kr(4), LFNoise1.kr(1), SinOsc.kr(1)) },
				[sync.("control-rate", "LFPulse"), readOnce.(\minSweep, "control-rate", "LFNoise1"),
					readOnce.(\initPhase, "control-rate", "SinOsc")]],
			// silent
			["the defaults", { Zelvor.ar }, []],
			["constants everywhere", { Zelvor.ar(220, 0.5, -0.3, 1, 4, 1.25) }, []],
			["sync from Impulse.ar", { Zelvor.ar(220, sync: Impulse.ar(3)) }, []],
			["sync from Dust.ar(d) > 0", { Zelvor.ar(220, sync: Dust.ar(5) > 0) }, []],
			["sync from Trig1.ar", { Zelvor.ar(220, sync: Trig1.ar(Dust.ar(5), SampleDur.ir)) }, []],
			["sync from T2A.ar of a control-rate trigger", { Zelvor.ar(220, sync: T2A.ar(Impulse.kr(3))) }, []],
			["an audio-rate sync into Zelvor.kr", { K2A.ar(Zelvor.kr(2, sync: Impulse.ar(1))) }, []],
			["an audio-rate named control as sync", { Zelvor.ar(220, sync: \trig.ar(0)) }, []],
			["i-rate minSweep and initPhase", { |i_phase = 0.5| Zelvor.ar(220, minSweep: Rand(4, 20), initPhase: i_phase) }, []],
			["an i-rate named control", { Zelvor.ar(220, initPhase: \initPhase.ir(0)) }, []],
			["shaping inputs at every rate", { Zelvor.ar(SinOsc.ar(1, 0, 100, 200), LFTri.kr(1), SinOsc.ar(2)) }, []]
		];
		cases.do { |case, i|
			var label, func, expected, posted;
			#label, func, expected = case;
			posted = this.class.postedWhile {
				SynthDef(("zelvor_warns_" ++ i).asSymbol, { Out.ar(0, SynthDef.wrap(func)) })
			}.select { |line| line.beginsWith("WARNING:") };
			this.assertEquals(posted, expected, "SynthDef with %: %".format(label,
				if(expected.isEmpty) { "no warning" } { "% warning(s)".format(expected.size) }));
		};
	}

	// What is neither a UGen nor a number has no rate: the class library's own "bad input"
	// error, naming the input, and no warning about a rate beside it.
	test_bad_inputs_get_only_the_error {
		var values = [["a String", "trig"], ["nil", nil], ["a Symbol", \trig]];
		values.do { |pair, i|
			var label, value;
			#label, value = pair;
			[[\sync, 3], [\minSweep, 4], [\initPhase, 5]].do { |input|
				var name, index, args, error, posted;
				#name, index = input;
				args = [220, 0, 0, 0, 10, 0].put(index, value);
				posted = this.class.postedWhile {
					try {
						SynthDef(("zelvor_bad_%_%".format(i, name)).asSymbol, { Out.ar(0, Zelvor.ar(*args)) })
					} { |e| error = e }
				};
				this.assert(error.notNil and: { error.errorString.contains("'%' has bad input".format(name)) },
					"% as % fails with the bad-input error".format(label, name),
					details: error !? { error.errorString });
				this.assertEquals(posted.select { |line| line.beginsWith("WARNING:") }, [],
					"% as % posts no warning".format(label, name));
			};
		};
	}
}
