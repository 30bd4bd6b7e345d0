#pragma once

#include "engine/EnginePrimitives.h"
#include "engine/Transcendentals.h"

#include <vector>

namespace murmora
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

    // One sample (a block of one).
    StereoSample process (float xL, float xR) noexcept;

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
    // The longest run of samples processBlock takes through each of its passes.
    static constexpr int kRunLength = 128;

    // What the serial passes leave for the line reads and the crossfade of a
    // run: each sample's pitch swing, read distance, dropout gain and amount.
    // The read positions are padded to whole fours for the taps, the reads
    // kept as left/right pairs.
    struct RunValues
    {
        double swings[kRunLength], distances[kRunLength];
        double positions[kRunLength + 3];
        float gains[kRunLength], amounts[kRunLength];
        float reads[2 * (kRunLength + 3)];
    };

    // The recurrences of a run (the amount, wow and flutter, the read distance
    // and the dropouts); false if an amount of the run is 0.
    template <bool motionMoves>
    bool moveRun (int run, RunValues& values) noexcept;

    // The run's reads of the line (stored up to the run's end) and their
    // crossfade with the input, in place.
    void readAndCrossfade (int run, int firstWrite, bool noneAtZero, RunValues& values, float* left, float* right) noexcept;

    void storeInput (const float* left, const float* right, int numSamples) noexcept;

    // The left and the right lanes of two vectors of left/right pairs:
    // { a[0], a[2], b[0], b[2] } and { a[1], a[3], b[1], b[3] }.
    static Float4 leftLanes (Float4 a, Float4 b) noexcept
    {
#if defined(MURMORA_FASTMATH_SSE2)
        return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (2, 0, 2, 0)) };
#else
        return { { a.v[0], a.v[2], b.v[0], b.v[2] } };
#endif
    }

    static Float4 rightLanes (Float4 a, Float4 b) noexcept
    {
#if defined(MURMORA_FASTMATH_SSE2)
        return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 1, 3, 1)) };
#else
        return { { a.v[1], a.v[3], b.v[1], b.v[3] } };
#endif
    }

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

} // namespace murmora
