// murmora-make-demo-input: synthesizes a short drum-and-chord loop (120 BPM,
// four bars) as a stereo WAV, the demo material for the renderer.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <random>

namespace
{
// Output sample rate. At 120 BPM a beat lasts 0.5 s, which is 24000 samples.
constexpr double rate = 48000.0;
constexpr double bpm = 120.0;
constexpr double twoPi = 6.283185307179586;

// Returns 0 outside the first 0.4 s of a beat. The phase integrates a frequency of 45 +
// 90·e^(-30t) Hz, so the pitch falls from 135 Hz toward 45 Hz while the level decays.
double kick (double t)
{
    if (t < 0.0 || t > 0.4) return 0.0;
    const double phase = twoPi * (45.0 * t + 90.0 * (1.0 - std::exp (-t * 30.0)) / 30.0);
    return 0.9 * std::sin (phase) * std::exp (-t * 9.0);
}

double tone (double frequency, double t)
{
    // A soft electric-piano-like voice: two partials and a slow decay.
    return (std::sin (twoPi * frequency * t) + 0.3 * std::sin (twoPi * 2.0 * frequency * t)) * std::exp (-t * 1.6);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: murmora-make-demo-input OUTPUT.wav" << std::endl;
        return 2;
    }

    // A relative path is resolved against the working directory.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const double beat = 60.0 / bpm;
    const int bars = 4;
    // Four bars of four 0.5 s beats plus half a second: 48000 × 8 + 24000 = 408000 samples.
    const auto length = (int) (rate * beat * 4 * bars + rate * 0.5);

    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    // A fixed seed makes the noise, and so the file, identical on every run.
    std::mt19937 random (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    // Chords: Am7, Fmaj7, C, G, one per bar.
    const double chords[4][4] = { { 220.0, 261.63, 329.63, 392.0 }, { 174.61, 220.0, 261.63, 329.63 },
                                  { 261.63, 329.63, 392.0, 523.25 }, { 196.0, 246.94, 293.66, 392.0 } };

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double beats = t / beat;
        // The clamp keeps the trailing half second, where beats reach 16 to 17, on the last chord
        // row instead of indexing past it.
        const int bar = juce::jmin (bars - 1, (int) (beats / 4.0));
        // Seconds since the start of the current beat, which restarts the kick and snare envelopes
        // on every beat.
        const double inBeat = (beats - std::floor (beats)) * beat;
        const int beatIndex = (int) std::floor (beats);

        // The kick sounds on even beats only, which are beats 1 and 3 of each bar.
        double drums = kick (inBeat) * ((beatIndex % 2 == 0) ? 1.0 : 0.0);
        const double n = noise (random);
        // On odd beats, a snare made of decaying noise plus a 190 Hz tone fills the first 0.25 s.
        if (beatIndex % 2 == 1 && inBeat < 0.25)
            drums += 0.45 * n * std::exp (-inBeat * 18.0) + 0.3 * std::sin (twoPi * 190.0 * inBeat) * std::exp (-inBeat * 25.0);
        // Seconds since the last eighth note. For example, beats = 1.3 gives fmod(2.6, 1) = 0.6,
        // and 0.6 × 0.25 s = 0.15 s.
        const double eighth = std::fmod (beats * 2.0, 1.0) * beat * 0.5;
        drums += 0.12 * n * std::exp (-eighth * 60.0);

        double chord = 0.0;
        if (beats < bars * 4)
        {
            // Time restarts at each bar line, so each chord strikes fresh and decays over its bar.
            const double chordTime = t - bar * 4 * beat;
            for (double f : chords[bar])
                chord += tone (f, chordTime);
        }

        const auto left = (float) (0.5 * drums + 0.09 * chord);
        const auto right = (float) (0.5 * drums + 0.08 * chord);
        // Past the four bars both channels are written as zero, leaving the half second of silence
        // at the end.
        buffer.setSample (0, i, beats < bars * 4 ? left : left * 0.0f);
        buffer.setSample (1, i, beats < bars * 4 ? right : right * 0.0f);
    }

    // An existing file is removed first so that the new stream starts at an empty file.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        std::cerr << "murmora-make-demo-input: cannot write " << file.getFullPathName() << std::endl;
        return 1;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return 1;
    // Once the writer exists it owns the stream. Before that, the unique_ptr still deletes the
    // stream on the early return.
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, length);
    return 0;
}
