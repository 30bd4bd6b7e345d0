// A turning reel's frame is its picture turned and scaled into place, as a
// plain bilinear resampling worked out in double precision gives it, at every
// display scale and placement:
// inside the outline the turned picture, on its soft edge something between
// that and the still artwork, outside it the still artwork untouched. Noise
// pictures, so a channel, lane or pixel out of place shows.
#include "editor/TurningReel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

struct Rgb
{
    double r = 0, g = 0, b = 0;
};

Rgb rgbOf (juce::Colour c)
{
    return { (double) c.getRed(), (double) c.getGreen(), (double) c.getBlue() };
}

// The picture at (u, v) in its own pixels (centres at whole numbers), mixed
// from the four nearest pixels; beyond the outermost centres, the edge's.
Rgb bilinear (const juce::Image& picture, double u, double v)
{
    u = std::clamp (u, 0.0, picture.getWidth() - 1.0);
    v = std::clamp (v, 0.0, picture.getHeight() - 1.0);
    const auto x0 = (int) std::floor (u), y0 = (int) std::floor (v);
    const auto x1 = std::min (x0 + 1, picture.getWidth() - 1), y1 = std::min (y0 + 1, picture.getHeight() - 1);
    const auto fx = u - x0, fy = v - y0;
    const auto at = [&] (int x, int y) { return rgbOf (picture.getPixelAt (x, y)); };
    const auto lerp = [] (Rgb a, Rgb b, double t) { return Rgb { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t }; };
    return lerp (lerp (at (x0, y0), at (x1, y0), fx), lerp (at (x0, y1), at (x1, y1), fx), fy);
}

double largestChannelDifference (Rgb a, Rgb b)
{
    return std::max ({ std::abs (a.r - b.r), std::abs (a.g - b.g), std::abs (a.b - b.b) });
}

double meanChannelDifference (Rgb a, Rgb b)
{
    return (std::abs (a.r - b.r) + std::abs (a.g - b.g) + std::abs (a.b - b.b)) / 3.0;
}

// How far a value lies outside the range of two others.
double outside (double value, double a, double b)
{
    return std::max ({ 0.0, std::min (a, b) - value, value - std::max (a, b) });
}
} // namespace

TEST (TurningReel, TurnsThePictureAsPlainBilinearResamplingDoes)
{
    if (! TurningReel::canTurn())
        GTEST_SKIP() << "this compiler has no generic vectors, so the framework draws the reels";

    const auto picture = noise (300, 300, 11);

    struct Case
    {
        juce::Rectangle<float> area;   // window units
        float scale;
    };
    // The reel's area at the largest, the initial and the smallest window, one
    // placed off the pixel grid and a small one, at the display scales hosts
    // and desktops give.
    const Case cases[] { { { 198.0f, 86.0f, 300.0f, 300.0f }, 1.0f },
                         { { 154.6875f, 67.1875f, 234.375f, 234.375f }, 1.0f },
                         { { 115.99f, 50.39f, 175.78f, 175.78f }, 1.0f },
                         { { 10.3f, 7.8f, 61.5f, 61.5f }, 1.0f },
                         { { 154.6875f, 67.1875f, 234.375f, 234.375f }, 1.25f },
                         { { 154.6875f, 67.1875f, 234.375f, 234.375f }, 1.5f },
                         { { 115.99f, 50.39f, 175.78f, 175.78f }, 1.75f },
                         { { 154.6875f, 67.1875f, 234.375f, 234.375f }, 2.0f },
                         { { 198.0f, 86.0f, 300.0f, 300.0f }, 2.0f },
                         { { 10.3f, 7.8f, 61.5f, 61.5f }, 1.1f } };
    const float angles[] { 0.04f, 0.8f, 1.5707964f, 2.7f, -0.9f, -3.5f, 6.2f };

    for (const auto& c : cases)
    {
        const auto area = c.area * c.scale;
        const auto still = noise (juce::roundToInt (area.getRight()) + 20, juce::roundToInt (area.getBottom()) + 20, 12);

        TurningReel reel;
        reel.prepare (picture, c.area, c.scale, still);
        ASSERT_TRUE (reel.isPrepared());
        const auto box = reel.getBox();
        ASSERT_TRUE (box.contains (area.getCentre().toInt()));

        const auto radius = area.getWidth() * 0.5 - c.scale;   // the outline: the area less one window unit
        const auto unitsPerPixel = picture.getWidth() / (double) area.getWidth();

        for (auto angle : angles)
        {
            const auto& frame = reel.frameAt (angle);
            ASSERT_EQ (frame.getBounds(), box.withZeroOrigin());

            double sum = 0, largest = 0, edgeOutside = 0;
            int inside = 0, changedOutside = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                {
                    const auto dx = x + 0.5 - area.getCentreX(), dy = y + 0.5 - area.getCentreY();
                    const auto distance = std::hypot (dx, dy);
                    const auto shown = rgbOf (frame.getPixelAt (x - box.getX(), y - box.getY()));
                    const auto under = rgbOf (still.getPixelAt (x, y));

                    // Turned back by the angle about the centre, then into the picture.
                    const auto u = (std::cos (angle) * dx + std::sin (angle) * dy) * unitsPerPixel + picture.getWidth() * 0.5 - 0.5;
                    const auto v = (-std::sin (angle) * dx + std::cos (angle) * dy) * unitsPerPixel + picture.getHeight() * 0.5 - 0.5;
                    const auto expected = bilinear (picture, u, v);

                    if (distance < radius - 1.0)
                    {
                        sum += meanChannelDifference (shown, expected);
                        largest = std::max (largest, largestChannelDifference (shown, expected));
                        ++inside;
                    }
                    else if (distance > radius + 1.0)
                    {
                        changedOutside += largestChannelDifference (shown, under) != 0.0 ? 1 : 0;
                    }
                    else
                    {
                        edgeOutside = std::max ({ edgeOutside, outside (shown.r, under.r, expected.r), outside (shown.g, under.g, expected.g),
                                                  outside (shown.b, under.b, expected.b) });
                    }
                }

            const auto where = c.area.toString() + " at scale " + juce::String (c.scale) + ", angle " + juce::String (angle);
            ASSERT_GT (inside, 0) << where;
            EXPECT_LT (sum / inside, 1.2) << where;
            EXPECT_LE (largest, 5.0) << where;
            EXPECT_EQ (changedOutside, 0) << where;
            EXPECT_LE (edgeOutside, 5.0) << where;
        }
    }
}
