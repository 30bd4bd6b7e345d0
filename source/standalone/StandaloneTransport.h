#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace murmora
{

// The Standalone's own transport, lent to the processor as its play head the
// way a host's would be: a tempo the player sets, a beat position that moves on
// with every sample played, and the playing flag on for as long as audio runs,
// so SYNC's beat grid runs at the chosen tempo.
//
// The tempo is set on the message thread; the position moves on and is read on
// the audio thread only.
class StandaloneTransport final : public juce::AudioPlayHead
{
public:
    // The range the engine's beat grid follows.
    static constexpr double minimumTempo = 20.0;
    static constexpr double maximumTempo = 400.0;
    static constexpr double defaultTempo = 120.0;

    // Any number becomes a tempo in range; one that is not a number, the default.
    static double legalTempo (double bpm) noexcept;

    void setTempo (double bpm) noexcept { tempo.store (legalTempo (bpm), std::memory_order_relaxed); }
    double getTempo() const noexcept { return tempo.load (std::memory_order_relaxed); }

    // After each block the device played: moves the position on by its samples.
    void advance (int numSamples, double sampleRate) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    std::atomic<double> tempo { defaultTempo };
    std::atomic<double> beats { 0.0 };
    std::atomic<juce::int64> samples { 0 };
    std::atomic<double> seconds { 0.0 };
};

} // namespace murmora
