/*
 * Maps between artwork units (1536 x 1024) and window pixels, and works out which pixel bands a
 * turning reel repaints. `toPixels` scales x and y by separate factors and leaves the result
 * unrounded. The `Spot` overload reuses the `Area` version with a zero-sized area. `toPixelBounds`
 * rounds each field in double precision. `toArtwork` inverts the scaling, and `reelRepaintBands`
 * slices a reel's pixel box into horizontal strips.
 */
#include "editor/ArtworkLayout.h"

#include <cmath>

namespace murmora::layout
{
Area toPixels (Area artworkArea, int windowWidth, int windowHeight)
{
    // At the initial 1200 x 800 window, both factors are 0.78125.
    const auto sx = (float) windowWidth / artworkWidth;
    const auto sy = (float) windowHeight / artworkHeight;
    return { artworkArea.getX() * sx, artworkArea.getY() * sy, artworkArea.getWidth() * sx, artworkArea.getHeight() * sy };
}

Spot toPixels (Spot artworkSpot, int windowWidth, int windowHeight)
{
    return toPixels (Area { artworkSpot.x, artworkSpot.y, 0.0f, 0.0f }, windowWidth, windowHeight).getPosition();
}

juce::Rectangle<int> toPixelBounds (Area artworkArea, int windowWidth, int windowHeight)
{
    const auto sx = (double) windowWidth / (double) artworkWidth;
    const auto sy = (double) windowHeight / (double) artworkHeight;
    // Each field is rounded on its own, so the right edge round(x)+round(w) can differ by one from
    // round(x+w).
    return { juce::roundToInt (artworkArea.getX() * sx), juce::roundToInt (artworkArea.getY() * sy),
             juce::roundToInt (artworkArea.getWidth() * sx), juce::roundToInt (artworkArea.getHeight() * sy) };
}

Spot toArtwork (juce::Point<float> pixel, int windowWidth, int windowHeight)
{
    // For example, pixel (600, 400) of a 1200 x 800 window maps to artwork (768, 512).
    return { pixel.x * artworkWidth / (float) windowWidth, pixel.y * artworkHeight / (float) windowHeight };
}

juce::RectangleList<int> reelRepaintBands (const juce::Rectangle<int>& reelSquare, int windowWidth, int windowHeight)
{
    constexpr int numBands = 12;

    // A turn changes only pixels inside the reel's outline, the circle
    // inscribed in its area less a pixel, anti-aliased edge included; the
    // area's own circle holds them all.
    const auto circle = toPixels (reelSquare.toFloat(), windowWidth, windowHeight);
    const auto box = circle.getSmallestIntegerContainer();
    const auto radius = 0.5 * juce::jmax (circle.getWidth(), circle.getHeight());

    juce::RectangleList<int> bands;
    for (int band = 0; band < numBands; ++band)
    {
        // Integer division shares the box height among the bands. With a height of 235, band 0
        // gets rows 0 to 18 (235/12 = 19).
        const auto top = box.getY() + box.getHeight() * band / numBands;
        const auto bottom = box.getY() + box.getHeight() * (band + 1) / numBands;
        // A box shorter than 12 pixels leaves some bands with no rows.
        if (bottom <= top)
            continue;

        // The band's row nearest the centre is where the circle is widest.
        const auto nearest = juce::jlimit ((double) top, (double) bottom, (double) circle.getCentreY());
        const auto distance = nearest - circle.getCentreY();
        const auto halfWidth = std::sqrt (juce::jmax (0.0, radius * radius - distance * distance));
        // Floor and ceil widen the span to whole pixels so anti-aliased edges are covered. The
        // span is then kept within the box.
        const auto left = juce::jmax (box.getX(), (int) std::floor (circle.getCentreX() - halfWidth));
        const auto right = juce::jmin (box.getRight(), (int) std::ceil (circle.getCentreX() + halfWidth));
        if (right > left)
            bands.add ({ left, top, right - left, bottom - top });
    }
    return bands;
}
} // namespace murmora::layout
