#!/usr/bin/python3
"""The real-time benchmark's client (scripts/bench-realtime.sh starts the servers): K
instances of each case of score.py played by a real-time scsynth, one case at a time,
in shuffled order for several rounds, the server's own average CPU load read from its
/status replies while each plays. Prints per case the median load in per cent of a core,
that load less the empty graph's (the K outputs summed without an oscillator: the
oscillators' own share), and that share against Pulse's. (SinOsc's share, about 1 per cent
for 300 instances, is too small beside the readings' spread to divide by.)

usage: realtime.py PORT K SECONDS ROUNDS [CASE ...]   (default: the references and every Zelvor case)

Environment: ZR_JACK_LOG (the JACK server's log, to tell the cases it overran), ZR_RATE
and ZR_BLOCK (its sample rate and period), ZR_VERBOSE (every reading, on stderr).
"""

import os
import socket
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
import score  # noqa: E402
from tools.sc import osc, synthdef  # noqa: E402

REFERENCES = ["empty", "SinOsc", "Pulse", "sinVibrato"]


class Server:
    def __init__(self, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.settimeout(2.0)
        self.address = ("127.0.0.1", port)

    def send(self, address, *args):
        self.sock.sendto(osc.message(address, *args), self.address)

    def reply(self, wanted):
        """The arguments of the next reply with the address wanted (others are dropped)."""
        while True:
            data, _ = self.sock.recvfrom(65536)
            address, args = osc.parse_message(data)
            if address == wanted:
                return args
            if address == "/fail":
                raise RuntimeError("server: %s" % args)

    def sync(self):
        self.send("/sync", 1)
        self.reply("/synced")

    def load(self):
        """The server's average CPU load, per cent (the sixth argument of /status.reply)."""
        self.send("/status")
        return self.reply("/status.reply")[5]


def xruns(log):
    """How many overruns the JACK server has logged so far (none known without its log)."""
    if not log:
        return 0
    with open(log, errors="replace") as f:
        return sum("XRun" in line for line in f)


def main():
    port, k, seconds, rounds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    names = sys.argv[5:] or REFERENCES + [n for n in score.CASES if "_" in n]
    missing = [n for n in names if n not in score.CASES]
    if missing:
        sys.exit("realtime.py: no such case: %s" % " ".join(missing))
    names = list(dict.fromkeys(["empty", "SinOsc", "Pulse"] + names))

    server = Server(port)
    for name in names:  # (the server runs two outputs and no inputs: bus 2 is private)
        server.send("/d_recv", synthdef.file_bytes([score.case_def(name, k, "zr_")]))
        server.reply("/done")

    # ZR_JACK_LOG: the JACK server's log, where it reports each period the server missed.
    # A case that makes it miss more than one in twenty has no load worth reading (the
    # server falls behind); a few now and then are the machine's other work, or the
    # server catching up after a case that overran.
    log = os.environ.get("ZR_JACK_LOG")
    periods = rounds * seconds * float(os.environ.get("ZR_RATE", "48000")) / int(os.environ.get("ZR_BLOCK", "64"))
    loads = {name: [] for name in names}
    overruns = {name: 0 for name in names}
    node = 2000
    for name in score.shuffled_rounds(names, rounds, 11):
        server.send("/s_new", "zr_" + name, node, 1, 0)
        server.sync()
        time.sleep(1.5)  # the load the server reports is averaged over its last periods
        missed = xruns(log)
        end = time.monotonic() + seconds
        readings = []
        while time.monotonic() < end:
            time.sleep(0.2)
            readings.append(server.load())
        loads[name].append(statistics.median(readings))
        overruns[name] += xruns(log) - missed
        if os.environ.get("ZR_VERBOSE"):
            print(name, " ".join("%.1f" % r for r in readings), file=sys.stderr)
        server.send("/n_free", node)
        server.sync()
        node += 1

    empty = statistics.median(loads["empty"])
    pulse = statistics.median(loads["Pulse"]) - empty
    print("%-16s %8s %12s %9s" % ("case", "% CPU", "less empty", "x Pulse"))
    for name in names:
        if overruns[name] > periods / 20:
            print("%-16s %8s   (the server missed %d periods)" % (name, "overrun", overruns[name]))
            continue
        load = statistics.median(loads[name])
        print("%-16s %8.1f %12.1f %9.2f" % (name, load, load - empty, (load - empty) / pulse if pulse > 0 else float("nan")))
    print("(%d instances a case, median of %d rounds)" % (k, rounds))


if __name__ == "__main__":
    main()
