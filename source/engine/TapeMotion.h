#pragma once

#include "engine/EnginePrimitives.h"
#include "engine/Transcendentals.h"

#include <vector>

namespace murmora
{
inline namespace MURMORA_FORM
{

// The OLD control: random wow and flutter and short dropouts, applied by a short
// modulated delay line around 45 ms and crossfaded with the dry wet signal by the
// smoothed motion amount (transparent at zero).
class TapeMotion
{
public:
    void prepare (double rate, int blockSize);
    void reset() noexcept;
    void setMotionTarget (float amount) noexcept { motionTarget = amount; }

    // A block, in place.
    void processBlock (float* left, float* right, int numSamples) noexcept;

    double getDelay() const noexcept { return delay; }
    double getCentreDelay() const noexcept { return centreDelay; }
    float getDropoutGain() const noexcept { return dropoutGain; }
    float getDropoutDepthDb() const noexcept { return dropoutDepthDb; }
    float getWowTarget() const noexcept { return generators.wowTarget; }
    float getFlutterTarget() const noexcept { return generators.flutterTarget; }

    static constexpr std::uint32_t seed = 1370092157u;

    // Samples until the next wow or flutter target for a character k (0..1)
    // and a uniform draw (0..1).
    static int wowInterval (float character, float uniform, double rate) noexcept { return targetInterval (kWow, character, uniform, rate); }
    static int flutterInterval (float character, float uniform, double rate) noexcept { return targetInterval (kFlutter, character, uniform, rate); }

private:
    // One sample of the chain while the tape moves; inlined into processBlock.
    StereoSample step (float xL, float xR) noexcept;

    void storeInput (const float* left, const float* right, int numSamples) noexcept;

    void startDropout (float k) noexcept;

    // The amount's character over the top of the range, and its square root.
    void takeCharacter (float amount) noexcept
    {
        cachedMotion = amount;
        const float share = std::clamp ((amount - 0.65f) / 0.35f, 0.0f, 1.0f);
        cachedCharacter = share * share;
        cachedRoot = sqrtSingle (amount);
    }

    // step (j) for j from `from` up to `to`, two to a turn of the loop (half
    // its own counting); returns `to`.
    template <typename Step>
    MURMORA_ALWAYS_INLINE static int inPairs (int from, int to, Step&& step) noexcept
    {
        int j = from;
        for (; j + 1 < to; j += 2)
        {
            step (j);
            step (j + 1);
        }
        if (j < to)
            step (j++);
        return j;
    }

    // cents + centsRise k deep, every shortest - shortestFall k to
    // longest - longestFall k seconds (the falls are the single-precision
    // differences of the end points).
    struct TargetShape
    {
        float cents, centsRise, shortest, shortestFall, longest, longestFall;
    };

    static constexpr TargetShape kWow { 22.0f, 9.0f, 0.45f, 0.45f - 0.12f, 1.8f, 1.25f };
    static constexpr TargetShape kFlutter { 9.0f, 18.0f, 0.055f, 0.055f - 0.012f, 0.22f, 0.155f };

    static int targetInterval (const TargetShape& shape, float k, float uniform, double rate) noexcept;

    void drawTarget (const TargetShape& shape, float k, float& target, int& countdown) noexcept;

    // The wow and flutter generators: targets drawn at random intervals,
    // followed by one-pole smoothing that quickens with the character k.
    struct WowAndFlutter
    {
        float wow = 0.0f, wowTarget = 0.0f, flutter = 0.0f, flutterTarget = 0.0f;
        int wowCountdown = 1, flutterCountdown = 1;
    };

    struct Smoothing
    {
        float wow, flutter;
    };

    Smoothing smoothingSteps (float k) const noexcept
    {
        return { wowSlow + (wowFast - wowSlow) * k, flutterSlow + (flutterFast - flutterSlow) * k };
    }

    // The generators one sample on.
    void moveGenerators (float k, Smoothing steps, WowAndFlutter& moving) noexcept;

    // The wow and flutter one step towards their targets.
    static void glide (Smoothing steps, WowAndFlutter& moving) noexcept
    {
        moving.wow += (moving.wowTarget - moving.wow) * steps.wow;
        moving.flutter += (moving.flutterTarget - moving.flutter) * steps.flutter;
    }

    // Samples (at most `limit`) before the generators draw their next target.
    static int samplesBeforeNextTarget (const WowAndFlutter& moving, int limit) noexcept
    {
        return std::min ({ limit, moving.wowCountdown - 1, moving.flutterCountdown - 1 });
    }

    double sampleRate = 44100.0;
    double centreDelay = 0.0, depth = 0.0, minDelay = 8.0, maxDelay = 8.0;
    double delay = 0.0;
    int lineLength = 0;
    StereoCubicLine line;
    int writeIndex = 0;

    float motionTarget = 0.0f, motion = 0.0f, motionCoefficient = 1.0f;
    float cachedMotion = -1.0f, cachedCharacter = 0.0f, cachedRoot = 0.0f; // k and sqrt(motion)
    float wowSlow = 0.0f, wowFast = 0.0f, flutterSlow = 0.0f, flutterFast = 0.0f;
    WowAndFlutter generators;
    int dropoutCountdown = 1, dropoutRemaining = 0, dropoutLength = 0;
    float dropoutDepthDb = 0.0f, dropoutGain = 1.0f;
    LcgRandom randomState { seed };
};

} // namespace MURMORA_FORM
} // namespace murmora
