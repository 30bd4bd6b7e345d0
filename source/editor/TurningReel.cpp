#include "editor/TurningReel.h"

#include <cmath>
#include <cstring>
#include <utility>

// The turn is written once over the compilers' generic vectors (GCC and Clang,
// MinGW included): N pixels at a time in lanes of 32 bits, their colour
// channels in lanes of 16. Where the compiler has no such vectors the reels
// are left to the framework's own drawing.
#if defined (__GNUC__) || defined (__clang__)
 #define MURMORA_REEL_LANES 1
 #define MURMORA_REEL_INLINE inline __attribute__ ((always_inline))
#endif

// Built a second time for AVX2 where the processor is asked at run time and
// the build can hold a function for one instruction set: GCC and Clang on
// x86-64 ELF systems. Not on Windows: GCC there cannot keep 32-byte vectors
// spilled to the stack aligned.
#if MURMORA_REEL_LANES && defined (__x86_64__) && defined (__ELF__)
 #define MURMORA_REEL_AVX2 1
#endif

namespace
{
// The reel is drawn inside the circle inscribed in its area less one window
// unit, here in the still layer's pixels.
juce::Rectangle<float> outlineOf (juce::Rectangle<float> area, float pixelScale)
{
    const juce::Rectangle<float> outline { area.getX() + 1.0f, area.getY() + 1.0f,
                                           juce::jmax (0.0f, area.getWidth() - 2.0f), juce::jmax (0.0f, area.getHeight() - 2.0f) };
    return outline * pixelScale;
}

// A premultiplied 32-bit picture as the turn reads it.
struct Picture
{
    const juce::uint8* data = nullptr;
    int lineStride = 0;
    int width = 0, height = 0;
};

#if MURMORA_REEL_LANES
// The vectors of N pixels: positions (whole numbers), pixels, their channels
// and pixels paired with their right neighbours. (The compilers take a vector
// size only as a constant, not from a template's argument.)
template <int N>
struct VectorsOf;

#define MURMORA_REEL_VECTORS(N)                                                  \
    template <>                                                                  \
    struct VectorsOf<N>                                                          \
    {                                                                            \
        typedef juce::int32 Whole __attribute__ ((vector_size (4 * N)));         \
        typedef juce::uint32 Pixels __attribute__ ((vector_size (4 * N)));       \
        typedef juce::uint16 Channels __attribute__ ((vector_size (4 * N)));     \
        typedef juce::uint64 Pairs __attribute__ ((vector_size (8 * N)));        \
    };
MURMORA_REEL_VECTORS (4)
MURMORA_REEL_VECTORS (8)
#undef MURMORA_REEL_VECTORS

// The lanes are only ever passed between functions inlined into one turn,
// so the vector calling conventions GCC warns about never meet (it warns at
// the end of the file, so the warning is off for all of it).
 #if defined (__GNUC__) && ! defined (__clang__)
  #pragma GCC diagnostic ignored "-Wpsabi"
 #endif

template <int N>
struct Lanes
{
    using Indices = std::make_index_sequence<(size_t) N>;
    using Whole = typename VectorsOf<N>::Whole;
    using Pixels = typename VectorsOf<N>::Pixels;
    using Channels = typename VectorsOf<N>::Channels;
    using Pairs = typename VectorsOf<N>::Pairs;

    static MURMORA_REEL_INLINE Whole fill (int x) noexcept { return Whole {} + x; }
    static MURMORA_REEL_INLINE Whole lesser (Whole a, Whole b) noexcept { const Whole below = a < b; return (a & below) | (b & ~below); }
    static MURMORA_REEL_INLINE Whole greater (Whole a, Whole b) noexcept { const Whole above = a > b; return (a & above) | (b & ~above); }

    // 0, 1, 2 ... N - 1.
    template <size_t... I>
    static MURMORA_REEL_INLINE Whole inOrder (std::index_sequence<I...>) noexcept { return Whole { (juce::int32) I... }; }

    // Each lane's pixel and its right neighbour as one 64-bit value, from the
    // byte offsets of the lanes (the neighbour in the upper half).
    static MURMORA_REEL_INLINE juce::uint64 pairAt (const juce::uint8* at) noexcept
    {
        juce::uint64 pair;
        std::memcpy (&pair, at, sizeof (pair));
        return pair;
    }
    template <size_t... I>
    static MURMORA_REEL_INLINE Pairs pairsAt (const juce::uint8* base, Whole offsets, std::index_sequence<I...>) noexcept
    {
        return Pairs { pairAt (base + offsets[(int) I])... };
    }

    // (a * weightA + b * weightB) / 256 in every 16-bit lane; the weights add up to 256.
    static MURMORA_REEL_INLINE Channels mix (Channels a, Channels weightA, Channels b, Channels weightB) noexcept
    {
        return (Channels) ((a * weightA + b * weightB) >> 8);
    }
    static MURMORA_REEL_INLINE Channels redBlue (Pixels p) noexcept { return (Channels) (p & 0x00ff00ffu); }
    static MURMORA_REEL_INLINE Channels alphaGreen (Pixels p) noexcept { return (Channels) ((p >> 8) & 0x00ff00ffu); }
    static MURMORA_REEL_INLINE Channels bothHalves (Whole w) noexcept { return (Channels) ((Pixels) w | ((Pixels) w << 16)); }

    // N bilinear samples of the picture at positions in 1/65536 pixels (pixel
    // centres at whole numbers), each held to the picture's outermost pixel
    // centres, with weights in 1/256: down first, then across, each rounded down.
    static MURMORA_REEL_INLINE Pixels sample (const Picture& picture, Whole xs, Whole ys) noexcept
    {
        const auto x = lesser (greater (xs >> 8, fill (0)), fill ((picture.width - 1) * 256));
        const auto y = lesser (greater (ys >> 8, fill (0)), fill ((picture.height - 1) * 256));
        const auto column = lesser (x >> 8, fill (picture.width - 2));
        const auto row = lesser (y >> 8, fill (picture.height - 2));
        const auto offsets = row * picture.lineStride + column * 4;

        const Pairs top = pairsAt (picture.data, offsets, Indices());
        const Pairs bottom = pairsAt (picture.data + picture.lineStride, offsets, Indices());

        // Weights 0 to 256, the same in both 16-bit halves of a pixel.
        const auto right = bothHalves (x - (column << 8)), below = bothHalves (y - (row << 8));
        const auto left = (Channels {} + 256) - right, above = (Channels {} + 256) - below;

        // Each pair's pixel in the lower half, its right neighbour in the upper.
        const Pixels topLeft = __builtin_convertvector (top, Pixels), topRight = __builtin_convertvector (top >> 32, Pixels);
        const Pixels bottomLeft = __builtin_convertvector (bottom, Pixels), bottomRight = __builtin_convertvector (bottom >> 32, Pixels);

        const auto redAndBlue = mix (mix (redBlue (topLeft), above, redBlue (bottomLeft), below), left,
                                     mix (redBlue (topRight), above, redBlue (bottomRight), below), right);
        const auto alphaAndGreen = mix (mix (alphaGreen (topLeft), above, alphaGreen (bottomLeft), below), left,
                                        mix (alphaGreen (topRight), above, alphaGreen (bottomRight), below), right);
        return (Pixels) redAndBlue | ((Pixels) alphaAndGreen << 8);
    }

    // count turned pixels from the position (x, y), moving by (stepX, stepY)
    // a pixel, into out, which has room for N - 1 more.
    static MURMORA_REEL_INLINE void run (const Picture& picture, int x, int y, int stepX, int stepY, int count, juce::uint32* out) noexcept
    {
        const auto order = inOrder (Indices());
        auto xs = fill (x) + order * stepX, ys = fill (y) + order * stepY;
        for (int i = 0; i < count; i += N)
        {
            const auto pixels = sample (picture, xs, ys);
            std::memcpy (out + i, &pixels, sizeof (pixels));
            xs += N * stepX, ys += N * stepY;
        }
    }
};

// Pixels at a time: 16 bytes of lanes on the baseline (SSE2), 32 for AVX2.
constexpr int baselineLanes = 4, avx2Lanes = 8;

void turnRun (const Picture& picture, int x, int y, int stepX, int stepY, int count, juce::uint32* out) noexcept
{
    Lanes<baselineLanes>::run (picture, x, y, stepX, stepY, count, out);
}

 #if MURMORA_REEL_AVX2
__attribute__ ((target ("avx2"))) void turnRunAvx2 (const Picture& picture, int x, int y, int stepX, int stepY, int count,
                                                    juce::uint32* out) noexcept
{
    Lanes<avx2Lanes>::run (picture, x, y, stepX, stepY, count, out);
}
 #endif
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

bool TurningReel::canRun (Build buildToUse) noexcept
{
#if MURMORA_REEL_AVX2
    if (buildToUse == Build::avx2)
    {
        // Asked once; the processor's features are read first in case the
        // library is loaded before its own start-up code has read them.
        static const bool hasAvx2 = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0;
        }();
        return hasAvx2;
    }
#endif
   #if MURMORA_REEL_LANES
    return buildToUse == Build::baseline;
   #else
    return false;
   #endif
}

void TurningReel::useBuild (Build buildToUse)
{
    jassert (canRun (buildToUse));
    build = buildToUse;
    frameIsCurrent = false;
}

void TurningReel::prepare (const juce::Image& reelImage, juce::Rectangle<float> areaToUse, float pixelScale, const juce::Image& stillLayer)
{
    clear();
    area = areaToUse * pixelScale;
    box = area.getSmallestIntegerContainer().getIntersection (stillLayer.getBounds());

    if (! canRun (Build::baseline) || ! reelImage.isValid() || reelImage.getWidth() < 2 || reelImage.getHeight() < 2
        || box.isEmpty() || area.isEmpty())
        return;

    picture = reelImage.convertedToFormat (juce::Image::ARGB).createCopy();

    juce::Image coverage (juce::Image::SingleChannel, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (coverage);
        g.setColour (juce::Colours::white);
        g.fillEllipse (outlineOf (areaToUse, pixelScale) - box.getPosition().toFloat());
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

    // Room for a row and the spare lanes of its last group, at the widest build.
    samples.resize ((size_t) box.getWidth() + 16);

    // The artwork under a reel is opaque, so the frame needs no alpha; without
    // it the window takes the frame by plain copying rather than blending.
    frame = still.convertedToFormat (juce::Image::RGB);
}

void TurningReel::clear()
{
    picture = {};
    frame = {};
    spans.clear();
    edges.clear();
    samples.clear();
    box = {};
    frameIsCurrent = false;
}

const juce::Image& TurningReel::frameAt (float angle)
{
    if (! frame.isValid() || (frameIsCurrent && frameAngle == angle))
        return frame;

    frameAngle = angle;
    frameIsCurrent = true;

   #if MURMORA_REEL_LANES
    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (frame, juce::Image::BitmapData::writeOnly);
    const Picture sampled { source.data, source.lineStride, source.width, source.height };

    auto* const turn = [this]
    {
       #if MURMORA_REEL_AVX2
        if (build == Build::avx2)
            return &turnRunAvx2;
       #endif
        return &turnRun;
    }();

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

    for (int y = 0; y < box.getHeight(); ++y)
    {
        const auto span = spans[(size_t) y];
        if (span.end <= span.start)
            continue;

        const auto dx = span.start + 0.5 - centreX;
        const auto dy = y + 0.5 - centreY;
        const auto sourceX = (int) std::lround (((cosine * dx + sine * dy) / scaleX + source.width * 0.5 - 0.5) * unit);
        const auto sourceY = (int) std::lround (((-sine * dx + cosine * dy) / scaleY + source.height * 0.5 - 0.5) * unit);
        turn (sampled, sourceX, sourceY, stepX, stepY, span.end - span.start, samples.data());

        auto* outRow = (juce::PixelRGB*) out.getLinePointer (y);
        const auto* turned = reinterpret_cast<const juce::PixelARGB*> (samples.data()) - span.start;
        const auto* edge = edges.data() + span.firstEdge;

        // Pixels the outline covers in part, over the still artwork.
        const auto edgePixels = [&] (int from, int to)
        {
            for (int x = from; x < to; ++x, ++edge)
            {
                auto pixel = edge->still;
                if (edge->coverage != 0)
                    pixel.blend (turned[x], (juce::uint32) edge->coverage);
                outRow[x].set (pixel);
            }
        };

        edgePixels (span.start, span.solidStart);
        for (int x = span.solidStart; x < span.solidEnd; ++x)
            outRow[x].set (turned[x]);
        edgePixels (span.solidEnd, span.end);
    }
   #endif

    return frame;
}
