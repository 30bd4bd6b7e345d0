#include "engine/OctaveVoices.h"

#include <algorithm>
#include <cstring>

namespace murmora
{

namespace
{
    // Twice the Q values of an eighth-order Butterworth response.
    const double kHighpassDivisors[4] = { 1.0195911582, 1.2026897738, 1.7999524462, 5.1258308954 };

    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };

    Coefficients lowpass (double rate) noexcept
    {
        const double fc = std::min (0.45 * rate, 4800.0);
        const double w = kTwoPi * fc / rate;
        const double alpha = std::sin (w) / 1.4142135623730951;
        const double cw = std::cos (w);
        const double b0 = (1.0 - cw) / 2.0 / (1.0 + alpha);
        return { static_cast<float> (b0), static_cast<float> ((1.0 - cw) / (1.0 + alpha)), static_cast<float> (b0),
                 static_cast<float> (-2.0 * cw / (1.0 + alpha)), static_cast<float> ((1.0 - alpha) / (1.0 + alpha)) };
    }

    Coefficients highpass (double rate, int section) noexcept
    {
        const double w = 534.0707511102648 / rate; // 2 pi 85 Hz
        const double cw = std::cos (w);
        const double alpha = std::sin (w) / kHighpassDivisors[section];
        const double b0 = (1.0 + cw) / 2.0 / (1.0 + alpha);
        return { static_cast<float> (b0), static_cast<float> (-(1.0 + cw) / (1.0 + alpha)), static_cast<float> (b0),
                 static_cast<float> (-2.0 * cw / (1.0 + alpha)), static_cast<float> ((1.0 - alpha) / (1.0 + alpha)) };
    }

    void assign (Biquad4& b, const Coefficients& low, const Coefficients& high) noexcept
    {
        b.b0 = Float4::set (low.b0, low.b0, high.b0, high.b0);
        b.b1 = Float4::set (low.b1, low.b1, high.b1, high.b1);
        b.b2 = Float4::set (low.b2, low.b2, high.b2, high.b2);
        b.a1 = Float4::set (low.a1, low.a1, high.a1, high.a1);
        b.a2 = Float4::set (low.a2, low.a2, high.a2, high.a2);
    }
#if defined(MURMORA_VECTOR_EXTENSIONS)
    // Eight floats in the compiler's generic vectors: one AVX register where the
    // block loop is built for AVX2, two SSE halves otherwise.
    typedef float Float8 __attribute__ ((vector_size (32)));

    MURMORA_ALWAYS_INLINE Float8 lanesOf (float x, Float8) noexcept { return Float8 {} + x; }
    MURMORA_ALWAYS_INLINE Float8 joined (Float4 low, Float4 high) noexcept { return __builtin_shufflevector (low.v, high.v, 0, 1, 2, 3, 4, 5, 6, 7); }
    MURMORA_ALWAYS_INLINE Float4 lowHalf (Float8 x) noexcept { return { __builtin_shufflevector (x, x, 0, 1, 2, 3) }; }
    MURMORA_ALWAYS_INLINE Float4 highHalf (Float8 x) noexcept { return { __builtin_shufflevector (x, x, 4, 5, 6, 7) }; }
#else
    // Eight floats as two Float4 halves.
    struct Float8
    {
        Float4 low, high;

        friend Float8 operator+ (Float8 a, Float8 b) noexcept { return { a.low + b.low, a.high + b.high }; }
        friend Float8 operator- (Float8 a, Float8 b) noexcept { return { a.low - b.low, a.high - b.high }; }
        friend Float8 operator* (Float8 a, Float8 b) noexcept { return { a.low * b.low, a.high * b.high }; }
    };

    MURMORA_ALWAYS_INLINE Float8 lanesOf (float x, Float8) noexcept { return { Float4::fill (x), Float4::fill (x) }; }
    MURMORA_ALWAYS_INLINE Float8 joined (Float4 low, Float4 high) noexcept { return { low, high }; }
    MURMORA_ALWAYS_INLINE Float4 lowHalf (Float8 x) noexcept { return x.low; }
    MURMORA_ALWAYS_INLINE Float4 highHalf (Float8 x) noexcept { return x.high; }
#endif

    // Two four-lane sections side by side, and apart again.
    MURMORA_ALWAYS_INLINE BiquadLanes<Float8> joined (const Biquad4& low, const Biquad4& high) noexcept
    {
        return { joined (low.b0, high.b0), joined (low.b1, high.b1), joined (low.b2, high.b2), joined (low.a1, high.a1),
                 joined (low.a2, high.a2), joined (low.z1, high.z1), joined (low.z2, high.z2) };
    }

    MURMORA_ALWAYS_INLINE void keepStates (const BiquadLanes<Float8>& both, Biquad4& low, Biquad4& high) noexcept
    {
        low.z1 = lowHalf (both.z1);
        low.z2 = lowHalf (both.z2);
        high.z1 = highHalf (both.z1);
        high.z2 = highHalf (both.z2);
    }

    // The up and the down grains' phases, each a step on per sample and
    // wrapping from 1 to 0: both at once where the machine has two lanes.
    class GrainPhases
    {
    public:
        GrainPhases (double up, double down, double upStep, double downStep) noexcept
#if defined(MURMORA_FASTMATH_SSE2)
            : phases (_mm_set_pd (down, up)), steps (_mm_set_pd (downStep, upStep))
        {
        }

        // The phases into two doubles (up, down), then a step on.
        void storeAndAdvance (double* p) noexcept
        {
            _mm_storeu_pd (p, phases);
            const __m128d one = _mm_set1_pd (1.0), next = _mm_add_pd (phases, steps);
            phases = _mm_sub_pd (next, _mm_and_pd (_mm_cmpge_pd (next, one), one)); // x - 0 is x for x >= 0
        }

        void get (double& up, double& down) const noexcept
        {
            up = _mm_cvtsd_f64 (phases);
            down = _mm_cvtsd_f64 (_mm_unpackhi_pd (phases, phases));
        }

    private:
        __m128d phases, steps;
#else
            : phases { up, down }, steps { upStep, downStep }
        {
        }

        void storeAndAdvance (double* p) noexcept
        {
            for (int k = 0; k < 2; ++k)
            {
                p[k] = phases[k];
                phases[k] += steps[k];
                if (phases[k] >= 1.0)
                    phases[k] -= 1.0;
            }
        }

        void get (double& up, double& down) const noexcept
        {
            up = phases[0];
            down = phases[1];
        }

    private:
        double phases[2], steps[2];
#endif
    };

    // A sample's input mixed with its up and down voices by their levels, over any lanes.
    template <typename Lanes>
    MURMORA_ALWAYS_INLINE Lanes mixed (Lanes x, Lanes up, Lanes down, Lanes normal, Lanes high, Lanes low, Lanes norm) noexcept
    {
        return (x * normal + up * high + down * low) / norm;
    }

#if defined(MURMORA_VECTOR_EXTENSIONS)
    MURMORA_ALWAYS_INLINE Float8 loadEight (const float* p) noexcept
    {
        Float8 v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    // Eight samples' voices (up left, up right, down left, down right each)
    // as lanes of samples: the up voice's left and right, the down voice's.
    MURMORA_ALWAYS_INLINE void voicesAsLanes (const Float4* voices, Float8* up, Float8* down) noexcept
    {
        const Float8 v04 = joined (voices[0], voices[4]), v15 = joined (voices[1], voices[5]);
        const Float8 v26 = joined (voices[2], voices[6]), v37 = joined (voices[3], voices[7]);
        const Float8 up01 = __builtin_shufflevector (v04, v15, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 up23 = __builtin_shufflevector (v26, v37, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 down01 = __builtin_shufflevector (v04, v15, 2, 10, 3, 11, 6, 14, 7, 15);
        const Float8 down23 = __builtin_shufflevector (v26, v37, 2, 10, 3, 11, 6, 14, 7, 15);
        up[0] = __builtin_shufflevector (up01, up23, 0, 1, 8, 9, 4, 5, 12, 13);
        up[1] = __builtin_shufflevector (up01, up23, 2, 3, 10, 11, 6, 7, 14, 15);
        down[0] = __builtin_shufflevector (down01, down23, 0, 1, 8, 9, 4, 5, 12, 13);
        down[1] = __builtin_shufflevector (down01, down23, 2, 3, 10, 11, 6, 7, 14, 15);
    }
#endif

    // The Catmull-Rom step of cubicRead over any lanes, in the same order of operations.
    template <typename Lanes>
    MURMORA_ALWAYS_INLINE Lanes catmullRomLanes (Lanes sm1, Lanes s0, Lanes s1, Lanes s2, Lanes f) noexcept
    {
        const Lanes half = lanesOf (0.5f, f), two = lanesOf (2.0f, f), three = lanesOf (3.0f, f);
        const Lanes four = lanesOf (4.0f, f), five = lanesOf (5.0f, f);
        return s0 + half * f * ((s1 - sm1) + f * ((two * sm1 - five * s0 + four * s1 - s2) + f * (three * (s0 - s1) + s2 - sm1)));
    }

    // The four grains of a sample go in the lane order up A, down A, up B,
    // down B (a stereo pair each), so that the low and the high half of their
    // sum are the up and the down voice.
    //
    // How far behind the write position a grain reads: an up grain from
    // minimumDelay + d down to minimumDelay over its phase, a down grain from
    // minimumDelay up to minimumDelay + d (start plus slope times phase, the
    // slope -d or d).
    template <typename Lanes>
    MURMORA_ALWAYS_INLINE Lanes grainDelay (Lanes phase, Lanes start, Lanes slope) noexcept
    {
        return start + slope * phase;
    }

    // Each grain's tap: its neighbours on its line and its fraction, in both lanes of its pair.
    struct GrainTaps
    {
        const float* neighbours[4];
        Float8 fractions;
    };

    // The line each grain reads (and where its samples begin: the neighbours
    // of position 0), the start and slope of its delay.
    struct GrainPlan
    {
        const StereoCubicLine* lines[4];
        const float* begin[4];
        double start[4], slope[4];
        int length;
    };

    // The taps of one sample's grains from its phases (up, down) and its write
    // position: the same wrap, whole part and fraction as StereoCubicLine::tap.
    MURMORA_ALWAYS_INLINE GrainTaps grainTaps (const GrainPlan& plan, const double* phases, double here) noexcept
    {
        double position[4];
#if defined(MURMORA_VECTOR_EXTENSIONS)
        typedef double Double2 __attribute__ ((vector_size (16)));
        typedef long long Whole2 __attribute__ ((vector_size (16)));
        Double2 sample;
        std::memcpy (&sample, phases, sizeof sample);
        const VectorDouble4 firstGrains = __builtin_shufflevector (sample, sample, 0, 1, 0, 1);
        const VectorDouble4 shifted = firstGrains + 0.5;
        const VectorDouble4 turned = shifted >= 1.0 ? shifted - 1.0 : shifted; // halfTurn, lane by lane
        const VectorWhole4 secondGrain = { 0, 0, -1, -1 };
        const VectorDouble4 grainPhases = secondGrain != 0 ? turned : firstGrains;
        const VectorDouble4 start = { plan.start[0], plan.start[1], plan.start[2], plan.start[3] };
        const VectorDouble4 slope = { plan.slope[0], plan.slope[1], plan.slope[2], plan.slope[3] };
        const double l = static_cast<double> (plan.length);

        const VectorDouble4 unwrapped = here - grainDelay (grainPhases, start, slope);
        // Grains read behind the write position, so at most one length: any
        // other position goes to StereoCubicLine::tap below.
        const VectorDouble4 p = unwrapped < 0.0 ? unwrapped + l : unwrapped;
        const VectorWhole4 inside = (p >= 0.0) & (p < l);
        const Whole2 insideBoth = __builtin_shufflevector (inside, inside, 0, 1) & __builtin_shufflevector (inside, inside, 2, 3);

        if (_mm_movemask_pd ((__m128d) insideBoth) == 3)
        {
            const VectorInt4 whole = __builtin_convertvector (p, VectorInt4);
            const VectorSingle4 fraction = __builtin_convertvector (p - __builtin_convertvector (whole, VectorDouble4), VectorSingle4);

            // The neighbours' addresses, four lanes at once: a pair is 8 bytes.
            const VectorWhole4 begin = { reinterpret_cast<long long> (plan.begin[0]), reinterpret_cast<long long> (plan.begin[1]),
                                         reinterpret_cast<long long> (plan.begin[2]), reinterpret_cast<long long> (plan.begin[3]) };
            const VectorWhole4 address = begin + (__builtin_convertvector (whole, VectorWhole4) << 3);
            return { { reinterpret_cast<const float*> (address[0]), reinterpret_cast<const float*> (address[1]),
                       reinterpret_cast<const float*> (address[2]), reinterpret_cast<const float*> (address[3]) },
                     __builtin_shufflevector (fraction, fraction, 0, 0, 1, 1, 2, 2, 3, 3) };
        }
        std::memcpy (position, &unwrapped, sizeof position);
#else
        const double grainPhases[4] = { phases[0], phases[1], halfTurn (phases[0]), halfTurn (phases[1]) };
        for (int k = 0; k < 4; ++k)
            position[k] = here - grainDelay (grainPhases[k], plan.start[k], plan.slope[k]);
#endif
        StereoCubicLine::Tap taps[4];
        for (int k = 0; k < 4; ++k)
            taps[k] = plan.lines[k]->tap (position[k]);

        GrainTaps result { { taps[0].neighbours, taps[1].neighbours, taps[2].neighbours, taps[3].neighbours }, {} };
#if defined(MURMORA_VECTOR_EXTENSIONS)
        result.fractions = Float8 { taps[0].fraction, taps[0].fraction, taps[1].fraction, taps[1].fraction,
                                    taps[2].fraction, taps[2].fraction, taps[3].fraction, taps[3].fraction };
#else
        result.fractions = { Float4::set (taps[0].fraction, taps[0].fraction, taps[1].fraction, taps[1].fraction),
                             Float4::set (taps[2].fraction, taps[2].fraction, taps[3].fraction, taps[3].fraction) };
#endif
        return result;
    }

    // The grains' neighbours (the pairs before, at, after and two after each
    // tap), one vector over the grains for each.
    MURMORA_ALWAYS_INLINE void gatherNeighbours (const GrainTaps& taps, Float8& sm1, Float8& s0, Float8& s1, Float8& s2) noexcept
    {
        const float* const* n = taps.neighbours;
#if defined(MURMORA_VECTOR_EXTENSIONS)
        // Stereo pairs as 64-bit lanes, to move whole pairs between lanes.
        typedef double Pairs2 __attribute__ ((vector_size (16)));
        typedef double Pairs4 __attribute__ ((vector_size (32)));
        const auto twoPairs = [] (const float* p) MURMORA_LAMBDA_INLINE
        {
            Pairs2 v;
            std::memcpy (&v, p, sizeof v);
            return v;
        };

        // Up A and up B, down A and down B: the first two neighbours, then the last two.
        const Pairs4 upNear = __builtin_shufflevector (twoPairs (n[0]), twoPairs (n[2]), 0, 1, 2, 3);
        const Pairs4 downNear = __builtin_shufflevector (twoPairs (n[1]), twoPairs (n[3]), 0, 1, 2, 3);
        const Pairs4 upFar = __builtin_shufflevector (twoPairs (n[0] + 4), twoPairs (n[2] + 4), 0, 1, 2, 3);
        const Pairs4 downFar = __builtin_shufflevector (twoPairs (n[1] + 4), twoPairs (n[3] + 4), 0, 1, 2, 3);
        sm1 = (Float8) __builtin_shufflevector (upNear, downNear, 0, 4, 2, 6);
        s0 = (Float8) __builtin_shufflevector (upNear, downNear, 1, 5, 3, 7);
        s1 = (Float8) __builtin_shufflevector (upFar, downFar, 0, 4, 2, 6);
        s2 = (Float8) __builtin_shufflevector (upFar, downFar, 1, 5, 3, 7);
#else
        const auto near = [] (const float* a, const float* b) { return Float4::lowHalves (Float4::load (a), Float4::load (b)); };
        const auto far = [] (const float* a, const float* b) { return Float4::highHalves (Float4::load (a), Float4::load (b)); };
        sm1 = { near (n[0], n[1]), near (n[2], n[3]) };
        s0 = { far (n[0], n[1]), far (n[2], n[3]) };
        s1 = { near (n[0] + 4, n[1] + 4), near (n[2] + 4, n[3] + 4) };
        s2 = { far (n[0] + 4, n[1] + 4), far (n[2] + 4, n[3] + 4) };
#endif
    }

    // The grains' Hann windows over their lanes, for two samples at once (from
    // their phases: up, down, up, down) or for one.
    MURMORA_ALWAYS_INLINE void grainWindows (const double* phases, Float8& first, Float8& second) noexcept
    {
#if defined(MURMORA_VECTOR_EXTENSIONS)
        VectorDouble4 p;
        std::memcpy (&p, phases, sizeof p);
        VectorSingle4 rising, falling;
        hannWindowLanes (p, rising, falling);
        first = __builtin_shufflevector (rising, falling, 0, 0, 1, 1, 4, 4, 5, 5);
        second = __builtin_shufflevector (rising, falling, 2, 2, 3, 3, 6, 6, 7, 7);
#else
        GrainWindows a, b;
        hannWindowPairs (phases[0], phases[1], phases[2], phases[3], a, b);
        first = { Float4::set (a.firstA, a.firstA, a.firstB, a.firstB), Float4::set (a.secondA, a.secondA, a.secondB, a.secondB) };
        second = { Float4::set (b.firstA, b.firstA, b.firstB, b.firstB), Float4::set (b.secondA, b.secondA, b.secondB, b.secondB) };
#endif
    }

    MURMORA_ALWAYS_INLINE Float8 grainWindows (const double* phases) noexcept
    {
        const double both[4] = { phases[0], phases[1], phases[0], phases[1] };
        Float8 first, second;
        grainWindows (both, first, second);
        return first;
    }
}

void OctaveVoices::prepare (double rate, int blockSize)
{
    sampleRate = rate;
    grainLength = std::clamp (roundedSamples (0.08 * sampleRate, 0), 512, 8192);
    lineLength = grainLength + std::clamp (blockSize, 1, 1 << 24) + 40;

    rawLine.setLength (lineLength);
    smoothLine.setLength (lineLength);

    upStep = 1.0 / grainLength;
    downStep = 0.5 / grainLength;

    antiAliasCoefficient = static_cast<float> (1.0 - std::exp (-kTwoPi * std::min (0.2 * sampleRate, 10000.0) / sampleRate));
    levelCoefficient = onePoleCoefficient (0.025, sampleRate);

    const Coefficients pass { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    assign (sections[0], lowpass (sampleRate), highpass (sampleRate, 0));
    for (int s = 1; s < 4; ++s)
        assign (sections[s], pass, highpass (sampleRate, s));

    reset();
}

void OctaveVoices::reset() noexcept
{
    rawLine.clear();
    smoothLine.clear();
    writeIndex = 0;

    for (auto& s : antiAliasState)
        s = Float4::fill (0.0f);

    upPhase = downPhase = 0.0;

    for (auto& section : sections)
        section.z1 = section.z2 = Float4::fill (0.0f);

    levels = Levels {};
    targetNormal = 1.0f;
    targetHigh = targetLow = 0.0f;
}

void OctaveVoices::setLevelTargets (float normal, float high, float low) noexcept
{
    targetNormal = normal;
    targetHigh = high;
    targetLow = low;
}

OctaveVoices::Levels OctaveVoices::glided (Levels from) const noexcept
{
    if (from.normal == targetNormal && from.high == targetHigh && from.low == targetLow)
        return from;

    Levels to;
    to.normal = from.normal + (targetNormal - from.normal) * levelCoefficient;
    to.high = from.high + (targetHigh - from.high) * levelCoefficient;
    to.low = from.low + (targetLow - from.low) * levelCoefficient;
    to.norm = std::sqrt (std::max (1.0f, to.normal * to.normal + to.high * to.high + to.low * to.low));
    return to;
}

StereoSample OctaveVoices::process (float xL, float xR) noexcept
{
    StereoSample sample { xL, xR };
    processBlock (&sample.left, &sample.right, 1);
    return sample;
}

// A block goes through in short runs of passes rather than sample by sample,
// so that the processor can overlap the work of neighbouring samples: first
// the run's input into both lines, then every sample's grain reads, then the
// filters, then the level mix. The grains read at least 30 samples behind the
// write position, so no read can see a sample the run has written early, as
// long as the run is too short for the line to wrap onto the oldest reads.
// A block of one sample is the chain of that sample, step by step.
MURMORA_BLOCK_LOOP void OctaveVoices::processBlock (float* left, float* right, int numSamples) noexcept
{
    constexpr int kRunLength = 64;
    const int longestRun = std::clamp (lineLength - grainLength - 34, 1, kRunLength);
    const double d = static_cast<double> (grainLength);
    const Float4 c = Float4::fill (antiAliasCoefficient);

    // Each sample's phases (up, down) and write position, its grains' windows, its voices.
    double phases[2 * kRunLength];
    int writes[kRunLength];
    Float8 windows[kRunLength];
    Float4 voices[kRunLength];

    const double start = static_cast<double> (minimumDelay) + d, late = static_cast<double> (minimumDelay);
    const GrainPlan plan { { &smoothLine, &rawLine, &smoothLine, &rawLine },
                           { smoothLine.tap (0.0).neighbours, rawLine.tap (0.0).neighbours, smoothLine.tap (0.0).neighbours, rawLine.tap (0.0).neighbours },
                           { start, late, start, late }, { -d, d, -d, d }, lineLength };

    for (int start = 0; start < numSamples;)
    {
        const int run = std::min (longestRun, numSamples - start);
        float* runLeft = left + start;
        float* runRight = right + start;

        // The run's input and its four-stage anti-alias low-pass into the lines
        // (the states in locals: the lines' stores cannot touch them).
        Float4 stages[4] = { antiAliasState[0], antiAliasState[1], antiAliasState[2], antiAliasState[3] };
        GrainPhases grainPhases (upPhase, downPhase, upStep, downStep);
        int write = writeIndex;

        // In stretches that the line does not wrap in.
        for (int j = 0; j < run; write = write >= lineLength ? 0 : write)
        {
            for (const int stretchEnd = std::min (run, j + lineLength - write); j < stretchEnd; ++j, ++write)
            {
                const float xL = runLeft[j], xR = runRight[j];
                writes[j] = write;
                grainPhases.storeAndAdvance (phases + 2 * j);

                rawLine.store (write, xL, xR);
                Float4 y = Float4::set (xL, xR, 0.0f, 0.0f);
                for (auto& stage : stages)
                {
                    stage = stage + (y - stage) * c;
                    y = stage;
                }
                smoothLine.store (write, y.lane0(), y.lane1());
            }
        }

        rawLine.mirrorEnds();
        smoothLine.mirrorEnds();

        for (int k = 0; k < 4; ++k)
            antiAliasState[k] = stages[k];
        grainPhases.get (upPhase, downPhase);
        writeIndex = write;

        // The grain windows, two samples at a time, then every sample's taps and reads.
        int paired = 0;
        for (; paired + 1 < run; paired += 2)
            grainWindows (phases + 2 * paired, windows[paired], windows[paired + 1]);
        if (paired < run)
            windows[paired] = grainWindows (phases + 2 * paired);

        for (int j = 0; j < run; ++j)
        {
            const GrainTaps taps = grainTaps (plan, phases + 2 * j, static_cast<double> (writes[j]));
            Float8 sm1, s0, s1, s2;
            gatherNeighbours (taps, sm1, s0, s1, s2);
            const Float8 grains = catmullRomLanes (sm1, s0, s1, s2, taps.fractions) * windows[j];
            voices[j] = lowHalf (grains) + highHalf (grains);
        }

        // The octave-up low-pass and the octave-down high-pass sections: 0 and
        // 2 side by side, then 1 and 3, a sample apart, so that while a sample
        // goes through the first two the one before it goes through the last
        // two. Each section still takes its samples one by one, in order.
        Float4 halfway = sections[1].process (sections[0].process (voices[0]));
        BiquadLanes<Float8> firstAndThird = joined (sections[0], sections[2]);
        BiquadLanes<Float8> secondAndFourth = joined (sections[1], sections[3]);
        for (int j = 1; j < run; ++j)
        {
            const Float8 out = secondAndFourth.process (firstAndThird.process (joined (voices[j], halfway)));
            halfway = lowHalf (out);
            voices[j - 1] = highHalf (out);
        }
        keepStates (firstAndThird, sections[0], sections[2]);
        keepStates (secondAndFourth, sections[1], sections[3]);
        voices[run - 1] = sections[3].process (sections[2].process (halfway));

        // The levels and the mix. A step depends only on the levels and their
        // targets (which change only between blocks), so levels that one step
        // leaves exactly as they are stay so for the whole run: levels that have
        // arrived, and levels whose steps have become too small to move a float.
        const auto mix = [&] (int j, Float4 normal, Float4 high, Float4 low, Float4 norm) MURMORA_LAMBDA_INLINE
        {
            const Float4 x = Float4::set (runLeft[j], runRight[j], 0.0f, 0.0f);
            const Float4 out = mixed (x, voices[j], voices[j].swapHalves(), normal, high, low, norm);
            runLeft[j] = out.lane0();
            runRight[j] = out.lane1();
        };

        const Levels next = glided (levels);
        if (std::memcmp (&next, &levels, sizeof next) == 0)
        {
            int j = 0;
#if defined(MURMORA_VECTOR_EXTENSIONS)
            // Eight samples at a time, their voices turned into lanes of samples.
            const Float8 normal8 = lanesOf (levels.normal, Float8 {}), high8 = lanesOf (levels.high, Float8 {});
            const Float8 low8 = lanesOf (levels.low, Float8 {}), norm8 = lanesOf (levels.norm, Float8 {});
            for (; j + 8 <= run; j += 8)
            {
                Float8 up[2], down[2]; // left, right
                voicesAsLanes (voices + j, up, down);
                const Float8 outLeft = mixed (loadEight (runLeft + j), up[0], down[0], normal8, high8, low8, norm8);
                const Float8 outRight = mixed (loadEight (runRight + j), up[1], down[1], normal8, high8, low8, norm8);
                std::memcpy (runLeft + j, &outLeft, sizeof outLeft);
                std::memcpy (runRight + j, &outRight, sizeof outRight);
            }
#endif
            const Float4 normal = Float4::fill (levels.normal), high = Float4::fill (levels.high);
            const Float4 low = Float4::fill (levels.low), norm = Float4::fill (levels.norm);
            for (; j < run; ++j)
                mix (j, normal, high, low, norm);
        }
        else
        {
            for (int j = 0; j < run; ++j)
            {
                levels = glided (levels);
                mix (j, Float4::fill (levels.normal), Float4::fill (levels.high), Float4::fill (levels.low), Float4::fill (levels.norm));
            }
        }

        start += run;
    }
}

} // namespace murmora
