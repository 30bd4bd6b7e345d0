#include "engine/TapeMotion.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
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

MURMORA_ALWAYS_INLINE StereoSample TapeMotion::step (float xL, float xR) noexcept
{
    // The amount, and its character over the top of the range.
    motion += (motionTarget - motion) * motionCoefficient;
    if (motion != cachedMotion)
        takeCharacter (motion);
    const float k = cachedCharacter;

    // Wow and flutter.
    moveGenerators (k, smoothingSteps (k), generators);

    // The pitch deviation, with a pull back towards the centre distance.
    const double cents = std::clamp (static_cast<double> ((generators.wow + generators.flutter) * cachedRoot)
                                         + (delay - centreDelay) / std::max (depth, 1.0) * 8.0,
                                     -31.0, 31.0);
    // exp2(0) is exactly 1: at rest the distance does not move.
    if (cents != 0.0)
        delay += 1.0 - std::exp2 (cents / 1200.0);

    // The distance held within its bounds, the wow turned back at them.
    if (delay <= minDelay)
    {
        delay = minDelay;
        generators.wowTarget = -std::fabs (generators.wowTarget);
    }
    else if (delay >= maxDelay)
    {
        delay = maxDelay;
        generators.wowTarget = std::fabs (generators.wowTarget);
    }

    // Dropouts.
    if (dropoutRemaining > 0)
    {
        const int n = std::max (dropoutLength - 1, 1);
        const float s = static_cast<float> (std::sin (kPi * static_cast<double> (dropoutLength - dropoutRemaining) / static_cast<double> (n)));
        dropoutGain = std::pow (10.0f, -dropoutDepthDb * s * s / 20.0f);
        --dropoutRemaining;
    }
    else
    {
        dropoutGain = 1.0f;

        if (motion < 0.001f)
            dropoutCountdown = 1;
        else if (--dropoutCountdown <= 0)
            startDropout (k);
    }

    // The modulated line.
    line.write (writeIndex, xL, xR);
    const int written = writeIndex;
    if (++writeIndex >= lineLength)
        writeIndex = 0;

    // The crossfade with the input by the amount; at zero the line's (finite)
    // material takes no part, so it is not read.
    if (motion == 0.0f)
        return { xL, xR };

    const Float4 read = StereoCubicLine::read (line.tap (static_cast<double> (written) - delay));
    const float wL = read.lane0() * dropoutGain;
    const float wR = read.lane1() * dropoutGain;

    return { xL + (wL - xL) * motion, xR + (wR - xR) * motion };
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

// While the tape moves, a block goes through sample by sample: each read
// distance waits for the one before it (through exp2), and the rest of a
// sample's work overlaps that chain.
MURMORA_BLOCK_LOOP void TapeMotion::processBlock (float* left, float* right, int numSamples) noexcept
{
    // At rest (no motion and none coming, the read distance at its centre, no
    // dropout under way) each sample leaves its input as it is and the
    // distance where it is: only the wow and flutter generators and the line
    // move, exactly as step() would move them with a character of 0.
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

    for (int i = 0; i < numSamples; ++i)
    {
        const StereoSample out = step (left[i], right[i]);
        left[i] = out.left;
        right[i] = out.right;
    }
}

} // namespace MURMORA_FORM
} // namespace murmora
