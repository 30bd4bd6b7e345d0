#include "editor/ArtworkLayout.h"

namespace murmora::layout
{
Area toPixels (Area artworkArea, int windowWidth, int windowHeight)
{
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
    return { juce::roundToInt (artworkArea.getX() * sx), juce::roundToInt (artworkArea.getY() * sy),
             juce::roundToInt (artworkArea.getWidth() * sx), juce::roundToInt (artworkArea.getHeight() * sy) };
}

Spot toArtwork (juce::Point<float> pixel, int windowWidth, int windowHeight)
{
    return { pixel.x * artworkWidth / (float) windowWidth, pixel.y * artworkHeight / (float) windowHeight };
}

juce::Rectangle<int> reelRepaintBounds (const juce::Rectangle<int>& reelSquare, int windowWidth, int windowHeight)
{
    const auto sx = (double) windowWidth / (double) artworkWidth;
    const auto sy = (double) windowHeight / (double) artworkHeight;
    const auto margin = (double) reelRepaintMargin;
    return { juce::roundToInt (sx * reelSquare.getX() - margin), juce::roundToInt (sy * reelSquare.getY() - margin),
             juce::roundToInt (juce::jmax (0.0, sx * reelSquare.getWidth() + 2.0 * margin)),
             juce::roundToInt (juce::jmax (0.0, sy * reelSquare.getHeight() + 2.0 * margin)) };
}
} // namespace murmora::layout
