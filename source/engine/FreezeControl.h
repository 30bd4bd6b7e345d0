#pragma once

#include "engine/EnginePrimitives.h"
#include "engine/SoftClip.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

// FREEZE: the switch, the frozen loop's limiter and soft clip, its output
// level, and the 30 ms release after the switch opens, at whose end the
// recording is dropped.
class FreezeControl
{
public:
    void prepare (double rate) noexcept;
    void reset() noexcept;

    // Frozen or not at once, no release under way.
    void setImmediately (bool on) noexcept
    {
        frozen = switchOn = on;
        releaseCountdown = 0;
    }

    // The switch as read once per block: closing freezes at once, opening
    // starts the release.
    void setSwitch (bool on) noexcept;

    bool isFrozen() const noexcept { return frozen; }
    bool isReleasing() const noexcept { return releaseCountdown > 0; }

    // The loop's repeats while frozen: a fast limiter at 0.89, then the soft clip.
    // (A stereo pair as lanes, Float4::pair.)
    MURMORA_ALWAYS_INLINE void limit (Float4& pair) noexcept;

    // Out of the freeze the limiter's gain relaxes back to unity.
    MURMORA_ALWAYS_INLINE void relax() noexcept { limiterGain += (1.0f - limiterGain) * relaxStep; }
    bool isRelaxed() const noexcept { return limiterGain == 1.0f; }

    // The frozen output: soft-clipped, 11 dB down, fading out over the release.
    // (A stereo pair as lanes, Float4::pair.)
    Float4 frozenOutput (Float4 out) const noexcept;

    // One sample of the release; true when it has just ended.
    bool releaseEnds() noexcept { return releaseCountdown > 0 && --releaseCountdown == 0; }

    // The end of a release: unfrozen, the limiter at unity.
    void end() noexcept
    {
        frozen = false;
        limiterGain = 1.0f;
    }

    int getReleaseCountdown() const noexcept { return releaseCountdown; }
    int getFadeLength() const noexcept { return fadeLength; }

private:
    float attack = 0.0f, release = 0.0f, relaxStep = 0.0f;
    int fadeLength = 1;

    bool frozen = false, switchOn = false;
    int releaseCountdown = 0;
    float limiterGain = 1.0f;
};

MURMORA_ALWAYS_INLINE void FreezeControl::limit (Float4& pair) noexcept
{
    const float peak = pair.pairPeak().lane0();
    const float wanted = peak > 0.89f ? 0.89f / std::max (peak, 1.0e-9f) : 1.0f;
    const float coefficient = limiterGain > wanted ? attack : release;
    limiterGain = (limiterGain - wanted) * coefficient + wanted;
    const Float4 scaled = Float4::fill (limiterGain) * pair;
    pair = Float4::pair (softClip (scaled.lane0()), softClip (scaled.lane1()));
}

} // namespace MURMORA_FORM
} // namespace murmora
