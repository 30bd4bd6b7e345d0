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

// Reads the XML text of a parameter state with expat and keeps only what a
// parameter state means. An invalid tree comes back when the text is refused,
// which happens when:
//
// - it is empty or longer than maximumParameterStateTextBytes. The text ends
//   at its first zero byte, as the framework's strings do, so text in UTF-16,
//   which has zero bytes, never reaches the parser whole and is refused;
// - it is not a well-formed XML 1.0 document: among others an unknown entity
//   reference, a character or character reference XML does not allow, a
//   malformed or misplaced XML declaration (white space before it included; a
//   UTF-8 byte order mark may come first), an attribute written twice in one
//   tag, or text after the root element;
// - it declares an encoding expat does not know. It knows UTF-8 (also what a
//   text without a declaration is read as), UTF-16, ISO-8859-1 and US-ASCII,
//   and reads the text as the declaration says;
// - it holds a DOCTYPE (and with it any entity declaration; parameter entities
//   are never read), a processing instruction other than the XML declaration,
//   or a CDATA section;
// - elements nest deeper than maximumParameterStateDepth, the root counting as
//   the first level and an empty element ("<a/>") like any other;
// - the root element's name is not "PARAMETERS" in any letter case (of the
//   ASCII letters).
//
// Otherwise XML decides what the text says: names may use any letter XML
// allows, character references any number of digits, and an attribute value
// is normalised (a tab, CR or LF written in it, or CR LF together, becomes one
// space; the same characters written as references stay).
//
// The tree keeps the root's tag as written, its two selected-preset
// attributes when asked for them, and one "PARAM" child per parameter. Unknown
// elements and attributes are left out, so they never reach a later save. A
// parameter's child is the first child element of the root, of any tag, whose
// "id" names it exactly and whose "value" is absent (the parameter's default)
// or a number isFiniteParameterValueText accepts. A child whose "value" is
// not such a number is skipped, so a later child with the same "id" is read
// instead; without one the text does not name that parameter.
juce::ValueTree readParameterStateText (const char* text, std::size_t sizeInBytes, SelectionAttributes selection);

// True for a "value" text the framework's number reading turns into a finite
// float: at most maximumParameterValueTextLength characters of optional white
// space, a sign, digits with an optional fraction and an optional exponent of
// at most four digits, optional white space.
bool isFiniteParameterValueText (const juce::String& text);

} // namespace murmora
