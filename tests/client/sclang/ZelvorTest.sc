// What the Zelvor client tests share: the paths CTest hands over, shell commands with
// their logs, and non-real-time renders through scsynth or supernova.
ZelvorTest : UnitTest {
	classvar <sampleRate = 48000, buildPluginDir, renderCount = 0;

	*env { |name|
		var value = name.getenv;
		if(value.isNil) { Error("environment variable % is not set".format(name)).throw };
		^value
	}

	*sourceDir { ^this.env("ZELVOR_SOURCE_DIR") }
	*workDir { ^this.env("ZELVOR_TEST_DIR") }
	*systemPluginDir { ^this.env("ZELVOR_SC_PLUGIN_DIR") }

	// Runs a shell command with stdout and stderr in a log; answers (code:, log:).
	*shell { |command|
		var logPath = this.workDir +/+ "cmd%.log".format(UniqueID.next);
		var code = "(%) > % 2>&1".format(command, logPath.shellQuote).systemCmd;
		^(code: code, log: File.exists(logPath).if({ File.readAllString(logPath) }, { "" }))
	}

	// A folder with nothing but the two freshly built libraries: a server scans its plug-in
	// folders recursively, and the build tree may hold other shared objects.
	*buildPluginDir {
		if(buildPluginDir.isNil) {
			buildPluginDir = this.workDir +/+ "plugins";
			File.mkdir(buildPluginDir);
			["ZELVOR_SCSYNTH_LIB", "ZELVOR_SUPERNOVA_LIB"].do { |name|
				this.shell("cp % %".format(this.env(name).shellQuote, buildPluginDir.shellQuote));
			};
		};
		^buildPluginDir
	}

	// Lines of a server log that report a failure.
	*serverErrors { |log|
		^log.split(Char.nl).select { |line|
			"error|exception|not installed|not found|failure|mismatch|problem".matchRegexp(line.toLower)
		}
	}

	// Renders `def` from time 0 for `dur` seconds; answers (code:, log:, channels:), with
	// channels an Array of FloatArrays, one per output bus.
	*render { |def, dur = 0.05, numChannels = 1, server = \scsynth, pluginDir|
		var name, osc, wav, dirs, command, result, file, data, channels;
		renderCount = renderCount + 1;
		name = "render%".format(renderCount);
		osc = this.workDir +/+ name ++ ".osc";
		wav = this.workDir +/+ name ++ ".wav";
		dirs = this.systemPluginDir ++ ":" ++ (pluginDir ?? { this.buildPluginDir });
		Score([
			[0.0, ['/d_recv', def.asBytes]],
			[0.0, ['/s_new', def.name, 1000, 0, 0]],
			// one block past the end: supernova never runs the last bundle of a score
			[dur, ['/c_set', 0, 0]],
			[dur + (64 / sampleRate), ['/c_set', 0, 0]]
		]).writeOSCFile(osc);
		command = "% -N % _ % % WAV float -o % -D 0 -U %".format(
			server, osc.shellQuote, wav.shellQuote, sampleRate, numChannels, dirs.shellQuote);
		if(server == \supernova) {
			// supernova takes a shared-memory segment named after its port even in NRT, so
			// parallel runs need ports of their own: a block of 16 per sclang process, below
			// the range the system hands out for ephemeral ports
			command = command + "-u" + (20000 + (thisProcess.pid * 16 % 12000) + (renderCount % 16));
		};
		result = this.shell(command);
		channels = numChannels.collect { FloatArray[] };
		file = SoundFile.openRead(wav);
		if(file.notNil) {
			data = FloatArray.newClear(file.numFrames * file.numChannels);
			file.readData(data);
			file.close;
			channels = data.as(Array).clump(file.numChannels).flop.collect(_.as(FloatArray));
		};
		result[\channels] = channels;
		^result
	}

	// The render of `def` must succeed with no error in the server's log.
	renderClean { |def, dur = 0.05, numChannels = 1, server = \scsynth, pluginDir|
		var result = this.class.render(def, dur, numChannels, server, pluginDir);
		var errors = this.class.serverErrors(result[\log]);
		this.assert(result[\code] == 0 and: { errors.isEmpty },
			"% renders % without an error".format(server, def.name),
			details: "exit code %, log:\n%".format(result[\code], result[\log]));
		this.assert(result[\channels][0].size >= (dur * sampleRate),
			"% writes at least % frames for %".format(server, (dur * sampleRate).asInteger, def.name),
			details: "frames: %".format(result[\channels][0].size));
		^result[\channels]
	}

	// The lines sclang posts while `func` runs, read back from its own log (run-sclang.sh
	// sends everything sclang posts there, unbuffered).
	*postedWhile { |func|
		var log = this.env("ZELVOR_SCLANG_LOG"), start, text;
		start = File.fileSize(log);
		func.value;
		text = File.readAllString(log);
		^text.copyToEnd(start).split(Char.nl).reject(_.isEmpty)
	}

	// Largest absolute difference between a signal and the expected values.
	*maxError { |signal, expected|
		if(signal.size < expected.size) { ^inf };
		^(signal.as(Array).keep(expected.size) - expected).abs.maxItem
	}
}
