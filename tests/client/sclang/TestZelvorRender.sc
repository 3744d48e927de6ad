// SynthDefs written by sclang, rendered by scsynth in non-real-time mode with the freshly
// built library; the samples are compared with the waveform computed here.
//
// The first rendered sample is the unit's second: its constructor computes one sample that
// the server never outputs. So with initPhase 0, rendered sample k lies k + 1 samples into
// the cycle.
TestZelvorRender : ZelvorTest {

	// cos(2 pi f t) at the rendered sample positions: what clip 0, skew 0 gives below the
	// plain-cosine frequency, and the plain cosine itself above it.
	cosine { |freq, count, rate|
		rate = rate ? this.class.sampleRate;
		^count.collect { |k| cos(2pi * freq * (k + 1) / rate) }
	}

	test_cosine_at_audio_rate {
		// one below the plain-cosine frequency (2400 Hz with minSweep 10), one above it
		[375, 1234.5, 3000].do { |freq|
			var out = this.renderClean(SynthDef(\zelvor_cosine, { Out.ar(0, Zelvor.ar(freq)) }), 0.05)[0];
			var error = this.class.maxError(out, this.cosine(freq, 2400));
			this.assert(error < 1e-6, "Zelvor.ar(%) with clip 0, skew 0 is cos(2 pi f t)".format(freq),
				details: "largest difference %".format(error));
		};
	}

	test_cosine_on_supernova {
		var out = this.renderClean(SynthDef(\zelvor_cosine_sn, { Out.ar(0, Zelvor.ar(375)) }), 0.05,
			server: \supernova)[0];
		var error = this.class.maxError(out, this.cosine(375, 2400));
		this.assert(error < 1e-6, "supernova renders the same cosine", details: "largest difference %".format(error));
	}

	// minSweep and initPhase in their slots: initPhase 1.75 starts halfway through the high
	// hold, and with clip 1 the falling sweep takes exactly minSweep (4) samples.
	// At 100 Hz a sample advances the phase by 1/240 of the 0..2 cycle, so a sweep spans
	// 4/240; the hold ends at 2 and starts at 1 + 4/240, so halfway leaves 118 samples of +1,
	// the first of them computed by the constructor.
	test_read_once_inputs_in_their_slots {
		var out = this.renderClean(SynthDef(\zelvor_slots, {
			Out.ar(0, Zelvor.ar(100, 1, 0, 0, 4, 1.75))
		}), 0.05)[0];
		var start = out.as(Array).detectIndex { |x| x < 0.99 };
		var expected = [cos(0.25pi), cos(0.5pi), cos(0.75pi), -1, -1];
		this.assert(start.notNil and: { start >= 116 } and: { start <= 118 },
			"the output holds at +1 for the second half of the high hold", details: "first sample below 1: %".format(start));
		start !? {
			this.assert(out[0..start - 1].every(_ == 1), "the hold is exactly +1");
			this.assert(this.class.maxError(out[start..], expected) < 1e-3,
				"the falling sweep takes 4 samples", details: out[start..start + 6]);
		};
	}

	// Sync: an Impulse.ar master at 100 Hz (480 samples) restarts a 290 Hz cycle, so after
	// the first restart the output repeats every 480 samples, which 290 Hz alone never does.
	// The same trigger at control rate is never read.
	test_sync {
		var out = this.renderClean(SynthDef(\zelvor_sync, {
			Out.ar(0, [
				Zelvor.ar(290, 0.5, 0, Impulse.ar(100)),
				Zelvor.ar(290, 0.5, 0),
				Zelvor.ar(290, 0.5, 0, Impulse.kr(100))
			])
		}), 0.05, 3);
		var synced = out[0].as(Array), free = out[1].as(Array), controlRate = out[2].as(Array);
		var period = { |x| this.class.maxError(x[480..1439], x[960..1919]) };
		this.assert(period.(synced) < 1e-6, "the synced output repeats with the master",
			details: "largest difference %".format(period.(synced)));
		this.assert(period.(free) > 0.1, "the free-running output does not", details: period.(free));
		this.assert(controlRate == free, "a control-rate sync input changes nothing");
	}

	test_mul_add_at_audio_rate {
		var out = this.renderClean(SynthDef(\zelvor_muladd, {
			Out.ar(0, [Zelvor.ar(375, mul: 0.5, add: 0.25), Zelvor.ar(375, mul: -2), Zelvor.ar(375, add: DC.ar(3))])
		}), 0.05, 3);
		var c = this.cosine(375, 2400);
		[[0.5, 0.25], [-2, 0], [1, 3]].do { |ma, i|
			var error = this.class.maxError(out[i], c * ma[0] + ma[1]);
			this.assert(error < 2e-6, "mul %, add % scale and shift the output".format(*ma),
				details: "largest difference %".format(error));
		};
	}

	test_control_rate {
		// one value per 64-sample block at 750 Hz control rate; K2A.ar reaches the unit's
		// block value v[j] exactly at audio sample (j + 1) * 64
		var out = this.renderClean(SynthDef(\zelvor_kr, {
			Out.ar(0, K2A.ar(Zelvor.kr(7.5, mul: 0.5, add: 0.5)))
		}), 0.2)[0];
		var blocks = (out.size div: 64) - 1;
		var values = blocks.collect { |j| out[(j + 1) * 64] };
		var expected = this.cosine(7.5, blocks, this.class.sampleRate / 64) * 0.5 + 0.5;
		var error = this.class.maxError(values, expected);
		this.assert(blocks > 100, "enough control blocks rendered", details: blocks);
		this.assert(error < 1e-6, "Zelvor.kr(7.5) computes one cosine step per control block",
			details: "largest difference %".format(error));
	}

	// The help page's ways of making triggers from common sources, against the sources as
	// they are: Dust's impulses and a scaled Impulse lie below 1 and change nothing; made
	// into triggers they restart the cycle (with a 100 Hz source, every 480 samples).
	test_trigger_recipes {
		var cases = [
			["Dust.ar as it is", { Dust.ar(300) }, \free],
			["Dust.ar > 0", { Dust.ar(300) > 0 }, \changed],
			["Impulse.ar at level 0.5", { Impulse.ar(100, 0, 0.5) }, \free],
			["Impulse.ar at level 0.5, > 0", { Impulse.ar(100, 0, 0.5) > 0 }, \periodic],
			["Trig1.ar of a square wave's rises", { Trig1.ar(LFPulse.ar(100, 0, 0.3), SampleDur.ir) }, \periodic],
			["T2A.ar of a control-rate trigger", { T2A.ar(Impulse.kr(40)) }, \changed]
		];
		var out = this.renderClean(SynthDef(\zelvor_triggers, {
			Out.ar(0, [Zelvor.ar(290, 0.5, 0)] ++ cases.collect { |case| Zelvor.ar(290, 0.5, 0, case[1].value) })
		}), 0.05, cases.size + 1).collect(_.as(Array));
		var free = out[0];
		var period = { |x| this.class.maxError(x[480..1439], x[960..1919]) };
		this.assert(period.(free) > 0.1, "the free-running output does not repeat every 480 samples");
		cases.do { |case, i|
			var label, expect, x;
			#label, expect = case[[0, 2]];
			x = out[i + 1];
			switch(expect,
				\free, { this.assert(x == free, "sync from %: the same output as without sync".format(label)) },
				\changed, { this.assert(x.size == free.size and: { x != free },
					"sync from %: the cycle restarts".format(label)) },
				\periodic, { this.assert(period.(x) < 1e-6, "sync from %: the output repeats with the source".format(label),
					details: "largest difference %".format(period.(x))) }
			);
		};
	}
}
