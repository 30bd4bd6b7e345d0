#include "engine/ReverseDelayCore.h"

#include <algorithm>
#include <cstring>

namespace murmora
{

namespace
{
    const float kGuardCeiling = 0.8912509f; // -1 dBFS
    const float kFrozenOutputGain = 0.2818383f; // -11 dB

    int samplesFor (double seconds, double rate) noexcept
    {
        return static_cast<int> (std::floor (seconds * rate));
    }

    // How far above 90 % the feedback is, 0..1 over the last ten percent.
    float highFeedbackShare (float feedback) noexcept
    {
        return std::clamp ((feedback - 0.9f) * 10.0f, 0.0f, 1.0f);
    }

    // Peak guard with an instant attack and an exponential release.
    float guardGain (float gain, float peak, float ceiling, float release) noexcept
    {
        const float wanted = peak > ceiling ? ceiling / peak : 1.0f;
        return gain > wanted ? wanted : (gain - wanted) * release + wanted;
    }
}

void ReverseDelayCore::prepare (double rate, int maximumBlockSize)
{
    sampleRate = rate;
    const int slack = std::clamp (maximumBlockSize, 0, 1 << 24) + 8;

    lineLength = static_cast<int> (std::ceil (36.2 * sampleRate)) + slack;
    echoLength = static_cast<int> (std::ceil (18.2 * sampleRate)) + slack;
    line.assign (static_cast<size_t> (lineLength) * 2, 0.0f);
    echo.assign (static_cast<size_t> (echoLength) * 2, 0.0f);

    colour.prepare (sampleRate);
    reset();

    timeMs.setRampLength (samplesFor (0.08, sampleRate));
    feedbackAmount.setRampLength (samplesFor (0.04, sampleRate));
    fadeMs.setRampLength (samplesFor (0.04, sampleRate));
    ageAmount.setRampLength (samplesFor (0.06, sampleRate));
    spreadAmount.setRampLength (samplesFor (0.06, sampleRate));
    timeMs.setImmediate (500.0f);
    feedbackAmount.setImmediate (0.35f);
    fadeMs.setImmediate (40.0f);
    ageAmount.setImmediate (0.25f);
    spreadAmount.setImmediate (0.35f);

    guardRelease = releaseCoefficient (0.15, sampleRate);
    inputPeakDecay = releaseCoefficient (120.0, sampleRate);
    freezeAttack = releaseCoefficient (0.0005, sampleRate);
    freezeRelease = releaseCoefficient (0.12, sampleRate);
    freezeRelaxStep = 1.0f - freezeRelease;

    declickLength = roundedSamples (0.004 * sampleRate, 1);
    freezeFadeLength = roundedSamples (0.03 * sampleRate, 1);
    divisionFadeLength = roundedSamples (0.03 * sampleRate, 1);

    beatsPerSample = 120.0 / (sampleRate * 60.0);
    cachedFeedback = cachedTime = cachedFade = cachedAge = -1.0f;
}

void ReverseDelayCore::reset() noexcept
{
    writeIndex = filledCount = 0;
    echoWriteIndex = echoFilledCount = 0;
    inputPeak = 0.0f;
    repeatGuardGain = writeGuardGain = echoGuardGain = 1.0f;
    frozen = freezeSwitch = false;
    freezeReleaseCountdown = 0;
    chunkPhase = 0.0;

    for (int i = 0; i < 2; ++i)
    {
        headStart[i] = headLength[i] = 0;
        headStarted[i] = false;
    }

    feedbackL = feedbackR = 0.0f;
    colour.reset();
    freezeLimiterGain = 1.0f;
    heldL = heldR = 0.0f;
    declickCountdown = 0;
    driftValue = driftTarget = 0.0f;
    driftCountdown = 1;
    wobblePhase = 0.0;
    randomState.seed (kDriftSeed);
    halfDivisionSet = false;
    divisionFadeCountdown = 0;
}

void ReverseDelayCore::syncSwitchReset() noexcept
{
    headStarted[0] = headStarted[1] = false;
    echoFilledCount = 0;
    inputPeak = 0.0f;
    repeatGuardGain = 1.0f;
}

void ReverseDelayCore::setControlsImmediately (float time, float feedback, float fade, float age, float spread, bool freeze) noexcept
{
    timeMs.setImmediate (std::clamp (time, 18.0f, 18000.0f));
    feedbackAmount.setImmediate (std::clamp (feedback, 0.0f, 1.0f));
    fadeMs.setImmediate (std::clamp (fade, 2.0f, 250.0f));
    ageAmount.setImmediate (std::clamp (age, 0.0f, 1.0f));
    spreadAmount.setImmediate (std::clamp (spread, 0.0f, 1.0f));
    frozen = freezeSwitch = freeze;
    freezeReleaseCountdown = 0;
}

void ReverseDelayCore::setControlTargets (float time, float feedback, float fade, float age, float spread) noexcept
{
    timeMs.setTarget (std::clamp (time, 18.0f, 18000.0f));
    feedbackAmount.setTarget (std::clamp (feedback, 0.0f, 1.0f));
    fadeMs.setTarget (std::clamp (fade, 2.0f, 250.0f));
    ageAmount.setTarget (std::clamp (age, 0.0f, 1.0f));
    spreadAmount.setTarget (std::clamp (spread, 0.0f, 1.0f));
}

void ReverseDelayCore::setBeatsPerSample (double beats) noexcept
{
    if (beats > 0.0 && std::isfinite (beats))
        beatsPerSample = beats;
}

void ReverseDelayCore::setHalfDivision (double h) noexcept
{
    if (! (h >= 0.001 && std::isfinite (h)))
        h = 0.001;

    if (! halfDivisionSet)
    {
        halfDivision = previousHalfDivision = h;
        halfDivisionSet = true;
        divisionFadeCountdown = 0;
    }
    else if (std::fabs (h - halfDivision) > 1.0e-8)
    {
        previousHalfDivision = halfDivision;
        halfDivision = h;
        divisionFadeCountdown = divisionFadeLength;
    }
}

void ReverseDelayCore::setFreezeSwitch (bool on) noexcept
{
    if (on == freezeSwitch)
        return;

    freezeSwitch = on;

    if (on)
    {
        frozen = true;
        freezeReleaseCountdown = 0;
    }
    else if (frozen)
    {
        freezeReleaseCountdown = freezeFadeLength;
    }
}

float ReverseDelayCore::loopGain (float f, bool isFrozen) noexcept
{
    const float shaped = 0.985f * std::pow (f, 4.2f);

    if (isFrozen)
        return std::max (shaped, 0.94f);

    if (f <= 0.0001f)
        return 0.0f;

    return shaped + 0.0144f * highFeedbackShare (f);
}

float ReverseDelayCore::recordedSample (int channel, int age) const noexcept
{
    if (lineLength <= 0)
        return 0.0f;

    int index = (writeIndex - 1 - age) % lineLength;
    if (index < 0)
        index += lineLength;
    return line[static_cast<size_t> (index) * 2 + (channel != 0 ? 1 : 0)];
}

MURMORA_ALWAYS_INLINE ReverseDelayCore::Pair ReverseDelayCore::readLine (double position) const noexcept
{
    const double p = wrapPosition (position, lineLength);
    const int n = static_cast<int> (p);
    const float upper = static_cast<float> (p - static_cast<double> (n));
    const float lower = 1.0f - upper;
    int n1 = n + 1;
    if (n1 >= lineLength)
        n1 = 0;

    // Ages of the two neighbours; the upper one is a sample newer (unless the
    // lower one is the newest, when the upper is the oldest in the line).
    int age = writeIndex - n;
    if (age < 0)
        age += lineLength;
    const int upperAge = age == 0 ? lineLength - 1 : age - 1;

    const float* data = line.data();
    float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;

    if (age < filledCount)
    {
        l0 = data[2 * n];
        r0 = data[2 * n + 1];
    }

    if (upperAge < filledCount)
    {
        l1 = data[2 * n1];
        r1 = data[2 * n1 + 1];
    }

    return { l0 * lower + l1 * upper, r0 * lower + r1 * upper };
}

MURMORA_ALWAYS_INLINE ReverseDelayCore::Pair ReverseDelayCore::readEcho (double delay) const noexcept
{
    delay = std::clamp (delay, 1.0, static_cast<double> (echoLength - 2));
    const double p = wrapPosition (static_cast<double> (echoWriteIndex) - delay, echoLength);
    const int n = static_cast<int> (p);
    const float upper = static_cast<float> (p - static_cast<double> (n));
    const float lower = 1.0f - upper;
    int n1 = n + 1;
    if (n1 >= echoLength)
        n1 = 0;

    auto valid = [this] (int index)
    {
        int age = echoWriteIndex - index;
        if (age < 0)
            age += echoLength;
        return age > 0 && age <= echoFilledCount;
    };

    const float* data = echo.data();
    float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;

    if (valid (n))
    {
        l0 = data[2 * n];
        r0 = data[2 * n + 1];
    }

    if (valid (n1))
    {
        l1 = data[2 * n1];
        r1 = data[2 * n1 + 1];
    }

    return { l0 * lower + l1 * upper, r0 * lower + r1 * upper };
}

MURMORA_ALWAYS_INLINE ReverseDelayCore::Pair ReverseDelayCore::readSynced (double h, double drift, float fade) const noexcept
{
    const double segment = h / beatsPerSample;
    const double a = beatPosition / h;
    const double fr = a - floorExact (a);
    const Pair s = readLine (static_cast<double> (writeIndex) - (2.0 * fr * segment + 1.0) + drift);

    const double gq = std::clamp (static_cast<double> (fade) * 0.001 * sampleRate / segment, 0.0001, 0.5);
    const float window = static_cast<float> (std::min (std::min (fr / gq, (1.0 - fr) / gq), 1.0));
    return { window * s.left, window * s.right };
}

void ReverseDelayCore::silenceHead (int head) noexcept
{
    int n = headLength[head] + 2;
    n = n < 0 ? 0 : std::min (n, lineLength - 1);

    // Indices start, start - 1, ..., start - n, wrapped.
    const int start = std::clamp (headStart[head], 0, lineLength - 1);
    float* data = line.data();

    if (start - n >= 0)
    {
        std::memset (data + 2 * (start - n), 0, sizeof (float) * 2 * static_cast<size_t> (n + 1));
    }
    else
    {
        std::memset (data, 0, sizeof (float) * 2 * static_cast<size_t> (start + 1));
        const int rest = n - start; // indices lineLength - rest .. lineLength - 1
        std::memset (data + 2 * (lineLength - rest), 0, sizeof (float) * 2 * static_cast<size_t> (rest));
    }
}

void ReverseDelayCore::updateChunkTerms (float t, float fade) noexcept
{
    if (t == cachedTime && fade == cachedFade)
        return;

    cachedTime = t;
    cachedFade = fade;

    chunkLength = std::clamp (static_cast<double> (t) * sampleRate / 1000.0, 0.018 * sampleRate, 18.0 * sampleRate);
    chunkStep = 1.0 / chunkLength;
    chunkCeiling = static_cast<int> (std::ceil (chunkLength));

    fadeFraction = fadeFractionFor (chunkLength, fade, sampleRate);
}

double ReverseDelayCore::fadeFractionFor (double chunk, float fade, double rate) noexcept
{
    double v = static_cast<double> (fade) * rate / 1000.0;
    v = v < 2.0 ? 2.0 : std::min (v, chunk / 2.0);
    const double q = v / chunk;
    return q < 0.0001 ? 0.0001 : std::min (q, 0.5);
}

void ReverseDelayCore::dropRecording() noexcept
{
    frozen = false;
    filledCount = 0;
    echoFilledCount = 0;
    inputPeak = 0.0f;
    repeatGuardGain = 1.0f;
    chunkPhase = 0.0;
    headStarted[0] = headStarted[1] = false;
    feedbackL = feedbackR = 0.0f;
    colour.clearStates();
    freezeLimiterGain = 1.0f;
    heldL = heldR = 0.0f;
    declickCountdown = 0;
}

StereoSample ReverseDelayCore::process (float inL, float inR) noexcept
{
    return step (inL, inR, nextControls());
}

MURMORA_ALWAYS_INLINE ReverseDelayCore::Controls ReverseDelayCore::nextControls() noexcept
{
    return { timeMs.next(), feedbackAmount.next(), fadeMs.next(), ageAmount.next(), spreadAmount.next() };
}

MURMORA_ALWAYS_INLINE StereoSample ReverseDelayCore::step (float inL, float inR, const Controls& controls) noexcept
{
    // 1-2. Controls and chunk length.
    const float T = controls.timeMs;
    const float F = controls.feedback;
    const float Fd = controls.fadeMs;
    const float A = controls.age;
    const float S = controls.spread;
    updateChunkTerms (T, Fd);
    const double K = chunkLength;

    // 3. Age drift of the read positions.
    if (A != cachedAge)
    {
        cachedAge = A;
        cachedCube = A * A * A;
        driftStep = 3.5e-5f + 6.5e-5f * cachedCube;
        wobbleIncrement = kTwoPi * (0.1 + 0.16 * static_cast<double> (cachedCube)) / sampleRate;
    }

    const float a3 = cachedCube;

    if (--driftCountdown <= 0)
    {
        const float u1 = randomState.nextUniform();
        const float u2 = randomState.nextUniform();
        driftTarget = 2.0f * u1 - 1.0f;
        driftCountdown = static_cast<int> ((1.1f * u2 + 0.35f) * sampleRate);
    }

    driftValue += (driftTarget - driftValue) * driftStep;
    wobblePhase += wobbleIncrement;
    if (wobblePhase > kTwoPi)
        wobblePhase -= kTwoPi;

    // This sample's two sines, the wobble's and the pan oscillator's (the
    // latter in single precision), worked out together.
    double wobbleSine = 0.0, panSine = 0.0;
    sin2 (wobblePhase, static_cast<double> (colour.spreadPhaseArgument()), wobbleSine, panSine);
    const double m = static_cast<double> (a3) * (6.0 * wobbleSine + 14.0 * static_cast<double> (driftValue));

    // 4. Loop gain.
    if (F != cachedFeedback)
    {
        cachedFeedback = F;
        cachedGain = loopGain (F, false);
        cachedFrozenGain = loopGain (F, true);
    }

    const float g = frozen ? cachedFrozenGain : cachedGain;
    const bool highFeedback = F > 0.9f;

    // 5. Input peak.
    if (! frozen)
        inputPeak = std::max (inputPeak * inputPeakDecay, std::max (std::fabs (inL), std::fabs (inR)));

    // 6. Recording.
    const bool echoMode = syncOn && ! frozen;
    float xL, xR;

    if (frozen)
    {
        xL = g * feedbackL;
        xR = g * feedbackR;
    }
    else if (echoMode)
    {
        xL = inL;
        xR = inR;
    }
    else
    {
        xL = inL + g * feedbackL;
        xR = inR + g * feedbackR;
    }

    if (! frozen && highFeedback)
    {
        writeGuardGain = guardGain (writeGuardGain, std::max (std::fabs (xL), std::fabs (xR)), kGuardCeiling, guardRelease);
        xL *= writeGuardGain;
        xR *= writeGuardGain;
    }
    else
    {
        writeGuardGain = 1.0f;
    }

    line[2 * static_cast<size_t> (writeIndex)] = xL;
    line[2 * static_cast<size_t> (writeIndex) + 1] = xR;
    filledCount = std::min (filledCount + 1, lineLength);

    // 7. Free heads.
    const double phase[2] = { chunkPhase, chunkPhase + 0.5 >= 1.0 ? chunkPhase + 0.5 - 1.0 : chunkPhase + 0.5 };

    for (int i = 0; i < 2; ++i)
    {
        if (! headStarted[i])
        {
            headStart[i] = writeIndex == 0 ? lineLength - 1 : writeIndex - 1;
            headLength[i] = chunkCeiling;
            headStarted[i] = true;
        }
    }

    float hL = 0.0f, hR = 0.0f;

    if (! syncOn)
    {
        // While synced the synced head replaces this result, so it is not read.
        float w[2];
        headWindows (phase[0], phase[1], fadeFraction, w[0], w[1]);
        const Pair s[2] = { readLine (static_cast<double> (headStart[0]) - phase[0] * K + m),
                            readLine (static_cast<double> (headStart[1]) - phase[1] * K + m) };

        const float norm = sqrtSingle (std::max (w[0] * w[0] + w[1] * w[1], 0.0001f));
        hL = (s[0].left * w[0] + s[1].left * w[1]) / norm;
        hR = (s[0].right * w[0] + s[1].right * w[1]) / norm;
    }

    // 8. Synced head.
    float f = 1.0f;

    if (syncOn)
    {
        const Pair current = readSynced (halfDivision, m, Fd);
        hL = current.left;
        hR = current.right;

        if (divisionFadeCountdown > 0)
        {
            f = 1.0f - static_cast<float> (divisionFadeCountdown) / static_cast<float> (divisionFadeLength);
            const Pair previous = readSynced (previousHalfDivision, m, Fd);
            hL = previous.left * (1.0f - f) + hL * f;
            hR = previous.right * (1.0f - f) + hR * f;
            --divisionFadeCountdown;
        }

        beatPosition += beatsPerSample;
    }

    // 9. Echo of the processed output, one division back.
    if (echoMode)
    {
        Pair e = readEcho (2.0 * halfDivision / beatsPerSample);

        if (f < 1.0f)
        {
            const Pair previous = readEcho (2.0 * previousHalfDivision / beatsPerSample);
            e.left = previous.left * (1.0f - f) + e.left * f;
            e.right = previous.right * (1.0f - f) + e.right * f;
        }

        hL += g * e.left;
        hR += g * e.right;
    }
    else
    {
        echoFilledCount = 0;
    }

    // 10. Tape colour.
    const StereoSample coloured = colour.ageTone (hL, hR, A);
    float cL = coloured.left;
    float cR = coloured.right;

    // 11. Level guards.
    if (! frozen && highFeedback)
    {
        const float v = highFeedbackShare (F);
        const float limit = std::max ((1.0f + 0.5f * (1.0f - v)) * inputPeak, 0.00001f);
        repeatGuardGain = guardGain (repeatGuardGain, std::max (std::fabs (cL), std::fabs (cR)), limit, guardRelease);
        cL *= repeatGuardGain;
        cR *= repeatGuardGain;
    }
    else
    {
        repeatGuardGain = 1.0f;

        if (frozen)
        {
            const float p = std::max (std::fabs (cL), std::fabs (cR));
            const float wanted = p > 0.89f ? 0.89f / std::max (p, 1.0e-9f) : 1.0f;
            const float c = freezeLimiterGain > wanted ? freezeAttack : freezeRelease;
            freezeLimiterGain = (freezeLimiterGain - wanted) * c + wanted;
            cL = TapeColour::softClip (freezeLimiterGain * cL);
            cR = TapeColour::softClip (freezeLimiterGain * cR);
        }
    }

    if (! frozen)
        freezeLimiterGain += (1.0f - freezeLimiterGain) * freezeRelaxStep;

    // 12. Feedback.
    const StereoSample saturated = colour.feedbackSaturate (cL, cR, A);
    feedbackL = saturated.left;
    feedbackR = saturated.right;

    if (! frozen)
    {
        // Above 90 % the loop bypasses the saturator progressively.
        const float v = highFeedbackShare (F);
        if (v > 0.0f)
        {
            feedbackL += (0.999f * cL - feedbackL) * 0.96f * v;
            feedbackR += (0.999f * cR - feedbackR) * 0.96f * v;
        }
    }

    // 13-14. Echo write.
    if (echoMode)
    {
        if (highFeedback)
            echoGuardGain = guardGain (echoGuardGain, std::max (std::fabs (feedbackL), std::fabs (feedbackR)), kGuardCeiling, guardRelease);
        else
            echoGuardGain = 1.0f;

        echo[2 * static_cast<size_t> (echoWriteIndex)] = echoGuardGain * feedbackL;
        echo[2 * static_cast<size_t> (echoWriteIndex) + 1] = echoGuardGain * feedbackR;
        echoFilledCount = std::min (echoFilledCount + 1, echoLength - 1);
    }

    if (++echoWriteIndex >= echoLength)
        echoWriteIndex = 0;

    // 15. Stereo stage.
    StereoSample out = colour.stereoSpread (cL, cR, S, T, static_cast<float> (panSine));

    // 16. Frozen output level and the declick after a silenced stretch.
    bool clearMode = false;

    if (frozen)
    {
        const float l = freezeReleaseCountdown >= 1
                            ? static_cast<float> (freezeReleaseCountdown - 1) / static_cast<float> (freezeFadeLength)
                            : 1.0f;
        out.left = TapeColour::softClip (out.left) * kFrozenOutputGain * l;
        out.right = TapeColour::softClip (out.right) * kFrozenOutputGain * l;
        declickCountdown = 0;
    }
    else if (F <= 0.000001f)
    {
        clearMode = true;

        if (declickCountdown > 0)
        {
            const float t = 1.0f - static_cast<float> (declickCountdown) / static_cast<float> (declickLength);
            out.left = heldL + (out.left - heldL) * t;
            out.right = heldR + (out.right - heldR) * t;
            --declickCountdown;
        }
    }
    else
    {
        declickCountdown = 0;
    }

    // 17. Chunk advance (phases stay in 0..1, so frac is a single subtraction).
    const double oldPhase = chunkPhase;
    double newPhase = oldPhase + chunkStep;
    if (newPhase >= 1.0)
        newPhase -= 1.0;
    chunkPhase = newPhase;

    if (! syncOn)
    {
        bool silenced = false;
        const int newestBefore = writeIndex == 0 ? lineLength - 1 : writeIndex - 1;
        const int length = chunkCeiling;

        const double oldShifted = oldPhase + 0.5 >= 1.0 ? oldPhase + 0.5 - 1.0 : oldPhase + 0.5;
        const double newShifted = newPhase + 0.5 >= 1.0 ? newPhase + 0.5 - 1.0 : newPhase + 0.5;
        const bool wrapped[2] = { oldPhase > newPhase, oldShifted > newShifted };

        for (int i = 0; i < 2; ++i)
        {
            if (! wrapped[i])
                continue;

            // With no feedback every recorded stretch is heard once: drop
            // the stretch this head has just played.
            if (clearMode)
            {
                silenceHead (i);
                silenced = true;
            }

            headStart[i] = newestBefore;
            headLength[i] = length;
        }

        if (silenced)
        {
            heldL = out.left;
            heldR = out.right;
            declickCountdown = declickLength;
        }
    }

    // 18. Advance the write position.
    if (++writeIndex >= lineLength)
        writeIndex = 0;

    // 19. Freeze release.
    if (freezeReleaseCountdown > 0 && --freezeReleaseCountdown == 0)
        dropRecording();

    return out;
}

MURMORA_BLOCK_LOOP void ReverseDelayCore::processBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    const bool gliding = timeMs.isRamping() || feedbackAmount.isRamping() || fadeMs.isRamping()
                         || ageAmount.isRamping() || spreadAmount.isRamping();

    if (gliding)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const StereoSample out = step (inLeft[i], inRight[i], nextControls());
            outLeft[i] = out.left;
            outRight[i] = out.right;
        }
        return;
    }

    // Every ramp has arrived: each would hand out its target for the whole block.
    const Controls settled { timeMs.getTarget(), feedbackAmount.getTarget(), fadeMs.getTarget(),
                             ageAmount.getTarget(), spreadAmount.getTarget() };
    for (int i = 0; i < numSamples; ++i)
    {
        const StereoSample out = step (inLeft[i], inRight[i], settled);
        outLeft[i] = out.left;
        outRight[i] = out.right;
    }
}

} // namespace murmora
