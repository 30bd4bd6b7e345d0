#include "engine/TapeMotion.h"

#include <algorithm>
#include <type_traits>

namespace murmora
{

void TapeMotion::prepare (double rate, int blockSize)
{
    sampleRate = rate;
    centreDelay = 0.045 * sampleRate;
    depth = 0.035 * sampleRate;
    minDelay = std::max (centreDelay - depth, 8.0);
    maxDelay = centreDelay + depth;
    lineLength = static_cast<int> (std::ceil (centreDelay + depth)) + std::clamp (blockSize, 1, 1 << 24) + 8;

    line.setLength (lineLength);

    motionCoefficient = onePoleCoefficient (0.04, sampleRate);
    wowSlow = onePoleCoefficient (0.18, sampleRate);
    wowFast = onePoleCoefficient (0.055, sampleRate);
    flutterSlow = onePoleCoefficient (0.028, sampleRate);
    flutterFast = onePoleCoefficient (0.01, sampleRate);

    reset();
}

void TapeMotion::reset() noexcept
{
    line.clear();
    cachedMotion = -1.0f;
    writeIndex = 0;
    delay = centreDelay;
    motionTarget = motion = 0.0f;
    generators = {};
    dropoutRemaining = dropoutLength = 0;
    dropoutDepthDb = 0.0f;
    dropoutGain = 1.0f;
    randomState.seed (seed);
    dropoutCountdown = roundedSamples (sampleRate, 1);
}

void TapeMotion::startDropout (float k) noexcept
{
    const float o = k;
    const float p = std::pow (motion, 0.8f);

    const float lo = 0.035f + 0.065f * o;
    const float span = 0.08f + 0.62f * p - lo;
    const float u1 = randomState.nextUniform();
    dropoutLength = dropoutRemaining = roundedSamples ((lo + u1 * std::max (span, 0.0f)) * sampleRate, 2);

    const float f = 0.35f + 0.45f * o;
    const float u2 = randomState.nextUniform();
    dropoutDepthDb = (f + (1.0f - f) * u2) * 6.0f * p;

    const float a = 0.7f + 8.0f * (1.0f - motion);
    const float b = 2.8f + 18.0f * (1.0f - motion);
    const float lo2 = a + (0.16f - a) * o;
    const float hi2 = b + (0.85f - b) * o;
    const float u3 = randomState.nextUniform();
    dropoutCountdown = roundedSamples ((lo2 + (hi2 - lo2) * u3) * sampleRate, 1);
}

MURMORA_ALWAYS_INLINE void TapeMotion::moveGenerators (float k, Smoothing steps, WowAndFlutter& moving) noexcept
{
    if (--moving.wowCountdown <= 0)
        drawTarget (kWow, k, moving.wowTarget, moving.wowCountdown);
    if (--moving.flutterCountdown <= 0)
        drawTarget (kFlutter, k, moving.flutterTarget, moving.flutterCountdown);

    glide (steps, moving);
}

// A new wow or flutter target: its depth in cents and the time to the next
// one, both narrowing with the character k.
MURMORA_ALWAYS_INLINE void TapeMotion::drawTarget (const TargetShape& shape, float k, float& target, int& countdown) noexcept
{
    const float u1 = randomState.nextUniform();
    const float u2 = randomState.nextUniform();
    target = (shape.cents + shape.centsRise * k) * (2.0f * u1 - 1.0f);
    countdown = targetInterval (shape, k, u2, sampleRate);
}

int TapeMotion::targetInterval (const TargetShape& shape, float k, float uniform, double rate) noexcept
{
    const float lo = shape.shortest - shape.shortestFall * k;
    const float hi = shape.longest - shape.longestFall * k;
    return roundedSamples ((lo + (hi - lo) * uniform) * rate, 1);
}

StereoSample TapeMotion::process (float xL, float xR) noexcept
{
    StereoSample sample { xL, xR };
    processBlock (&sample.left, &sample.right, 1);
    return sample;
}

template <bool motionMoves>
MURMORA_ALWAYS_INLINE bool TapeMotion::moveRun (int run, RunValues& values) noexcept
{
    // The state in locals (the calls below cannot touch them).
    float amount = motion, k = cachedCharacter, root = cachedRoot;
    Smoothing steps = smoothingSteps (k);
    WowAndFlutter moving = generators;
    double distance = delay;
    const double pullDepth = std::max (depth, 1.0);
    int countdown = dropoutCountdown, remaining = dropoutRemaining;
    float gain = dropoutGain;
    bool noneAtZero = motionMoves || amount != 0.0f;

    // The swing of the pitch by the wow and flutter.
    const auto swing = [&] () MURMORA_LAMBDA_INLINE { return static_cast<double> ((moving.wow + moving.flutter) * root); };

    // The amount, wow and flutter and the dropouts one sample on.
    const auto moveAmountAndGenerators = [&] (int j) MURMORA_LAMBDA_INLINE
    {
        // The amount, and its character over the top of the range.
        if constexpr (motionMoves)
        {
            amount += (motionTarget - amount) * motionCoefficient;
            if (amount != cachedMotion)
            {
                takeCharacter (amount);
                k = cachedCharacter;
                root = cachedRoot;
                steps = smoothingSteps (k);
            }
            noneAtZero = noneAtZero && amount != 0.0f;
        }

        // Wow and flutter.
        moveGenerators (k, steps, moving);

        // Dropouts.
        if (remaining > 0)
        {
            const int n = std::max (dropoutLength - 1, 1);
            const float s = static_cast<float> (std::sin (kPi * static_cast<double> (dropoutLength - remaining) / static_cast<double> (n)));
            gain = std::pow (10.0f, -dropoutDepthDb * s * s / 20.0f);
            --remaining;
        }
        else
        {
            gain = 1.0f;

            if (amount < 0.001f)
                countdown = 1;
            else if (--countdown <= 0)
            {
                motion = amount;
                startDropout (k);
                countdown = dropoutCountdown;
                remaining = dropoutRemaining;
            }
        }

        values.swings[j] = swing();
        values.gains[j] = gain;
        values.amounts[j] = amount;
    };

    // With the amount settled and no dropout under way, the samples before
    // the next target or dropout only glide the wow and flutter (the amount
    // below 0.001 starts no dropout): the steps above without their events.
    const auto glideUntilNextEvent = [&] (int j) MURMORA_LAMBDA_INLINE
    {
        if (motionMoves || remaining > 0)
            return j;

        const bool faint = amount < 0.001f;
        const int quiet = std::min (samplesBeforeNextTarget (moving, run - j), faint ? run : countdown - 1);
        if (quiet <= 0)
            return j;

        gain = 1.0f;
        std::fill_n (values.gains + j, quiet, gain);
        std::fill_n (values.amounts + j, quiet, amount);
        j = inPairs (j, j + quiet, [&] (int i) MURMORA_LAMBDA_INLINE
        {
            glide (steps, moving);
            values.swings[i] = swing();
        });
        moving.wowCountdown -= quiet;
        moving.flutterCountdown -= quiet;
        countdown = faint ? 1 : countdown - quiet;
        return j;
    };

    // The read distance one sample on; near its bounds held within them.
    const auto moveDistance = [&] (int j, auto nearBounds) MURMORA_LAMBDA_INLINE
    {
        // The pitch deviation, with a pull back towards the centre distance,
        // within +-31 cents. At 0 cents exp2 is exactly 1 and the distance stays.
        // (Each distance waits for the one before it: std::clamp's predicted
        // branches keep the clamp off that chain, where min and max would add to it.)
        const double cents = std::clamp (values.swings[j] + (distance - centreDelay) / pullDepth * 8.0, -31.0, 31.0);
        distance += 1.0 - std::exp2 (cents / 1200.0);

        // The distance held within its bounds, the wow turned back at them
        // (only a run that starts near them can reach them).
        if constexpr (decltype (nearBounds)::value)
        {
            if (distance <= minDelay)
            {
                distance = minDelay;
                moving.wowTarget = -std::fabs (moving.wowTarget);
            }
            else if (distance >= maxDelay)
            {
                distance = maxDelay;
                moving.wowTarget = std::fabs (moving.wowTarget);
            }
        }

        values.distances[j] = distance;
    };

    // Within +-31 cents a sample moves the distance by less than 0.019, so a
    // run that starts further than that per sample (and one more) from both
    // bounds cannot reach them: the wow is not turned back, and the generators
    // can go through the whole run before the distance does.
    const double reach = 0.019 * static_cast<double> (run) + 1.0;
    if (distance - reach > minDelay && distance + reach < maxDelay)
    {
        for (int j = glideUntilNextEvent (0); j < run; j = glideUntilNextEvent (j + 1))
            moveAmountAndGenerators (j);
        inPairs (0, run, [&] (int j) MURMORA_LAMBDA_INLINE { moveDistance (j, std::false_type {}); });
    }
    else
    {
        for (int j = 0; j < run; ++j)
        {
            moveAmountAndGenerators (j);
            moveDistance (j, std::true_type {});
        }
    }

    motion = amount;
    generators = moving;
    delay = distance;
    dropoutCountdown = countdown;
    dropoutRemaining = remaining;
    dropoutGain = gain;
    return noneAtZero;
}

MURMORA_ALWAYS_INLINE void TapeMotion::readAndCrossfade (int run, int firstWrite, bool noneAtZero, RunValues& values, float* left, float* right) noexcept
{
    // The read positions behind the samples written (the run does not wrap
    // around the line), then the taps four at a time (the positions padded
    // with the last one), two reads to a vector.
    for (int j = 0; j < run; ++j)
        values.positions[j] = static_cast<double> (firstWrite + j) - values.distances[j];
    for (int j = run; j % 4 != 0; ++j)
        values.positions[j] = values.positions[run - 1];

    for (int j = 0; j < run; j += 4)
    {
        StereoCubicLine::Tap taps[4];
        StereoCubicLine::tapFour (line, line, values.positions + j, taps);
        StereoCubicLine::read (taps[0], taps[1]).store (values.reads + 2 * j);
        StereoCubicLine::read (taps[2], taps[3]).store (values.reads + 2 * j + 4);
    }

    // The wet read, through the dropout gain, crossfaded with the input by the amount.
    const auto crossfade = [] (auto x, auto read, auto gain, auto amount) MURMORA_LAMBDA_INLINE
    { return x + (read * gain - x) * amount; };

    int j = 0;
    if (noneAtZero)
    {
        for (; j + 4 <= run; j += 4)
        {
            const Float4 first = Float4::load (values.reads + 2 * j), second = Float4::load (values.reads + 2 * j + 4);
            const Float4 gain = Float4::load (values.gains + j), amount = Float4::load (values.amounts + j);
            crossfade (Float4::load (left + j), leftLanes (first, second), gain, amount).store (left + j);
            crossfade (Float4::load (right + j), rightLanes (first, second), gain, amount).store (right + j);
        }
    }

    // The rest one at a time; at an amount of zero the input stays as it is.
    for (; j < run; ++j)
    {
        if (values.amounts[j] != 0.0f)
        {
            left[j] = crossfade (left[j], values.reads[2 * j], values.gains[j], values.amounts[j]);
            right[j] = crossfade (right[j], values.reads[2 * j + 1], values.gains[j], values.amounts[j]);
        }
    }
}

// The input into the line from the write position on, in stretches that do
// not wrap around it, then the guard pairs brought up to date.
MURMORA_ALWAYS_INLINE void TapeMotion::storeInput (const float* left, const float* right, int numSamples) noexcept
{
    int write = writeIndex;
    for (int done = 0; done < numSamples;)
    {
        const int stretch = std::min (numSamples - done, lineLength - write);
        for (int j = 0; j < stretch; ++j)
            line.store (write + j, left[done + j], right[done + j]);
        done += stretch;
        write = write + stretch < lineLength ? write + stretch : 0;
    }
    line.mirrorEnds();
    writeIndex = write;
}

// A block goes through in runs of passes: the recurrences, then the run's
// input into the line, then every sample's read and crossfade. A read at a
// distance D (minDelay <= D <= maxDelay, minDelay at least 8) behind the
// sample just written takes its four neighbours from D - 2 to D + 2 samples
// back: never a sample the run writes after it, and, in a run of at most
// lineLength - ceil(maxDelay) - 2 samples, never a place the run's later
// writes take over. Reads and guard pairs then see exactly what they would
// see sample by sample.
MURMORA_BLOCK_LOOP void TapeMotion::processBlock (float* left, float* right, int numSamples) noexcept
{
    // At rest (no motion and none coming, the read distance at its centre, no
    // dropout under way) each sample leaves its input as it is and the
    // distance where it is: only the wow and flutter generators and the line
    // move, exactly as a run would move them with a character of 0.
    if (motion == 0.0f && motionTarget == 0.0f && delay == centreDelay && dropoutRemaining == 0)
    {
        cachedMotion = 0.0f;
        cachedCharacter = 0.0f;
        cachedRoot = 0.0f;
        const Smoothing steps = smoothingSteps (0.0f);

        // The generators glide between their targets.
        WowAndFlutter moving = generators;
        for (int i = 0; i < numSamples; ++i)
        {
            const int quiet = samplesBeforeNextTarget (moving, numSamples - i);
            i = inPairs (i, i + quiet, [&] (int) MURMORA_LAMBDA_INLINE { glide (steps, moving); });
            moving.wowCountdown -= quiet;
            moving.flutterCountdown -= quiet;

            if (i < numSamples)
                moveGenerators (0.0f, steps, moving);
        }
        generators = moving;

        storeInput (left, right, numSamples);

        if (numSamples > 0)
        {
            dropoutGain = 1.0f;
            dropoutCountdown = 1;
        }
        return;
    }

    const int longestRun = std::clamp (lineLength - static_cast<int> (std::ceil (maxDelay)) - 2, 1, kRunLength);
    RunValues values;

    for (int start = 0; start < numSamples;)
    {
        const int run = std::min ({ longestRun, numSamples - start, lineLength - writeIndex });
        float* runLeft = left + start;
        float* runRight = right + start;

        // Once a step leaves the amount as it is (to the bit), so does every
        // further step towards the same target.
        const float next = motion + (motionTarget - motion) * motionCoefficient;
        bool noneAtZero;
        if (next == motion && std::signbit (next) == std::signbit (motion))
        {
            if (motion != cachedMotion)
                takeCharacter (motion);
            noneAtZero = moveRun<false> (run, values);
        }
        else
        {
            noneAtZero = moveRun<true> (run, values);
        }

        const int firstWrite = writeIndex;
        storeInput (runLeft, runRight, run);

        readAndCrossfade (run, firstWrite, noneAtZero, values, runLeft, runRight);
        start += run;
    }
}

} // namespace murmora
