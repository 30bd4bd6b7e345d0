/*
 * Keeps the Standalone's clock. advance adds each played block to a beat, second and sample count.
 * getPosition reports them with the current tempo as a 4/4 bar that is always playing.
 */
#include "standalone/StandaloneTransport.h"

#include <cmath>

namespace murmora
{

double StandaloneTransport::legalTempo (double bpm) noexcept
{
    if (! std::isfinite (bpm))
        return defaultTempo;

    return juce::jlimit (minimumTempo, maximumTempo, bpm);
}

void StandaloneTransport::advance (int numSamples, double sampleRate) noexcept
{
    // A NaN rate also fails "> 0.0", so it moves nothing.
    if (numSamples <= 0 || ! (sampleRate > 0.0))
        return;

    const auto blockSeconds = numSamples / sampleRate;
    // Beats grow by seconds times tempo over 60: 480 samples at 48000 Hz is 0.01 s, which at 120
    // BPM is 0.02 beats.
    beats.store (beats.load (std::memory_order_relaxed) + blockSeconds * getTempo() / 60.0, std::memory_order_relaxed);
    seconds.store (seconds.load (std::memory_order_relaxed) + blockSeconds, std::memory_order_relaxed);
    samples.fetch_add (numSamples, std::memory_order_relaxed);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> StandaloneTransport::getPosition() const
{
    PositionInfo info;
    const auto position = beats.load (std::memory_order_relaxed);
    info.setBpm (getTempo());
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setPpqPosition (position);
    // Rounds down to a whole bar of four beats: position 9.5 gives 8.
    info.setPpqPositionOfLastBarStart (std::floor (position / 4.0) * 4.0);
    info.setTimeInSamples (samples.load (std::memory_order_relaxed));
    info.setTimeInSeconds (seconds.load (std::memory_order_relaxed));
    info.setIsPlaying (true);
    return info;
}

} // namespace murmora
