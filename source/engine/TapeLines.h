#pragma once

#include "engine/EnginePrimitives.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace murmora
{
inline namespace MURMORA_FORM
{

// A stereo sample, or four of them as lanes.
template <typename Sample>
struct Stereo
{
    Sample left, right;
};

using StereoPair = Stereo<float>;

// Where a line is written next and how many of its samples hold material.
struct LinePosition
{
    int write = 0;
    int filled = 0;
};

// Sample j of a run (or four of them as lanes) as a read sees its line: the
// newest index written, how many samples are valid, and the youngest age its
// lower neighbour may have without reaching something written within the run
// after its first sample.
template <typename Index>
struct RunSample
{
    Index newest, filled, youngest;
};

// A position brought into the line, as the four-lane form does it (one
// sample is always brought in, however far out it lies).
inline bool wrappedInto (double& position, int length) noexcept
{
    position = wrapPosition (position, length);
    return true;
}

// The stereo pair at `index` of interleaved samples where `valid`, else silence.
MURMORA_ALWAYS_INLINE void loadPairsWhere (bool valid, const float* interleaved, int index, float& left, float& right) noexcept
{
    left = right = 0.0f;

    if (valid)
    {
        left = interleaved[2 * index];
        right = interleaved[2 * index + 1];
    }
}

#if defined(MURMORA_VECTOR_EXTENSIONS)
// Positions at most one length outside brought into 0 <= p < length; false if
// a lane is further out (or not a number), for the caller to take those one by one.
MURMORA_ALWAYS_INLINE bool wrappedInto (DoubleLanes<4>& positions, int length) noexcept
{
    const double l = static_cast<double> (length);
    const DoubleLanes<4> p = positions;
    positions = where (p < 0.0, p + l, where (p >= l, p - l, p));
    return ((positions >= 0.0) & (positions < l)).allSet();
}

MURMORA_ALWAYS_INLINE void loadPairsWhere (Int4 valid, const float* interleaved, Int4 index, Float4& left, Float4& right) noexcept
{
    left = onlyWhere (valid, gathered (interleaved, index, 2));
    right = onlyWhere (valid, gathered (interleaved + 1, index, 2));
}
#endif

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

    // The index `steps` (less than a length) after `index`, wrapped.
    template <typename Index>
    MURMORA_ALWAYS_INLINE Index after (int index, Index steps) const noexcept
    {
        const Index n = index + steps;
        return where (n >= size, n - size, n);
    }

    // The age of the sample at `index` seen from `newest` (0 = that one).
    template <typename Index>
    MURMORA_ALWAYS_INLINE Index ageOf (Index index, Index newest) const noexcept
    {
        const Index age = newest - index;
        return where (age < 0, age + size, age);
    }

protected:
    // The read between the two neighbours of positions inside the line, each
    // neighbour silent unless `validity (lower, upper, lowerValid,
    // upperValid)` says it holds material. For one sample or four lanes.
    template <typename Position, typename Validity>
    MURMORA_ALWAYS_INLINE auto interpolate (Position wrapped, Validity&& validity) const noexcept
    {
        const auto lower = truncated (wrapped);
        const auto upperShare = toFloats (wrapped - toDoubles (lower));
        const auto lowerShare = lanesOf (1.0f, upperShare) - upperShare;
        const decltype (lower) upper = where (lower + 1 >= size, 0, lower + 1);

        decltype (lower < lower) lowerValid, upperValid;
        validity (lower, upper, lowerValid, upperValid);

        std::remove_const_t<decltype (upperShare)> l0, r0, l1, r1;
        loadPairsWhere (lowerValid, data.data(), lower, l0, r0);
        loadPairsWhere (upperValid, data.data(), upper, l1, r1);
        return Stereo<std::remove_const_t<decltype (upperShare)>> { l0 * lowerShare + l1 * upperShare, r0 * lowerShare + r1 * upperShare };
    }

    std::vector<float> data;
    int size = 0;
};

// The long recorded tape the heads play. Only the newest `filled` samples are
// valid; anything older reads as silence.
class RecordedLine : public StereoLineStorage
{
public:
    // The index before `index`, wrapped.
    int before (int index) const noexcept { return index == 0 ? size - 1 : index - 1; }

    // Sample j of a run (or four, as lanes) starting at `start`: the run's
    // first sample is recorded before the reads and may read anything; a later
    // one nothing whose upper neighbour (a sample newer) was recorded after
    // the first.
    template <typename Index>
    MURMORA_ALWAYS_INLINE RunSample<Index> sampleOfRun (Index j, LinePosition start) const noexcept
    {
        const Index filled = start.filled + j + 1;
        return { after (start.write, j), where (filled < size, filled, size), where (j == 0, -1, j + 1) };
    }

    // The read at a position inside the line for `sample`; `tooNear` is
    // marked where it reads younger than the sample may.
    template <typename Position, typename Index, typename Mark>
    MURMORA_ALWAYS_INLINE auto read (Position wrapped, const RunSample<Index>& sample, Mark& tooNear) const noexcept
    {
        return interpolate (wrapped, [&] (Index lower, Index, Mark& lowerValid, Mark& upperValid) MURMORA_LAMBDA_INLINE
        {
            const Index age = ageOf (lower, sample.newest);
            const Index upperAge = where (age == 0, age + (size - 1), age - 1);
            lowerValid = age < sample.filled;
            upperValid = upperAge < sample.filled;
            tooNear |= age < sample.youngest;
        });
    }

    // Both free heads' reads and their windowed, power-normalised sum for
    // samples 0..count-1 of a run starting at `start`. Returns the number of
    // samples before the first one that reads too near (at least one sample
    // when `count` is).
    MURMORA_ALWAYS_INLINE int readHeads (const double* positions0, const double* positions1, const float* windows0, const float* windows1,
                                         int count, LinePosition start, float* outL, float* outR) const noexcept;

    // Silences `length` + 2 samples back from `start` (a stretch a head has played).
    void silence (int start, int length) noexcept;

    // A sample `age` samples before the one at `newest` (0 = that one), valid or not.
    float sampleAt (int channel, int newest, int age) const noexcept;

    LinePosition position;
};

// The two heads' reads under their windows, summed at constant power: where
// both fade, neither dips; where both are open, the sum is divided by sqrt 2.
template <typename Sample>
MURMORA_ALWAYS_INLINE Stereo<Sample> powerNormalisedSum (Stereo<Sample> s0, Stereo<Sample> s1, Sample w0, Sample w1) noexcept
{
    const Sample norm = squareRoot (larger (w0 * w0 + w1 * w1, lanesOf (0.0001f, w0)));
    return { (s0.left * w0 + s1.left * w1) / norm, (s0.right * w0 + s1.right * w1) / norm };
}

// The echo of the processed repeats while synced: written after the chain,
// read one division back. A read of the sample being written, or of anything
// older than the `filled` valid ones, reads as silence.
class EchoLine : public StereoLineStorage
{
public:
    // Sample j of a run (or four, as lanes) starting at `start`: the echo is
    // written after the reads, so a later sample reads nothing whose upper
    // neighbour was echoed within the run.
    template <typename Index>
    MURMORA_ALWAYS_INLINE RunSample<Index> sampleOfRun (Index j, LinePosition start) const noexcept
    {
        const Index filled = start.filled + j;
        return { after (start.write, j), where (filled < size - 1, filled, size - 1), where (j == 0, -1, j + 2) };
    }

    // Where a read `delay` samples back from `newest` lies, before it is wrapped.
    template <typename Index>
    MURMORA_ALWAYS_INLINE auto positionBack (double delay, Index newest) const noexcept
    {
        return toDoubles (newest) - std::clamp (delay, 1.0, static_cast<double> (size - 2));
    }

    // The read at a position inside the line for `sample`; `tooNear` is
    // marked where it reads younger than the sample may.
    template <typename Position, typename Index, typename Mark>
    MURMORA_ALWAYS_INLINE auto read (Position wrapped, const RunSample<Index>& sample, Mark& tooNear) const noexcept
    {
        return interpolate (wrapped, [&] (Index lower, Index upper, Mark& lowerValid, Mark& upperValid) MURMORA_LAMBDA_INLINE
        {
            const Index lowerAge = ageOf (lower, sample.newest), upperAge = ageOf (upper, sample.newest);
            lowerValid = (lowerAge > 0) & (lowerAge <= sample.filled);
            upperValid = (upperAge > 0) & (upperAge <= sample.filled);
            tooNear |= lowerAge < sample.youngest;
        });
    }

    LinePosition position;
};

// The reads of a run of `count` samples of `line` starting at `start`, four
// samples at a time where the lanes allow, then one by one; both forms go
// through `readAt (sample, j, tooNear)` (false if a lane lies further out
// than one length: that group goes one by one). Returns the number of samples
// before the first that reads too near.
template <typename Line, typename ReadAt>
MURMORA_ALWAYS_INLINE int readRun (const Line& line, LinePosition start, int count, ReadAt&& readAt) noexcept
{
    int j = 0;

#if defined(MURMORA_VECTOR_EXTENSIONS)
    for (; j + 4 <= count; j += 4)
    {
        Int4 tooNear = 0;
        if (! readAt (line.sampleOfRun (Int4::counting (j), start), j, tooNear))
            break;

        if (const int marked = tooNear.firstMarked(); marked < 4)
            return j + marked;
    }
#endif

    for (; j < count; ++j)
    {
        bool tooNear = false;
        readAt (line.sampleOfRun (j, start), j, tooNear);

        if (j > 0 && tooNear) // (never the first: said so that a run of one is known to take its sample)
            return j;
    }

    return count;
}

MURMORA_ALWAYS_INLINE int RecordedLine::readHeads (const double* positions0, const double* positions1, const float* windows0,
                                                   const float* windows1, int count, LinePosition start, float* headL, float* headR) const noexcept
{
    return readRun (*this, start, count, [&] (const auto& sample, int j, auto& tooNear) MURMORA_LAMBDA_INLINE
    {
        auto p0 = loadAs (positions0 + j, sample.newest), p1 = loadAs (positions1 + j, sample.newest);
        const bool inside0 = wrappedInto (p0, size), inside1 = wrappedInto (p1, size);
        if (! (inside0 && inside1))
            return false;

        const auto s0 = read (p0, sample, tooNear);
        const auto sum = powerNormalisedSum (s0, read (p1, sample, tooNear), loadAs (windows0 + j, sample.newest), loadAs (windows1 + j, sample.newest));
        store (headL + j, sum.left);
        store (headR + j, sum.right);
        return true;
    });
}

} // namespace MURMORA_FORM
} // namespace murmora
