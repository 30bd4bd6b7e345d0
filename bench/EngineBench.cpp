// Cost of the engine per stereo frame at 48 kHz, for the default settings and
// for the heaviest realistic settings, at blocks of 64 and 512 samples.
//
//   murmora_bench                      Google Benchmark run; counters ns_per_frame
//                                      (CPU time per stereo frame) and pct_core
//                                      (share of one core needed at 48 kHz).
//   murmora_bench --fixed-run=CASE:N   processes N frames of CASE (default or
//                                      worst) in blocks of 512, prints a checksum
//                                      and a hash of every output sample, and
//                                      exits (several such arguments run one
//                                      after the other); run it under valgrind
//                                      --tool=callgrind for two values of N and
//                                      divide the difference in instructions by
//                                      the difference in frames.

#include "EngineSettings.h"
#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

// Two seconds of programme-like input: decaying noise bursts over a quiet bed.
std::vector<float> makeInput (int channel)
{
    const int length = static_cast<int> (2 * kRate);
    std::vector<float> input (static_cast<size_t> (length));
    murmora::test::NoiseSource source (12345u + static_cast<std::uint32_t> (channel) * 777u);

    for (int i = 0; i < length; ++i)
    {
        const float noise = source.next();
        const float burst = std::exp (-static_cast<float> (i % 12000) / 2000.0f);
        input[static_cast<size_t> (i)] = noise * (0.05f + 0.5f * burst);
    }

    return input;
}

// An engine fed block by block like a host would, with its transport.
class Session
{
public:
    Session (const murmora::EngineParameters& p, bool playingHost, int block)
        : parameters (p), blockSize (block), sourceL (makeInput (0)), sourceR (makeInput (1)),
          left (static_cast<size_t> (block)), right (static_cast<size_t> (block))
    {
        frame.prepare (kRate, blockSize, parameters);
        transport.hasTempo = playingHost;
        transport.tempoBpm = 120.0;
        transport.hasBeatPosition = playingHost;
        transport.isPlaying = playingHost;
    }

    void runBlock()
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[static_cast<size_t> (i)] = sourceL[readPosition];
            right[static_cast<size_t> (i)] = sourceR[readPosition];
            if (++readPosition == sourceL.size())
                readPosition = 0;
        }

        frame.process (left.data(), right.data(), blockSize, parameters, transport);
        transport.beatPosition += blockSize * 120.0 / (kRate * 60.0);
    }

    float firstSample() const { return left[0]; }
    const float* data() const { return left.data(); }

    void hashOutput (murmora::test::SampleHash& hash) const { hash.add (left.data(), right.data(), blockSize); }

private:
    murmora::EngineParameters parameters;
    int blockSize;
    std::vector<float> sourceL, sourceR, left, right;
    murmora::EngineFrame frame;
    murmora::HostTransport transport;
    size_t readPosition = 0;
};

void runEngine (benchmark::State& state, const murmora::EngineParameters& parameters, bool playing)
{
    const int blockSize = static_cast<int> (state.range (0));
    Session session (parameters, playing, blockSize);
    std::int64_t frames = 0;

    const std::clock_t start = std::clock();
    for (auto _ : state)
    {
        session.runBlock();
        benchmark::DoNotOptimize (session.data());
        benchmark::ClobberMemory();
        frames += blockSize;
    }
    const double seconds = static_cast<double> (std::clock() - start) / CLOCKS_PER_SEC;

    const double nsPerFrame = seconds * 1.0e9 / static_cast<double> (frames);
    state.counters["ns_per_frame"] = nsPerFrame;
    state.counters["pct_core"] = nsPerFrame * 1.0e-9 * kRate * 100.0;
    state.SetItemsProcessed (frames);
}

void BM_DefaultParameters (benchmark::State& state)
{
    runEngine (state, murmora::EngineParameters {}, false);
}

void BM_WorstCase (benchmark::State& state)
{
    runEngine (state, murmora::test::heaviestParameters(), true);
}

// --fixed-run=default:N or --fixed-run=worst:N
bool fixedRun (const char* argument)
{
    const char* prefix = "--fixed-run=";
    if (std::strncmp (argument, prefix, std::strlen (prefix)) != 0)
        return false;

    const std::string request (argument + std::strlen (prefix));
    const size_t colon = request.find (':');
    const std::string which = request.substr (0, colon);
    const long frames = colon == std::string::npos ? 48000L : std::atol (request.c_str() + colon + 1);
    const bool worst = which == "worst";

    Session session (worst ? murmora::test::heaviestParameters() : murmora::EngineParameters {}, worst, 512);
    double sum = 0.0;
    murmora::test::SampleHash hash;
    for (long done = 0; done < frames; done += 512)
    {
        session.runBlock();
        sum += session.firstSample();
        session.hashOutput (hash);
    }
    std::printf ("%s: %ld frames, checksum %.17g, hash %016llx\n", worst ? "worst" : "default", frames, sum,
                 static_cast<unsigned long long> (hash.value()));
    return true;
}
} // namespace

BENCHMARK (BM_DefaultParameters)->Arg (64)->Arg (512)->MinTime (1.0);
BENCHMARK (BM_WorstCase)->Arg (64)->Arg (512)->MinTime (1.0);

int main (int argc, char** argv)
{
    bool ranFixed = false;
    for (int i = 1; i < argc; ++i)
        ranFixed = fixedRun (argv[i]) || ranFixed;
    if (ranFixed)
        return 0;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
