// Cost of the engine per stereo frame at 48 kHz, for the default settings and
// for the heaviest realistic settings, at two block sizes.

#include "engine/EngineFrame.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

murmora::EngineParameters heaviestParameters()
{
    murmora::EngineParameters p;
    p.sync = 1.0f;
    p.division = 3.0f; // 1/4
    p.feedback = 95.0f;
    p.age = 100.0f;
    p.spread = 100.0f;
    p.ageMotion = 100.0f;
    p.octaveLow = 100.0f;
    p.octaveNormal = 100.0f;
    p.octaveHigh = 100.0f;
    return p;
}

// Two seconds of programme-like input: decaying noise bursts over a quiet bed.
std::vector<float> makeInput (int channel)
{
    const int length = static_cast<int> (2 * kRate);
    std::vector<float> input (static_cast<size_t> (length));
    std::uint32_t state = 12345u + static_cast<std::uint32_t> (channel) * 777u;

    for (int i = 0; i < length; ++i)
    {
        state = 1664525u * state + 1013904223u;
        const float noise = static_cast<float> (state >> 8) / 8388607.5f - 1.0f;
        const float burst = std::exp (-static_cast<float> (i % 12000) / 2000.0f);
        input[static_cast<size_t> (i)] = noise * (0.05f + 0.5f * burst);
    }

    return input;
}

void runEngine (benchmark::State& state, const murmora::EngineParameters& parameters, bool playing)
{
    const int blockSize = static_cast<int> (state.range (0));
    const std::vector<float> sourceL = makeInput (0);
    const std::vector<float> sourceR = makeInput (1);
    std::vector<float> left (static_cast<size_t> (blockSize)), right (static_cast<size_t> (blockSize));

    murmora::EngineFrame frame;
    frame.prepare (kRate, blockSize, parameters);

    murmora::HostTransport transport;
    transport.hasTempo = playing;
    transport.tempoBpm = 120.0;
    transport.hasBeatPosition = playing;
    transport.isPlaying = playing;

    const size_t sourceLength = sourceL.size();
    size_t readPosition = 0;
    std::int64_t frames = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[static_cast<size_t> (i)] = sourceL[readPosition];
            right[static_cast<size_t> (i)] = sourceR[readPosition];
            if (++readPosition == sourceLength)
                readPosition = 0;
        }

        frame.process (left.data(), right.data(), blockSize, parameters, transport);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();

        transport.beatPosition += blockSize * 120.0 / (kRate * 60.0);
        frames += blockSize;
    }

    const double count = static_cast<double> (frames);
    state.counters["ns_per_frame"] = benchmark::Counter (count * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pct_core"] = benchmark::Counter (count / (kRate * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed (frames);
}

void BM_DefaultParameters (benchmark::State& state)
{
    runEngine (state, murmora::EngineParameters {}, false);
}

void BM_WorstCase (benchmark::State& state)
{
    runEngine (state, heaviestParameters(), true);
}
} // namespace

BENCHMARK (BM_DefaultParameters)->Arg (64)->Arg (512)->MinTime (1.0);
BENCHMARK (BM_WorstCase)->Arg (64)->Arg (512)->MinTime (1.0);

BENCHMARK_MAIN();
