// Stand-in declaration of the unit for the benchmark's scores, used only when the
// project's own class file is not there. Inputs in the server's order.
Zelvor : PureUGen {
    *ar { |freq = 440, clip = 0, skew = 0, sync = 0, minSweep = 10, initPhase = 0|
        ^this.multiNew('audio', freq, clip, skew, sync, minSweep, initPhase)
    }
    *kr { |freq = 440, clip = 0, skew = 0, sync = 0, minSweep = 10, initPhase = 0|
        ^this.multiNew('control', freq, clip, skew, sync, minSweep, initPhase)
    }
}
