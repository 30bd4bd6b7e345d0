#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace murmora
{

// The largest parameter state text read, from a host's state block or from a
// user preset file. What this program writes is about 1.5 KB; anything near
// the limit is not a state and would only stall the thread reading it.
constexpr std::size_t maximumParameterStateTextBytes = 1024 * 1024;

// Deepest element nesting accepted. The format has two levels (the root and
// its "PARAM" children); a little room is left for hand-edited files.
constexpr int maximumParameterStateDepth = 16;

// Names in the parameter state: each parameter's element and its attributes,
// and the root's two attributes that name the selected preset in a host's
// state block (a preset file never carries them).
namespace stateNames
{
inline const juce::Identifier parameter { "PARAM" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier value { "value" };
inline constexpr const char* selectedPresetKind = "murmoraSelectedPresetKind";
inline constexpr const char* selectedPresetName = "murmoraSelectedPresetName";
} // namespace stateNames

// The longest "value" text read as a number, in characters; a longer one
// counts as absent. The framework writes at most about 25.
constexpr int maximumParameterValueTextLength = 64;

enum class SelectionAttributes { keep, drop };

// Reads the XML text of a parameter state strictly and in bounded time, never
// handing outside bytes to a general XML parser:
//
// - the text ends at its first zero byte, must be valid UTF-8 (a leading byte
//   order mark is skipped) and at most maximumParameterStateTextBytes long;
// - it holds an optional XML declaration, which white space may precede (as
//   the framework's own reader allows), comments, and one root element named
//   "PARAMETERS" in any letter case. Elements nest at most
//   maximumParameterStateDepth deep, the root counting as the first level and
//   an empty element ("<a/>") counting like any other. Any other processing
//   instruction, a DOCTYPE, an entity declaration, CDATA, an unknown entity
//   reference or a malformed tag refuses the whole text;
// - the result keeps only what a parameter state means: one "PARAM" child per
//   parameter, with its "value" text, and (when asked) the root's two
//   selected-preset attributes. Unknown elements and attributes are left out,
//   so they never reach a later save;
// - a parameter's child is the first child element of the root, of any tag,
//   whose "id" names it and whose "value" is absent or a number. A "value"
//   that is not a finite decimal number within the float range, or is longer
//   than maximumParameterValueTextLength characters, counts as absent: that
//   child is skipped, so a later child with the same "id" is read instead, and
//   without one the text does not name that parameter. A child without
//   "value" is kept (the parameter's default).
//
// Returns an invalid tree when the text is refused. The root keeps the tag as
// written.
juce::ValueTree readParameterStateText (const char* text, std::size_t sizeInBytes, SelectionAttributes selection);

// True for a "value" text the framework's number reading turns into a finite
// float: at most maximumParameterValueTextLength characters of optional white
// space, a sign, digits with an optional fraction and an optional exponent of
// at most four digits, optional white space.
bool isFiniteParameterValueText (const juce::String& text);

} // namespace murmora
