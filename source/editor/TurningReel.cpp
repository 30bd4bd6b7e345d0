#include "editor/TurningReel.h"

#include <cmath>
#include <cstring>

#if defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define MURMORA_REEL_SSE2 1
#endif

// Eight pixels at a time where the processor has AVX2, and sixteen where it
// has AVX-512 with byte permutes, chosen while running; the compilers that can
// build one function for an instruction set alone are GCC and Clang.
#if MURMORA_REEL_SSE2 && (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
 #include <immintrin.h>
 #define MURMORA_REEL_AVX2 1
 #define MURMORA_REEL_AVX512 1
#endif

namespace
{
// The reel is drawn inside the circle inscribed in its area less one pixel.
juce::Rectangle<float> outlineOf (juce::Rectangle<float> area)
{
    return { area.getX() + 1.0f, area.getY() + 1.0f,
             juce::jmax (0.0f, area.getWidth() - 2.0f), juce::jmax (0.0f, area.getHeight() - 2.0f) };
}

// Two pixels mixed in proportion f/256 of the second, two channels at a time.
inline juce::uint32 mix (juce::uint32 a, juce::uint32 b, juce::uint32 f) noexcept
{
    const auto redBlue = ((((a & 0xff00ffu) * (256u - f) + (b & 0xff00ffu) * f) >> 8) & 0xff00ffu);
    const auto alphaGreen = ((((a >> 8) & 0xff00ffu) * (256u - f) + ((b >> 8) & 0xff00ffu) * f) & 0xff00ff00u);
    return redBlue | alphaGreen;
}

// Bilinear sample of a premultiplied 32-bit image at (x, y) in 1/256 pixels;
// outside the image the nearest edge pixels count.
inline juce::uint32 sample (const juce::Image::BitmapData& image, int xFixed, int yFixed) noexcept
{
    auto x0 = xFixed >> 8, y0 = yFixed >> 8;
    const auto fx = (juce::uint32) (xFixed & 255);
    const auto fy = (juce::uint32) (yFixed & 255);

    if (juce::isPositiveAndBelow (x0, image.width - 1) && juce::isPositiveAndBelow (y0, image.height - 1))
    {
        const auto* top = image.getPixelPointer (x0, y0);
        const auto* bottom = top + image.lineStride;

       #if MURMORA_REEL_SSE2
        // Both pixels of a row at once, each channel in 16 bits: down, then across.
        const auto zero = _mm_setzero_si128();
        const auto upper = _mm_unpacklo_epi8 (_mm_loadl_epi64 ((const __m128i*) top), zero);
        const auto lower = _mm_unpacklo_epi8 (_mm_loadl_epi64 ((const __m128i*) bottom), zero);
        const auto column = _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (upper, _mm_set1_epi16 ((short) (256 - fy))),
                                                           _mm_mullo_epi16 (lower, _mm_set1_epi16 ((short) fy))), 8);
        const auto across = _mm_mullo_epi16 (column, _mm_set_epi16 ((short) fx, (short) fx, (short) fx, (short) fx,
                                                                    (short) (256 - fx), (short) (256 - fx),
                                                                    (short) (256 - fx), (short) (256 - fx)));
        const auto sum = _mm_srli_epi16 (_mm_add_epi16 (across, _mm_srli_si128 (across, 8)), 8);
        return (juce::uint32) _mm_cvtsi128_si32 (_mm_packus_epi16 (sum, zero));
       #else
        const auto* upper = (const juce::uint32*) top;
        const auto* lower = (const juce::uint32*) bottom;
        return mix (mix (upper[0], upper[1], fx), mix (lower[0], lower[1], fx), fy);
       #endif
    }

    x0 = juce::jlimit (0, image.width - 1, x0);
    y0 = juce::jlimit (0, image.height - 1, y0);
    const auto x1 = juce::jmin (image.width - 1, x0 + 1);
    const auto y1 = juce::jmin (image.height - 1, y0 + 1);
    const auto* row0 = (const juce::uint32*) image.getLinePointer (y0);
    const auto* row1 = (const juce::uint32*) image.getLinePointer (y1);
    return mix (mix (row0[x0], row0[x1], fx), mix (row1[x0], row1[x1], fx), fy);
}

#if MURMORA_REEL_SSE2
// Whether a run of pixels stepping from (x, y) in 1/65536 pixels all sample
// inside the picture: the positions move in a line, so the first and last tell.
inline bool allInside (const juce::Image::BitmapData& image, int x, int y, int stepX, int stepY, int count) noexcept
{
    const auto lastX = x + (count - 1) * stepX, lastY = y + (count - 1) * stepY;
    return juce::isPositiveAndBelow (x >> 16, image.width - 1) && juce::isPositiveAndBelow (lastX >> 16, image.width - 1)
        && juce::isPositiveAndBelow (y >> 16, image.height - 1) && juce::isPositiveAndBelow (lastY >> 16, image.height - 1);
}

// Four bilinear samples, as sample() computes them, with red and blue (and
// alpha and green) of four pixels in the 16-bit halves of one register.
inline __m128i sampleFour (const juce::Image::BitmapData& image, int x, int y, int stepX, int stepY) noexcept
{
    const auto xs = _mm_add_epi32 (_mm_set1_epi32 (x), _mm_set_epi32 (3 * stepX, 2 * stepX, stepX, 0));
    const auto ys = _mm_add_epi32 (_mm_set1_epi32 (y), _mm_set_epi32 (3 * stepY, 2 * stepY, stepY, 0));

    // Byte offsets of the top-left pixels: column * 4 + row * stride, in one multiply-add.
    const auto columnsAndRows = _mm_or_si128 (_mm_and_si128 (_mm_srai_epi32 (xs, 16), _mm_set1_epi32 (0xffff)),
                                              _mm_slli_epi32 (_mm_srai_epi32 (ys, 16), 16));
    alignas (16) int offsets[4];
    _mm_store_si128 ((__m128i*) offsets,
                     _mm_madd_epi16 (columnsAndRows, _mm_set1_epi32 ((image.lineStride << 16) | 4)));

    const auto* base = image.data;
    const auto stride = image.lineStride;
    const auto load = [&] (int i, int row) { return _mm_loadl_epi64 ((const __m128i*) (base + offsets[i] + row * stride)); };

    // [left0 left1 right0 right1] and [left2 left3 right2 right3] to a register of lefts and one of rights.
    const auto top01 = _mm_unpacklo_epi32 (load (0, 0), load (1, 0));
    const auto top23 = _mm_unpacklo_epi32 (load (2, 0), load (3, 0));
    const auto bottom01 = _mm_unpacklo_epi32 (load (0, 1), load (1, 1));
    const auto bottom23 = _mm_unpacklo_epi32 (load (2, 1), load (3, 1));
    const auto topLeft = _mm_unpacklo_epi64 (top01, top23), topRight = _mm_unpackhi_epi64 (top01, top23);
    const auto bottomLeft = _mm_unpacklo_epi64 (bottom01, bottom23), bottomRight = _mm_unpackhi_epi64 (bottom01, bottom23);

    // Fractions in 1/256, repeated in both 16-bit halves of each pixel.
    const auto byteMask = _mm_set1_epi32 (0xff);
    const auto fractionX = _mm_and_si128 (_mm_srai_epi32 (xs, 8), byteMask);
    const auto fractionY = _mm_and_si128 (_mm_srai_epi32 (ys, 8), byteMask);
    const auto weightRight = _mm_or_si128 (fractionX, _mm_slli_epi32 (fractionX, 16));
    const auto weightBottom = _mm_or_si128 (fractionY, _mm_slli_epi32 (fractionY, 16));
    const auto whole = _mm_set1_epi16 (256);
    const auto weightLeft = _mm_sub_epi16 (whole, weightRight);
    const auto weightTop = _mm_sub_epi16 (whole, weightBottom);

    const auto channelMask = _mm_set1_epi32 (0x00ff00ff);
    const auto down = [&] (__m128i top, __m128i bottom)
    {
        return _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (top, weightTop), _mm_mullo_epi16 (bottom, weightBottom)), 8);
    };
    const auto across = [&] (__m128i left, __m128i right)
    {
        return _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (left, weightLeft), _mm_mullo_epi16 (right, weightRight)), 8);
    };
    const auto redBlue = [&] (__m128i pixels) { return _mm_and_si128 (pixels, channelMask); };
    const auto alphaGreen = [&] (__m128i pixels) { return _mm_srli_epi16 (pixels, 8); };

    const auto mixedRedBlue = across (down (redBlue (topLeft), redBlue (bottomLeft)), down (redBlue (topRight), redBlue (bottomRight)));
    const auto mixedAlphaGreen = across (down (alphaGreen (topLeft), alphaGreen (bottomLeft)),
                                         down (alphaGreen (topRight), alphaGreen (bottomRight)));
    return _mm_or_si128 (mixedRedBlue, _mm_slli_epi16 (mixedAlphaGreen, 8));
}

// Four pixels of a register stored as three-byte pixels (blue, green, red in
// memory, as the framework's RGB images hold them on this kind of machine),
// packed in the register so the twelve bytes go out in two stores.
inline void storeFourWithoutAlpha (juce::PixelRGB* dest, __m128i pixels) noexcept
{
    // In each 64-bit half, the second pixel's colour moved down over the first one's alpha.
    const auto colours = _mm_and_si128 (pixels, _mm_set1_epi32 (0x00ffffff));
    const auto lowerColour = _mm_set_epi32 (0, 0x00ffffff, 0, 0x00ffffff);
    const auto halves = _mm_or_si128 (_mm_and_si128 (colours, lowerColour),
                                      _mm_andnot_si128 (lowerColour, _mm_srli_epi64 (colours, 8)));
    // Six bytes from each half, side by side.
    const auto packed = _mm_or_si128 (_mm_move_epi64 (halves), _mm_slli_si128 (_mm_srli_si128 (halves, 8), 6));

    auto* bytes = reinterpret_cast<juce::uint8*> (dest);
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (bytes), packed);
    const auto last = _mm_cvtsi128_si32 (_mm_srli_si128 (packed, 8));
    std::memcpy (bytes + 8, &last, sizeof (last));
}
#endif

#if MURMORA_REEL_AVX2
// Functions built for AVX2 alone (lambdas inside them would not be).
#define MURMORA_AVX2 __attribute__ ((target ("avx2")))

MURMORA_AVX2 inline __m256i positionsAlong (__m256i order, int start, int step) noexcept
{
    return _mm256_add_epi32 (_mm256_set1_epi32 (start), _mm256_mullo_epi32 (order, _mm256_set1_epi32 (step)));
}

// Sixteen 16-bit values mixed: (a * weightA + b * weightB) / 256.
MURMORA_AVX2 inline __m256i mixEight (__m256i a, __m256i weightA, __m256i b, __m256i weightB) noexcept
{
    return _mm256_srli_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (a, weightA), _mm256_mullo_epi16 (b, weightB)), 8);
}

MURMORA_AVX2 inline __m256i redBlueOf (__m256i pixels) noexcept { return _mm256_and_si256 (pixels, _mm256_set1_epi32 (0x00ff00ff)); }
MURMORA_AVX2 inline __m256i alphaGreenOf (__m256i pixels) noexcept { return _mm256_srli_epi16 (pixels, 8); }

// Of two registers of pixel pairs, the first (or second) pixel of each pair:
// pairs (0 1 | 4 5) and (2 3 | 6 7) give pixels 0 to 3 | 4 to 7.
MURMORA_AVX2 inline __m256i firstOfPairs (__m256i a, __m256i b) noexcept
{
    return _mm256_castps_si256 (_mm256_shuffle_ps (_mm256_castsi256_ps (a), _mm256_castsi256_ps (b), _MM_SHUFFLE (2, 0, 2, 0)));
}
MURMORA_AVX2 inline __m256i secondOfPairs (__m256i a, __m256i b) noexcept
{
    return _mm256_castps_si256 (_mm256_shuffle_ps (_mm256_castsi256_ps (a), _mm256_castsi256_ps (b), _MM_SHUFFLE (3, 1, 3, 1)));
}

// Eight bilinear samples, as sample() computes them: sampleFour() on twice the
// width, at the eight positions (in 1/65536 pixels) of xs and ys.
MURMORA_AVX2 inline __m256i sampleEight (const juce::Image::BitmapData& image, __m256i xs, __m256i ys) noexcept
{
    // Byte offsets of the top-left pixels, in one multiply-add, then in the
    // order the gathers take them: pixels 0 1 4 5 first, 2 3 6 7 second, so
    // that the shuffles of their pairs give the pixels back in order.
    const auto columnsAndRows = _mm256_or_si256 (_mm256_and_si256 (_mm256_srai_epi32 (xs, 16), _mm256_set1_epi32 (0xffff)),
                                                 _mm256_slli_epi32 (_mm256_srai_epi32 (ys, 16), 16));
    const auto offsets = _mm256_permutevar8x32_epi32 (_mm256_madd_epi16 (columnsAndRows, _mm256_set1_epi32 ((image.lineStride << 16) | 4)),
                                                      _mm256_setr_epi32 (0, 1, 4, 5, 2, 3, 6, 7));

    // Each pixel's left and right neighbours as one 64-bit load, above and below.
    const auto* top = reinterpret_cast<const long long*> (image.data);
    const auto* bottom = reinterpret_cast<const long long*> (image.data + image.lineStride);
    const auto pairsA = _mm256_castsi256_si128 (offsets), pairsB = _mm256_extracti128_si256 (offsets, 1);
    const auto topA = _mm256_i32gather_epi64 (top, pairsA, 1), topB = _mm256_i32gather_epi64 (top, pairsB, 1);
    const auto bottomA = _mm256_i32gather_epi64 (bottom, pairsA, 1), bottomB = _mm256_i32gather_epi64 (bottom, pairsB, 1);

    const auto topLeft = firstOfPairs (topA, topB), topRight = secondOfPairs (topA, topB);
    const auto bottomLeft = firstOfPairs (bottomA, bottomB), bottomRight = secondOfPairs (bottomA, bottomB);

    // Fractions in 1/256, repeated in both 16-bit halves of each pixel.
    const auto byteMask = _mm256_set1_epi32 (0xff);
    const auto fractionX = _mm256_and_si256 (_mm256_srai_epi32 (xs, 8), byteMask);
    const auto fractionY = _mm256_and_si256 (_mm256_srai_epi32 (ys, 8), byteMask);
    const auto weightRight = _mm256_or_si256 (fractionX, _mm256_slli_epi32 (fractionX, 16));
    const auto weightBottom = _mm256_or_si256 (fractionY, _mm256_slli_epi32 (fractionY, 16));
    const auto whole = _mm256_set1_epi16 (256);
    const auto weightLeft = _mm256_sub_epi16 (whole, weightRight);
    const auto weightTop = _mm256_sub_epi16 (whole, weightBottom);

    // Down, then across, as sampleFour() does.
    const auto left = mixEight (redBlueOf (topLeft), weightTop, redBlueOf (bottomLeft), weightBottom);
    const auto right = mixEight (redBlueOf (topRight), weightTop, redBlueOf (bottomRight), weightBottom);
    const auto mixedRedBlue = mixEight (left, weightLeft, right, weightRight);
    const auto leftAlphaGreen = mixEight (alphaGreenOf (topLeft), weightTop, alphaGreenOf (bottomLeft), weightBottom);
    const auto rightAlphaGreen = mixEight (alphaGreenOf (topRight), weightTop, alphaGreenOf (bottomRight), weightBottom);
    const auto mixedAlphaGreen = mixEight (leftAlphaGreen, weightLeft, rightAlphaGreen, weightRight);
    return _mm256_or_si256 (mixedRedBlue, _mm256_slli_epi16 (mixedAlphaGreen, 8));
}

// Eight pixels of a register stored as three-byte pixels, as
// storeFourWithoutAlpha() stores four: the colour bytes of each half's four
// pixels gathered into its low twelve bytes, then stored as eight and four.
MURMORA_AVX2 inline void storeEightWithoutAlpha (juce::PixelRGB* dest, __m256i pixels) noexcept
{
    const auto colourBytes = _mm256_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                               0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const auto packed = _mm256_shuffle_epi8 (pixels, colourBytes);
    const auto firstFour = _mm256_castsi256_si128 (packed), lastFour = _mm256_extracti128_si256 (packed, 1);

    auto* bytes = reinterpret_cast<juce::uint8*> (dest);
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (bytes), firstFour);
    const auto firstEnd = _mm_cvtsi128_si32 (_mm_srli_si128 (firstFour, 8));
    std::memcpy (bytes + 8, &firstEnd, sizeof (firstEnd));
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (bytes + 12), lastFour);
    const auto lastEnd = _mm_cvtsi128_si32 (_mm_srli_si128 (lastFour, 8));
    std::memcpy (bytes + 20, &lastEnd, sizeof (lastEnd));
}

// The pixels of a row from x on, eight at a time, while all eight sample inside the picture.
MURMORA_AVX2 void turnEightAtATime (const juce::Image::BitmapData& source, juce::PixelRGB* outRow, int& xInOut, int end,
                                    int& sourceXInOut, int& sourceYInOut, int stepX, int stepY) noexcept
{
    // Worked on as locals: stores to the row could otherwise be taken for
    // writes to them, and they would be read back after every eight.
    auto x = xInOut, sourceX = sourceXInOut, sourceY = sourceYInOut;

    // The positions move in a line, so when a whole run of eights samples
    // inside the picture, its eights need no asking one by one.
    const auto wholeRun = (end - x) / 8 * 8;
    const auto runInside = wholeRun > 0 && allInside (source, sourceX, sourceY, stepX, stepY, wholeRun);

    // The eight positions, moved on by eight steps each time.
    const auto inOrder = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    auto xs = positionsAlong (inOrder, sourceX, stepX), ys = positionsAlong (inOrder, sourceY, stepY);
    const auto eightStepsX = _mm256_set1_epi32 (8 * stepX), eightStepsY = _mm256_set1_epi32 (8 * stepY);

    while (x + 8 <= end && (runInside || allInside (source, sourceX, sourceY, stepX, stepY, 8)))
    {
        storeEightWithoutAlpha (outRow + x, sampleEight (source, xs, ys));
        x += 8, sourceX += 8 * stepX, sourceY += 8 * stepY;
        xs = _mm256_add_epi32 (xs, eightStepsX), ys = _mm256_add_epi32 (ys, eightStepsY);
    }

    // The last few as eight too, of which only those of the row are kept.
    const auto left = end - x;
    if (left > 0 && left < 8 && allInside (source, sourceX, sourceY, stepX, stepY, 8))
    {
        juce::PixelRGB eight[8];
        storeEightWithoutAlpha (eight, sampleEight (source, xs, ys));
        std::memcpy (outRow + x, eight, (size_t) left * sizeof (juce::PixelRGB));
        x += left, sourceX += left * stepX, sourceY += left * stepY;
    }

    xInOut = x, sourceXInOut = sourceX, sourceYInOut = sourceY;
}

#if MURMORA_REEL_AVX512
// Functions built for AVX-512 (with byte-granular operations and permutes) alone.
#define MURMORA_AVX512 __attribute__ ((target ("avx512f,avx512bw,avx512vbmi")))

MURMORA_AVX512 inline __m512i positionsAlong (__m512i order, int start, int step) noexcept
{
    return _mm512_add_epi32 (_mm512_set1_epi32 (start), _mm512_mullo_epi32 (order, _mm512_set1_epi32 (step)));
}

MURMORA_AVX512 inline __m512i mixSixteen (__m512i a, __m512i weightA, __m512i b, __m512i weightB) noexcept
{
    return _mm512_srli_epi16 (_mm512_add_epi16 (_mm512_mullo_epi16 (a, weightA), _mm512_mullo_epi16 (b, weightB)), 8);
}

MURMORA_AVX512 inline __m512i redBlueOf (__m512i pixels) noexcept { return _mm512_and_si512 (pixels, _mm512_set1_epi32 (0x00ff00ff)); }
MURMORA_AVX512 inline __m512i alphaGreenOf (__m512i pixels) noexcept { return _mm512_srli_epi16 (pixels, 8); }

// As for eight: pairs (0 1 | 4 5 | 8 9 | 12 13) and (2 3 | 6 7 | 10 11 | 14 15)
// give pixels 0 to 3 | 4 to 7 | 8 to 11 | 12 to 15.
MURMORA_AVX512 inline __m512i firstOfPairs (__m512i a, __m512i b) noexcept
{
    return _mm512_castps_si512 (_mm512_shuffle_ps (_mm512_castsi512_ps (a), _mm512_castsi512_ps (b), _MM_SHUFFLE (2, 0, 2, 0)));
}
MURMORA_AVX512 inline __m512i secondOfPairs (__m512i a, __m512i b) noexcept
{
    return _mm512_castps_si512 (_mm512_shuffle_ps (_mm512_castsi512_ps (a), _mm512_castsi512_ps (b), _MM_SHUFFLE (3, 1, 3, 1)));
}

// Sixteen bilinear samples, as sampleEight() computes eight.
MURMORA_AVX512 inline __m512i sampleSixteen (const juce::Image::BitmapData& image, __m512i xs, __m512i ys) noexcept
{
    const auto columnsAndRows = _mm512_or_si512 (_mm512_and_si512 (_mm512_srai_epi32 (xs, 16), _mm512_set1_epi32 (0xffff)),
                                                 _mm512_slli_epi32 (_mm512_srai_epi32 (ys, 16), 16));
    const auto offsets = _mm512_permutexvar_epi32 (_mm512_setr_epi32 (0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15),
                                                   _mm512_madd_epi16 (columnsAndRows, _mm512_set1_epi32 ((image.lineStride << 16) | 4)));

    const auto* top = reinterpret_cast<const long long*> (image.data);
    const auto* bottom = reinterpret_cast<const long long*> (image.data + image.lineStride);
    const auto pairsA = _mm512_castsi512_si256 (offsets), pairsB = _mm512_extracti64x4_epi64 (offsets, 1);
    const auto topA = _mm512_i32gather_epi64 (pairsA, top, 1), topB = _mm512_i32gather_epi64 (pairsB, top, 1);
    const auto bottomA = _mm512_i32gather_epi64 (pairsA, bottom, 1), bottomB = _mm512_i32gather_epi64 (pairsB, bottom, 1);

    const auto topLeft = firstOfPairs (topA, topB), topRight = secondOfPairs (topA, topB);
    const auto bottomLeft = firstOfPairs (bottomA, bottomB), bottomRight = secondOfPairs (bottomA, bottomB);

    const auto byteMask = _mm512_set1_epi32 (0xff);
    const auto fractionX = _mm512_and_si512 (_mm512_srai_epi32 (xs, 8), byteMask);
    const auto fractionY = _mm512_and_si512 (_mm512_srai_epi32 (ys, 8), byteMask);
    const auto weightRight = _mm512_or_si512 (fractionX, _mm512_slli_epi32 (fractionX, 16));
    const auto weightBottom = _mm512_or_si512 (fractionY, _mm512_slli_epi32 (fractionY, 16));
    const auto whole = _mm512_set1_epi16 (256);
    const auto weightLeft = _mm512_sub_epi16 (whole, weightRight);
    const auto weightTop = _mm512_sub_epi16 (whole, weightBottom);

    const auto left = mixSixteen (redBlueOf (topLeft), weightTop, redBlueOf (bottomLeft), weightBottom);
    const auto right = mixSixteen (redBlueOf (topRight), weightTop, redBlueOf (bottomRight), weightBottom);
    const auto mixedRedBlue = mixSixteen (left, weightLeft, right, weightRight);
    const auto leftAlphaGreen = mixSixteen (alphaGreenOf (topLeft), weightTop, alphaGreenOf (bottomLeft), weightBottom);
    const auto rightAlphaGreen = mixSixteen (alphaGreenOf (topRight), weightTop, alphaGreenOf (bottomRight), weightBottom);
    const auto mixedAlphaGreen = mixSixteen (leftAlphaGreen, weightLeft, rightAlphaGreen, weightRight);
    return _mm512_or_si512 (mixedRedBlue, _mm512_slli_epi16 (mixedAlphaGreen, 8));
}

// The first count pixels of a register stored as three-byte pixels: one byte
// permute packs the colours of all sixteen, and the store keeps count of them.
MURMORA_AVX512 inline void storeWithoutAlpha (juce::PixelRGB* dest, __m512i pixels, int count) noexcept
{
    const auto colourBytes = _mm512_set_epi8 (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              62, 61, 60, 58, 57, 56, 54, 53, 52, 50, 49, 48,
                                              46, 45, 44, 42, 41, 40, 38, 37, 36, 34, 33, 32,
                                              30, 29, 28, 26, 25, 24, 22, 21, 20, 18, 17, 16,
                                              14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0);
    const auto keptBytes = (__mmask64) ((1ull << (3 * count)) - 1);
    _mm512_mask_storeu_epi8 (dest, keptBytes, _mm512_permutexvar_epi8 (colourBytes, pixels));
}

// The pixels of a row from x on, sixteen at a time, as turnEightAtATime() takes eight.
MURMORA_AVX512 void turnSixteenAtATime (const juce::Image::BitmapData& source, juce::PixelRGB* outRow, int& xInOut, int end,
                                        int& sourceXInOut, int& sourceYInOut, int stepX, int stepY) noexcept
{
    auto x = xInOut, sourceX = sourceXInOut, sourceY = sourceYInOut;

    const auto wholeRun = (end - x) / 16 * 16;
    const auto runInside = wholeRun > 0 && allInside (source, sourceX, sourceY, stepX, stepY, wholeRun);

    const auto inOrder = _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    auto xs = positionsAlong (inOrder, sourceX, stepX), ys = positionsAlong (inOrder, sourceY, stepY);
    const auto sixteenStepsX = _mm512_set1_epi32 (16 * stepX), sixteenStepsY = _mm512_set1_epi32 (16 * stepY);

    while (x + 16 <= end && (runInside || allInside (source, sourceX, sourceY, stepX, stepY, 16)))
    {
        storeWithoutAlpha (outRow + x, sampleSixteen (source, xs, ys), 16);
        x += 16, sourceX += 16 * stepX, sourceY += 16 * stepY;
        xs = _mm512_add_epi32 (xs, sixteenStepsX), ys = _mm512_add_epi32 (ys, sixteenStepsY);
    }

    // The last few as sixteen, of which the store keeps only those of the row.
    const auto left = end - x;
    if (left > 0 && left < 16 && allInside (source, sourceX, sourceY, stepX, stepY, 16))
    {
        storeWithoutAlpha (outRow + x, sampleSixteen (source, xs, ys), left);
        x += left, sourceX += left * stepX, sourceY += left * stepY;
    }

    xInOut = x, sourceXInOut = sourceX, sourceYInOut = sourceY;
}

bool processorHasAvx512() noexcept
{
    static const bool hasAvx512 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512bw") != 0
            && __builtin_cpu_supports ("avx512vbmi") != 0;
    }();
    return hasAvx512;
}
#endif

bool processorHasAvx2() noexcept
{
    // Asked once; the processor's features are read first in case the library
    // is loaded before its own start-up code has read them.
    static const bool hasAvx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return hasAvx2;
}
#endif

// Reads one byte of every cache line of an image, in memory order: the turned
// walk crosses the picture diagonally, which the processor cannot foresee, so
// between ticks it would wait on every line it needs anew.
juce::uint32 readThrough (const juce::Image::BitmapData& image) noexcept
{
    juce::uint32 sum = 0;
    for (int y = 0; y < image.height; ++y)
    {
        const auto* row = image.getLinePointer (y);
        const auto bytes = image.width * image.pixelStride;
        for (int offset = 0; offset < bytes; offset += 64)
            sum += row[offset];
        sum += row[bytes - 1];
    }
    return sum;
}
} // namespace

void TurningReel::prepare (const juce::Image& reelImage, juce::Rectangle<float> areaToUse, const juce::Image& stillLayer)
{
    clear();
    area = areaToUse;
    box = area.getSmallestIntegerContainer().getIntersection (stillLayer.getBounds());

    if (! reelImage.isValid() || box.isEmpty() || area.isEmpty())
        return;

    picture = reelImage.convertedToFormat (juce::Image::ARGB).createCopy();

    juce::Image coverage (juce::Image::SingleChannel, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (coverage);
        g.setColour (juce::Colours::white);
        g.fillEllipse (outlineOf (area) - box.getPosition().toFloat());
    }

    const auto still = stillLayer.getClippedImage (box).createCopy();
    const juce::Image::BitmapData mask (coverage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData under (still, juce::Image::BitmapData::readOnly);
    spans.resize ((size_t) box.getHeight());
    for (int y = 0; y < box.getHeight(); ++y)
    {
        Span span { box.getWidth(), 0, box.getWidth(), 0 };
        for (int x = 0; x < box.getWidth(); ++x)
        {
            const auto alpha = *mask.getPixelPointer (x, y);
            if (alpha != 0)
                span.start = juce::jmin (span.start, x), span.end = x + 1;
            if (alpha == 255)
                span.solidStart = juce::jmin (span.solidStart, x), span.solidEnd = x + 1;
        }
        if (span.end <= span.start)
            span = {};
        if (span.solidEnd <= span.solidStart)
            span.solidStart = span.solidEnd = span.start;

        // The part-covered pixels kept side by side, so a turn reads them in
        // one stream rather than a cache line of each image for each.
        span.firstEdge = edges.size();
        const auto keepEdge = [&] (int x)
        {
            edges.push_back ({ *reinterpret_cast<const juce::PixelARGB*> (under.getPixelPointer (x, y)), *mask.getPixelPointer (x, y) });
        };
        for (int x = span.start; x < span.solidStart; ++x)
            keepEdge (x);
        for (int x = span.solidEnd; x < span.end; ++x)
            keepEdge (x);

        spans[(size_t) y] = span;
    }

    // The artwork under a reel is opaque, so the frame needs no alpha; without
    // it the window takes the frame by plain copying rather than blending.
    frame = still.convertedToFormat (juce::Image::RGB);
}

void TurningReel::setWidestPath (Lanes lanes)
{
    widestPath = lanes;
    frameIsCurrent = false;
}

void TurningReel::clear()
{
    picture = {};
    frame = {};
    spans.clear();
    edges.clear();
    box = {};
    frameIsCurrent = false;
}

const juce::Image& TurningReel::frameAt (float angle)
{
    if (! frame.isValid() || (frameIsCurrent && frameAngle == angle))
        return frame;

    frameAngle = angle;
    frameIsCurrent = true;

    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (frame, juce::Image::BitmapData::writeOnly);

    preloadSink = readThrough (source);

    // A pixel's centre, turned back about the area's centre and scaled back to
    // the picture, is where the picture is sampled (centres at half pixels).
    const auto cosine = std::cos ((double) angle);
    const auto sine = std::sin ((double) angle);
    const auto scaleX = (double) area.getWidth() / source.width;
    const auto scaleY = (double) area.getHeight() / source.height;
    const auto centreX = (double) area.getCentreX() - box.getX();
    const auto centreY = (double) area.getCentreY() - box.getY();

    // Positions in 1/65536 pixels, so that stepping along a row stays exact to its end.
    constexpr double unit = 65536.0;
    const auto stepX = (int) std::lround (cosine / scaleX * unit);
    const auto stepY = (int) std::lround (-sine / scaleY * unit);

   #if MURMORA_REEL_SSE2
    // A row's offset must fit the 16 bits of the four-pixel path's multiply-add,
    // and the frame's pixels must be in blue, green, red order.
    constexpr bool blueGreenRed = juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2;
    const auto fourAtOnce = widestPath != Lanes::one && blueGreenRed && source.pixelStride == 4 && source.lineStride <= 32767;
   #if MURMORA_REEL_AVX2
    const auto eightAtOnce = fourAtOnce && widestPath >= Lanes::eight && processorHasAvx2();
   #endif
   #if MURMORA_REEL_AVX512
    const auto sixteenAtOnce = eightAtOnce && widestPath == Lanes::sixteen && processorHasAvx512();
   #endif
   #endif

    for (int y = 0; y < box.getHeight(); ++y)
    {
        const auto span = spans[(size_t) y];
        if (span.end <= span.start)
            continue;

        auto* outRow = (juce::PixelRGB*) out.getLinePointer (y);

        const auto dx = span.start + 0.5 - centreX;
        const auto dy = y + 0.5 - centreY;
        auto sourceX = (int) std::lround (((cosine * dx + sine * dy) / scaleX + source.width * 0.5 - 0.5) * unit);
        auto sourceY = (int) std::lround (((-sine * dx + cosine * dy) / scaleY + source.height * 0.5 - 0.5) * unit);

        auto x = span.start;
        const auto* edge = edges.data() + span.firstEdge;
        const auto pickedAt = [&]
        {
            const auto sampled = sample (source, sourceX >> 8, sourceY >> 8);
            return *reinterpret_cast<const juce::PixelARGB*> (&sampled);
        };
        // Pixels the outline covers in part, over the still artwork.
        const auto edgePixels = [&] (int end)
        {
            for (; x < end; ++x, ++edge, sourceX += stepX, sourceY += stepY)
            {
                auto pixel = edge->still;
                if (edge->coverage != 0)
                    pixel.blend (pickedAt(), (juce::uint32) edge->coverage);
                outRow[x].set (pixel);
            }
        };
        // Pixels it covers fully, one at a time.
        const auto solidPixels = [&] (int end)
        {
            for (; x < end; ++x, sourceX += stepX, sourceY += stepY)
                outRow[x].set (pickedAt());
        };

        edgePixels (span.solidStart);
       #if MURMORA_REEL_SSE2
        // Inside the outline four pixels at a time, where all four sample inside the picture.
       #if MURMORA_REEL_AVX512
        if (sixteenAtOnce)
            turnSixteenAtATime (source, outRow, x, span.solidEnd, sourceX, sourceY, stepX, stepY);
       #endif
       #if MURMORA_REEL_AVX2
        if (eightAtOnce)
            turnEightAtATime (source, outRow, x, span.solidEnd, sourceX, sourceY, stepX, stepY);
       #endif
        while (fourAtOnce && x + 4 <= span.solidEnd)
        {
            if (allInside (source, sourceX, sourceY, stepX, stepY, 4))
            {
                storeFourWithoutAlpha (outRow + x, sampleFour (source, sourceX, sourceY, stepX, stepY));
                x += 4, sourceX += 4 * stepX, sourceY += 4 * stepY;
            }
            else
            {
                solidPixels (x + 4);
            }
        }
       #endif
        solidPixels (span.solidEnd);
        edgePixels (span.end);
    }

    return frame;
}
