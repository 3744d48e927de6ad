// The help file: it parses, documents the class and every argument of ar and kr in order,
// and every example block compiles.
TestZelvorHelp : ZelvorTest {

	helpPath { ^this.class.sourceDir +/+ "sc/HelpSource/Classes/Zelvor.schelp" }

	// All nodes of a parsed help document with the given id, depth first.
	nodes { |node, id|
		var found = [];
		if(node.id == id) { found = found.add(node) };
		node.children.do { |child| found = found ++ this.nodes(child, id) };
		^found
	}

	test_parses {
		var doc = SCDoc.parseFileFull(this.helpPath);
		var title;
		this.assert(doc.notNil, "the help file parses without errors");
		doc !? {
			title = this.nodes(doc, \TITLE).first;
			this.assertEquals(title !? { title.text }, "Zelvor", "it is the page of the class Zelvor");
			this.assertEquals(this.nodes(doc, \CATEGORIES).first.children.collect(_.text),
				["UGens>Generators>Deterministic"], "it sits with the deterministic generators");
		};
	}

	test_documents_every_argument {
		var doc = SCDoc.parseFileFull(this.helpPath);
		var methods = doc !? { this.nodes(doc, \CMETHOD) } ? [];
		var method, names;
		method = methods.detect { |m|
			this.nodes(m, \METHODNAMES).first.children.collect(_.text) == ["ar", "kr"]
		};
		this.assert(method.notNil, "ar and kr are documented together");
		method !? {
			names = this.nodes(method, \ARGUMENT).collect { |entry| entry.text.asSymbol };
			this.assertEquals(names, Zelvor.class.findMethod(\ar).argNames.as(Array).drop(1),
				"one argument entry per argument of ar and kr, in their order");
			this.assertEquals(names, Zelvor.class.findMethod(\kr).argNames.as(Array).drop(1),
				"kr takes the same arguments");
			this.nodes(method, \ARGUMENT).do { |entry|
				this.assert(entry.children.notEmpty and: { entry.children.first.children.notEmpty },
					"argument % is described".format(entry.text));
			};
		};
	}

	// The browser shows a broken link only as a warning while it indexes.
	test_links_lead_to_classes {
		var doc = SCDoc.parseFileFull(this.helpPath);
		var targets = doc !? {
			this.nodes(doc, \RELATED).first.children.collect(_.text) ++ this.nodes(doc, \LINK).collect(_.text)
		} ? [];
		this.assert(targets.size >= 5, "the page links to related classes", details: targets);
		targets.do { |target|
			var name = target.split($#).first;
			this.assert(name.beginsWith("Classes/") and: { name.drop(8).asSymbol.asClass.notNil },
				"the link % leads to a class".format(target));
		};
	}

	test_examples_compile {
		var doc = SCDoc.parseFileFull(this.helpPath);
		var blocks = doc !? { this.nodes(doc, \CODEBLOCK) } ? [];
		this.assert(blocks.size >= 3, "the page has examples (shapes, modulation, sync)");
		blocks.do { |block, i|
			this.assert(thisProcess.interpreter.compile(block.text).notNil,
				"example block % compiles".format(i + 1), details: block.text);
			this.assert(block.text.contains("Zelvor"), "example block % uses Zelvor".format(i + 1));
		};
		this.assert(blocks.any { |block| block.text.contains("Impulse.ar") }, "an example shows sync");
	}
}
