#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// One tape reel turning in place, drawn cheaply on every tick: the reel's
// picture, scaled to its area and turned about the area's centre with one
// bilinear sample per pixel, inside the soft-edged circle of its outline,
// over the still artwork of its box. Only the pixels inside the outline are
// computed; the rest of the box keeps the still artwork.
//
// Everything is in the still layer's own pixels, which are the window's
// pixels times the display's scale (1 on a plain screen, 1.25 to 2 and
// anything between on high-density ones).
class TurningReel
{
public:
    // reelImage: the reel as cut from the artwork; area: where it is drawn, in
    // window units; pixelScale: the still layer's pixels per window unit;
    // stillLayer: the window's still parts at that scale.
    void prepare (const juce::Image& reelImage, juce::Rectangle<float> area, float pixelScale, const juce::Image& stillLayer);
    void clear();

    bool isPrepared() const noexcept { return frame.isValid(); }

    // The box of still-layer pixels a frame covers.
    juce::Rectangle<int> getBox() const noexcept { return box; }

    // The reel turned by the angle (radians, clockwise) over the still artwork.
    const juce::Image& frameAt (float angle);

    // Whether this build turns reels at all: it needs the compiler's generic
    // vectors (GCC, Clang). Where not, nothing is ever prepared and the
    // framework draws the reels.
    static bool canTurn() noexcept;

private:
    struct Span
    {
        int start = 0, end = 0;             // the pixels of a row inside the outline, end exclusive
        int solidStart = 0, solidEnd = 0;   // those the outline covers fully
        size_t firstEdge = 0;               // where the row's part-covered pixels start in edges
    };

    // A pixel the outline covers in part: the still artwork under it and how
    // much of the turned picture shows over that.
    struct EdgePixel
    {
        juce::PixelARGB still;
        juce::uint8 coverage = 0;
    };

    // The reel as cut, unscaled, with its outermost pixels repeated around it
    // as far as a turn can sample, so that no sample needs holding to the
    // picture; its rows a power of two bytes apart.
    struct Picture
    {
        std::vector<juce::uint32> pixels;
        int width = 0, height = 0;   // of the picture as cut
        int border = 0;              // pixels repeated on each side
        int rowShift = 0;            // log2 of the bytes from row to row
    };

    juce::Rectangle<float> area;   // in still-layer pixels
    juce::Rectangle<int> box;
    Picture picture;
    juce::Image frame;
    std::vector<Span> spans;
    std::vector<EdgePixel> edges;        // row by row, each row's before its solid pixels, then after them
    std::vector<juce::uint32> samples;   // a row's part-covered pixels turned, with room for a last group's spare lanes
    float frameAngle = 0.0f;
    bool frameIsCurrent = false;
    volatile juce::uint32 preloadSink = 0;   // kept, so reading the picture through is not left out
};
