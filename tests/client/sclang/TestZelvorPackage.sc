// A package as a user gets it (run by tests/package): run-sclang.sh has put the Zelvor/
// folder from the zip into the user's Extensions folder, or from the .deb into a throwaway
// root whose system Extensions folder sclang includes. sclang finds the class and its help
// page there, with the version of the build, and both servers play the unit from there.
TestZelvorPackage : ZelvorTest {

	*extensions { ^this.env("ZELVOR_PACKAGE_EXTENSIONS") }
	*folder { ^this.extensions +/+ "Zelvor" }

	test_class_comes_from_the_package {
		this.assertEquals(Zelvor.filenameSymbol.asString, this.class.folder +/+ "Classes/Zelvor.sc",
			"Zelvor is compiled from the package's Classes/Zelvor.sc");
		if(this.class.env("ZELVOR_PACKAGE_KIND") == "zip") {
			this.assertEquals(this.class.extensions, Platform.userExtensionDir,
				"the zip was unpacked into the user's Extensions folder");
		};
	}

	// The help system on AppClock, as the help browser runs it (its indexing also tells the
	// browser's Qt side, which may be used from that clock only).
	onAppClock { |func|
		var done = Condition(false), result, error;
		AppClock.sched(0, {
			try { result = func.value } { |e| error = e };
			done.test = true;
			done.signal;
			nil
		});
		done.wait;
		error !? { error.throw };
		^result
	}

	test_help_is_found_with_its_version {
		var version = this.class.env("ZELVOR_VERSION");
		var doc = this.onAppClock { SCDoc.documents["Classes/Zelvor"] };
		this.assert(doc.notNil and: { doc.isUndocumentedClass.not }, "the help browser knows Zelvor's page");
		doc !? {
			this.assertEquals(doc.fullPath, this.class.folder +/+ "HelpSource/Classes/Zelvor.schelp",
				"the page comes from the package");
			File.delete(doc.destPath);
			this.onAppClock { SCDoc.parseAndRender(doc) };
			this.assert(File.exists(doc.destPath) and: { File.readAllString(doc.destPath).contains("Zelvor " ++ version ++ ".") },
				"the page rendered for the browser names version %".format(version), details: doc.destPath);
		};
	}

	test_both_servers_play_it {
		[\scsynth, \supernova].do { |server|
			var out = this.renderClean(SynthDef(("zelvor_package_" ++ server).asSymbol, {
				Out.ar(0, Zelvor.ar(375))
			}), 0.02, 1, server, this.class.extensions)[0];
			var error = this.class.maxError(out, 960.collect { |k| cos(2pi * 375 * (k + 1) / 48000) });
			this.assert(error < 1e-6, "% plays Zelvor from the package's folder".format(server),
				details: "largest difference %".format(error));
		};
	}

	test_class_warns {
		var posted = this.class.postedWhile {
			SynthDef(\zelvor_package_warns, { Out.ar(0, Zelvor.ar(220, sync: Impulse.kr(3))) })
		};
		this.assert(posted.any { |line| line.beginsWith("WARNING: Zelvor: sync is read only at audio rate") },
			"the packaged class warns about a control-rate sync", details: posted);
	}
}
