// Renders six programmes through the engine and prints a hash of every output
// sample. The engine is built every way it ships or may be built (GCC vector
// extensions with and without AVX2 dispatch, SSE2 intrinsics only as MSVC
// builds it, plain C++, and MinGW's Windows build run under Wine); the ctests
// engine_paths_agree and engine_paths_windows run each build's copy of this
// program and require the recorded hashes, so no faster path and no platform
// can change what the engine plays.

#include "EngineSettings.h"
#include "TestSignals.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
using murmora::ParameterIndex;

struct Programme
{
    const char* name;
    double rate;
    int block;
    void (*settings) (murmora::EngineParameters&, int block);
};

const Programme programmes[] = {
    { "defaults", 48000.0, 512, [] (murmora::EngineParameters&, int) {} },
    { "heaviest", 48000.0, 64, [] (murmora::EngineParameters& p, int) { p = murmora::test::heaviestParameters(); } },
    { "no feedback, moving time", 44100.0, 333, [] (murmora::EngineParameters& p, int b)
      {
          p[ParameterIndex::feedback] = 0.0f;
          p[ParameterIndex::time] = 60.0f + static_cast<float> (b / 50) * 10.0f;
          p[ParameterIndex::fade] = 2.0f;
      } },
    { "freeze on and off", 96000.0, 256, [] (murmora::EngineParameters& p, int b)
      {
          p[ParameterIndex::feedback] = 70.0f;
          p[ParameterIndex::freeze] = static_cast<float> ((b / 200) % 2);
          p[ParameterIndex::age] = 60.0f;
      } },
    { "sync, divisions, output", 48000.0, 128, [] (murmora::EngineParameters& p, int b)
      {
          p[ParameterIndex::sync] = 1.0f;
          p[ParameterIndex::division] = static_cast<float> ((b / 150) % 6);
          p[ParameterIndex::dotted] = static_cast<float> ((b / 300) % 2);
          p[ParameterIndex::feedback] = 50.0f;
          p[ParameterIndex::mix] = 80.0f;
          p[ParameterIndex::output] = b % 400 == 0 ? 0.0f : -6.0f;
      } },
    { "8 kHz, shortest time, OLD on and off", 8000.0, 37, [] (murmora::EngineParameters& p, int b)
      {
          p[ParameterIndex::time] = 18.0f;
          p[ParameterIndex::feedback] = 92.0f;
          p[ParameterIndex::age] = 100.0f;
          p[ParameterIndex::spread] = 100.0f;
          p[ParameterIndex::ageMotion] = static_cast<float> ((b / 100) % 2) * 60.0f;
      } },
};
} // namespace

// With "narrow": the narrow form, where the wide one would play.
int main (int argc, char** argv)
{
    const bool narrow = argc > 1 && std::strcmp (argv[1], "narrow") == 0;

    for (const auto& programme : programmes)
    {
        murmora::EngineParameters parameters;
        programme.settings (parameters, 0);
        murmora::Engine frame (narrow ? murmora::Engine::Form::narrow : murmora::Engine::Form::forThisProcessor);
        frame.prepare (programme.rate, programme.block, parameters);

        murmora::HostTransport transport;
        transport.hasTempo = transport.hasBeatPosition = transport.isPlaying = true;
        transport.tempoBpm = 120.0;

        std::vector<float> left (static_cast<size_t> (programme.block)), right (left.size());
        murmora::test::SampleHash hash;
        murmora::test::NoiseSource noise (7u);
        const int total = static_cast<int> (programme.rate * 12.0);

        for (int done = 0, block = 0; done < total; done += programme.block, ++block)
        {
            // Noise for a second, then two seconds of clicks, and again.
            for (size_t i = 0; i < left.size(); ++i)
            {
                const float n = noise.next() * 0.5f;
                left[i] = (done / static_cast<int> (programme.rate)) % 3 == 0 ? n : (i == 0 ? 0.9f : 0.0f);
                right[i] = left[i] * 0.7f + noise.next() * 0.1f;
            }

            murmora::EngineParameters blockParameters;
            programme.settings (blockParameters, block);
            frame.process (left.data(), right.data(), programme.block, blockParameters, transport);
            transport.beatPosition += programme.block * 120.0 / (programme.rate * 60.0);

            hash.add (left.data(), right.data(), programme.block);
        }

        std::printf ("%-40s %016llx\n", programme.name, static_cast<unsigned long long> (hash.value()));
    }

    return 0;
}
