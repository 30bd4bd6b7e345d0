// Cost of the engine per stereo frame at 48 kHz, for the default settings and
// for the heaviest realistic settings, at blocks of 64 and 512 samples; and,
// at blocks of 512, for automation that keeps the controls gliding and for
// FREEZE closing and opening every half second.
//
//   murmora_bench                      Google Benchmark run; counters ns_per_frame
//                                      (CPU time per stereo frame) and pct_core
//                                      (share of one core needed at 48 kHz).
//   murmora_bench --fixed-run=CASE:N   processes N frames of CASE (default,
//                                      worst, automated or freezing) in blocks of 512, prints a checksum
//                                      and a hash of every output sample, and
//                                      exits (several such arguments run one
//                                      after the other); run it under valgrind
//                                      --tool=callgrind for two values of N and
//                                      divide the difference in instructions by
//                                      the difference in frames.

#include "EngineSettings.h"
#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// The engine form the benchmarks play: the one for this processor, or the
// narrow one with --narrow (as a processor without AVX2 plays it).
murmora::Engine::Form engineForm = murmora::Engine::Form::forThisProcessor;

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

// How a session's parameters move from block to block.
enum class Movement
{
    none,
    automated, // TIME and FEEDBACK moved a little every block: the controls never settle
    freezing   // after a second, FREEZE closes and opens every half second
};

// An engine fed block by block like a host would, with its transport.
class Session
{
public:
    Session (const murmora::EngineParameters& p, bool playingHost, int block, Movement moving = Movement::none)
        : parameters (p), movement (moving), blockSize (block), sourceL (makeInput (0)), sourceR (makeInput (1)),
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

        move();
        frame.process (left.data(), right.data(), blockSize, parameters, transport);
        transport.beatPosition += blockSize * 120.0 / (kRate * 60.0);
        ++blocksRun;
    }

    float firstSample() const { return left[0]; }
    const float* data() const { return left.data(); }

    void hashOutput (murmora::test::SampleHash& hash) const { hash.add (left.data(), right.data(), blockSize); }

private:
    void move()
    {
        using murmora::ParameterIndex;
        const double seconds = blocksRun * blockSize / kRate;

        if (movement == Movement::automated)
        {
            parameters[ParameterIndex::time] = static_cast<float> (450.0 + 50.0 * std::sin (seconds * 3.0));
            parameters[ParameterIndex::feedback] = static_cast<float> (60.0 + 20.0 * std::sin (seconds * 5.0));
        }
        else if (movement == Movement::freezing)
        {
            parameters[ParameterIndex::freeze] = seconds >= 1.0 && static_cast<long> (seconds * 2.0) % 2 == 0 ? 1.0f : 0.0f;
        }
    }

    murmora::EngineParameters parameters;
    Movement movement;
    long blocksRun = 0;
    int blockSize;
    std::vector<float> sourceL, sourceR, left, right;
    murmora::Engine frame { engineForm };
    murmora::HostTransport transport;
    size_t readPosition = 0;
};

void runEngine (benchmark::State& state, const murmora::EngineParameters& parameters, bool playing,
                Movement movement = Movement::none)
{
    const int blockSize = static_cast<int> (state.range (0));
    Session session (parameters, playing, blockSize, movement);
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

void BM_Automated (benchmark::State& state)
{
    runEngine (state, murmora::EngineParameters {}, false, Movement::automated);
}

void BM_Freezing (benchmark::State& state)
{
    runEngine (state, murmora::test::heaviestParameters(), true, Movement::freezing);
}

// --fixed-run=CASE:N
bool fixedRun (const char* argument)
{
    const char* prefix = "--fixed-run=";
    if (std::strncmp (argument, prefix, std::strlen (prefix)) != 0)
        return false;

    const std::string request (argument + std::strlen (prefix));
    const size_t colon = request.find (':');
    const std::string which = request.substr (0, colon);
    const long frames = colon == std::string::npos ? 48000L : std::atol (request.c_str() + colon + 1);
    const bool automated = which == "automated", freezing = which == "freezing";
    const bool heaviest = which == "worst" || freezing;
    const Movement movement = automated ? Movement::automated : (freezing ? Movement::freezing : Movement::none);

    Session session (heaviest ? murmora::test::heaviestParameters() : murmora::EngineParameters {}, heaviest, 512, movement);
    double sum = 0.0;
    murmora::test::SampleHash hash;
    for (long done = 0; done < frames; done += 512)
    {
        session.runBlock();
        sum += session.firstSample();
        session.hashOutput (hash);
    }
    std::printf ("%s: %ld frames, checksum %.17g, hash %016llx\n", which.c_str(), frames, sum,
                 static_cast<unsigned long long> (hash.value()));
    return true;
}
} // namespace

BENCHMARK (BM_DefaultParameters)->Arg (64)->Arg (512)->MinTime (1.0);
BENCHMARK (BM_WorstCase)->Arg (64)->Arg (512)->MinTime (1.0);
BENCHMARK (BM_Automated)->Arg (512)->MinTime (1.0);
BENCHMARK (BM_Freezing)->Arg (512)->MinTime (1.0);

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--narrow") == 0)
        {
            engineForm = murmora::Engine::Form::narrow;
            std::copy (argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }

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
