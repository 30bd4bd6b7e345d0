// A long, varied run of the processor as a host drives it: several sample
// rates, random block sizes (and one block longer than announced), parameters
// thrown across their whole ranges every block, the transport starting and
// stopping. The output must stay finite and within outputBound, and once the
// input stops with FREEZE off and FEEDBACK below 100 % it must die away.
//
//   murmora_soak [--seconds-per-rate S] [--seed N]
//
// Seeded and repeatable; CI runs a short one, a longer one is the same command
// with more seconds (the README gives it).

#include "SettablePlayHead.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace
{
// The loudest output the design allows for this run's input, whose peaks stay
// within 1.0 (0 dBFS):
// - the wet path: each repeat is held by the core's guards near the input's
//   held peak (1.5 times at most) or, frozen, soft-clipped below 1; the tape
//   colour's saturation and the makeup gain add at most 6 dB; three octave
//   voices normalised to unit total power add at most sqrt(3); the attack
//   shaper only lowers. So |wet| < 1.5 * 2 * sqrt(3) ~ 5.2;
// - the output stage: (sin(m) * wet + cos(m) * dry) * gain, at most
//   sqrt(5.2^2 + 1^2) * 1.9953 (OUTPUT at +6 dB) ~ 10.6.
// A bound of 11 therefore catches any runaway feedback, gain or filter.
constexpr float outputBound = 11.0f;

// What "died away" means: the last second after the input stopped peaks
// below -80 dBFS.
constexpr float silenceBound = 1.0e-4f;


// Input that changes character every half second to two seconds: tones,
// sweeps, noise, clicks, a full-scale square, silence. Peaks stay within 1.
class VariedSignal
{
public:
    VariedSignal (std::mt19937& randomToUse, double rateToUse) : random (randomToUse), rate (rateToUse) {}

    void fill (float* left, float* right, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            if (remaining-- <= 0)
                startSegment();

            phase += frequency / rate;
            frequency *= glide;
            phase -= std::floor (phase);
            float x = 0.0f;
            switch (kind)
            {
                case 0: x = (float) std::sin (2.0 * M_PI * phase); break;
                case 1: x = noise (random); break;
                case 2: x = phase < 0.5 ? 1.0f : -1.0f; break;
                case 3: x = (random() % 2000 == 0) ? 1.0f : 0.0f; break;
                default: x = 0.0f; break;
            }
            left[i] = amplitude * x;
            right[i] = amplitude * (kind == 1 ? noise (random) : x);
        }
    }

private:
    std::mt19937& random;
    double rate;
    std::uniform_real_distribution<float> noise { -1.0f, 1.0f };
    int kind = 0;
    long remaining = 0;
    double phase = 0.0, frequency = 220.0, glide = 1.0;
    float amplitude = 0.5f;

    void startSegment()
    {
        kind = (int) (random() % 5);
        remaining = (long) (rate * std::uniform_real_distribution<double> (0.5, 2.0) (random));
        frequency = std::uniform_real_distribution<double> (30.0, 12000.0) (random);
        glide = (random() % 2 == 0) ? 1.0 : std::pow (2.0, std::uniform_real_distribution<double> (-4.0, 4.0) (random) / (double) remaining);
        amplitude = std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
    }
};

struct Failures
{
    int count = 0, checks = 0;
    void check (bool ok, const std::string& what)
    {
        ++checks;
        if (! ok)
        {
            ++count;
            std::printf ("FAIL: %s\n", what.c_str());
        }
    }
};

void setPlain (PavluneAudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.parameterTree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// One rate: the varied run, then the die-away.
void soakAtRate (double rate, double seconds, std::mt19937& random, Failures& failures)
{
    PavluneAudioProcessor processor;
    SettablePlayHead playHead;
    processor.setPlayHead (&playHead);

    const int announced = std::uniform_int_distribution<int> (64, 2048) (random);
    processor.setRateAndBufferSizeDetails (rate, announced);
    processor.prepareToPlay (rate, announced);

    const int longest = announced * 2 + 17;
    juce::AudioBuffer<float> buffer (2, longest);
    juce::MidiBuffer midi;
    VariedSignal signal (random, rate);
    auto& parameters = processor.getParameters();

    const long total = (long) (rate * seconds);
    long position = 0, blocks = 0;
    float peak = 0.0f;
    bool finite = true, tooLong = false;

    while (position < total)
    {
        int n = std::uniform_int_distribution<int> (1, announced) (random);
        if (! tooLong && position > total / 2)
        {
            n = longest;   // hosts do send a block longer than they announced
            tooLong = true;
        }

        // A few parameters thrown anywhere in their range, switches included.
        const int moves = std::uniform_int_distribution<int> (0, 4) (random);
        for (int k = 0; k < moves; ++k)
            parameters[(int) (random() % (unsigned) parameters.size())]->setValueNotifyingHost (
                std::uniform_real_distribution<float> (0.0f, 1.0f) (random));

        if (random() % 300 == 0)
        {
            playHead.playing = ! playHead.playing;
            playHead.bpm = std::uniform_real_distribution<double> (20.0, 400.0) (random);
        }

        buffer.setSize (2, n, false, false, true);
        signal.fill (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float v = buffer.getSample (ch, i);
                finite = finite && std::isfinite (v);
                peak = std::fmax (peak, std::fabs (v));
            }

        if (playHead.playing)
            playHead.beats += n * playHead.bpm / (60.0 * rate);
        position += n;
        ++blocks;
    }

    const auto at = "at " + std::to_string ((int) rate) + " Hz";
    failures.check (finite, "finite output " + at);
    failures.check (peak <= outputBound, "output peak " + std::to_string (peak) + " within " + std::to_string (outputBound) + " " + at);

    // The input stops; FREEZE off, FEEDBACK below 100 %, a free time short
    // enough for the repeats to fall well within the run: they must die away.
    // At 90 % feedback each repeat keeps at most 0.985 * 0.9^4.2 = 0.63 of the
    // one before, so 300 ms repeats are down by 80 dB within 6 s of the 10.
    setPlain (processor, "freeze", 0.0f);
    setPlain (processor, "sync", 0.0f);
    setPlain (processor, "feedback", std::uniform_real_distribution<float> (0.0f, 90.0f) (random));
    setPlain (processor, "time", std::uniform_real_distribution<float> (50.0f, 300.0f) (random));

    const long decay = (long) (rate * 10.0);
    float lastSecondPeak = 0.0f;
    for (long done = 0; done < decay;)
    {
        const int n = (int) std::min<long> (announced, decay - done);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        processor.processBlock (buffer, midi);
        done += n;
        if (done > decay - (long) rate)
            lastSecondPeak = std::fmax (lastSecondPeak, buffer.getMagnitude (0, n));
    }

    failures.check (lastSecondPeak < silenceBound, "dies away " + at + " (last second peaks at " + std::to_string (lastSecondPeak) + ")");
    std::printf ("soak %s: %.0f s in %ld blocks of 1..%d (and one of %d), output peak %.3f, after 10 s of silence %.2g\n",
                 at.c_str(), seconds, blocks, announced, longest, peak, lastSecondPeak);
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 60.0;
    unsigned seed = 20261213;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--seconds-per-rate") == 0)
            seconds = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--seed") == 0)
            seed = (unsigned) std::strtoul (argv[i + 1], nullptr, 10);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    std::mt19937 random (seed);
    Failures failures;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        soakAtRate (rate, seconds, random, failures);

    std::printf ("soak: %d of %d checks failed\n", failures.count, failures.checks);
    return failures.count == 0 ? 0 : 1;
}
