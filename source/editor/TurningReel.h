#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// One tape reel turning in place, drawn cheaply on every tick: the reel's
// picture, scaled to its area and turned about the area's centre with one
// bilinear sample per pixel, inside the soft-edged circle of its outline,
// over the still artwork of its box. Only the pixels inside the outline are
// computed; the rest of the box keeps the still artwork.
class TurningReel
{
public:
    // reelImage: the reel as cut from the artwork; area: where it is drawn, in
    // window pixels; stillLayer: the window's still parts at the same size.
    void prepare (const juce::Image& reelImage, juce::Rectangle<float> area, const juce::Image& stillLayer);
    void clear();

    bool isPrepared() const noexcept { return frame.isValid(); }

    // The box of window pixels a frame covers.
    juce::Rectangle<int> getBox() const noexcept { return box; }

    // The reel turned by the angle (radians, clockwise) over the still artwork.
    const juce::Image& frameAt (float angle);

    // How many pixels at most are sampled at once: one, four (SSE2), eight
    // (AVX2) or sixteen (AVX-512), each where the machine has it. Every path
    // gives the same pixels; the widest is the default, the others are there
    // to be compared with it.
    enum class Lanes { one, four, eight, sixteen };
    void setWidestPath (Lanes);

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

    juce::Rectangle<float> area;
    juce::Rectangle<int> box;
    juce::Image picture;    // the reel as cut, unscaled
    juce::Image frame;
    std::vector<Span> spans;
    std::vector<EdgePixel> edges;   // row by row, each row's before its solid pixels, then after them
    float frameAngle = 0.0f;
    bool frameIsCurrent = false;
    volatile juce::uint32 preloadSink = 0;   // kept, so reading the picture through is not left out
    Lanes widestPath = Lanes::sixteen;
};
