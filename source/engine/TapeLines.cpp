#include "engine/TapeLines.h"

#include <algorithm>
#include <cstring>

namespace murmora
{

void StereoLineStorage::prepare (int samples)
{
    size = samples;
    data.assign (static_cast<size_t> (size) * 2, 0.0f);
}

float RecordedLine::sampleAt (int channel, int newest, int age) const noexcept
{
    if (size <= 0)
        return 0.0f;

    int index = (newest - age) % size;
    if (index < 0)
        index += size;
    return data[static_cast<size_t> (index) * 2 + (channel != 0 ? 1 : 0)];
}

void RecordedLine::silence (int headStart, int length) noexcept
{
    int n = length + 2;
    n = n < 0 ? 0 : std::min (n, size - 1);

    // Indices start, start - 1, ..., start - n, wrapped.
    const int start = std::clamp (headStart, 0, size - 1);
    float* samples = data.data();

    if (start - n >= 0)
    {
        std::memset (samples + 2 * (start - n), 0, sizeof (float) * 2 * static_cast<size_t> (n + 1));
    }
    else
    {
        std::memset (samples, 0, sizeof (float) * 2 * static_cast<size_t> (start + 1));
        const int rest = n - start; // indices size - rest .. size - 1
        std::memset (samples + 2 * (size - rest), 0, sizeof (float) * 2 * static_cast<size_t> (rest));
    }
}

namespace
{
    // The youngest lower neighbour sample j of a run may read: the first
    // sample any (it is recorded before the reads), a later one nothing whose
    // upper neighbour (a sample newer) was recorded after the run's first.
    constexpr int youngestAgeRead (int j) noexcept
    {
        return j == 0 ? -1 : j + 1;
    }
}

MURMORA_BLOCK_LOOP int RecordedLine::readHeads (const double* positions0, const double* positions1, const float* windows0, const float* windows1,
                                                int count, int first, int filledBefore, float* headL, float* headR) const noexcept
{
    const int lines = size;
    int j = 0;

#if defined(MURMORA_VECTOR_EXTENSIONS)
    const float* samples = data.data();
    const double l = static_cast<double> (lines);
    const VectorInt4 zero = { 0, 0, 0, 0 };

    // Four samples at a time; the last one to three (or a run of one) go
    // sample by sample.
    for (; j + 4 <= count; j += 4)
    {
        VectorInt4 newest, filled, youngest;
        for (int k = 0; k < 4; ++k)
        {
            const int at = first + j + k;
            newest[k] = at >= lines ? at - lines : at;
            filled[k] = std::min (filledBefore + j + k + 1, lines);
            youngest[k] = youngestAgeRead (j + k);
        }

        // Both heads' positions brought into the line; anything further out
        // (never so in practice) goes to the sample-by-sample path, which folds it.
        VectorDouble4 positions[2];
        bool inside = true;

        for (int h = 0; h < 2; ++h)
        {
            const double* source = h == 0 ? positions0 : positions1;
            VectorDouble4 p = { source[j], source[j + 1], source[j + 2], source[j + 3] };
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

        if (std::min (age0, age1) < youngestAgeRead (j))
            return j;

        const float w0 = windows0[j], w1 = windows1[j];
        const float norm = sqrtSingle (std::max (w0 * w0 + w1 * w1, 0.0001f));
        headL[j] = (s0.left * w0 + s1.left * w1) / norm;
        headR[j] = (s0.right * w0 + s1.right * w1) / norm;
    }

    return count;
}

} // namespace murmora
