// Renders what the host layer gives for the instances of a server score: the same
// input streams, block size, sample rate and rates, fed the way the servers feed them.
//
//   zelvor_render_host <plug-in library> <job file> <output file>
//
// Job file (little-endian): "ZRJ1", float64 sample rate, int32 block size, int32
// blocks, int32 instances; per instance int32 control-rate unit, int32 output shares
// the sync buffer, uint32 seed, int32 rate of each of the 6 inputs (0 scalar,
// 1 control, 2 audio), then per input an int32 count and that many float32 values:
// audio blocks * block size samples, control one value per block, scalar one value.
// Output: per instance the constructor's output sample, then every rendered value
// (blocks * block size samples for an audio-rate unit, one per block otherwise).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Host.h"

namespace {

class Reader {
public:
    explicit Reader(const char* path): f_(std::fopen(path, "rb")) {
        if (!f_)
            throw std::runtime_error(std::string("cannot open job file ") + path);
    }
    ~Reader() { std::fclose(f_); }
    template <typename T> T get() {
        T v;
        if (std::fread(&v, sizeof v, 1, f_) != 1)
            throw std::runtime_error("job file ends early");
        return v;
    }
    void getFloats(std::vector<float>& out, size_t n) {
        out.resize(n);
        if (n && std::fread(out.data(), sizeof(float), n, f_) != n)
            throw std::runtime_error("job file ends early");
    }
    bool atEnd() { return std::fgetc(f_) == EOF; }

private:
    std::FILE* f_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <plug-in library> <job file> <output file>\n", argv[0]);
        return 2;
    }
    host::serversFloatMode();
    try {
        host::Plugin plugin(argv[1]);
        const host::Registered registered = host::registeredBy(plugin);

        Reader job(argv[2]);
        if (job.get<uint32_t>() != 0x314a525a) // "ZRJ1"
            throw std::runtime_error("not a job file");
        const double sampleRate = job.get<double>();
        const int blockSize = job.get<int32_t>();
        const int blocks = job.get<int32_t>();
        const int instances = job.get<int32_t>();
        if (blockSize < 1 || blockSize > 4096 || blocks < 1 || instances < 0)
            throw std::runtime_error("bad job header");

        std::vector<float> out;
        for (int n = 0; n < instances; ++n) {
            host::UnitConfig config;
            config.sampleRate = sampleRate;
            config.blockSize = blockSize;
            config.controlRateUnit = job.get<int32_t>() != 0;
            config.shareSyncWithOutput = job.get<int32_t>() != 0;
            config.seed = job.get<uint32_t>();
            for (auto& rate : config.rates) {
                int r = job.get<int32_t>();
                if (r < 0 || r > 2)
                    throw std::runtime_error("bad input rate");
                rate = static_cast<host::InRate>(r);
            }
            std::vector<float> streams[6];
            for (int k = 0; k < 6; ++k) {
                const int32_t count = job.get<int32_t>();
                const size_t want = config.rates[k] == host::InRate::Audio ? size_t(blocks) * blockSize
                    : config.rates[k] == host::InRate::Control ? size_t(blocks) : 1;
                if (count < 0 || size_t(count) != want)
                    throw std::runtime_error("input " + std::to_string(k) + " of instance " + std::to_string(n)
                                             + " has the wrong length");
                job.getFloats(streams[k], want);
            }

            host::TestUnit unit(config, registered);
            // The constructor sees sample 0 of each audio input's first block and the
            // first block's value of every other input.
            for (int k = 0; k < 6; ++k)
                unit.in(k)[0] = streams[k][0];
            unit.construct();
            out.push_back(unit.constructorOutput());

            const int n_out = config.controlRateUnit ? 1 : blockSize;
            for (int j = 0; j < blocks; ++j) {
                for (int k = 0; k < 6; ++k) {
                    switch (config.rates[k]) {
                    case host::InRate::Audio:
                        std::memcpy(unit.in(k), &streams[k][size_t(j) * blockSize], blockSize * sizeof(float));
                        break;
                    case host::InRate::Control:
                        unit.in(k)[0] = streams[k][j];
                        break;
                    case host::InRate::Scalar:
                        break;
                    }
                }
                unit.run(n_out);
                if (!unit.guardsIntact())
                    throw std::runtime_error("instance " + std::to_string(n) + " wrote outside its block");
                out.insert(out.end(), unit.out(), unit.out() + n_out);
            }
        }
        if (!job.atEnd())
            throw std::runtime_error("trailing bytes in the job file");

        std::FILE* f = std::fopen(argv[3], "wb");
        if (!f || std::fwrite(out.data(), sizeof(float), out.size(), f) != out.size() || std::fclose(f) != 0)
            throw std::runtime_error(std::string("cannot write ") + argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelvor_render_host: %s\n", e.what());
        return 1;
    }
    return 0;
}
