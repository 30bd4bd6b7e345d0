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

// Where a turn reads the picture: its first pixel (the border's top left) and
// the bytes from row to row as a shift.
struct Source
{
    const juce::uint8* data = nullptr;
    int rowShift = 0;
};

#if MURMORA_REEL_LANES
// The vectors of N pixels: positions (whole numbers), pixels, their channels
// and pixels paired with their right neighbours. (The compilers take a vector
// size only as a constant, not from a template's argument, so each width the
// turn is built for has its own.)
template <int N>
struct VectorsOf;

template <>
struct VectorsOf<4>
{
    typedef juce::int32 Whole __attribute__ ((vector_size (16)));
    typedef juce::uint32 Pixels __attribute__ ((vector_size (16)));
    typedef juce::uint16 Channels __attribute__ ((vector_size (16)));
    typedef juce::uint64 Pairs __attribute__ ((vector_size (32)));
};

// The lanes are only ever passed between functions inlined into one turn,
// so the vector calling conventions GCC warns about never meet (it warns at
// the end of the file, so the warning is off for all of it).
 #if defined (__GNUC__) && ! defined (__clang__)
  #pragma GCC diagnostic ignored "-Wpsabi"
 #endif

// Where a run of turned pixels goes: the frame's three-byte pixels (blue,
// green, red in memory, as the framework's RGB images hold them on these
// machines), or whole pixels for blending.
enum class Into { frame, pixels };

template <int N>
struct Lanes
{
    using Indices = std::make_index_sequence<(size_t) N>;
    using Whole = typename VectorsOf<N>::Whole;
    using Pixels = typename VectorsOf<N>::Pixels;
    using Channels = typename VectorsOf<N>::Channels;
    using Pairs = typename VectorsOf<N>::Pairs;

    // 0, 1, 2 ... N - 1.
    template <size_t... I>
    static MURMORA_REEL_INLINE Whole inOrder (std::index_sequence<I...>) noexcept { return Whole { (juce::int32) I... }; }

    // Each lane's pixel with its right neighbour in the upper half, as one
    // 64-bit value, from the lanes' byte offsets.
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
        return (a * weightA + b * weightB) >> 8;
    }
    static MURMORA_REEL_INLINE Channels redBlue (Pixels p) noexcept { return (Channels) p & 0xff; }
    static MURMORA_REEL_INLINE Channels alphaGreen (Pixels p) noexcept { return (Channels) p >> 8; }
    static MURMORA_REEL_INLINE Channels bothHalves (Whole w) noexcept { return (Channels) ((Pixels) w | ((Pixels) w << 16)); }

    // N bilinear samples at positions in 1/65536 pixels from the border's top
    // left pixel (pixel centres at whole numbers), with weights in 1/256:
    // down first, then across, each rounded down.
    static MURMORA_REEL_INLINE Pixels sample (Source source, Whole xs, Whole ys) noexcept
    {
        const auto offsets = ((ys >> 16) << source.rowShift) + ((xs >> 16) << 2);
        const Pairs top = pairsAt (source.data, offsets, Indices());
        const Pairs bottom = pairsAt (source.data + (1 << source.rowShift), offsets, Indices());

        // Weights 0 to 255, the same in both 16-bit halves of a pixel.
        const auto right = bothHalves ((xs >> 8) & 0xff), below = bothHalves ((ys >> 8) & 0xff);
        const auto left = 256 - right, above = 256 - below;

        const Pixels topLeft = __builtin_convertvector (top, Pixels), topRight = __builtin_convertvector (top >> 32, Pixels);
        const Pixels bottomLeft = __builtin_convertvector (bottom, Pixels), bottomRight = __builtin_convertvector (bottom >> 32, Pixels);

        const auto redAndBlue = mix (mix (redBlue (topLeft), above, redBlue (bottomLeft), below), left,
                                     mix (redBlue (topRight), above, redBlue (bottomRight), below), right);
        const auto alphaAndGreen = mix (mix (alphaGreen (topLeft), above, alphaGreen (bottomLeft), below), left,
                                        mix (alphaGreen (topRight), above, alphaGreen (bottomRight), below), right);
        return (Pixels) (redAndBlue | (alphaAndGreen << 8));
    }

    // A lane's pixel as four bytes, of which the fourth (its alpha) the next
    // pixel's store covers again, or as its three colour bytes alone.
    template <size_t... I>
    static MURMORA_REEL_INLINE void storeOverlapping (juce::uint8* out, Pixels pixels, std::index_sequence<I...>) noexcept
    {
        const juce::uint32 each[] { pixels[(int) I]... };
        (std::memcpy (out + 3 * I, each + I, 4), ...);
    }
    static MURMORA_REEL_INLINE void storeColours (juce::uint8* out, Pixels pixels, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const juce::uint32 pixel = pixels[i];
            std::memcpy (out + 3 * i, &pixel, 3);
        }
    }

    // count turned pixels from the position (x, y), moving by (stepX, stepY)
    // a pixel: as the frame's pixels, or whole into out, which then has room
    // for N - 1 more.
    template <Into into>
    static MURMORA_REEL_INLINE void run (Source source, int x, int y, int stepX, int stepY, int count, void* out) noexcept
    {
        const auto order = inOrder (Indices());
        auto xs = x + order * stepX, ys = y + order * stepY;
        auto* bytes = static_cast<juce::uint8*> (out);

        for (int i = 0; i < count; i += N, xs += N * stepX, ys += N * stepY)
        {
            const auto pixels = sample (source, xs, ys);
            if constexpr (into == Into::pixels)
                std::memcpy (bytes + 4 * i, &pixels, sizeof (pixels));
            else if (i + N < count)
                storeOverlapping (bytes + 3 * i, pixels, Indices());
            else
                storeColours (bytes + 3 * i, pixels, count - i);
        }
    }
};

// Four pixels at a time: 16 bytes of lanes, as the x86-64 baseline (SSE2)
// holds them. The same code built for AVX2, eight at a time, turned only a
// tenth faster, as did sixteen for AVX-512: the time goes on the loads.
constexpr int lanes = 4;

void turnRun (Source source, int x, int y, int stepX, int stepY, int count, void* out, Into into) noexcept
{
    if (into == Into::frame)
        Lanes<lanes>::run<Into::frame> (source, x, y, stepX, stepY, count, out);
    else
        Lanes<lanes>::run<Into::pixels> (source, x, y, stepX, stepY, count, out);
}
#endif

// Reads one byte of every cache line of the picture, in memory order: the
// turned walk crosses the picture diagonally, which the processor cannot
// foresee, so between ticks it would wait on every line it needs anew.
juce::uint32 readThrough (const std::vector<juce::uint32>& pixels) noexcept
{
    juce::uint32 sum = 0;
    for (size_t i = 0; i < pixels.size(); i += 16)
        sum += pixels[i];
    return sum;
}
} // namespace

bool TurningReel::canTurn() noexcept
{
   #if MURMORA_REEL_LANES
    // The frame's pixels are written as blue, green, red.
    return juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2;
   #else
    return false;
   #endif
}

void TurningReel::prepare (const juce::Image& reelImage, juce::Rectangle<float> areaToUse, float pixelScale, const juce::Image& stillLayer)
{
    clear();
    area = areaToUse * pixelScale;
    box = area.getSmallestIntegerContainer().getIntersection (stillLayer.getBounds());

    if (! canTurn() || ! reelImage.isValid() || box.isEmpty() || area.isEmpty())
        return;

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
    double farthest = 0.0;   // of the sampled pixels' centres from the area's centre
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

        // The last group of a run samples up to three pixels past its end.
        if (span.end > span.start)
            for (auto x : { span.start, span.end + 2 })
                farthest = juce::jmax (farthest, std::hypot (box.getX() + x + 0.5 - area.getCentreX(), box.getY() + y + 0.5 - area.getCentreY()));
    }

    // The picture with a border as wide as the farthest sample can land
    // beyond its outermost pixel centres, whatever the angle, and a pixel more
    // for the right and lower neighbours, with room for rounding.
    const auto cut = reelImage.convertedToFormat (juce::Image::ARGB);
    picture.width = cut.getWidth();
    picture.height = cut.getHeight();
    const auto reach = juce::jmax (farthest * picture.width / area.getWidth() - picture.width * 0.5,
                                   farthest * picture.height / area.getHeight() - picture.height * 0.5);
    picture.border = (int) std::ceil (juce::jmax (0.0, reach + 0.5)) + 2;
    const auto paddedWidth = picture.width + 2 * picture.border, paddedHeight = picture.height + 2 * picture.border;
    picture.rowShift = 2;
    while ((1 << picture.rowShift) < paddedWidth * 4)
        ++picture.rowShift;
    const auto rowPixels = (size_t) 1 << (picture.rowShift - 2);
    picture.pixels.assign (rowPixels * (size_t) paddedHeight, 0);

    const juce::Image::BitmapData source (cut, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < paddedHeight; ++y)
        for (int x = 0; x < paddedWidth; ++x)
        {
            const auto* pixel = source.getPixelPointer (juce::jlimit (0, picture.width - 1, x - picture.border),
                                                        juce::jlimit (0, picture.height - 1, y - picture.border));
            std::memcpy (&picture.pixels[(size_t) y * rowPixels + (size_t) x], pixel, sizeof (juce::uint32));
        }

    // Room for a row and the spare lanes of its last group.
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
    const juce::Image::BitmapData out (frame, juce::Image::BitmapData::writeOnly);
    const Source source { reinterpret_cast<const juce::uint8*> (picture.pixels.data()), picture.rowShift };

    preloadSink = readThrough (picture.pixels);

    // A pixel's centre, turned back about the area's centre and scaled back to
    // the picture, is where the picture is sampled (centres at half pixels),
    // counted from the border's top left pixel.
    const auto cosine = std::cos ((double) angle);
    const auto sine = std::sin ((double) angle);
    const auto scaleX = (double) area.getWidth() / picture.width;
    const auto scaleY = (double) area.getHeight() / picture.height;
    const auto centreX = (double) area.getCentreX() - box.getX();
    const auto centreY = (double) area.getCentreY() - box.getY();
    const auto pictureCentreX = picture.width * 0.5 - 0.5 + picture.border;
    const auto pictureCentreY = picture.height * 0.5 - 0.5 + picture.border;

    // Positions in 1/65536 pixels, so that stepping along a row stays exact to its end.
    constexpr double unit = 65536.0;
    const auto stepX = (int) std::lround (cosine / scaleX * unit);
    const auto stepY = (int) std::lround (-sine / scaleY * unit);

    for (int y = 0; y < box.getHeight(); ++y)
    {
        const auto span = spans[(size_t) y];
        if (span.end <= span.start)
            continue;

        auto* outRow = (juce::PixelRGB*) out.getLinePointer (y);
        const auto* edge = edges.data() + span.firstEdge;

        // From the first pixel of the span to the last, in three runs: the
        // part-covered pixels on either side are turned whole and laid over
        // the still artwork, the rest go straight into the frame.
        const auto dx = span.start + 0.5 - centreX;
        const auto dy = y + 0.5 - centreY;
        const auto startX = (int) std::lround (((cosine * dx + sine * dy) / scaleX + pictureCentreX) * unit);
        const auto startY = (int) std::lround (((-sine * dx + cosine * dy) / scaleY + pictureCentreY) * unit);
        const auto turnPixels = [&] (int from, int to, Into into)
        {
            turnRun (source, startX + (from - span.start) * stepX, startY + (from - span.start) * stepY, stepX, stepY, to - from,
                     into == Into::frame ? (void*) (outRow + from) : (void*) samples.data(), into);
        };
        const auto edgePixels = [&] (int from, int to)
        {
            if (to <= from)
                return;
            turnPixels (from, to, Into::pixels);
            const auto* turned = reinterpret_cast<const juce::PixelARGB*> (samples.data());
            for (int x = from; x < to; ++x, ++edge, ++turned)
            {
                auto pixel = edge->still;
                if (edge->coverage != 0)
                    pixel.blend (*turned, (juce::uint32) edge->coverage);
                outRow[x].set (pixel);
            }
        };

        edgePixels (span.start, span.solidStart);
        if (span.solidEnd > span.solidStart)
            turnPixels (span.solidStart, span.solidEnd, Into::frame);
        edgePixels (span.solidEnd, span.end);
    }
   #endif

    return frame;
}
