"""Running scsynth and supernova in non-real-time mode, and reading what they say.

A server that is missing, that fails to render, or that prints an error, a warning or
a "not installed" makes a run fail with the server's own log in the message. Both
servers exit 0 after most errors (an unknown unit renders silence), so the log is
scanned on every run.
"""

import os
import re
import shutil
import socket
import subprocess
import tempfile

SYSTEM_PLUGINS = "/usr/lib/SuperCollider/plugins"
SERVERS = ("scsynth", "supernova")
LIBRARY = {"scsynth": "Zelvor_scsynth.so", "supernova": "Zelvor_supernova.so"}

# What either server prints when something went wrong: unknown units, plug-in files it
# could not load (API version, dlopen, dlsym, "Problem when loading plugin"), failed
# commands and exceptions.
PROBLEM = re.compile(
    r"error|warning|exception|fail|not installed|not found|mismatch|problem|cannot|couldn't|"
    r"undefined|segmentation|abort|terminate|Zelvor",
    re.IGNORECASE)


class ServerFailure(AssertionError):
    """A server is missing, crashed, rendered nothing or reported a problem."""


def find_server(name):
    path = shutil.which(name) or ("/usr/bin/" + name if os.access("/usr/bin/" + name, os.X_OK) else None)
    if not path:
        raise ServerFailure("%s is not installed (scripts/install-deps.sh installs it); "
                            "the server tests cannot run without it" % name)
    return path


class Release:
    """scsynth of another SuperCollider release: a folder named after the release, holding
    its scsynth and plugins/, the server's own units, which it loads instead of Debian's."""

    def __init__(self, folder):
        self.name = os.path.basename(os.path.normpath(folder))
        self.scsynth = os.path.join(folder, "scsynth")
        self.plugins = os.path.join(folder, "plugins")
        if not (os.access(self.scsynth, os.X_OK) and os.path.isdir(self.plugins)):
            raise ServerFailure("%s holds no scsynth and plugins/" % folder)
        # The folder's name is what the tests claim for it: the server must say the same.
        version = subprocess.run([self.scsynth, "-v"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 timeout=30).stdout.decode("utf-8", "replace")
        if not version.startswith("scsynth %s " % self.name):
            raise ServerFailure("%s is not release %s: it says %r" % (self.scsynth, self.name, version))


def problems(log):
    """Lines of a server log that report a problem."""
    return [line for line in log.splitlines() if PROBLEM.search(line)]


def plugin_folder(libraries, parent):
    """A fresh folder holding copies of the given built libraries, and nothing else."""
    folder = tempfile.mkdtemp(prefix="plugins-", dir=parent)
    for lib in libraries:
        shutil.copy2(lib, os.path.join(folder, os.path.basename(lib)))
    return folder


class Result:
    def __init__(self, server, command, returncode, log, output):
        self.server = server
        self.command = command
        self.returncode = returncode
        self.log = log
        self.output = output  # path of the rendered file, or None

    def describe(self):
        return "%s exited %s\ncommand: %s\n--- server log ---\n%s--- end of log ---" % (
            self.server, self.returncode, " ".join(self.command), self.log)


def run(server, score_path, output_path, plugin_dirs, sample_rate, block_size, out_channels,
        in_channels=0, input_path=None, timeout=120, check_log=True, release=None):
    """Renders a score; raises ServerFailure unless the server rendered cleanly. With a
    Release, its scsynth renders, with its own units."""
    if release and server != "scsynth":
        raise ValueError("a release holds scsynth only")
    exe = release.scsynth if release else find_server(server)
    command = [exe, "-N", score_path, input_path or "_", output_path, str(int(sample_rate)), "WAV", "float",
               "-o", str(out_channels), "-i", str(in_channels), "-z", str(block_size), "-D", "0",
               "-U", ":".join(list(plugin_dirs) + [release.plugins if release else SYSTEM_PLUGINS])]
    port_holder = None
    if server == "supernova":
        # supernova names its shared memory after the UDP port even in NRT mode, so
        # runs in parallel need ports of their own. Holding the port bound while the
        # server runs keeps every other test process from being handed it (supernova
        # itself opens no socket in NRT mode).
        port_holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        port_holder.bind(("127.0.0.1", 0))
        command += ["-u", str(port_holder.getsockname()[1])]
    if os.path.exists(output_path):
        os.remove(output_path)
    try:
        proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout,
                              env={k: v for k, v in os.environ.items() if k != "SC_PLUGIN_PATH"})
        log = proc.stdout.decode("utf-8", "replace")
        returncode = proc.returncode
    except subprocess.TimeoutExpired as e:
        log = (e.stdout or b"").decode("utf-8", "replace") + "\n(killed after %d s)\n" % timeout
        returncode = "timeout"
    finally:
        if port_holder:
            port_holder.close()
    result = Result(server, command, returncode, log, output_path if os.path.exists(output_path) else None)
    if returncode != 0:
        raise ServerFailure("render failed\n" + result.describe())
    if result.output is None:
        raise ServerFailure("the server wrote no output file\n" + result.describe())
    if check_log and problems(log):
        raise ServerFailure("the server reported problems:\n  " + "\n  ".join(problems(log)) + "\n"
                            + result.describe())
    return result
