// What the window looks like, pixel by pixel, at the display scales hosts and
// desktops give: the reels turn (by the editor's own path) and nothing else
// moves, the lamps light for sync, division, dotted time and freeze, the
// switches slide, the OUTPUT label reads upside down, and without its artwork
// the window says so and still works.
#include "EditorFixture.h"

#include "editor/ArtworkLayout.h"

#include <BinaryData.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

using namespace editortest;

namespace
{
using Point = juce::Point<float>;

// Where the editor puts things, in artwork units.
const Point syncLamp = murmora::layout::syncLampCentre;
const Point freezeLamp = murmora::layout::freezeLampCentre;
const std::array<juce::Rectangle<int>, 2> reelBoxes = murmora::layout::reelSquares;
const juce::Rectangle<int> divisionColumn = murmora::layout::divisionColumnArea.toNearestInt();

struct Colour
{
    double r = 0, g = 0, b = 0;

    double brightness() const { return (r + g + b) / 3.0; }
    double orangeness() const { return r - b; }
};

// The average colour of the disc of the given radius around a pixel position.
Colour averageAround (const juce::Image& image, Point centre, float radius)
{
    Colour sum;
    int count = 0;
    for (int y = (int) std::floor (centre.y - radius); y <= (int) std::ceil (centre.y + radius); ++y)
        for (int x = (int) std::floor (centre.x - radius); x <= (int) std::ceil (centre.x + radius); ++x)
        {
            if (Point ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (centre) > radius)
                continue;
            const auto pixel = image.getPixelAt (x, y);
            sum.r += pixel.getRed();
            sum.g += pixel.getGreen();
            sum.b += pixel.getBlue();
            ++count;
        }
    if (count > 0)
        sum = { sum.r / count, sum.g / count, sum.b / count };
    return sum;
}

// Artwork units to pixels of an image of the editor at its size.
Point onScreen (Point artwork, const juce::Image& image)
{
    return { artwork.x * (float) image.getWidth() / 1536.0f, artwork.y * (float) image.getHeight() / 1024.0f };
}

// A lamp glows orange: red all the way up, little blue.
bool glowsOrange (const juce::Image& image, Point artworkCentre)
{
    const auto s = (float) image.getWidth() / 1536.0f;
    const auto c = averageAround (image, onScreen (artworkCentre, image), 5.0f * s);
    return c.r >= 220.0 && c.r - c.b >= 150.0 && c.g >= 80.0 && c.g <= 210.0;
}

// The largest difference of any colour channel between two equally sized images, inside or outside an area.
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int largest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()));
        }
    return largest;
}

int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return changed;
}

// Mean absolute channel difference between two equally sized images.
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}

juce::Image artwork()
{
    return PavluneAudioProcessorEditor::compiledImage ("murmora_background_png");
}

// Everything the editor is given, except the background artwork.
juce::Image withoutBackground (const char* resourceName)
{
    if (juce::String (resourceName) == "murmora_background_png")
        return {};
    return PavluneAudioProcessorEditor::compiledImage (resourceName);
}

class EditorPainting : public EditorTest
{
protected:
    PavluneAudioProcessorEditor& openAt (int width, int height)
    {
        auto& ed = openEditor();
        ed.setSize (width, height);
        return ed;
    }

    juce::Image snapshot (juce::Rectangle<int> area = {})
    {
        return editor->createComponentSnapshot (area.isEmpty() ? editor->getLocalBounds() : area, true, 1.0f);
    }

    // One tick of the reel timer a tenth of a second after the last; the areas it marked changed.
    juce::RectangleList<int> tick()
    {
        clockMs += 100.0;
        return editor->animate (clockMs);
    }

    // The window in physical pixels at a display scale, as a peer paints it.
    juce::Image scaledSnapshot (float scale)
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    }

    // The window after a tick, as a peer paints it: only the changed areas over
    // the last picture, in physical pixels at the picture's scale.
    juce::Image repaintedAfterTick (const juce::Image& before)
    {
        auto image = before.createCopy();
        const auto scale = (float) image.getWidth() / (float) editor->getWidth();
        juce::RectangleList<int> changed;
        for (const auto& area : tick())
            changed.add ((area.toFloat() * scale).getSmallestIntegerContainer());
        if (! changed.isEmpty())
        {
            juce::LowLevelGraphicsSoftwareRenderer context (image, {}, changed);
            context.addTransform (juce::AffineTransform::scale (scale));
            juce::Graphics g (context);
            editor->paintEntireComponent (g, true);
        }
        return image;
    }

    double clockMs = juce::Time::getMillisecondCounterHiRes();

    void setDivisionState (bool sync, int division, bool dotted)
    {
        processor.setParameterValue ("sync", sync ? 1.0f : 0.0f);
        processor.setParameterValue ("division", (float) division);
        processor.setParameterValue ("dotted", dotted ? 1.0f : 0.0f);
    }
};
} // namespace

TEST_F (EditorPainting, BetweenTwoTicksOnlyTheReelsChange)
{
    openAt (1536, 1024);
    ASSERT_TRUE (artwork().isValid());

    tick();
    const auto before = snapshot();
    tick();
    const auto after = snapshot();

    for (const auto& reel : reelBoxes)
    {
        // A turning reel moves a good part of its spokes and holes.
        EXPECT_GT (changedPixels (before, after, reel), reel.getWidth() * reel.getHeight() / 20) << reel.toString();
    }

    // Everything outside the reels and the division column stays as it was.
    const auto all = before.getBounds();
    juce::RectangleList<int> still (all);
    for (const auto& reel : reelBoxes)
        still.subtract (reel.expanded (3));
    still.subtract (divisionColumn);
    int changedElsewhere = 0;
    for (const auto& area : still)
        changedElsewhere += changedPixels (before, after, area);
    EXPECT_EQ (changedElsewhere, 0);
}

TEST_F (EditorPainting, ATurnedReelIsTheArtworksReelTurnedInPlace)
{
    // Window sizes at the display scales hosts and desktops give, 1.1 as a
    // host's fractional one.
    struct Case
    {
        int width, height;
        float scale;
    };
    const Case cases[] { { 1536, 1024, 1.0f }, { 1200, 800, 1.0f }, { 900, 600, 1.0f }, { 1200, 800, 1.25f },
                         { 1200, 800, 1.5f }, { 900, 600, 1.75f }, { 1200, 800, 2.0f }, { 1200, 800, 1.1f } };

    for (const auto& c : cases)
    {
        openAt (c.width, c.height);
        for (int i = 0; i < 7; ++i)
            tick();
        const auto shown = scaledSnapshot (c.scale);
        const auto angles = editor->getReelAngles();
        ASSERT_NE (angles[0], 0.0f);
        ASSERT_NE (angles[1], 0.0f);
        const auto scale = (float) shown.getWidth() / (float) c.width;

        // The reel picture turned by the framework's own drawing (as an unturned
        // reel is still drawn), for reference.
        auto turned = shown.createCopy();
        for (size_t i = 0; i < reelBoxes.size(); ++i)
        {
            const auto area = murmora::layout::toPixels (reelBoxes[i].toFloat(), c.width, c.height);
            {
                juce::Graphics g (turned);
                g.addTransform (juce::AffineTransform::scale (scale));
                juce::Path outline;
                outline.addEllipse (area.reduced (1.0f));
                g.reduceClipRegion (outline);
                g.addTransform (juce::AffineTransform::rotation (angles[i], area.getCentreX(), area.getCentreY()));
                g.drawImage (artwork().getClippedImage (reelBoxes[i]), area, juce::RectanglePlacement::stretchToFit);
            }

            // The editor's own turn of the reel at this scale, for the window to show.
            TurningReel own;
            own.prepare (artwork().getClippedImage (reelBoxes[i]), area, scale, shown);
            ASSERT_TRUE (own.isPrepared()) << c.width << " at scale " << scale;
            const auto& frame = own.frameAt (angles[i]);
            const auto box = own.getBox();

            // Inside the outline, where nothing of the artwork around shows through.
            const auto physical = area * scale;
            double sum = 0;
            int largest = 0, count = 0, notOwnTurn = 0;
            for (int y = (int) physical.getY(); y < (int) physical.getBottom(); ++y)
                for (int x = (int) physical.getX(); x < (int) physical.getRight(); ++x)
                {
                    if (juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (physical.getCentre())
                        > physical.getWidth() * 0.5f - 3.0f * scale)
                        continue;
                    const auto p = shown.getPixelAt (x, y), q = turned.getPixelAt (x, y);
                    notOwnTurn += p != frame.getPixelAt (x - box.getX(), y - box.getY()) ? 1 : 0;
                    for (auto d : { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) })
                    {
                        sum += d;
                        largest = juce::jmax (largest, d);
                        ++count;
                    }
                }
            // Rounding apart, the same picture: the cheap drawing samples as the framework's does.
            EXPECT_LT (sum / count, 1.5) << c.width << " at scale " << scale << " reel " << i;
            EXPECT_LE (largest, 6) << c.width << " at scale " << scale << " reel " << i;
            // And it is the editor's own turn, not the framework's drawing, that shows.
            EXPECT_EQ (notOwnTurn, 0) << c.width << " at scale " << scale << " reel " << i;
        }
        closeEditor();
    }
}

TEST_F (EditorPainting, ATickRepaintsTheReelsAndOnlyWhatElseChanged)
{
    struct Case
    {
        const char* what;
        std::function<void (PavluneAudioProcessor&)> change;
    };
    const Case cases[] {
        { "nothing", [] (PavluneAudioProcessor&) {} },
        { "the host selects another division", [] (PavluneAudioProcessor& p) { p.setParameterValue ("division", 5.0f); } },
        { "the host turns sync off", [] (PavluneAudioProcessor& p) { p.setParameterValue ("sync", 0.0f); } },
    };

    struct Window
    {
        int width, height;
        float scale;
    };
    const Window windows[] { { 1536, 1024, 1.0f }, { 1200, 800, 1.0f }, { 900, 600, 1.0f },
                             { 1200, 800, 1.25f }, { 900, 600, 1.5f }, { 1200, 800, 2.0f }, { 1200, 800, 1.1f } };

    for (const auto& window : windows)
    {
        for (const auto& c : cases)
        {
            openAt (window.width, window.height);
            setDivisionState (true, 2, false);
            tick();
            const auto before = scaledSnapshot (window.scale);

            c.change (processor);
            const auto repainted = repaintedAfterTick (before);
            const auto whole = scaledSnapshot (window.scale);
            EXPECT_EQ (changedPixels (repainted, whole, whole.getBounds()), 0) << c.what << " at " << window.width << ", scale " << window.scale;
            closeEditor();
        }
    }

    // Nothing but the reels when nothing else moves; the lit lamp alone while it pulses.
    openAt (1200, 800);
    setDivisionState (true, 3, false);
    tick();

    juce::RectangleList<int> reels;
    for (const auto& reel : reelBoxes)
        reels.add (murmora::layout::reelRepaintBands (reel, 1200, 800));
    const auto pixelsOf = [] (const juce::RectangleList<int>& list)
    {
        long long pixels = 0;
        for (const auto& r : list)
            pixels += (long long) r.getWidth() * r.getHeight();
        return pixels;
    };

    const auto quiet = tick();
    EXPECT_EQ (pixelsOf (quiet), pixelsOf (reels));
    for (const auto& r : reels)
        EXPECT_TRUE (quiet.containsRectangle (r)) << r.toString();

    processor.setParameterValue ("dotted", 1.0f);
    tick();
    auto pulse = tick();
    for (const auto& r : reels)
        pulse.subtract (r);
    const auto lamp = murmora::layout::toPixels (murmora::layout::divisionPositions[3], 1200, 800).toInt();
    EXPECT_TRUE (pulse.getBounds().contains (lamp));
    EXPECT_LE (pulse.getBounds().getWidth(), 40);
    EXPECT_LE (pulse.getBounds().getHeight(), 40);
}

TEST_F (EditorPainting, OnlyTheSelectedDivisionAndSyncLampsLightWithSyncOn)
{
    struct Case
    {
        const char* what;
        int width, height;
        bool sync;
        int division;   // as the host sets it
        bool dotted;
        int litRow;     // -1: no division lamp
    };

    const Case cases[] {
        { "sync off", 1536, 1024, false, 5, false, -1 },
        { "sync off, dotted on", 1536, 1024, false, 0, true, -1 },
        { "sync on, 1 bar", 1536, 1024, true, 5, false, 5 },
        { "sync on, 1/32", 1536, 1024, true, 0, false, 0 },
        { "sync on, 1/2 (the row left of the others)", 1536, 1024, true, 4, false, 4 },
        { "sync on, past the last division", 1536, 1024, true, 9, false, 5 },
        { "sync on, below the first division", 1536, 1024, true, -2, false, 0 },
        { "sync on, 1 bar, smallest window", 900, 600, true, 5, false, 5 },
        { "sync off, smallest window", 900, 600, false, 5, false, -1 },
    };

    // The unlit look of a division lamp is the artwork's own dot.
    const auto unlitDot = artwork().getClippedImage (murmora::layout::divisionDotSquare);

    for (const auto& c : cases)
    {
        openAt (c.width, c.height);
        setDivisionState (c.sync, c.division, c.dotted);
        const auto image = snapshot();

        EXPECT_EQ (glowsOrange (image, syncLamp), c.sync) << c.what << ": SYNC lamp";
        for (int row = 0; row < 6; ++row)
        {
            const auto centre = murmora::layout::divisionPositions[(size_t) row];
            EXPECT_EQ (glowsOrange (image, centre), row == c.litRow) << c.what << ": row " << row;

            if (row != c.litRow && c.width == 1536)
            {
                const juce::Rectangle<int> dot { (int) centre.x - 13, (int) centre.y - 13, 26, 26 };
                EXPECT_LE (largestDifference (image.getClippedImage (dot), unlitDot, unlitDot.getBounds()), 2)
                    << c.what << ": row " << row << " looks like the painted dot";
            }
        }

        if (! c.sync)
        {
            // The dark socket, nothing else.
            const auto socket = averageAround (image, onScreen (syncLamp, image), 8.0f * (float) c.width / 1536.0f);
            EXPECT_NEAR (socket.r, 0x24, 3) << c.what;
            EXPECT_NEAR (socket.g, 0x17, 3) << c.what;
            EXPECT_NEAR (socket.b, 0x14, 3) << c.what;
        }
        closeEditor();
    }

    openAt (1536, 1024);
    setDivisionState (true, 5, false);
    EXPECT_TRUE (writeSnapshot (snapshot(), "editor-sync-1bar-1536x1024.png"));
}

TEST_F (EditorPainting, DottedTimePulsesTheDivisionLampButNotTheSyncLamp)
{
    openAt (1536, 1024);

    struct Range
    {
        double low = 1e9, high = -1e9;
        void add (double v) { low = juce::jmin (low, v); high = juce::jmax (high, v); }
        double span() const { return high - low; }
    };

    // Over a little more than one period of the pulse.
    const auto watch = [this] (bool dotted)
    {
        setDivisionState (true, 3, dotted);
        std::pair<Range, Range> lampAndSync;
        for (int i = 0; i < 16; ++i)
        {
            const auto column = snapshot (divisionColumn);
            const auto origin = divisionColumn.getPosition().toFloat();
            lampAndSync.first.add (averageAround (column, murmora::layout::divisionPositions[3] - origin, 6).orangeness());
            lampAndSync.second.add (averageAround (column, syncLamp - origin, 6).orangeness());
            juce::Thread::sleep (37);
        }
        return lampAndSync;
    };

    const auto [dottedLamp, dottedSync] = watch (true);
    EXPECT_GT (dottedLamp.span(), 25.0);
    EXPECT_EQ (dottedSync.span(), 0.0);

    const auto [straightLamp, straightSync] = watch (false);
    EXPECT_EQ (straightLamp.span(), 0.0);
    EXPECT_EQ (straightSync.span(), 0.0);
    // Full intensity is the top of the pulse; the SYNC lamp is always there.
    EXPECT_NEAR (straightLamp.high, dottedLamp.high, 3.0);
    EXPECT_EQ (straightSync.high, dottedSync.high);
}

TEST_F (EditorPainting, SwitchesSlideAndTheFreezeLampLightsBlue)
{
    auto& ed = openAt (1536, 1024);
    auto* freeze = dynamic_cast<juce::Button*> (childWithTooltip (ed, "FREEZE"));
    auto* sync = dynamic_cast<juce::Button*> (
        childWithTooltip (ed, fromUtf8 ("SYNC on/off • click an active division again for dotted time")));
    ASSERT_NE (freeze, nullptr);
    ASSERT_NE (sync, nullptr);

    // Where the knob of each switch sits, off and on.
    struct Switch
    {
        const char* what;
        juce::Button* button;
        const char* parameterId;
        Point off, on;
    };
    const Switch switches[] {
        { "FREEZE", freeze, "freeze", { 90, 540.5f }, { 124, 540.5f } },
        { "SYNC", sync, "sync", { 1411.5f, 448 }, { 1444.5f, 448 } },
    };

    for (bool on : { false, true, false })
    {
        for (const auto& sw : switches)
            if (sw.button->getToggleState() != on)
                click (*sw.button);

        const auto image = snapshot();
        for (const auto& sw : switches)
        {
            EXPECT_EQ (value (sw.parameterId) >= 0.5f, on) << sw.what;
            const auto knob = averageAround (image, on ? sw.on : sw.off, 4).brightness();
            const auto track = averageAround (image, on ? sw.off : sw.on, 4).brightness();
            EXPECT_GT (knob, 100.0) << sw.what << (on ? " on" : " off");
            EXPECT_LT (track, 50.0) << sw.what << (on ? " on" : " off");
        }

        const auto lamp = averageAround (image, freezeLamp, 4);
        if (on)
        {
            EXPECT_GE (lamp.b, 220.0);
            EXPECT_GE (lamp.b - lamp.r, 100.0);
        }
        else
        {
            EXPECT_LT (lamp.brightness(), 40.0);
        }
    }
}

TEST_F (EditorPainting, TheOutputLabelReadsUpsideDownNotMirrored)
{
    openAt (1536, 1024);
    const juce::Rectangle<float> box = murmora::layout::outputLabel;
    const auto area = box.getSmallestIntegerContainer().expanded (2);
    const auto shown = snapshot (area);

    // The label's own text drawn onto the artwork in different orientations.
    PavluneAudioProcessorEditor::PresetLookAndFeel typewriter;
    const auto drawn = [&] (juce::AffineTransform transform)
    {
        auto image = artwork().getClippedImage (area).createCopy();
        juce::Graphics g (image);
        g.setOrigin (-area.getPosition());
        g.addTransform (transform);
        g.setColour (juce::Colour (0xff251914));
        g.setFont (typewriter.makeTypewriterFont (16.0f));
        g.drawText ("OUTPUT", box, juce::Justification::centred, false);
        return image;
    };

    const auto cx = box.getCentreX(), cy = box.getCentreY();
    const auto upsideDown = meanDifference (shown, drawn (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, cx, cy)));
    const auto upright = meanDifference (shown, drawn ({}));
    const auto mirrored = meanDifference (shown, drawn (juce::AffineTransform::scale (-1.0f, 1.0f, cx, cy)));
    const auto flipped = meanDifference (shown, drawn (juce::AffineTransform::scale (1.0f, -1.0f, cx, cy)));

    EXPECT_LT (upsideDown, 0.5);
    for (auto other : { upright, mirrored, flipped })
        EXPECT_GT (other, upsideDown + 2.0);
}

TEST_F (EditorPainting, WithoutTheArtworkTheNoticeShowsAndTheControlsStillWork)
{
    // Where the controls sit and what they drive, with the artwork.
    std::map<juce::String, juce::Rectangle<int>> layout;
    auto& withArtwork = openEditor();
    forEachDescendant (withArtwork, [&] (juce::Component& c)
    {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c); client != nullptr && client->getTooltip().isNotEmpty()
                                                                             && dynamic_cast<juce::ComboBox*> (c.getParentComponent()) == nullptr)
            layout[client->getTooltip()] = boundsOnWindow (withArtwork, c);
    });
    closeEditor();
    ASSERT_FALSE (layout.empty());

    editor = std::make_unique<PavluneAudioProcessorEditor> (processor, &withoutBackground);
    auto& ed = *editor;
    ASSERT_EQ (ed.getWidth(), 1200);
    const auto image = snapshot();
    EXPECT_TRUE (writeSnapshot (image, "editor-artwork-missing-1200x800.png"));

    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (30, 400).getARGB(), 0xff5b1010u);
    EXPECT_EQ (image.getPixelAt (1169, 30).getARGB(), 0xff5b1010u);
    EXPECT_EQ (image.getPixelAt (1181, 400).getARGB(), 0xff000000u);

    // The notice's text, as it should read, across the middle of the window.
    juce::Image expected (juce::Image::RGB, 1200, 800, true);
    {
        juce::Graphics g (expected);
        g.fillAll (juce::Colour (0xff5b1010));
        g.setColour (juce::Colour (0xffffa500));
       #if JUCE_MAJOR_VERSION >= 8
        g.setFont (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), 26.0f, juce::Font::bold));
       #else
        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 26.0f, juce::Font::bold));
       #endif
        g.drawFittedText ("Murmora v1.00 - ARTWORK RESOURCE FAILED TO LOAD", { 50, 50, 1100, 700 },
                          juce::Justification::centred, 2, 0.0f);
    }
    EXPECT_LE (largestDifference (image, expected, { 60, 370, 1080, 60 }), 2);

    // Every control is there, laid out as with the artwork, and still drives its parameter.
    for (const auto& [tooltip, bounds] : layout)
    {
        auto* control = childWithTooltip (ed, tooltip);
        ASSERT_NE (control, nullptr) << tooltip;
        EXPECT_EQ (boundsOnWindow (ed, *control), bounds) << tooltip;
        EXPECT_TRUE (control->isVisible()) << tooltip;
    }

    const std::pair<const char*, const char*> sliders[] {
        { "TIME • 50–4000 ms", "time" },
        { "OUTPUT - total output gain; double-click for 0 dB", "output" },
        { "NORMAL • unshifted reverse-delay level", "octaveNormal" },
    };
    for (const auto& [tooltip, parameterId] : sliders)
    {
        auto* slider = dynamic_cast<juce::Slider*> (childWithTooltip (ed, fromUtf8 (tooltip)));
        ASSERT_NE (slider, nullptr) << tooltip;
        slider->setValue (slider->getMinimum(), juce::sendNotificationSync);
        EXPECT_NEAR (value (parameterId), slider->getMinimum(), 1e-3) << parameterId;
    }

    click (*dynamic_cast<juce::Button*> (childWithTooltip (ed, "FREEZE")));
    EXPECT_EQ (value ("freeze"), 1.0f);
    EXPECT_GT (presetBox().getNumItems(), 0);
}
