// `cmake --install` of the build tree into a fresh prefix: one Zelvor/ folder with the two
// libraries, the class file and the help file, from which both servers load the unit;
// a second install replaces the first; and without a prefix the user's Extensions folder
// is the default.
TestZelvorInstall : ZelvorTest {
	classvar <files;

	*initClass {
		var ext = if(thisProcess.platform.name == \linux) { "so" } { "scx" };
		files = ["Zelvor_scsynth." ++ ext, "Zelvor_supernova." ++ ext,
			"Classes/Zelvor.sc", "HelpSource/Classes/Zelvor.schelp", "LICENSE", "README.md"];
	}

	install { |prefix|
		^this.class.shell("% --install % --prefix %".format(this.class.env("ZELVOR_CMAKE").shellQuote,
			this.class.env("ZELVOR_BUILD_DIR").shellQuote, prefix.shellQuote))
	}

	// Every file below `dir`, as paths relative to it, sorted.
	filesBelow { |dir|
		var listing = this.class.shell("cd % && find . -type f | sort".format(dir.shellQuote))[\log];
		^listing.split(Char.nl).reject(_.isEmpty).collect { |path| path.drop(2) }
	}

	sameContent { |a, b|
		^File.exists(a) and: { File.exists(b) } and: { File.readAllString(a) == File.readAllString(b) }
	}

	checkInstalled { |folder, what|
		var source = this.class.sourceDir, version = this.class.env("ZELVOR_VERSION");
		var help = folder +/+ "HelpSource/Classes/Zelvor.schelp", readme = folder +/+ "README.md";
		this.assertEquals(this.filesBelow(folder), files.copy.sort,
			"% leaves exactly the six files in Zelvor/".format(what));
		this.assert(this.sameContent(folder +/+ "Classes/Zelvor.sc", source +/+ "sc/Zelvor.sc"),
			"% installs the project's class file".format(what));
		this.assert(this.sameContent(folder +/+ "LICENSE", source +/+ "LICENSE"),
			"% installs the project's LICENSE".format(what));
		// the help page as written, with the version from CMakeLists.txt filled in
		this.assert(File.exists(help) and: {
			File.readAllString(help) == File.readAllString(source +/+ "sc/HelpSource/Classes/Zelvor.schelp")
				.replace("@PROJECT_VERSION@", version)
		}, "% installs the project's help file, with its version %".format(what, version));
		this.assert(File.exists(help) and: { File.readAllString(help).contains("Zelvor " ++ version ++ ".") },
			"% installs a help page that names version %".format(what, version));
		this.assert(File.exists(readme) and: { File.readAllString(readme).beginsWith("# Zelvor " ++ version ++ "\n") },
			"% installs a README that names version %".format(what, version));
	}

	test_install_into_a_new_prefix_and_load_from_it {
		var prefix = this.class.workDir +/+ "no/such/prefix";
		var folder = prefix +/+ "Zelvor";
		var result;
		this.assert(File.exists(prefix).not, "the prefix does not exist beforehand");
		result = this.install(prefix);
		this.assert(result[\code] == 0, "the install succeeds", details: result[\log]);
		this.checkInstalled(folder, "an install into a new prefix");

		// each server takes its own library from the folder and skips the other's in silence
		[\scsynth, \supernova].do { |server|
			var out = this.renderClean(SynthDef(("zelvor_installed_" ++ server).asSymbol, {
				Out.ar(0, Zelvor.ar(375))
			}), 0.02, 1, server, folder)[0];
			var error = this.class.maxError(out, 960.collect { |k| cos(2pi * 375 * (k + 1) / 48000) });
			this.assert(error < 1e-6, "% plays Zelvor from the installed folder".format(server),
				details: "largest difference %".format(error));
		};
	}

	test_second_install_replaces_the_first {
		var prefix = this.class.workDir +/+ "again";
		var folder = prefix +/+ "Zelvor";
		var result, file;
		this.install(prefix);
		// leftovers of an older install, and a damaged class file
		File.mkdir(folder +/+ "old");
		[folder +/+ "old/stale.txt", folder +/+ "Classes/ZelvorOld.sc", folder +/+ "Classes/Zelvor.sc"].do { |path|
			file = File(path, "w");
			file.write("// left over\n");
			file.close;
		};
		result = this.install(prefix);
		this.assert(result[\code] == 0, "the second install succeeds", details: result[\log]);
		this.checkInstalled(folder, "an install over an earlier one");
	}

	// The default prefix is decided when the build tree is configured: configure a throwaway
	// tree with a made-up HOME and XDG_DATA_HOME and read the prefix back from its cache.
	test_default_prefix_is_the_user_extensions_folder {
		var cases = [
			["with XDG_DATA_HOME", "XDG_DATA_HOME=%/xdg".format(this.class.workDir), "xdg/SuperCollider/Extensions"],
			["without XDG_DATA_HOME", "-u XDG_DATA_HOME", "home/.local/share/SuperCollider/Extensions"]
		];
		if(thisProcess.platform.name != \linux) { ^this };
		cases.do { |case, i|
			var label, env, expected, tree, result, cache;
			#label, env, expected = case;
			tree = this.class.workDir +/+ "tree%".format(i);
			result = this.class.shell("env % HOME=%/home % -S % -B % -DZELVOR_TESTS=OFF".format(
				env, this.class.workDir.shellQuote, this.class.env("ZELVOR_CMAKE").shellQuote,
				this.class.sourceDir.shellQuote, tree.shellQuote));
			this.assert(result[\code] == 0, "a fresh tree configures (%)".format(label), details: result[\log]);
			cache = File.exists(tree +/+ "CMakeCache.txt").if({ File.readAllString(tree +/+ "CMakeCache.txt") }, { "" });
			this.assert(cache.contains("CMAKE_INSTALL_PREFIX:PATH=" ++ (this.class.workDir +/+ expected) ++ "\n"),
				"the default prefix is the user's Extensions folder (%)".format(label),
				details: cache.split(Char.nl).select(_.beginsWith("CMAKE_INSTALL_PREFIX")));
		};
	}
}
