#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Every place on the window, in artwork units: the 1536 x 1024 pixels of the
// artwork images. A window of W x H pixels maps an artwork x to W*x/1536 and
// a y to H*y/1024. The editor lays out its controls, the painting draws and
// the tests look here, and nowhere else; the artwork tools read this file too
// (tools/artwork/layout.py), so keep each entry a plain "name { numbers };".
namespace murmora::layout
{
using Area = juce::Rectangle<float>;
using Spot = juce::Point<float>;

constexpr float artworkWidth = 1536.0f;
constexpr float artworkHeight = 1024.0f;

// The window's proportion and its size limits, in pixels.
constexpr int initialWidth = 1200, initialHeight = 800;
constexpr int minimumWidth = 900, minimumHeight = 600;
constexpr int maximumWidth = 1536, maximumHeight = 1024;
constexpr double aspectRatio = 1.5;

//==============================================================================
// Controls, each over the knob, fader or switch the artwork shows.

// TIME, FEEDBACK, FADE, AGE, SPREAD, MIX
inline const std::array<Area, 6> knobBoxes { Area { 62, 735, 138, 148 }, Area { 292, 735, 138, 148 },
                                             Area { 516, 736, 138, 148 }, Area { 727, 739, 138, 148 },
                                             Area { 947, 736, 138, 148 }, Area { 1170, 735, 138, 148 } };
inline const Area oldKnobBox { 726, 252, 76, 88 };
inline const Area outputKnobBox { 1430, 55, 64, 64 };

// LOW, NORMAL, HIGH
inline const std::array<Area, 3> faderBoxes { Area { 1374, 793, 34, 137 }, Area { 104, 114, 34, 148 },
                                              Area { 1444, 793, 34, 137 } };

// The invisible switches over the FREEZE and SYNC corners.
inline const Area freezeButtonBox { 43, 470, 130, 125 };
inline const Area syncButtonBox { 1355, 386, 145, 118 };

// The preset bar, over the preset panel.
inline const Area previousPresetBox { 541, 78, 34, 36 };
inline const Area presetComboBox { 580, 78, 350, 36 };
inline const Area nextPresetBox { 936, 78, 34, 36 };
inline const Area savePresetBox { 576, 121, 160, 29 };
inline const Area deletePresetBox { 775, 121, 162, 29 };

// The caps of the knobs and faders, in the colours the artwork paints them.
// TIME, FEEDBACK, FADE, AGE, SPREAD, MIX
constexpr std::array<juce::uint32, 6> knobColours { 0xff147672, 0xffd78b13, 0xffd8af35, 0xff67496e, 0xff147f7c, 0xffbd4352 };
constexpr juce::uint32 oldKnobColour = 0xff9b6334, outputKnobColour = 0xff9b6334;
// LOW, NORMAL, HIGH
constexpr std::array<juce::uint32, 3> faderColours { 0xff715377, 0xffc69650, 0xff318c87 };

//==============================================================================
// The painting.

// The reels, cut out of the artwork at these squares, turn in place.
inline const std::array<juce::Rectangle<int>, 2> reelSquares { juce::Rectangle<int> { 198, 86, 300, 300 },
                                                               juce::Rectangle<int> { 1054, 87, 300, 300 } };
// One painted division dot, stamped over all six rows.
inline const juce::Rectangle<int> divisionDotSquare { 1464, 498, 26, 26 };
constexpr float divisionDotSize = 26.0f;

// Where the doodle-free image is patched in with a feathered edge.
inline const std::array<Area, 2> cleanupWindows { Area { 39, 320, 88, 88 }, Area { 1389, 105, 100, 98 } };

inline const Area freezeSwitch { 75, 518, 64, 45 };
inline const Area syncSwitch { 1396, 425, 64, 46 };

// Row centres of the division column, in the divisions' order (1/32 first).
constexpr std::array<Spot, 6> divisionPositions { Spot { 1477, 511 }, Spot { 1477, 548 }, Spot { 1477, 584 },
                                                  Spot { 1477, 625 }, Spot { 1476, 658 }, Spot { 1477, 695 } };
constexpr Spot syncLampCentre { 1480, 452 };
constexpr Spot freezeLampCentre { 158, 540 };

inline const Area meterCover { 515, 42, 485, 128 };
inline const Area presetPanel { 505, 15, 500, 175.5f };
inline const Area presetsCaption { 590, 56, 330, 20 };
inline const Area outputLabel { 1414, 35, 96, 20 };
inline const Area versionBadge { 1438, 970, 76, 24 };

//==============================================================================
// The division column as the mouse meets it.
constexpr float divisionColumnLeft = 1390.0f;    // inclusive
constexpr float divisionColumnRight = 1534.0f;   // inclusive
constexpr float divisionRowHalfHeight = 21.0f;   // a click band, inclusive; the upper row wins
constexpr float divisionWheelTop = 492.0f;
constexpr float divisionWheelBottom = 718.0f;

//==============================================================================
// What is repainted when something changes.
inline const Area freezeRepaintArea { 35, 460, 155, 135 };
inline const Area syncRepaintArea { 1350, 390, 170, 390 };
inline const Area divisionColumnArea { 1390, 390, 135, 335 };

//==============================================================================
// Artwork units to pixels of a window, unrounded (drawing) and rounded (bounds, repaints).
Area toPixels (Area artworkArea, int windowWidth, int windowHeight);
Spot toPixels (Spot artworkSpot, int windowWidth, int windowHeight);
juce::Rectangle<int> toPixelBounds (Area artworkArea, int windowWidth, int windowHeight);

// A pixel position of the window in artwork units, unrounded.
Spot toArtwork (juce::Point<float> pixel, int windowWidth, int windowHeight);

// What a turning reel changes: bands across its area, each as wide as the
// reel's circle within it, the corners left out.
juce::RectangleList<int> reelRepaintBands (const juce::Rectangle<int>& reelSquare, int windowWidth, int windowHeight);
} // namespace murmora::layout
