#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host's play head with a settable tempo, position and playing flag, for
// the programs that drive the plug-in as a host would.
struct SettablePlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    double beats = 0.0;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (beats);
        info.setIsPlaying (playing);
        return info;
    }
};
