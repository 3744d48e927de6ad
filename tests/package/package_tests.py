#!/usr/bin/python3
"""The packages that cpack built, checked as a user or a packager meets them.

    package_tests.py CASE --packages DIR --source DIR --version V --platform P --deb-arch A
        [--suffix .so|.scx] [--renderer PATH --server scsynth|supernova] [--workdir DIR]

Cases:
    zip_contents     the zip holds exactly the installed Zelvor/ folder
    deb_contents     the .deb's fields, files, copyright and changelog
    deb_install      dpkg installs it into a throwaway root (as root; otherwise it is
                     extracted with dpkg-deb -x) and removes it again without a trace
    lintian          no errors from Debian's lintian (skipped, exit 77, without lintian)
    zip_server       the zip unpacked into a fresh Extensions folder: --server loads the
                     unit from there and renders what the host layer gives
    deb_server       the same from the .deb's Extensions folder
"""

import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_TESTS = os.path.join(HERE, "..", "server", "server_tests.py")
EXTENSIONS = "usr/share/SuperCollider/Extensions"
SKIP = 77



def folder_files(suffix):
    """The installed folder, as cmake/Install.cmake lays it out."""
    return ["Classes/Zelvor.sc", "HelpSource/Classes/Zelvor.schelp", "LICENSE", "README.md",
            "Zelvor_scsynth" + suffix, "Zelvor_supernova" + suffix]


def deb_files(suffix):
    """The .deb: the folder without LICENSE and README (Debian's copyright and changelog instead)."""
    return sorted([EXTENSIONS + "/Zelvor/" + f for f in folder_files(suffix) if f not in ("LICENSE", "README.md")] +
                  ["usr/share/doc/zelvor/changelog.gz", "usr/share/doc/zelvor/copyright",
                   "usr/share/lintian/overrides/zelvor"])


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(command, **kw):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def files_below(root):
    found = []
    for dirpath, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(dirpath, name), root))
    return sorted(found)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


class Packages:
    def __init__(self, args):
        self.args = args
        self.zip = os.path.join(args.packages, "Zelvor-%s-%s.zip" % (args.version, args.platform))
        self.deb = os.path.join(args.packages, "zelvor_%s_%s.deb" % (args.version, args.deb_arch))

    def need(self, path):
        check(os.path.isfile(path), "no package %s (in %s: %s)" % (
            os.path.basename(path), self.args.packages,
            ", ".join(sorted(os.listdir(self.args.packages))) if os.path.isdir(self.args.packages) else "missing"))
        return path

    def unzip(self, into):
        """The zip unpacked into a fresh Extensions folder, as a user does."""
        with zipfile.ZipFile(self.need(self.zip)) as z:
            z.extractall(into)
        return into

    def extract_deb(self, root):
        result = run(["dpkg-deb", "-x", self.need(self.deb), root])
        check(result.returncode == 0, "dpkg-deb -x failed:\n" + result.stdout)
        return os.path.join(root, EXTENSIONS)

    def check_folder(self, folder, what):
        """The plug-in's own files in an unpacked Zelvor/ folder, against the source."""
        src = self.args.source
        check(read(os.path.join(folder, "Classes/Zelvor.sc")) == read(os.path.join(src, "sc/Zelvor.sc")),
              "%s: Classes/Zelvor.sc is not the project's class file" % what)
        help_page = read(os.path.join(folder, "HelpSource/Classes/Zelvor.schelp"))
        expected = read(os.path.join(src, "sc/HelpSource/Classes/Zelvor.schelp")).replace(
            "@PROJECT_VERSION@", self.args.version)
        check(help_page == expected, "%s: the help page is not the project's with version %s" % (
            what, self.args.version))


def case_zip_contents(p, work):
    with zipfile.ZipFile(p.need(p.zip)) as z:
        names = z.namelist()
        bad = z.testzip()
    check(bad is None, "the zip is damaged at %s" % bad)
    files = sorted(n for n in names if not n.endswith("/"))
    expected = folder_files(p.args.suffix)
    check(files == sorted("Zelvor/" + f for f in expected),
          "the zip must hold exactly Zelvor/ with %s; it holds %s" % (", ".join(expected), ", ".join(files)))
    check(len(names) == len(set(names)), "the zip names an entry twice: %s" % names)
    ext = p.unzip(os.path.join(work, "Extensions"))
    folder = os.path.join(ext, "Zelvor")
    p.check_folder(folder, "the zip")
    check(read(os.path.join(folder, "LICENSE")) == read(os.path.join(p.args.source, "LICENSE")),
          "the zip's LICENSE is not the project's")
    readme = read(os.path.join(folder, "README.md"))
    check(readme.startswith("# Zelvor %s\n" % p.args.version), "the zip's README does not start with "
          "'# Zelvor %s':\n%s" % (p.args.version, readme[:200]))
    check("GPL-3.0-or-later" in readme and "Extensions" in readme,
          "the zip's README says neither the licence nor where the folder goes")


def case_deb_contents(p, work):
    deb = p.need(p.deb)
    fields = {}
    for name in ("Package", "Version", "Architecture", "Depends", "Maintainer", "Section", "Description"):
        result = run(["dpkg-deb", "-f", deb, name])
        check(result.returncode == 0, "dpkg-deb -f %s failed:\n%s" % (name, result.stdout))
        fields[name] = result.stdout.strip()
    expected = {"Package": "zelvor", "Version": p.args.version, "Architecture": p.args.deb_arch,
                "Section": "sound"}
    for name, value in expected.items():
        check(fields[name] == value, "the .deb's %s is %r, not %r" % (name, fields[name], value))
    depends = [d.strip().split()[0] for d in fields["Depends"].split(",")]
    check("supercollider-server" in depends and "libc6" in depends,
          "the .deb must depend on supercollider-server and libc6: Depends: %s" % fields["Depends"])
    check("@" in fields["Maintainer"], "the .deb has no maintainer address: %r" % fields["Maintainer"])
    synopsis, _, long_text = fields["Description"].partition("\n")
    check(0 < len(synopsis) < 80 and len(long_text.split()) > 20,
          "the .deb needs a synopsis under 80 characters and a long description:\n%s" % fields["Description"])

    root = os.path.join(work, "root")
    p.extract_deb(root)
    expected = deb_files(p.args.suffix)
    check(files_below(root) == expected, "the .deb must install exactly\n  %s\nit installs\n  %s" % (
        "\n  ".join(expected), "\n  ".join(files_below(root))))
    p.check_folder(os.path.join(root, EXTENSIONS, "Zelvor"), "the .deb")

    copyright_text = read(os.path.join(root, "usr/share/doc/zelvor/copyright"))
    check(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
          "the copyright file is not in Debian's machine-readable format")
    for needed in ("Files: *", "License: GPL-3+", "/usr/share/common-licenses/GPL-3"):
        check(needed in copyright_text, "the copyright file lacks %r" % needed)
    changelog = os.path.join(work, "changelog")
    with open(changelog, "wb") as f:
        f.write(gzip.decompress(read(os.path.join(root, "usr/share/doc/zelvor/changelog.gz"), "rb")))
    parsed = run(["dpkg-parsechangelog", "-l", changelog, "-S", "Version"])
    check(parsed.returncode == 0 and parsed.stdout.strip() == p.args.version,
          "the Debian changelog does not parse to version %s:\n%s" % (p.args.version, parsed.stdout))


def dependency_status(deb):
    """The dpkg status entries of the installed packages that the .deb depends on."""
    depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
    names = [d.strip().split()[0] for d in depends.split(",") if d.strip()]
    result = run(["dpkg-query", "-s"] + names)
    check(result.returncode == 0, "dependencies of the .deb are not installed here:\n" + result.stdout)
    return result.stdout


def case_deb_install(p, work):
    deb = p.need(p.deb)
    root = os.path.join(work, "root")
    if os.geteuid() != 0:
        # dpkg needs root even for a throwaway root; what it would unpack is checked instead
        print("not root: extracting with dpkg-deb -x instead of installing with dpkg")
        ext = p.extract_deb(root)
        check(files_below(os.path.join(ext, "Zelvor")) == sorted(
            f for f in folder_files(p.args.suffix) if f not in ("LICENSE", "README.md")),
            "the .deb's folder is incomplete")
        return
    admin = os.path.join(root, "var/lib/dpkg")
    for sub in ("updates", "info", "triggers"):
        os.makedirs(os.path.join(admin, sub))
    status = os.path.join(admin, "status")
    dpkg = ["dpkg", "--instdir=" + root, "--admindir=" + admin, "--log=" + os.path.join(work, "dpkg.log"),
            "--force-script-chrootless", "--no-triggers"]

    # with none of its dependencies installed, dpkg refuses it
    open(status, "w").close()
    refused = run(dpkg + ["-i", deb])
    check(refused.returncode != 0 and "supercollider-server" in refused.stdout,
          "dpkg installed the .deb without supercollider-server:\n" + refused.stdout)
    shutil.rmtree(os.path.join(root, "usr"), ignore_errors=True)
    run(dpkg + ["--purge", "zelvor"])

    # with this machine's entries for them, it installs, and removes without a trace
    with open(status, "w") as f:
        f.write(dependency_status(deb))
    installed = run(dpkg + ["-i", deb])
    check(installed.returncode == 0, "dpkg -i failed:\n" + installed.stdout)
    listed = run(dpkg + ["-L", "zelvor"]).stdout.split()
    expected = deb_files(p.args.suffix)
    check(sorted(f[1:] for f in listed if os.path.isfile(os.path.join(root, f[1:]))) == expected,
          "dpkg -L lists other files than the package's:\n" + "\n".join(listed))
    check(files_below(os.path.join(root, "usr")) == [f[4:] for f in expected],
          "the install left other files than the package's under usr/")
    p.check_folder(os.path.join(root, EXTENSIONS, "Zelvor"), "the installed .deb")
    removed = run(dpkg + ["--purge", "zelvor"])
    check(removed.returncode == 0, "dpkg --purge failed:\n" + removed.stdout)
    left = files_below(os.path.join(root, "usr")) if os.path.isdir(os.path.join(root, "usr")) else []
    check(not left, "dpkg --purge left files behind: %s" % left)
    check(not os.path.exists(os.path.join(root, EXTENSIONS, "Zelvor")), "dpkg --purge left the Zelvor folder")


def case_lintian(p, work):
    lintian = shutil.which("lintian")
    if not lintian:
        print("lintian is not installed (scripts/install-deps.sh installs it): not checked")
        return SKIP
    result = run([lintian, "--fail-on", "error", "--display-info", p.need(p.deb)])
    print(result.stdout)
    check(result.returncode == 0, "lintian reports errors for the .deb:\n" + result.stdout)


def server_case(kind):
    def test(p, work):
        check(p.args.renderer and p.args.server, "give --renderer and --server")
        if kind == "zip":
            ext = p.unzip(os.path.join(work, "Extensions"))
        else:
            ext = p.extract_deb(os.path.join(work, "root"))
        # the loader test of the server tests, with the folder as a user's Extensions folder:
        # the server loads its own library from it, says nothing about either, and every
        # sample equals the host layer's with that library
        result = run([sys.executable, SERVER_TESTS, "--case", "loads_own_library", "--server", p.args.server,
                      "--extensions", ext, "--renderer", p.args.renderer,
                      "--workdir", os.path.join(work, "server")])
        print(result.stdout)
        check(result.returncode == 0, "%s did not play the unit from the %s's folder" % (p.args.server, kind))
    return test


CASES = {
    "zip_contents": case_zip_contents,
    "deb_contents": case_deb_contents,
    "deb_install": case_deb_install,
    "lintian": case_lintian,
    "zip_server": server_case("zip"),
    "deb_server": server_case("deb"),
}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--packages", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--platform", required=True)
    parser.add_argument("--deb-arch", required=True)
    parser.add_argument("--suffix", default=".so", help="of the libraries (.so, or .scx on Windows)")
    parser.add_argument("--renderer")
    parser.add_argument("--server", choices=["scsynth", "supernova"])
    parser.add_argument("--workdir", help="kept after a failure")
    args = parser.parse_args(argv)
    if args.workdir:
        shutil.rmtree(args.workdir, ignore_errors=True)
        os.makedirs(args.workdir)
        work = args.workdir
    else:
        work = tempfile.mkdtemp(prefix="zelvor-package-")
    try:
        status = CASES[args.case](Packages(args), work)
    except Failure as e:
        print("FAIL %s: %s\nfiles kept in %s" % (args.case, e, work))
        return 1
    print("SKIPPED %s" % args.case if status == SKIP else "PASS %s" % args.case)
    shutil.rmtree(work, ignore_errors=True)
    return status or 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
