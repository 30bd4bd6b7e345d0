// Everything on the window apart from the controls: the artwork with its
// doodle patch, the turning reels, the switches and lamps, the preset panel,
// the captions and the badge; or the notice when the artwork is missing.
//
// What never moves is drawn once per window size into a cached layer; a paint
// copies the layer and draws only the moving parts over it. The moving parts
// touch no pixel of a still part drawn after them, so the picture is the same
// as drawing every step in order.
#include "editor/PluginEditor.h"

#include "editor/ArtworkLayout.h"

using namespace murmora::layout;

namespace
{
juce::Font defaultSansSerif (float height, int style)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), height, style));
   #else
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, style);
   #endif
}

Area circle (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

Area shrunk (Area area, float amount)
{
    return { area.getX() + amount, area.getY() + amount,
             juce::jmax (0.0f, area.getWidth() - 2.0f * amount), juce::jmax (0.0f, area.getHeight() - 2.0f * amount) };
}

juce::uint8 alphaOf (float value)
{
    return (juce::uint8) juce::jmin (255, juce::roundToInt (value));
}

// Pixels a drawing of the given pixel area can touch: anti-aliased edges,
// strokes and shadows stay within a few pixels of it.
juce::Rectangle<int> touchedPixels (Area area, float scale)
{
    return area.getSmallestIntegerContainer().expanded (juce::roundToInt (4.0f * scale) + 3);
}

// A rectangle of an image of the window's physical pixels (the still layer,
// a reel's frame), copied to where it belongs on the window: under the
// display's scale the copy is undone by the context's own scaling, so the
// pixels go across one for one.
void drawPhysicalPixels (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source,
                         juce::Point<int> destination, float scale)
{
    const auto part = image.getClippedImage (source);
    const auto at = juce::AffineTransform::translation ((float) destination.x, (float) destination.y);
    if (scale == 1.0f)
    {
        g.drawImageTransformed (part, at);
        return;
    }

    // Nearest pixel: a copy that lands a hair off the grid through rounding
    // must still be a plain copy.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (part, at.scaled (1.0f / scale));
}

// Physical pixels of a window area, and the window area over physical pixels.
juce::Rectangle<int> physicalPixels (juce::Rectangle<int> area, float scale)
{
    return (area.toFloat() * scale).getSmallestIntegerContainer();
}

juce::Rectangle<int> windowArea (juce::Rectangle<int> physical, float scale)
{
    return (physical.toFloat() / scale).getSmallestIntegerContainer();
}
} // namespace

void PavluneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& layer = stillLayer (scale);

    // A turned reel's frame carries the still artwork under its repaint bands,
    // so the layer is copied only around them, and only where the repaint reaches.
    juce::RectangleList<int> stillArea (physicalPixels (g.getClipBounds(), scale).getIntersection (layer.getBounds()));
    for (size_t i = 0; i < turningReels.size(); ++i)
        if (isTurned (i))
            for (const auto& band : turnedReelBands (i, scale))
                stillArea.subtract (band);
    for (const auto& r : stillArea)
        if (g.clipRegionIntersects (windowArea (r, scale)))
            drawPhysicalPixels (g, layer, r, r.getPosition(), scale);

    if (backgroundImage.isValid())
        paintMovingParts (g);
}

juce::RectangleList<int> PavluneAudioProcessorEditor::turnedReelBands (size_t reel, float scale) const
{
    // The repaint bands in physical pixels, each cut to the frame's box.
    juce::RectangleList<int> parts;
    const auto box = turningReels[reel].getBox();
    for (const auto& band : reelRepaintBands (reelSquares[reel], getWidth(), getHeight()))
        parts.addWithoutMerging (physicalPixels (band, scale).getIntersection (box));
    return parts;
}

bool PavluneAudioProcessorEditor::isTurned (size_t reel) const
{
    // Unturned, the reel is drawn by the framework, exactly as the artwork has it.
    return turningReels[reel].isPrepared() && reelAngles[reel] != 0.0f;
}

const juce::Image& PavluneAudioProcessorEditor::stillLayer (float physicalScale)
{
    const auto width = juce::roundToInt ((float) getWidth() * physicalScale);
    const auto height = juce::roundToInt ((float) getHeight() * physicalScale);

    if (stillLayerImage.getWidth() != width || stillLayerImage.getHeight() != height || stillLayerScale != physicalScale)
    {
        stillLayerImage = {};
        if (width > 0 && height > 0)
        {
            stillLayerImage = juce::Image (juce::Image::ARGB, width, height, true);
            juce::Graphics g (stillLayerImage);
            if (! juce::approximatelyEqual (physicalScale, 1.0f))
                g.addTransform (juce::AffineTransform::scale (physicalScale));
            paintStillParts (g);
        }
        stillLayerScale = physicalScale;

        for (size_t i = 0; i < turningReels.size(); ++i)
        {
            if (stillLayerImage.isValid())
                turningReels[i].prepare (reelImages[i], toPixels (reelSquares[i].toFloat()), physicalScale, stillLayerImage);
            else
                turningReels[i].clear();
        }
    }

    return stillLayerImage;
}

void PavluneAudioProcessorEditor::paintStillParts (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));

    if (! backgroundImage.isValid())
    {
        drawFailureNotice (g);
        return;
    }

    const auto bounds = getLocalBounds().toFloat();
    const auto s = artworkScale();

    g.drawImage (backgroundImage, bounds, juce::RectanglePlacement::stretchToFit);

    if (cleanupImage.isValid())
        for (const auto& window : cleanupWindows)
            drawCleanupPatch (g, window);

    if (divisionDotImage.isValid())
    {
        g.setOpacity (1.0f);
        const auto dotSize = divisionDotSize * s;
        for (const auto& position : divisionPositions)
        {
            const auto centre = toPixels ({ position.x, position.y, 0.0f, 0.0f }).getPosition();
            g.drawImage (divisionDotImage, { centre.x - dotSize * 0.5f, centre.y - dotSize * 0.5f, dotSize, dotSize },
                         juce::RectanglePlacement::stretchToFit);
        }
    }

    const auto syncLamp = toPixels ({ syncLampCentre.x, syncLampCentre.y, 0.0f, 0.0f }).getPosition();
    g.setColour (juce::Colour (0xff241714));
    g.fillEllipse (circle (syncLamp, 12.5f * s));
    g.setColour (juce::Colour (0xff5d3027));
    g.drawEllipse (circle (syncLamp, 12.5f * s), juce::jmax (1.0f, 1.5f * s));

    g.setColour (juce::Colour (0xffc4a16a));
    g.fillRoundedRectangle (toPixels (meterCover), 6.0f * s);

    if (presetPanelImage.isValid())
        g.drawImage (presetPanelImage, toPixels (presetPanel), juce::RectanglePlacement::stretchToFit);

    drawCaptions (g);

    {
        const juce::Graphics::ScopedSaveState state (g);
        const auto box = toPixels (outputLabel);
        // The label reads upside down, like the artwork around the knob.
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, box.getCentreX(), box.getCentreY()));
        g.setColour (juce::Colour (0xff251914));
        g.setFont (presetLookAndFeel.makeTypewriterFont (16.0f * s));
        g.drawText ("OUTPUT", box, juce::Justification::centred, false);
    }

    const auto badge = toPixels (versionBadge);
    g.setColour (juce::Colour (0x99000000));
    g.fillRoundedRectangle (badge, 4.0f);
    g.setColour (juce::Colour (0xffff9a28));
    g.setFont (defaultSansSerif (11.0f, juce::Font::bold));
    g.drawText ("1.00", badge, juce::Justification::centred, false);
}

void PavluneAudioProcessorEditor::paintMovingParts (juce::Graphics& g)
{
    const auto s = artworkScale();

    for (size_t i = 0; i < reelSquares.size(); ++i)
    {
        const auto area = toPixels (reelSquares[i].toFloat());
        if (! g.clipRegionIntersects (touchedPixels (area, s)))
            continue;

        if (isTurned (i))
            drawTurnedReel (g, i);
        else
            drawReel (g, reelImages[i], area, reelAngles[i]);
    }

    if (g.clipRegionIntersects (touchedPixels (toPixels (freezeSwitch), s)))
        drawSlideSwitch (g, freezeSwitch, freezeButton.getToggleState());
    if (g.clipRegionIntersects (touchedPixels (toPixels (syncSwitch), s)))
        drawSlideSwitch (g, syncSwitch, syncButton.getToggleState());

    if (rawParameterValue ("sync") >= 0.5f)
    {
        drawDivisionGlow (g, syncLampCentre, 1.0f);
        drawDivisionGlow (g, divisionPositions[(size_t) currentDivisionIndex()], divisionLampIntensity());
    }

    drawFreezeLamp (g);
}

float PavluneAudioProcessorEditor::divisionLampIntensity() const
{
    if (rawParameterValue ("dotted") < 0.5f)
        return 1.0f;

    // Dotted time pulses the division lamp at 1.8 Hz.
    const auto seconds = juce::Time::getMillisecondCounterHiRes() * 0.001;
    return 0.35f + 0.65f * (float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 1.8 * seconds));
}

juce::Rectangle<int> PavluneAudioProcessorEditor::divisionGlowBounds (int row) const
{
    const auto radius = 13.0f * artworkScale();
    const auto centre = murmora::layout::toPixels (divisionPositions[(size_t) row], getWidth(), getHeight());
    return touchedPixels (circle (centre, radius), artworkScale());
}

void PavluneAudioProcessorEditor::drawFailureNotice (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.setColour (juce::Colour (0xff5b1010));
    g.fillRect (bounds.getX() + 20, bounds.getY() + 20, juce::jmax (0, bounds.getWidth() - 40), juce::jmax (0, bounds.getHeight() - 40));

    g.setColour (juce::Colour (0xffffa500));
    g.setFont (defaultSansSerif (26.0f, juce::Font::bold));
    const juce::Rectangle<int> textArea (bounds.getX() + 50, bounds.getY() + 50,
                                         juce::jmax (0, bounds.getWidth() - 100), juce::jmax (0, bounds.getHeight() - 100));
    g.drawFittedText ("Murmora v1.00 - ARTWORK RESOURCE FAILED TO LOAD", textArea, juce::Justification::centred, 2, 0.0f);
}

void PavluneAudioProcessorEditor::drawCleanupPatch (juce::Graphics& g, juce::Rectangle<float> window)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto corner = 12.0f * artworkScale();

    // Eight faint passes over shrinking rectangles and one opaque pass feather the edge.
    for (int k = 0; k <= 8; ++k)
    {
        const auto t = (1.0f - 0.125f * (float) k) * 10.0f;
        const auto area = toPixels ({ window.getX() - t, window.getY() - t,
                                      juce::jmax (0.0f, window.getWidth() + 2.0f * t),
                                      juce::jmax (0.0f, window.getHeight() + 2.0f * t) });

        const juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  corner, corner, true, true, true, true);
        g.reduceClipRegion (clip);
        g.setOpacity (k == 8 ? 1.0f : 0.12f);
        g.drawImage (cleanupImage, bounds, juce::RectanglePlacement::stretchToFit);
    }
}

void PavluneAudioProcessorEditor::drawReel (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float angle)
{
    if (! image.isValid())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addEllipse (shrunk (area, 1.0f));
    g.reduceClipRegion (clip);
    g.addTransform (juce::AffineTransform::rotation (angle, area.getCentreX(), area.getCentreY()));
    g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
}

void PavluneAudioProcessorEditor::drawTurnedReel (juce::Graphics& g, size_t reel)
{
    // Band by band, each the part of the frame under one repaint band: the
    // framework then clips a band to the repaint without intersecting the
    // whole frame with every band.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto box = turningReels[reel].getBox();
    for (const auto& part : turnedReelBands (reel, scale))
    {
        if (part.isEmpty() || ! g.clipRegionIntersects (windowArea (part, scale)))
            continue;

        const auto& frame = turningReels[reel].frameAt (reelAngles[reel]);
        drawPhysicalPixels (g, frame, part - box.getPosition(), part.getPosition(), scale);
    }
}

void PavluneAudioProcessorEditor::drawSlideSwitch (juce::Graphics& g, juce::Rectangle<float> artworkRect, bool on)
{
    const auto s = artworkScale();
    const auto r = toPixels (artworkRect);

    const Area track { r.getX() + 2.0f * s, r.getY() + 7.0f * s,
                       juce::jmax (0.0f, r.getWidth() - 4.0f * s), juce::jmax (0.0f, r.getHeight() - 14.0f * s) };
    const auto corner = 0.46f * r.getHeight();

    g.setColour (juce::Colour (0x77000000));
    g.fillRoundedRectangle (track.translated (1.5f * s, 2.5f * s), corner);
    g.setColour (juce::Colour (0xff171411));
    g.fillRoundedRectangle (track, corner);
    g.setColour (juce::Colour (0xff5f4934));
    g.drawRoundedRectangle (track, corner, juce::jmax (1.0f, 1.5f * s));

    const auto d = 0.72f * track.getHeight();
    const auto kx = on ? track.getRight() - d - 2.0f * s : track.getX() + 2.0f * s;
    const auto ky = track.getCentreY() - d * 0.5f;

    g.setColour (juce::Colour (0x66000000));
    g.fillEllipse (kx + 1.5f * s, ky + 2.2f * s, d, d);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffead8b0), kx, ky, juce::Colour (0xff71543a), kx + d, ky + d, false));
    g.fillEllipse (kx, ky, d, d);

    g.setColour (juce::Colour (0xff2b211a));
    g.drawEllipse (kx, ky, d, d, juce::jmax (1.0f, 1.6f * s));

    g.setColour (juce::Colour (0x94ffffff));
    g.fillEllipse (kx + 0.19f * d, ky + 0.17f * d, 0.42f * d, 0.42f * d);
}

void PavluneAudioProcessorEditor::drawDivisionGlow (juce::Graphics& g, juce::Point<float> artworkCentre, float intensity)
{
    const auto a = juce::jlimit (0.0f, 1.0f, intensity);
    const auto s = artworkScale();
    const auto c = toPixels ({ artworkCentre.x, artworkCentre.y, 0.0f, 0.0f }).getPosition();
    const auto f = 13.0f * s;
    const auto q = 6.5f * s;

    const auto glow = juce::Colour (0xffff8a18);
    g.setGradientFill (juce::ColourGradient (glow.withAlpha (alphaOf (204.0f * a)), c.x, c.y,
                                             glow.withAlpha ((juce::uint8) 0), c.x + f, c.y, true));
    g.fillEllipse (circle (c, f));

    g.setColour (juce::Colour (0xffff7a00).withAlpha (alphaOf (255.0f * (0.35f + 0.65f * a))));
    g.fillEllipse (circle (c, q));

    g.setColour (juce::Colour (0xffffd39a).withAlpha (alphaOf (255.0f * (0.3f + 0.7f * a))));
    g.fillEllipse (c.x - 0.35f * q, c.y - 0.45f * q, 0.7f * q, 0.7f * q);
}

void PavluneAudioProcessorEditor::drawFreezeLamp (juce::Graphics& g)
{
    const auto r = 7.0f * artworkScale();
    const auto c = toPixels ({ freezeLampCentre.x, freezeLampCentre.y, 0.0f, 0.0f }).getPosition();

    g.setColour (juce::Colour (0xff181a19));
    g.fillEllipse (circle (c, r));
    g.setColour (juce::Colour (0xff59472f));
    g.drawEllipse (circle (c, r), juce::jmax (1.0f, 0.2f * r));

    if (! freezeButton.getToggleState())
        return;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xcc4cdfff), c.x, c.y,
                                             juce::Colour (0x004cdfff), c.x + 2.3f * r, c.y, true));
    g.fillEllipse (circle (c, 2.3f * r));

    g.setColour (juce::Colour (0xff45d8ff));
    g.fillEllipse (circle (c, 0.68f * r));

    g.setColour (juce::Colour (0xd9ffffff));
    g.fillEllipse (c.x - 0.22f * r, c.y - 0.32f * r, 0.44f * r, 0.44f * r);
}

void PavluneAudioProcessorEditor::drawCaptions (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff3a291d));
    g.setFont (presetLookAndFeel.makeTypewriterFont (15.0f * artworkScale()));
    g.drawText ("PRESETS", toPixels (presetsCaption), juce::Justification::centred, false);
}
