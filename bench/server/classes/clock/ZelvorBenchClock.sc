// The benchmark's clock unit (bench/probe/Clock.cpp): two audio outputs, whole
// milliseconds and the nanoseconds within them, at the start of every block.
ZelvorBenchClock : MultiOutUGen {
    *ar { ^this.multiNew('audio') }
    init { ^this.initOutputs(2, rate) }
}
