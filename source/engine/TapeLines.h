#pragma once

#include "engine/EnginePrimitives.h"

#include <algorithm>
#include <vector>

namespace murmora
{

struct StereoPair
{
    float left, right;
};

// Where a line is written next and how many of its samples hold material.
struct LinePosition
{
    int write = 0;
    int filled = 0;
};

// Interleaved stereo storage (element 2n left, 2n + 1 right) read with
// linear interpolation between two neighbours, each counted only where the
// owner says it holds material.
class StereoLineStorage
{
public:
    void prepare (int samples);
    int length() const noexcept { return size; }

    MURMORA_ALWAYS_INLINE void write (int index, float left, float right) noexcept
    {
        write (index, Float4::pair (left, right));
    }

    // A stereo pair as lanes (Float4::pair).
    MURMORA_ALWAYS_INLINE void write (int index, Float4 pair) noexcept
    {
        pair.storePair (data.data() + 2 * static_cast<size_t> (index));
    }

    // The two neighbours of a position already wrapped into the line.
    struct Neighbours
    {
        int lower, upper;
        float upperShare;
    };

    MURMORA_ALWAYS_INLINE Neighbours neighboursOf (double wrapped) const noexcept
    {
        const int n = static_cast<int> (wrapped);
        return { n, n + 1 >= size ? 0 : n + 1, static_cast<float> (wrapped - static_cast<double> (n)) };
    }

    MURMORA_ALWAYS_INLINE StereoPair interpolate (const Neighbours& at, bool lowerValid, bool upperValid) const noexcept
    {
        const float* samples = data.data();
        const float lowerShare = 1.0f - at.upperShare;
        float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;

        if (lowerValid)
        {
            l0 = samples[2 * at.lower];
            r0 = samples[2 * at.lower + 1];
        }

        if (upperValid)
        {
            l1 = samples[2 * at.upper];
            r1 = samples[2 * at.upper + 1];
        }

        return { l0 * lowerShare + l1 * at.upperShare, r0 * lowerShare + r1 * at.upperShare };
    }

#if defined(MURMORA_VECTOR_EXTENSIONS)
    // Four positions brought into the line as wrapPosition() brings those at
    // most one length outside; false if a lane is further out (or not a
    // number), for the caller to take those one by one.
    MURMORA_ALWAYS_INLINE bool wrapFour (VectorDouble4& p) const noexcept
    {
        const double l = static_cast<double> (size);
        p = p < 0.0 ? p + l : (p >= l ? p - l : p);
        const VectorWhole4 within = (p >= 0.0) & (p < l);
        return (within[0] & within[1] & within[2] & within[3]) != 0;
    }

    // Four reads at positions inside the line, as neighboursOf() and
    // interpolate() take them, with each lane's neighbours valid or not: the
    // left and right samples, and the lower neighbours' indices.
    struct FourReads
    {
        VectorSingle4 left, right;
        VectorInt4 lower, upper;
    };

    template <typename Validity>
    MURMORA_ALWAYS_INLINE FourReads readFour (VectorDouble4 p, Validity&& validity) const noexcept
    {
        const float* samples = data.data();
        const VectorInt4 zero = { 0, 0, 0, 0 };
        const VectorInt4 n = __builtin_convertvector (p, VectorInt4);
        const VectorSingle4 upper = __builtin_convertvector (p - __builtin_convertvector (n, VectorDouble4), VectorSingle4);
        const VectorSingle4 lower = 1.0f - upper;
        VectorInt4 n1 = n + 1;
        n1 = n1 >= size ? zero : n1;

        VectorInt4 valid0, valid1;
        validity (n, n1, valid0, valid1);

        VectorSingle4 l0 {}, r0 {}, l1 {}, r1 {};
        for (int k = 0; k < 4; ++k)
        {
            l0[k] = samples[2 * n[k]];
            r0[k] = samples[2 * n[k] + 1];
            l1[k] = samples[2 * n1[k]];
            r1[k] = samples[2 * n1[k] + 1];
        }

        // An invalid neighbour reads as zero.
        l0 = (VectorSingle4) ((VectorInt4) l0 & valid0);
        r0 = (VectorSingle4) ((VectorInt4) r0 & valid0);
        l1 = (VectorSingle4) ((VectorInt4) l1 & valid1);
        r1 = (VectorSingle4) ((VectorInt4) r1 & valid1);
        return { l0 * lower + l1 * upper, r0 * lower + r1 * upper, n, n1 };
    }
#endif

protected:
    std::vector<float> data;
    int size = 0;
};

// The long recorded tape the heads play: interleaved stereo (element 2n left,
// 2n + 1 right), read with linear interpolation. Only the newest `filled`
// samples are valid; anything older reads as silence.
class RecordedLine : public StereoLineStorage
{
public:
    // The index before `index`, wrapped.
    int before (int index) const noexcept { return index == 0 ? size - 1 : index - 1; }

    // The read at `readPosition` as seen at a sample whose newest recorded index
    // is `newest` with `filled` valid samples; `lowerAge` receives the age of
    // the lower neighbour read (0 = the newest). The upper neighbour is a
    // sample newer (unless the lower one is the newest, when the upper is the
    // oldest in the line).
    MURMORA_ALWAYS_INLINE StereoPair read (double readPosition, int newest, int filled, int& lowerAge) const noexcept
    {
        const Neighbours at = neighboursOf (wrapPosition (readPosition, size));
        int age = newest - at.lower;
        if (age < 0)
            age += size;
        const int upperAge = age == 0 ? size - 1 : age - 1;
        lowerAge = age;
        return interpolate (at, age < filled, upperAge < filled);
    }

    // Both free heads' reads and their windowed, power-normalised sum for
    // samples 0..count-1 of a run whose first sample is written at `first`
    // with `filled` valid samples before it. The run's first sample is recorded before the reads, the
    // others after them: returns the number of samples before the first one
    // that reads a neighbour recorded within the run after its first (at
    // least one sample when `count` is).
    MURMORA_ALWAYS_INLINE int readHeads (const double* positions0, const double* positions1, const float* windows0, const float* windows1,
                   int count, int first, int filled, float* outL, float* outR) const noexcept;

    // Silences `length` + 2 samples back from `start` (a stretch a head has played).
    void silence (int start, int length) noexcept;

    // A sample `age` samples before the one at `newest` (0 = that one), valid or not.
    float sampleAt (int channel, int newest, int age) const noexcept;

#if defined(MURMORA_VECTOR_EXTENSIONS)
    // Samples j..j + 3 of a run whose first sample is written at `first` with
    // `filledBefore` valid samples before it: each one's newest index, valid
    // count and the youngest age it may read, as the sample-by-sample path
    // works them out.
    struct FourSamples
    {
        VectorInt4 newest, filled, youngest;
    };

    MURMORA_ALWAYS_INLINE FourSamples runSamples (int j, int first, int filledBefore) const noexcept
    {
        const VectorInt4 sample = j + VectorInt4 { 0, 1, 2, 3 };
        VectorInt4 newest = first + sample;
        newest = newest >= size ? newest - size : newest;
        VectorInt4 filled = filledBefore + sample + 1;
        filled = filled < size ? filled : size + VectorInt4 { 0, 0, 0, 0 };
        return { newest, filled, youngestAgeRead (sample) };
    }

    // Four reads as read() takes them at positions inside the line; lanes
    // that read younger than they may are marked in `tooNear`.
    MURMORA_ALWAYS_INLINE FourReads readFour (VectorDouble4 p, const FourSamples& samples, VectorInt4& tooNear) const noexcept
    {
        return StereoLineStorage::readFour (p, [&] (VectorInt4 n, VectorInt4, VectorInt4& valid0, VectorInt4& valid1) MURMORA_LAMBDA_INLINE
        {
            VectorInt4 age = samples.newest - n;
            age = age < 0 ? age + size : age;
            const VectorInt4 upperAge = age == 0 ? age + (size - 1) : age - 1;
            valid0 = age < samples.filled;
            valid1 = upperAge < samples.filled;
            tooNear |= age < samples.youngest;
        });
    }
#endif

    LinePosition position;

private:
    // The youngest lower neighbour sample j of a run may read: the first
    // sample any (it is recorded before the reads), a later one nothing whose
    // upper neighbour (a sample newer) was recorded after the run's first.
    // For one sample or for four lanes of them.
    template <typename Index>
    MURMORA_ALWAYS_INLINE static Index youngestAgeRead (Index j) noexcept
    {
        return j == 0 ? Index {} - 1 : j + 1;
    }
};

// The echo of the processed repeats while synced: written after the chain,
// read one division back. A read of the sample being written, or of anything
// older than the `filled` valid ones, reads as silence.
class EchoLine : public StereoLineStorage
{
public:
    MURMORA_ALWAYS_INLINE StereoPair read (double delay, int newest, int filled, int& lowerAge) const noexcept
    {
        delay = std::clamp (delay, 1.0, static_cast<double> (size - 2));
        const Neighbours at = neighboursOf (wrapPosition (static_cast<double> (newest) - delay, size));
        const int lowerAgeRead = ageOf (at.lower, newest), upperAge = ageOf (at.upper, newest);
        lowerAge = lowerAgeRead;
        return interpolate (at, lowerAgeRead > 0 && lowerAgeRead <= filled, upperAge > 0 && upperAge <= filled);
    }

#if defined(MURMORA_VECTOR_EXTENSIONS)
    // Four reads as read() takes them, one division back from each lane's
    // newest index with that many valid; lanes whose lower neighbour is
    // younger than `youngest` are marked in `tooNear`. False (and nothing
    // read) if a position lies beyond one line length.
    MURMORA_ALWAYS_INLINE bool readFour (double delay, VectorInt4 newest, VectorInt4 filled, VectorInt4 youngest, FourReads& reads,
                                         VectorInt4& tooNear) const noexcept
    {
        delay = std::clamp (delay, 1.0, static_cast<double> (size - 2));
        VectorDouble4 p = __builtin_convertvector (newest, VectorDouble4) - delay;

        if (! wrapFour (p))
            return false;

        reads = StereoLineStorage::readFour (p, [&] (VectorInt4 n, VectorInt4 n1, VectorInt4& valid0, VectorInt4& valid1) MURMORA_LAMBDA_INLINE
        {
            VectorInt4 lowerAge = newest - n, upperAge = newest - n1;
            lowerAge = lowerAge < 0 ? lowerAge + size : lowerAge;
            upperAge = upperAge < 0 ? upperAge + size : upperAge;
            valid0 = (lowerAge > 0) & (lowerAge <= filled);
            valid1 = (upperAge > 0) & (upperAge <= filled);
            tooNear |= lowerAge < youngest;
        });
        return true;
    }
#endif

    LinePosition position;

private:
    MURMORA_ALWAYS_INLINE int ageOf (int index, int newest) const noexcept
    {
        const int age = newest - index;
        return age < 0 ? age + size : age;
    }
};

MURMORA_ALWAYS_INLINE int RecordedLine::readHeads (const double* positions0, const double* positions1, const float* windows0,
                                                   const float* windows1, int count, int first, int filledBefore, float* headL, float* headR) const noexcept
{
    const int lines = size;
    int j = 0;

#if defined(MURMORA_VECTOR_EXTENSIONS)
    // Four samples at a time; the last one to three (or a run of one) go
    // sample by sample.
    for (; j + 4 <= count; j += 4)
    {
        const FourSamples samples = runSamples (j, first, filledBefore);

        // Both heads' positions brought into the line; anything further out
        // (never so in practice) goes to the sample-by-sample path, which folds it.
        VectorDouble4 positions[2] = { { positions0[j], positions0[j + 1], positions0[j + 2], positions0[j + 3] },
                                       { positions1[j], positions1[j + 1], positions1[j + 2], positions1[j + 3] } };

        const bool inside0 = wrapFour (positions[0]), inside1 = wrapFour (positions[1]);
        if (! (inside0 && inside1))
            break;

        VectorInt4 tooNear = { 0, 0, 0, 0 };
        const FourReads reads[2] = { readFour (positions[0], samples, tooNear), readFour (positions[1], samples, tooNear) };
        const VectorSingle4 left[2] = { reads[0].left, reads[1].left }, right[2] = { reads[0].right, reads[1].right };

        const VectorSingle4 w0 = { windows0[j], windows0[j + 1], windows0[j + 2], windows0[j + 3] };
        const VectorSingle4 w1 = { windows1[j], windows1[j + 1], windows1[j + 2], windows1[j + 3] };
        const VectorSingle4 least = { 0.0001f, 0.0001f, 0.0001f, 0.0001f };
        VectorSingle4 power = w0 * w0 + w1 * w1;
        power = power < least ? least : power;
        const VectorSingle4 norm = (VectorSingle4) _mm_sqrt_ps ((__m128) power);

        const VectorSingle4 sumL = (left[0] * w0 + left[1] * w1) / norm;
        const VectorSingle4 sumR = (right[0] * w0 + right[1] * w1) / norm;

        for (int k = 0; k < 4; ++k)
        {
            if (tooNear[k] != 0)
                return j + k;

            headL[j + k] = sumL[k];
            headR[j + k] = sumR[k];
        }
    }

#endif

    // Sample by sample (also from a group with a position beyond one line length).
    for (; j < count; ++j)
    {
        const int at = first + j;
        const int newest = at >= lines ? at - lines : at;
        const int filled = std::min (filledBefore + j + 1, lines);
        int age0 = 0, age1 = 0;
        const StereoPair s0 = read (positions0[j], newest, filled, age0);
        const StereoPair s1 = read (positions1[j], newest, filled, age1);

        if (j > 0 && std::min (age0, age1) < youngestAgeRead (j)) // (ages are never negative)
            return j;

        const float w0 = windows0[j], w1 = windows1[j];
        const float norm = sqrtSingle (std::max (w0 * w0 + w1 * w1, 0.0001f));
        headL[j] = (s0.left * w0 + s1.left * w1) / norm;
        headR[j] = (s0.right * w0 + s1.right * w1) / norm;
    }

    return count;
}

} // namespace murmora
