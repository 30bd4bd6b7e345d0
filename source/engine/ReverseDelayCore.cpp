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

MURMORA_ALWAYS_INLINE ReverseDelayCore::Pair ReverseDelayCore::readLine (double position, int newest, int filled, int& lowerAge) const noexcept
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
    int age = newest - n;
    if (age < 0)
        age += lineLength;
    const int upperAge = age == 0 ? lineLength - 1 : age - 1;
    lowerAge = age;

    const float* data = line.data();
    float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;

    if (age < filled)
    {
        l0 = data[2 * n];
        r0 = data[2 * n + 1];
    }

    if (upperAge < filled)
    {
        l1 = data[2 * n1];
        r1 = data[2 * n1 + 1];
    }

    return { l0 * lower + l1 * upper, r0 * lower + r1 * upper };
}

MURMORA_ALWAYS_INLINE ReverseDelayCore::Pair ReverseDelayCore::readEcho (double delay, int newest, int filled, int& lowerAge) const noexcept
{
    delay = std::clamp (delay, 1.0, static_cast<double> (echoLength - 2));
    const double p = wrapPosition (static_cast<double> (newest) - delay, echoLength);
    const int n = static_cast<int> (p);
    const float upper = static_cast<float> (p - static_cast<double> (n));
    const float lower = 1.0f - upper;
    int n1 = n + 1;
    if (n1 >= echoLength)
        n1 = 0;

    auto ageOf = [this, newest] (int index)
    {
        int age = newest - index;
        if (age < 0)
            age += echoLength;
        return age;
    };

    const int age0 = ageOf (n), age1 = ageOf (n1);
    lowerAge = age0;

    const float* data = echo.data();
    float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;

    if (age0 > 0 && age0 <= filled)
    {
        l0 = data[2 * n];
        r0 = data[2 * n + 1];
    }

    if (age1 > 0 && age1 <= filled)
    {
        l1 = data[2 * n1];
        r1 = data[2 * n1 + 1];
    }

    return { l0 * lower + l1 * upper, r0 * lower + r1 * upper };
}

MURMORA_ALWAYS_INLINE ReverseDelayCore::Pair ReverseDelayCore::readSynced (double h, double drift, float fade, double beat,
                                                                          int newest, int filled, int& lowerAge) const noexcept
{
    const double segment = h / beatsPerSample;
    const double a = beat / h;
    const double fr = a - floorExact (a);
    const Pair s = readLine (static_cast<double> (newest) - (2.0 * fr * segment + 1.0) + drift, newest, filled, lowerAge);

    const double gq = std::clamp (static_cast<double> (fade) * 0.001 * sampleRate / segment, 0.0001, 0.5);
    const float window = static_cast<float> (std::min (std::min (fr / gq, (1.0 - fr) / gq), 1.0));
    return { window * s.left, window * s.right };
}

void ReverseDelayCore::silenceRegion (int headStartIndex, int length) noexcept
{
    int n = length + 2;
    n = n < 0 ? 0 : std::min (n, lineLength - 1);

    // Indices start, start - 1, ..., start - n, wrapped.
    const int start = std::clamp (headStartIndex, 0, lineLength - 1);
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

// One sample of the age drift: a new target every 0.35 to 1.45 s, followed slowly.
MURMORA_ALWAYS_INLINE void ReverseDelayCore::advanceDrift (int& countdown, LcgRandom& random, float& target, float& value) const noexcept
{
    if (--countdown <= 0)
    {
        const float u1 = random.nextUniform();
        const float u2 = random.nextUniform();
        target = 2.0f * u1 - 1.0f;
        countdown = static_cast<int> ((1.1f * u2 + 0.35f) * sampleRate);
    }

    value += (target - value) * driftStep;
}

void ReverseDelayCore::updateDriftTerms (float a) noexcept
{
    if (a == cachedAge)
        return;

    cachedAge = a;
    cachedCube = a * a * a;
    driftStep = 3.5e-5f + 6.5e-5f * cachedCube;
    wobbleIncrement = kTwoPi * (0.1 + 0.16 * static_cast<double> (cachedCube)) / sampleRate;
}

void ReverseDelayCore::updateLoopGain (float f) noexcept
{
    if (f == cachedFeedback)
        return;

    cachedFeedback = f;
    cachedGain = loopGain (f, false);
    cachedFrozenGain = loopGain (f, true);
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

MURMORA_ALWAYS_INLINE void ReverseDelayCore::guardPair (float& gain, float& left, float& right, float ceiling, float release) noexcept
{
    gain = guardGain (gain, std::max (std::fabs (left), std::fabs (right)), ceiling, release);
    left *= gain;
    right *= gain;
}

// Above 90 % the loop bypasses the feedback saturator progressively.
MURMORA_ALWAYS_INLINE void ReverseDelayCore::bypassSaturator (float& left, float& right, float colouredL, float colouredR, float share) noexcept
{
    left += (0.999f * colouredL - left) * 0.96f * share;
    right += (0.999f * colouredR - right) * 0.96f * share;
}

// The echo line keeps the feedback, guarded at -1 dBFS above 90 %.
MURMORA_ALWAYS_INLINE void ReverseDelayCore::storeEcho (int index, float& gain, float left, float right, bool highFeedback) noexcept
{
    if (highFeedback)
        gain = guardGain (gain, std::max (std::fabs (left), std::fabs (right)), kGuardCeiling, guardRelease);
    else
        gain = 1.0f;

    echo[2 * static_cast<size_t> (index)] = gain * left;
    echo[2 * static_cast<size_t> (index) + 1] = gain * right;
}

// The crossfade from the held output into the live one after a silenced stretch.
MURMORA_ALWAYS_INLINE void ReverseDelayCore::declick (StereoSample& out, int& countdown) const noexcept
{
    if (countdown > 0)
    {
        const float t = 1.0f - static_cast<float> (countdown) / static_cast<float> (declickLength);
        out.left = heldL + (out.left - heldL) * t;
        out.right = heldR + (out.right - heldR) * t;
        --countdown;
    }
}

// A head that has not started yet starts from the newest recorded sample.
MURMORA_ALWAYS_INLINE void ReverseDelayCore::startHeads (int newest, int* start, int* length) const noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        if (! headStarted[i])
        {
            start[i] = newest == 0 ? lineLength - 1 : newest - 1;
            length[i] = chunkCeiling;
        }
    }
}

// The chunk phase one sample on, and which heads wrapped (phases stay in
// 0..1, so frac is a single subtraction).
MURMORA_ALWAYS_INLINE double ReverseDelayCore::advanceChunk (double phase, bool* wrapped) const noexcept
{
    double next = phase + chunkStep;
    if (next >= 1.0)
        next -= 1.0;

    wrapped[0] = phase > next;
    wrapped[1] = halfTurn (phase) > halfTurn (next);
    return next;
}

// The synced head, crossfaded from the previous grid while a division change
// fades, plus the echo one division back in echo mode. `nearest` and
// `echoNearest` receive the smallest neighbour ages read.
MURMORA_ALWAYS_INLINE ReverseDelayCore::Pair ReverseDelayCore::readSyncedWithEcho (double drift, float fade, double beat, int newest, int filled,
                                                                                  int echoNewest, int echoFilled, int& fadeCountdown, float loopGain,
                                                                                  bool echoMode, int& nearest, int& echoNearest) const noexcept
{
    int age = 0;
    float f = 1.0f;
    const Pair current = readSynced (halfDivision, drift, fade, beat, newest, filled, age);
    nearest = std::min (nearest, age);
    float hL = current.left, hR = current.right;

    if (fadeCountdown > 0)
    {
        f = 1.0f - static_cast<float> (fadeCountdown) / static_cast<float> (divisionFadeLength);
        const Pair previous = readSynced (previousHalfDivision, drift, fade, beat, newest, filled, age);
        nearest = std::min (nearest, age);
        hL = previous.left * (1.0f - f) + hL * f;
        hR = previous.right * (1.0f - f) + hR * f;
        --fadeCountdown;
    }

    if (echoMode)
    {
        Pair e = readEcho (2.0 * halfDivision / beatsPerSample, echoNewest, echoFilled, age);
        echoNearest = std::min (echoNearest, age);

        if (f < 1.0f)
        {
            const Pair previous = readEcho (2.0 * previousHalfDivision / beatsPerSample, echoNewest, echoFilled, age);
            echoNearest = std::min (echoNearest, age);
            e.left = previous.left * (1.0f - f) + e.left * f;
            e.right = previous.right * (1.0f - f) + e.right * f;
        }

        hL += loopGain * e.left;
        hR += loopGain * e.right;
    }

    return { hL, hR };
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
    updateDriftTerms (A);

    const float a3 = cachedCube;

    advanceDrift (driftCountdown, randomState, driftTarget, driftValue);
    wobblePhase += wobbleIncrement;
    if (wobblePhase > kTwoPi)
        wobblePhase -= kTwoPi;

    // This sample's two sines, the wobble's and the pan oscillator's (the
    // latter in single precision), worked out together.
    double wobbleSine = 0.0, panSine = 0.0;
    sin2 (wobblePhase, static_cast<double> (colour.spreadPhaseArgument()), wobbleSine, panSine);
    const double m = static_cast<double> (a3) * (6.0 * wobbleSine + 14.0 * static_cast<double> (driftValue));

    // 4. Loop gain.
    updateLoopGain (F);

    const float g = frozen ? cachedFrozenGain : cachedGain;
    const bool highFeedback = F > 0.9f;
    const float share = highFeedbackShare (F);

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
        guardPair (writeGuardGain, xL, xR, kGuardCeiling, guardRelease);
    else
        writeGuardGain = 1.0f;

    line[2 * static_cast<size_t> (writeIndex)] = xL;
    line[2 * static_cast<size_t> (writeIndex) + 1] = xR;
    filledCount = std::min (filledCount + 1, lineLength);

    // 7. Free heads.
    const double phase[2] = { chunkPhase, halfTurn (chunkPhase) };
    startHeads (writeIndex, headStart, headLength);
    headStarted[0] = headStarted[1] = true;

    float hL = 0.0f, hR = 0.0f;

    if (! syncOn)
    {
        // While synced the synced head replaces this result, so it is not read.
        float w[2];
        headWindows (phase[0], phase[1], fadeFraction, w[0], w[1]);
        int age = 0;
        const Pair s[2] = { readLine (static_cast<double> (headStart[0]) - phase[0] * K + m, writeIndex, filledCount, age),
                            readLine (static_cast<double> (headStart[1]) - phase[1] * K + m, writeIndex, filledCount, age) };

        const float norm = sqrtSingle (std::max (w[0] * w[0] + w[1] * w[1], 0.0001f));
        hL = (s[0].left * w[0] + s[1].left * w[1]) / norm;
        hR = (s[0].right * w[0] + s[1].right * w[1]) / norm;
    }

    // 8-9. Synced head, and the echo of the processed output one division back.
    if (syncOn)
    {
        int nearest = 0, echoNearest = 0;
        const Pair synced = readSyncedWithEcho (m, Fd, beatPosition, writeIndex, filledCount, echoWriteIndex, echoFilledCount,
                                                divisionFadeCountdown, g, echoMode, nearest, echoNearest);
        hL = synced.left;
        hR = synced.right;
        beatPosition += beatsPerSample;
    }

    if (! echoMode)
        echoFilledCount = 0;

    // 10. Tape colour.
    const StereoSample coloured = colour.ageTone (hL, hR, A);
    float cL = coloured.left;
    float cR = coloured.right;

    // 11. Level guards.
    if (! frozen && highFeedback)
    {
        const float limit = std::max ((1.0f + 0.5f * (1.0f - share)) * inputPeak, 0.00001f);
        guardPair (repeatGuardGain, cL, cR, limit, guardRelease);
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

    if (! frozen && share > 0.0f)
        bypassSaturator (feedbackL, feedbackR, cL, cR, share);

    // 13-14. Echo write.
    if (echoMode)
    {
        storeEcho (echoWriteIndex, echoGuardGain, feedbackL, feedbackR, highFeedback);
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
        declick (out, declickCountdown);
    }
    else
    {
        declickCountdown = 0;
    }

    // 17. Chunk advance.
    bool wrapped[2];
    chunkPhase = advanceChunk (chunkPhase, wrapped);

    if (! syncOn)
    {
        bool silenced = false;
        const int newestBefore = writeIndex == 0 ? lineLength - 1 : writeIndex - 1;
        const int length = chunkCeiling;

        for (int i = 0; i < 2; ++i)
        {
            if (! wrapped[i])
                continue;

            // With no feedback every recorded stretch is heard once: drop
            // the stretch this head has just played.
            if (clearMode)
            {
                silenceRegion (headStart[i], headLength[i]);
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

// The free heads of a run (see runSettled) in two steps. First, sample after
// sample, everything that runs on from one sample to the next: the drift, the
// head phases, starts and windows, and the read positions, with the state after
// each sample kept aside. Then the line reads of every sample, four samples at
// a time, which also find the first sample that would read too close to the
// write position; the run ends there, and the state of its last sample is kept.
// Returns the run's length.
MURMORA_ALWAYS_INLINE int ReverseDelayCore::planAndReadFreeHeads (int count, double K, float a3, bool clearMode, const double* sines,
                                                                   float* headL, float* headR, float* panSine,
                                                                   int* silencedStart, int* silencedLength, bool* silenceAtEnd) noexcept
{
    struct After
    {
        double phase;
        int start[2], length[2];
        int driftLeft;
        LcgRandom random;
        float target, drift;
    };

    After after[kRunLength];
    alignas (32) double positions[2][kRunLength + 3];
    alignas (16) float windows[2][kRunLength + 3];
    int silencesAt = -1;
    int candidates = count;

    {
        const int lines = lineLength;
        int newest = writeIndex;
        After state { chunkPhase, { headStart[0], headStart[1] }, { headLength[0], headLength[1] },
                      driftCountdown, randomState, driftTarget, driftValue };

        for (int j = 0; j < count; ++j)
        {
            advanceDrift (state.driftLeft, state.random, state.target, state.drift);
            const double m = static_cast<double> (a3) * (6.0 * sines[2 * j] + 14.0 * static_cast<double> (state.drift));
            const double phase0 = state.phase;
            const double phase1 = halfTurn (phase0);
            const int newestBefore = newest == 0 ? lines - 1 : newest - 1;

            if (j == 0)
                startHeads (newest, state.start, state.length);

            headWindows (phase0, phase1, fadeFraction, windows[0][j], windows[1][j]);
            positions[0][j] = static_cast<double> (state.start[0]) - phase0 * K + m;
            positions[1][j] = static_cast<double> (state.start[1]) - phase1 * K + m;
            panSine[j] = static_cast<float> (sines[2 * j + 1]);

            // Chunk advance.
            bool wrapped[2];
            state.phase = advanceChunk (phase0, wrapped);
            bool silences = false;

            for (int i = 0; i < 2; ++i)
            {
                if (! wrapped[i])
                    continue;

                if (clearMode)
                {
                    silencedStart[i] = state.start[i];
                    silencedLength[i] = state.length[i];
                    silenceAtEnd[i] = silences = true;
                }

                state.start[i] = newestBefore;
                state.length[i] = chunkCeiling;
            }

            after[j] = state;

            if (++newest >= lines)
                newest = 0;

            if (silences)
            {
                silencesAt = j;
                candidates = j + 1;
                break;
            }
        }
    }

    for (int j = candidates; j < candidates + 3; ++j)
    {
        positions[0][j] = positions[1][j] = 0.0;
        windows[0][j] = windows[1][j] = 1.0f;
    }

    const int run = readFreeHeads (positions[0], positions[1], windows[0], windows[1], candidates, headL, headR);

    if (run == 0)
    {
        silenceAtEnd[0] = silenceAtEnd[1] = false;
        return 0;
    }

    // A stretch is dropped only if the sample whose head wrapped is the run's last.
    if (silencesAt != run - 1)
        silenceAtEnd[0] = silenceAtEnd[1] = false;

    const After& last = after[run - 1];
    chunkPhase = last.phase;
    driftCountdown = last.driftLeft;
    randomState = last.random;
    driftTarget = last.target;
    driftValue = last.drift;

    for (int i = 0; i < 2; ++i)
    {
        headStart[i] = last.start[i];
        headLength[i] = last.length[i];
        headStarted[i] = true;
    }

    return run;
}

// The two free heads' reads and their windowed sum for samples 0..count-1 of
// a run, as readLine and step() work them out; returns the number of samples
// before the first one that reads a neighbour younger than j + 2 samples.
MURMORA_ALWAYS_INLINE int ReverseDelayCore::readFreeHeads (const double* positions0, const double* positions1,
                                                            const float* windows0, const float* windows1,
                                                            int count, float* headL, float* headR) const noexcept
{
    const int lines = lineLength;
    const int first = writeIndex;
    int j = 0;

#if defined(MURMORA_VECTOR_EXTENSIONS)
    const float* data = line.data();
    const double l = static_cast<double> (lines);
    const VectorInt4 zero = { 0, 0, 0, 0 };

    for (; j < count; j += 4)
    {
        // Lanes j .. j + 3; lanes past the run's end read at a harmless position.
        const int lanes = std::min (4, count - j);
        VectorInt4 newest, filled, youngest;
        for (int k = 0; k < 4; ++k)
        {
            const int at = first + j + k;
            newest[k] = at >= lines ? at - lines : at;
            filled[k] = std::min (filledCount + j + k + 1, lines);
            youngest[k] = j + k + 2;
        }

        // Both heads' positions brought into the line; anything further out
        // (never so in practice) goes to the sample-by-sample path, which folds it.
        VectorDouble4 positions[2];
        bool inside = true;

        for (int h = 0; h < 2; ++h)
        {
            const double* source = h == 0 ? positions0 : positions1;
            VectorDouble4 p = { source[j], source[j + 1], source[j + 2], source[j + 3] }; // padded past the run
            p = p < 0.0 ? p + l : (p >= l ? p - l : p);
            const VectorWhole4 within = (p >= 0.0) & (p < l);
            inside = inside && (within[0] & within[1] & within[2] & within[3]) != 0;
            positions[h] = p;
        }

        if (! inside)
            break;

        VectorSingle4 left[2], right[2];
        VectorInt4 tooNear = { 0, 0, 0, 0 };

        for (int h = 0; h < 2; ++h)
        {
            const VectorDouble4 p = positions[h];
            const VectorInt4 n = __builtin_convertvector (p, VectorInt4);
            const VectorSingle4 upper = __builtin_convertvector (p - __builtin_convertvector (n, VectorDouble4), VectorSingle4);
            const VectorSingle4 lower = 1.0f - upper;
            VectorInt4 n1 = n + 1;
            n1 = n1 >= lines ? zero : n1;

            VectorInt4 age = newest - n;
            age = age < 0 ? age + lines : age;
            const VectorInt4 upperAge = age == 0 ? age + (lines - 1) : age - 1;
            const VectorInt4 valid0 = age < filled, valid1 = upperAge < filled;
            tooNear |= age < youngest;

            VectorSingle4 l0, r0, l1, r1;
            for (int k = 0; k < 4; ++k)
            {
                l0[k] = data[2 * n[k]];
                r0[k] = data[2 * n[k] + 1];
                l1[k] = data[2 * n1[k]];
                r1[k] = data[2 * n1[k] + 1];
            }

            // An invalid neighbour reads as zero.
            l0 = (VectorSingle4) ((VectorInt4) l0 & valid0);
            r0 = (VectorSingle4) ((VectorInt4) r0 & valid0);
            l1 = (VectorSingle4) ((VectorInt4) l1 & valid1);
            r1 = (VectorSingle4) ((VectorInt4) r1 & valid1);
            left[h] = l0 * lower + l1 * upper;
            right[h] = r0 * lower + r1 * upper;
        }

        const VectorSingle4 w0 = { windows0[j], windows0[j + 1], windows0[j + 2], windows0[j + 3] };
        const VectorSingle4 w1 = { windows1[j], windows1[j + 1], windows1[j + 2], windows1[j + 3] };
        const VectorSingle4 least = { 0.0001f, 0.0001f, 0.0001f, 0.0001f };
        VectorSingle4 power = w0 * w0 + w1 * w1;
        power = power < least ? least : power;
        const VectorSingle4 norm = (VectorSingle4) _mm_sqrt_ps ((__m128) power);

        const VectorSingle4 sumL = (left[0] * w0 + left[1] * w1) / norm;
        const VectorSingle4 sumR = (right[0] * w0 + right[1] * w1) / norm;

        for (int k = 0; k < lanes; ++k)
        {
            if (tooNear[k] != 0)
                return j + k;

            headL[j + k] = sumL[k];
            headR[j + k] = sumR[k];
        }
    }

    if (j >= count)
        return count;
#endif

    // Sample by sample (also from a group with a position beyond one line length).
    for (; j < count; ++j)
    {
        const int at = first + j;
        const int newest = at >= lines ? at - lines : at;
        const int filled = std::min (filledCount + j + 1, lines);
        int age0 = 0, age1 = 0;
        const Pair s0 = readLine (positions0[j], newest, filled, age0);
        const Pair s1 = readLine (positions1[j], newest, filled, age1);

        if (std::min (age0, age1) < j + 2)
            return j;

        const float w0 = windows0[j], w1 = windows1[j];
        const float norm = sqrtSingle (std::max (w0 * w0 + w1 * w1, 0.0001f));
        headL[j] = (s0.left * w0 + s1.left * w1) / norm;
        headR[j] = (s0.right * w0 + s1.right * w1) / norm;
    }

    return count;
}

// The settled, unfrozen chain over a short run of samples, in passes instead
// of sample by sample. Each sample's repeat goes through a long chain of
// dependent steps (line reads, tone filter, two saturators, guards), and the
// processor can overlap the chains of neighbouring samples only when each pass
// is short. Every value goes through the same operations in the same order as
// in step(), so the output is the same to the bit.
//
// The passes are valid as long as no read in the run needs a sample recorded
// within the run (the recording is done in the last pass, once the feedback of
// each sample is known), and no stretch is silenced before the run's last
// sample. The head pass ends the run before a sample that reads too close to
// the write position, and right after a head wrap that silences a stretch.
MURMORA_ALWAYS_INLINE int ReverseDelayCore::runSettled (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                  int count, const Controls& controls) noexcept
{
    const float T = controls.timeMs;
    const float F = controls.feedback;
    const float Fd = controls.fadeMs;
    const float A = controls.age;
    const float S = controls.spread;

    updateChunkTerms (T, Fd);
    updateDriftTerms (A);
    updateLoopGain (F);
    colour.prepareAge (A);

    const double K = chunkLength;
    const float a3 = cachedCube;
    const float g = cachedGain;
    const bool highFeedback = F > 0.9f;
    const bool echoMode = syncOn;
    const bool clearMode = F <= 0.000001f;

    float headL[kRunLength], headR[kRunLength], panSine[kRunLength];
    int silencedStart[2] {}, silencedLength[2] {};
    bool silenceAtEnd[2] { false, false };

    // Pass 1a: the arguments of the wobble and pan sines for every sample
    // the run may take, and their sines four at a time.
    alignas (32) double sineArguments[2 * kRunLength + 2];
    alignas (32) double sines[2 * kRunLength + 2];
    colour.spreadArguments (T, sineArguments, count);

    {
        double wobble = wobblePhase;

        for (int j = 0; j < count; ++j)
        {
            wobble += wobbleIncrement;
            if (wobble > kTwoPi)
                wobble -= kTwoPi;

            // Lanes: wobble of sample j, pan of sample j (already in place).
            sineArguments[2 * j] = wobble;
        }
    }

    if (count % 2 != 0)
        sineArguments[2 * count] = sineArguments[2 * count + 1] = 0.0; // the unused half of the last four

    for (int j = 0; j < count; j += 2)
        sin4 (sineArguments + 2 * j, sines + 2 * j);

    // Pass 1b: the heads' reads, chunk advance and tone filter. Free heads go
    // through planAndReadFreeHeads; the synced head and the echo sample after
    // sample here, with the state in locals (kept per sample only once the
    // sample fits the run).
    const int lines = lineLength;
    int newest = writeIndex, echoNewest = echoWriteIndex;
    double phase0 = chunkPhase;
    double beat = beatPosition;
    int fadeCountdown = divisionFadeCountdown;
    int start[2] = { headStart[0], headStart[1] };
    int length[2] = { headLength[0], headLength[1] };
    bool started = headStarted[0] && headStarted[1];
    int driftLeft = driftCountdown;
    LcgRandom random = randomState;
    float target = driftTarget, drift = driftValue;
    float toneL[kRunLength], toneR[kRunLength];
    int run = 0;

    if (! syncOn)
    {
        run = planAndReadFreeHeads (count, K, a3, clearMode, sines, headL, headR, panSine,
                                    silencedStart, silencedLength, silenceAtEnd);
        if (run == 0)
            return 0;

        for (int j = 0; j < run; ++j)
        {
            const StereoSample filtered = colour.toneFilter (headL[j], headR[j]);
            toneL[j] = filtered.left;
            toneR[j] = filtered.right;
        }
    }

    for (; syncOn && run < count; ++run)
    {
        const int j = run;
        const int filled = std::min (filledCount + j + 1, lines);
        const int echoFilled = std::min (echoFilledCount + j, echoLength - 1);
        int nearest = lines, echoNearest = echoLength;

        // Age drift, kept only once the sample fits the run.
        int nextDriftLeft = driftLeft;
        LcgRandom nextRandom = random;
        float nextTarget = target, nextDrift = drift;
        advanceDrift (nextDriftLeft, nextRandom, nextTarget, nextDrift);
        const double m = static_cast<double> (a3) * (6.0 * sines[2 * j] + 14.0 * static_cast<double> (nextDrift));
        int heads[2] = { start[0], start[1] };
        int spans[2] = { length[0], length[1] };

        if (! started)
            startHeads (newest, heads, spans);

        // The synced head (the free heads' result is not used while synced).
        int nextFadeCountdown = fadeCountdown;
        const Pair synced = readSyncedWithEcho (m, Fd, beat, newest, filled, echoNewest, echoFilled,
                                                nextFadeCountdown, g, echoMode, nearest, echoNearest);
        const float hL = synced.left, hR = synced.right;

        // A neighbour younger than j + 2 samples was (or is being) recorded
        // within this run: this sample starts the next run.
        if (nearest < j + 2 || echoNearest < j + 2)
            break;

        // The sample fits: keep its drift and head state, and start its tape
        // colour (the tone filter, whose state runs from sample to sample).
        driftLeft = nextDriftLeft;
        random = nextRandom;
        target = nextTarget;
        drift = nextDrift;
        fadeCountdown = nextFadeCountdown;
        const StereoSample tone = colour.toneFilter (hL, hR);
        toneL[j] = tone.left;
        toneR[j] = tone.right;
        start[0] = heads[0];
        start[1] = heads[1];
        length[0] = spans[0];
        length[1] = spans[1];
        started = true;

        beat += beatsPerSample;
        headL[j] = hL;
        headR[j] = hR;
        panSine[j] = static_cast<float> (sines[2 * j + 1]);

        // Chunk advance (while synced the heads do not restart).
        bool wrapped[2];
        phase0 = advanceChunk (phase0, wrapped);

        if (++newest >= lines)
            newest = 0;
        if (++echoNewest >= echoLength)
            echoNewest = 0;
    }

    if (run == 0)
        return 0;

    if (syncOn)
    {
        chunkPhase = phase0;
        beatPosition = beat;
        divisionFadeCountdown = fadeCountdown;

        for (int i = 0; i < 2; ++i)
        {
            headStart[i] = start[i];
            headLength[i] = length[i];
            headStarted[i] = true;
        }

        driftCountdown = driftLeft;
        randomState = random;
        driftTarget = target;
        driftValue = drift;
    }

    wobblePhase = sineArguments[2 * (run - 1)];

    for (int j = 0; j < run; ++j)
        colour.advanceSpreadPhase (T);

    // Pass 2: tape colour.
    static_assert (kRunLength <= TapeColour::kLongestRun, "a run must fit the colour stage's run");
    float colouredL[kRunLength], colouredR[kRunLength];
    colour.ageToneRun (toneL, toneR, headL, headR, colouredL, colouredR, run, A);

    // Pass 3: input peak, level guard, feedback saturator.
    const float share = highFeedbackShare (F);
    float peakHeld = inputPeak, repeatGain = repeatGuardGain, freezeGain = freezeLimiterGain;

    for (int j = 0; j < run; ++j)
    {
        peakHeld = std::max (peakHeld * inputPeakDecay, std::max (std::fabs (inLeft[j]), std::fabs (inRight[j])));

        if (highFeedback)
        {
            const float limit = std::max ((1.0f + 0.5f * (1.0f - share)) * peakHeld, 0.00001f);
            guardPair (repeatGain, colouredL[j], colouredR[j], limit, guardRelease);
        }
        else
        {
            repeatGain = 1.0f;
        }

        // At unity the relaxation adds nothing.
        if (freezeGain != 1.0f)
            freezeGain += (1.0f - freezeGain) * freezeRelaxStep;
    }

    inputPeak = peakHeld;
    repeatGuardGain = repeatGain;
    freezeLimiterGain = freezeGain;

    // The feedback saturator up to its DC blocker, whose state runs from
    // sample to sample and goes with the recording below.
    float shapedL[kRunLength], shapedR[kRunLength];
    colour.feedbackSaturateRun (colouredL, colouredR, shapedL, shapedR, run, A);

    // The stereo stage's panning for the whole run.
    float pannedL[kRunLength], pannedR[kRunLength];
    colour.stereoPanRun (colouredL, colouredR, S, panSine, pannedL, pannedR, run);

    // Pass 4: recording, echo, stereo stage, declick, silencing at the end.
    float* data = line.data();

    int write = writeIndex, echoWrite = echoWriteIndex;
    int filledNow = filledCount, echoFilledNow = echoMode ? echoFilledCount : 0;
    float writeGain = writeGuardGain, echoGain = echoGuardGain;
    int declickLeft = declickCountdown;
    const int echoes = echoLength;

    float fedL = feedbackL, fedR = feedbackR;

    for (int j = 0; j < run; ++j)
    {
        // Recording, with the previous sample's feedback.
        float xL = echoMode ? inLeft[j] : inLeft[j] + g * fedL;
        float xR = echoMode ? inRight[j] : inRight[j] + g * fedR;

        if (highFeedback)
            guardPair (writeGain, xL, xR, kGuardCeiling, guardRelease);
        else
            writeGain = 1.0f;

        data[2 * static_cast<size_t> (write)] = xL;
        data[2 * static_cast<size_t> (write) + 1] = xR;
        filledNow = std::min (filledNow + 1, lines);

        // This sample's feedback; above 90 % the loop bypasses the saturator
        // progressively.
        const StereoSample blocked = colour.feedbackFinish (shapedL[j], shapedR[j]);
        fedL = blocked.left;
        fedR = blocked.right;

        if (share > 0.0f)
            bypassSaturator (fedL, fedR, colouredL[j], colouredR[j], share);

        if (echoMode)
        {
            storeEcho (echoWrite, echoGain, fedL, fedR, highFeedback);
            echoFilledNow = std::min (echoFilledNow + 1, echoes - 1);
        }

        if (++echoWrite >= echoes)
            echoWrite = 0;

        StereoSample out = colour.stereoBass (pannedL[j], pannedR[j]);

        if (clearMode)
            declick (out, declickLeft);
        else
            declickLeft = 0;

        if (++write >= lines)
            write = 0;

        outLeft[j] = out.left;
        outRight[j] = out.right;
    }

    writeIndex = write;
    echoWriteIndex = echoWrite;
    filledCount = filledNow;
    echoFilledCount = echoFilledNow;
    writeGuardGain = writeGain;
    echoGuardGain = echoGain;
    declickCountdown = declickLeft;

    // A head wrapped on the run's last sample with no feedback: drop the
    // stretch it has just played, and crossfade out of this sample's output.
    if (silenceAtEnd[0] || silenceAtEnd[1])
    {
        for (int i = 0; i < 2; ++i)
            if (silenceAtEnd[i])
                silenceRegion (silencedStart[i], silencedLength[i]);

        heldL = outLeft[run - 1];
        heldR = outRight[run - 1];
        declickCountdown = declickLength;
    }

    feedbackL = fedL;
    feedbackR = fedR;
    return run;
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

    for (int i = 0; i < numSamples;)
    {
        int taken = 0;

        if (! frozen && freezeReleaseCountdown == 0)
            taken = runSettled (inLeft + i, inRight + i, outLeft + i, outRight + i,
                                std::min (kRunLength, numSamples - i), settled);

        if (taken == 0)
        {
            const StereoSample out = step (inLeft[i], inRight[i], settled);
            outLeft[i] = out.left;
            outRight[i] = out.right;
            taken = 1;
        }

        i += taken;
    }
}

} // namespace murmora
