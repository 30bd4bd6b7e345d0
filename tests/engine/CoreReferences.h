#pragma once

// Plain references for the reverse delay core's units, written from what they
// are meant to do, one sample at a time: a circular stereo tape of which only
// the newest samples hold material, read by linear interpolation; the heads
// that play it; the guards, the freeze, the drift and the controls.

#include "engine/EnginePrimitives.h"
#include "engine/SoftClip.h"
#include "engine/Transcendentals.h"
#include "TestSignals.h"

#include <algorithm>
#include <cfloat>

#include <cmath>
#include <vector>

namespace murmora::test
{

// A circular stereo tape: samples at indices 0..length-1, the newest at
// `newest`, the `filled` newest of them holding material.
struct ReferenceTape
{
    std::vector<float> left, right;
    int newest = 0, filled = 0;

    explicit ReferenceTape (int length) : left (static_cast<size_t> (length)), right (static_cast<size_t> (length)) {}

    int length() const { return static_cast<int> (left.size()); }

    // How many samples before the newest the one at `index` was written.
    int ageOf (int index) const { return ((newest - index) % length() + length()) % length(); }
};

struct ReferenceRead
{
    float left = 0.0f, right = 0.0f;
    int lowerAge = 0, upperAge = 0; // the ages of the two samples read
};

// The tape read at `position` (brought into the tape first) between its two
// neighbours, the upper weighted by the fraction; a neighbour counts only if
// `holds (age)` says its sample holds material.
template <typename Holds>
ReferenceRead readTape (const ReferenceTape& tape, double position, Holds&& holds)
{
    const double length = tape.length();
    double p = std::fmod (position, length);
    if (p < 0.0)
        p += length;
    if (p >= length) // a tiny negative position rounds up to the length
        p -= length;

    const int lower = static_cast<int> (std::floor (p));
    const int upper = (lower + 1) % tape.length();
    const float fraction = static_cast<float> (p - lower);

    ReferenceRead read;
    read.lowerAge = tape.ageOf (lower);
    read.upperAge = tape.ageOf (upper);
    const float l0 = holds (read.lowerAge) ? tape.left[static_cast<size_t> (lower)] : 0.0f;
    const float r0 = holds (read.lowerAge) ? tape.right[static_cast<size_t> (lower)] : 0.0f;
    const float l1 = holds (read.upperAge) ? tape.left[static_cast<size_t> (upper)] : 0.0f;
    const float r1 = holds (read.upperAge) ? tape.right[static_cast<size_t> (upper)] : 0.0f;
    read.left = l0 * (1.0f - fraction) + l1 * fraction;
    read.right = r0 * (1.0f - fraction) + r1 * fraction;
    return read;
}

// The recorded tape, read while the newest sample has just been recorded.
inline ReferenceRead readRecorded (const ReferenceTape& tape, double position)
{
    return readTape (tape, position, [&] (int age) { return age < tape.filled; });
}

// The sine the engine evaluates (its own approximation, tested on its own).
inline double engineSine (double x)
{
    alignas (32) double in[4] = { x, 0.0, 0.0, 0.0 }, out[4];
    sin4 (in, out);
    return out[0];
}

} // namespace murmora::test

#include "engine/TapeLines.h"

namespace murmora::test
{

// Samples start..start+count-1 of an input played through a unit's runs the
// way the core plays them: a run records its first sample before the unit
// reads and the rest after; the samples a run did not take start the next.
// `playRun (from, sample, count, outL, outR)` returns how many it took.
template <typename PlayRun>
void playInRuns (RecordedLine& line, const std::vector<float>& inL, const std::vector<float>& inR, int start, int count, float* outL,
                 float* outR, PlayRun&& playRun)
{
    for (int next = start, taken = 0; next < start + count; next += taken)
    {
        const LinePosition from = line.position;
        line.write (from.write, inL[static_cast<size_t> (next)], inR[static_cast<size_t> (next)]);
        taken = playRun (from, next, start + count - next, outL + (next - start), outR + (next - start));
        if (taken < 1)
            return;

        for (int j = 1; j < taken; ++j)
            line.write (line.after (from.write, j), inL[static_cast<size_t> (next + j)], inR[static_cast<size_t> (next + j)]);
        line.position = { line.after (from.write, taken), std::min (from.filled + taken, line.length()) };
    }
}

// Both tapes filled with the same old material, `filled` of it counted as
// valid, the next sample written at `write`.
inline void fillTapes (RecordedLine& line, ReferenceTape& tape, int write, int filled)
{
    const std::vector<float> old = noise (tape.length(), 0.5f, 9u);
    for (int n = 0; n < tape.length(); ++n)
    {
        line.write (n, old[static_cast<size_t> (n)], -old[static_cast<size_t> (n)]);
        tape.left[static_cast<size_t> (n)] = old[static_cast<size_t> (n)];
        tape.right[static_cast<size_t> (n)] = -old[static_cast<size_t> (n)];
    }
    line.position = { write, filled };
    tape.newest = (write + tape.length() - 1) % tape.length();
    tape.filled = filled;
}

// The reference tape records one sample.
inline void record (ReferenceTape& tape, float left, float right)
{
    tape.newest = (tape.newest + 1) % tape.length();
    tape.filled = std::min (tape.filled + 1, tape.length());
    tape.left[static_cast<size_t> (tape.newest)] = left;
    tape.right[static_cast<size_t> (tape.newest)] = right;
}

// ---- the units of the reverse delay core, one sample at a time ----

// The two free heads one sample at a time, as they are described: head 0 at
// the chunk's phase, head 1 half a turn on, each playing backwards at normal
// speed from where the tape stood when its pass began, under a quarter-sine
// window, the two summed at constant power; a head whose pass ends starts
// again from the newest recorded sample.
struct ReferenceHeads
{
    double chunk, fade; // the chunk in samples, the fade's share of it
    double phase = 0.0;
    int start[2] {}, length[2] {}; // where each pass began, and the chunk then (rounded up)
    bool started = false;

    // The share of a chunk a head fades over: FADE, at least 2 samples and at
    // most half the chunk.
    static double fadeShare (double chunk, float fadeMs, double rate)
    {
        double v = static_cast<double> (fadeMs) * rate / 1000.0;
        v = v < 2.0 ? 2.0 : std::min (v, chunk / 2.0);
        return std::clamp (v / chunk, 0.0001, 0.5);
    }

    static double window (double phase, double q)
    {
        if (phase < q)
            return test::engineSine (phase * (kPi / 2.0) / q);
        if (phase > 1.0 - q)
            return test::engineSine ((1.0 - phase) * (kPi / 2.0) / q);
        return 1.0;
    }

    // The heads' sound right after the tape recorded a sample, their reads
    // moved by `drift` samples; `wrapped` tells which heads ended their pass
    // on it, `played` the start and length of the pass that ended. While
    // synced (`restart` false) the phase turns but no head starts again.
    StereoSample play (const test::ReferenceTape& tape, bool wrapped[2], double drift = 0.0, bool restart = true, int played[2][2] = nullptr)
    {
        const int beforeNewest = (tape.newest + tape.length() - 1) % tape.length();
        if (! started)
        {
            start[0] = start[1] = beforeNewest;
            length[0] = length[1] = static_cast<int> (std::ceil (chunk));
            started = true;
        }

        const double phases[2] = { phase, std::fmod (phase + 0.5, 1.0) };
        test::ReferenceRead reads[2];
        float windows[2];
        for (int i = 0; i < 2; ++i)
        {
            windows[i] = static_cast<float> (window (phases[i], fade));
            reads[i] = test::readRecorded (tape, start[i] - phases[i] * chunk + drift);
        }

        const float norm = std::sqrt (std::max (windows[0] * windows[0] + windows[1] * windows[1], 0.0001f));
        const StereoSample out { (reads[0].left * windows[0] + reads[1].left * windows[1]) / norm,
                                 (reads[0].right * windows[0] + reads[1].right * windows[1]) / norm };

        const double next = std::fmod (phase + 1.0 / chunk, 1.0);
        wrapped[0] = phase > next;
        wrapped[1] = std::fmod (phase + 0.5, 1.0) > std::fmod (next + 0.5, 1.0);
        for (int i = 0; i < 2; ++i)
            if (wrapped[i] && restart)
            {
                if (played != nullptr)
                {
                    played[i][0] = start[i];
                    played[i][1] = length[i];
                }
                start[i] = beforeNewest;
                length[i] = static_cast<int> (std::ceil (chunk));
            }
        phase = next;
        return out;
    }
};

// The synced head one sample at a time, as it is described: each half
// division plays the previous half division backwards, the newest sample
// first, under linear fades of FADE; a new division crossfades from the old
// grid over 30 ms; in echo mode the echo line one division back is added at
// the loop gain.
struct ReferenceSyncedHead
{
    double rate, beatsPerSample, fadeMs;
    double beat = 0.0;
    double half = 0.0, previousHalf = 0.0;
    int fadeLength = 0, countdown = 0;

    void setHalfDivision (double h)
    {
        if (half == 0.0)
            half = previousHalf = h;
        else if (std::fabs (h - half) > 1.0e-8)
        {
            previousHalf = half;
            half = h;
            countdown = fadeLength;
        }
    }

    float segment (const test::ReferenceTape& tape, double h, float& left, float& right) const
    {
        const double samples = h / beatsPerSample;
        const double a = beat / h, fraction = a - std::floor (a);
        const test::ReferenceRead s = test::readRecorded (tape, tape.newest - (2.0 * fraction * samples + 1.0) + drift);
        const double fade = std::clamp (fadeMs * 0.001 * rate / samples, 0.0001, 0.5);
        const float window = static_cast<float> (std::min ({ fraction / fade, (1.0 - fraction) / fade, 1.0 }));
        left = window * s.left;
        right = window * s.right;
        return window;
    }

    static void echoRead (const test::ReferenceTape& echo, double delay, float& left, float& right)
    {
        delay = std::clamp (delay, 1.0, static_cast<double> (echo.length() - 2));
        const test::ReferenceRead e = test::readTape (echo, echo.newest - delay, [&] (int age) { return age > 0 && age <= echo.filled; });
        left = e.left;
        right = e.right;
    }

    // `echo.newest` is the index about to be echoed.
    double drift = 0.0; // this sample's drift of the reads, in samples

    StereoSample play (const test::ReferenceTape& tape, const test::ReferenceTape& echo, bool echoMode, float loopGain)
    {
        StereoSample out;
        segment (tape, half, out.left, out.right);
        float share = 1.0f;

        if (countdown > 0)
        {
            share = 1.0f - static_cast<float> (countdown) / static_cast<float> (fadeLength);
            float l, r;
            segment (tape, previousHalf, l, r);
            out = { l * (1.0f - share) + out.left * share, r * (1.0f - share) + out.right * share };
            --countdown;
        }

        if (echoMode)
        {
            float l, r;
            echoRead (echo, 2.0 * half / beatsPerSample, l, r);
            if (share < 1.0f)
            {
                float pl, pr;
                echoRead (echo, 2.0 * previousHalf / beatsPerSample, pl, pr);
                l = pl * (1.0f - share) + l * share;
                r = pr * (1.0f - share) + r * share;
            }
            out.left += loopGain * l;
            out.right += loopGain * r;
        }

        beat += beatsPerSample;
        return out;
    }
};

// The guards one sample at a time, as they are described: peak guards whose
// gain drops at once to what keeps a pair's peak at its ceiling and recovers
// with a 150 ms release; the input's peak held with a 120 s decay; above 90 %
// feedback the repeats are held to 1.5 times that peak at 90 %, 1 times at 100 %.
struct ReferenceGuards
{
    float release, decay;
    float inputPeak = 0.0f, repeatGain = 1.0f, writeGain = 1.0f;

    explicit ReferenceGuards (double rate)
        : release (static_cast<float> (std::exp (-1.0 / (0.15 * rate)))), decay (static_cast<float> (std::exp (-1.0 / (120.0 * rate)))) {}

    float guard (float gain, float peak, float ceiling) const
    {
        const float wanted = peak > ceiling ? ceiling / peak : 1.0f;
        return gain > wanted ? wanted : (gain - wanted) * release + wanted;
    }

    StereoSample repeats (float inL, float inR, float left, float right, bool guarding, float share)
    {
        inputPeak = std::max (inputPeak * decay, std::max (std::fabs (inL), std::fabs (inR)));
        if (! guarding)
        {
            repeatGain = 1.0f;
            return { left, right };
        }

        const float limit = std::max ((1.0f + 0.5f * (1.0f - share)) * inputPeak, 0.00001f);
        repeatGain = guard (repeatGain, std::max (std::fabs (left), std::fabs (right)), limit);
        return { left * repeatGain, right * repeatGain };
    }
};
// The soft clip is a unit of its own (with its own test): the reference uses it too.
inline float referenceSoftClip (float x)
{
    return softClip (x);
}

// FREEZE one sample at a time, as it is described: while frozen the loop's
// repeats go through a limiter at 0.89 (0.5 ms attack, 120 ms release) and the
// soft clip, and the output is soft-clipped and 11 dB down; opening the switch
// fades the output out over 30 ms, after which the freeze ends. Out of the
// freeze the limiter's gain relaxes back to unity.
struct ReferenceFreeze
{
    float attack, release;
    int fadeLength;
    bool frozen = false, switchOn = false;
    int countdown = 0;
    float gain = 1.0f;

    explicit ReferenceFreeze (double rate)
        : attack (static_cast<float> (std::exp (-1.0 / (0.0005 * rate)))), release (static_cast<float> (std::exp (-1.0 / (0.12 * rate)))),
          fadeLength (std::max (1, static_cast<int> (std::round (0.03 * rate)))) {}

    void setSwitch (bool on)
    {
        if (on == switchOn)
            return;
        switchOn = on;
        if (on)
        {
            frozen = true;
            countdown = 0;
        }
        else if (frozen)
            countdown = fadeLength;
    }

    // The loop's repeats of one sample: limited and soft-clipped while
    // frozen; otherwise the limiter's gain relaxes towards unity.
    StereoSample loop (float repeatL, float repeatR)
    {
        if (! frozen)
        {
            gain += (1.0f - gain) * (1.0f - release);
            return { repeatL, repeatR };
        }

        const float peak = std::max (std::fabs (repeatL), std::fabs (repeatR));
        const float wanted = peak > 0.89f ? 0.89f / std::max (peak, 1.0e-9f) : 1.0f;
        gain = (gain - wanted) * (gain > wanted ? attack : release) + wanted;
        return { referenceSoftClip (gain * repeatL), referenceSoftClip (gain * repeatR) };
    }

    // The output of one sample while frozen, and the release one sample on;
    // true when the release has just ended.
    bool output (StereoSample& out)
    {
        const float level = countdown >= 1 ? static_cast<float> (countdown - 1) / static_cast<float> (fadeLength) : 1.0f;
        out = { referenceSoftClip (out.left) * 0.2818383f * level, referenceSoftClip (out.right) * 0.2818383f * level };
        if (countdown > 0 && --countdown == 0)
        {
            frozen = false;
            gain = 1.0f;
            return true;
        }
        return false;
    }
};

// AGE's drift one sample at a time, as it is described: a random walk to a
// new target every 0.35 to 1.45 s, followed slowly, plus a slow wobble, both
// scaled by age cubed, in samples of read position.
struct ReferenceDrift
{
    double rate;
    float value = 0.0f, target = 0.0f;
    int countdown = 1;
    LcgRandom random { 1949411773u };
    double wobble = 0.0;

    double next (float age)
    {
        const float cube = age * age * age;
        if (--countdown <= 0)
        {
            const float u1 = random.nextUniform(), u2 = random.nextUniform();
            target = 2.0f * u1 - 1.0f;
            countdown = static_cast<int> ((1.1f * u2 + 0.35f) * rate);
        }
        value += (target - value) * (3.5e-5f + 6.5e-5f * cube);

        wobble += kTwoPi * (0.1 + 0.16 * static_cast<double> (cube)) / rate;
        if (wobble > kTwoPi)
            wobble -= kTwoPi;

        return static_cast<double> (cube) * (6.0 * test::engineSine (wobble) + 14.0 * static_cast<double> (value));
    }
};

// A control glide as it is described: a new target (one that differs by more
// than the smallest normal float or a float's epsilon of the larger) restarts
// a straight line from where the value is to the target over the control's
// ramp length, landing on the target exactly.
struct ReferenceGlide
{
    int length;
    float value, target;
    float step = 0.0f;
    int left = 0;

    void setTarget (float x)
    {
        const float difference = std::fabs (x - target);
        if (difference <= FLT_MIN || difference <= FLT_EPSILON * std::max (std::fabs (x), std::fabs (target)))
            return;
        target = x;
        if (length <= 0)
        {
            value = x;
            left = 0;
            return;
        }
        left = length;
        step = (x - value) / static_cast<float> (length);
    }

    float next()
    {
        if (left <= 0)
            return target;
        value = --left > 0 ? value + step : target;
        return value;
    }
};

// The loop gain as described: 0.985 f^4.2, and above 90 % the extra that
// brings it to 0.9994 at 100 %; none at all below 0.0001; frozen at least 0.94.
inline float referenceLoopGain (float f, bool frozen)
{
    const float shaped = 0.985f * std::pow (f, 4.2f);
    if (frozen)
        return std::max (shaped, 0.94f);
    if (f <= 0.0001f)
        return 0.0f;
    return shaped + 0.0144f * std::clamp ((f - 0.9f) * 10.0f, 0.0f, 1.0f);
}
} // namespace murmora::test
