#pragma once

#include "engine/EnginePrimitives.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

// AGE's drift of the read positions: a random walk to a new target every 0.35
// to 1.45 s, followed slowly, plus a slow wobble, both scaled by age^3.
class AgeDrift
{
public:
    void prepare (double rate) noexcept;
    void reset() noexcept;

    // The smoothed age (0..1); its terms are rebuilt only when it moves.
    void setAge (float age) noexcept
    {
        if (age != cachedAge)
            rebuildTerms (age);
    }

    // The random walk one sample on.
    MURMORA_ALWAYS_INLINE void advanceWalk() noexcept
    {
        if (--countdown <= 0)
        {
            const float u1 = random.nextUniform();
            const float u2 = random.nextUniform();
            target = 2.0f * u1 - 1.0f;
            countdown = static_cast<int> ((1.1f * u2 + 0.35f) * sampleRate);
        }

        value += (target - value) * walkStep;
    }

    // The wobble's phase after `phase`, and the phase a run leaves it at (its
    // sines are the caller's, so that they can share evaluations with other sines).
    MURMORA_ALWAYS_INLINE double nextWobblePhase (double phase) const noexcept
    {
        phase += wobbleIncrement;
        return phase > kTwoPi ? phase - kTwoPi : phase;
    }

    void setWobblePhase (double phase) noexcept { wobblePhase = phase; }
    double getWobblePhase() const noexcept { return wobblePhase; }

    // The drift in samples for the wobble's sine of this sample.
    MURMORA_ALWAYS_INLINE double offset (double wobbleSine) const noexcept
    {
        return static_cast<double> (ageCube) * (6.0 * wobbleSine + 14.0 * static_cast<double> (value));
    }

private:
    void rebuildTerms (float age) noexcept;

    static constexpr std::uint32_t kSeed = 1949411773u;

    double sampleRate = 44100.0;
    float cachedAge = -1.0f, ageCube = 0.0f, walkStep = 3.5e-5f;
    double wobbleIncrement = 0.0;

    float value = 0.0f, target = 0.0f;
    int countdown = 1;
    LcgRandom random { kSeed };
    double wobblePhase = 0.0;
};

} // namespace MURMORA_FORM
} // namespace murmora
