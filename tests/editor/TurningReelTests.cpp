// A turning reel's frame is the same, pixel for pixel, whichever path turns
// it: one pixel at a time, four (SSE2), eight (AVX2) or sixteen (AVX-512)
// where the machine has them. Noise pictures, so a channel or pixel out of
// place shows.
#include "editor/TurningReel.h"

#include <gtest/gtest.h>

namespace
{
juce::Image noise (int width, int height, juce::int64 seed)
{
    juce::Random random (seed);
    juce::Image image (juce::Image::ARGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    return image;
}

// The first pixel where two frames differ, or an empty string.
juce::String firstDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return "sizes " + a.getBounds().toString() + " and " + b.getBounds().toString();
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return "pixel " + juce::String (x) + ", " + juce::String (y) + ": " + a.getPixelAt (x, y).toString()
                       + " against " + b.getPixelAt (x, y).toString();
    return {};
}
} // namespace

TEST (TurningReel, EveryPathTurnsTheSamePixels)
{
    const auto picture = noise (300, 300, 11);

    // The reel's area at the largest, the initial and the smallest window, and one placed off the pixel grid.
    const juce::Rectangle<float> areas[] { { 198.0f, 86.0f, 300.0f, 300.0f },
                                           { 154.6875f, 67.1875f, 234.375f, 234.375f },
                                           { 115.99f, 50.39f, 175.78f, 175.78f },
                                           { 10.3f, 7.8f, 61.5f, 61.5f } };
    const float angles[] { 0.04f, 0.8f, 1.5707964f, 2.7f, -0.9f, -3.5f, 6.2f };

    for (const auto& area : areas)
    {
        const auto still = noise (juce::roundToInt (area.getRight()) + 20, juce::roundToInt (area.getBottom()) + 20, 12);

        struct Path
        {
            TurningReel::Lanes lanes;
            const char* name;
            TurningReel reel;
        };
        std::array<Path, 4> paths { { { TurningReel::Lanes::one, "one at a time", {} },
                                      { TurningReel::Lanes::four, "four at once", {} },
                                      { TurningReel::Lanes::eight, "eight at once", {} },
                                      { TurningReel::Lanes::sixteen, "sixteen at once", {} } } };
        for (auto& path : paths)
        {
            path.reel.prepare (picture, area, still);
            path.reel.setWidestPath (path.lanes);
            ASSERT_TRUE (path.reel.isPrepared());
        }

        for (auto angle : angles)
        {
            const auto single = paths[0].reel.frameAt (angle).createCopy();
            for (size_t i = 1; i < paths.size(); ++i)
                EXPECT_EQ (firstDifference (single, paths[i].reel.frameAt (angle)), juce::String())
                    << paths[i].name << ", " << area.toString() << ", angle " << angle;
        }
    }
}
