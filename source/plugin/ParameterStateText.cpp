/*
 * Reads a parameter state's XML text into a tree holding only the root and one "PARAM" child per
 * known parameter, using expat's callbacks. readParameterStateText cuts the text at its first zero
 * byte, checks its size and sets up a parser that refuses DOCTYPEs, processing instructions and
 * CDATA, with a StateReading as user data. The element callbacks keep StateReading's depth, check
 * the root's name and let each depth-2 element add at most one child. Any broken rule stops the
 * parser, so XML_Parse fails and an invalid tree comes back.
 */
#include "plugin/ParameterStateText.h"

#include "engine/ParameterTable.h"

#include <expat.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

namespace murmora
{
namespace
{
bool isXmlWhitespace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isAsciiDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// Only ASCII A-Z are lowered. After the loop at least one string has ended, so the two are equal
// only if both have, e.g. "param" against "PARAMETERS" compares zero with 'E' and gives false.
bool equalsIgnoringAsciiCase (const char* a, const char* b) noexcept
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (lower (*a) != lower (*b))
            return false;
    return *a == *b;
}

// expat passes attributes as name and value pairs ending in a null name, hence the step of two; an
// absent name gives null.
const char* attributeValue (const XML_Char** attributes, const char* name) noexcept
{
    for (; *attributes != nullptr; attributes += 2)
        if (std::strcmp (attributes[0], name) == 0)
            return attributes[1];
    return nullptr;
}

// The format's rules, applied as expat reports each element: a rule broken
// stops the parse, which refuses the whole text.
struct StateReading
{
    SelectionAttributes selection;
    juce::ValueTree tree;
    int depth = 0;
    // One flag per parameter index, set once a child is taken, so later children with the same id
    // are ignored.
    bool named[numParameters] {};

    // A non-resumable stop makes XML_Parse report an error, which readParameterStateText turns
    // into an invalid tree.
    static void refuse (void* parser) { XML_StopParser (static_cast<XML_Parser> (parser), XML_FALSE); }

    static void startElement (void* parser, const XML_Char* name, const XML_Char** attributes)
    {
        auto& reading = *static_cast<StateReading*> (XML_GetUserData (static_cast<XML_Parser> (parser)));
        if (! reading.enter (name, attributes))
            refuse (parser);
    }

    static void endElement (void* parser, const XML_Char*)
    {
        // expat calls this for every element, an empty one too, so depth stays matched with
        // enter's increment.
        --static_cast<StateReading*> (XML_GetUserData (static_cast<XML_Parser> (parser)))->depth;
    }

    bool enter (const char* name, const XML_Char** attributes)
    {
        // Every element counts toward the depth, an empty one too.
        if (++depth > maximumParameterStateDepth)
            return false;

        if (depth == 1)
            return readRoot (name, attributes);

        // Elements deeper than the root's children only count toward the depth; their attributes
        // are never read.
        if (depth == 2)
            noteParameterChild (attributes);
        return true;
    }

    bool readRoot (const char* name, const XML_Char** attributes)
    {
        if (! equalsIgnoringAsciiCase (name, "PARAMETERS"))
            return false;

        // The tag is kept as written, in whatever letter case passed the check.
        tree = juce::ValueTree (juce::Identifier (juce::String::fromUTF8 (name)));
        if (selection == SelectionAttributes::keep)
            for (const auto* property : { stateNames::selectedPresetKind, stateNames::selectedPresetName })
                if (const auto* value = attributeValue (attributes, property))
                    tree.setProperty (property, juce::String::fromUTF8 (value), nullptr);
        return true;
    }

    // The first child naming a parameter whose value is absent or a number
    // decides; a child whose value is not a number is passed over.
    void noteParameterChild (const XML_Char** attributes)
    {
        const auto* id = attributeValue (attributes, "id");
        if (id == nullptr)
            return;

        int parameter = 0;
        // Linear search for an exact id; an unknown id ends at numParameters and is dropped.
        while (parameter < numParameters && std::strcmp (id, parameterSpecs[(std::size_t) parameter].id) != 0)
            ++parameter;
        if (parameter == numParameters || named[parameter])
            return;

        juce::ValueTree child (stateNames::parameter);
        child.setProperty (stateNames::id, parameterSpecs[(std::size_t) parameter].id, nullptr);
        if (const auto* value = attributeValue (attributes, "value"))
        {
            const auto text = juce::String::fromUTF8 (value);
            if (! isFiniteParameterValueText (text))
                return;
            child.setProperty (stateNames::value, text, nullptr);
        }
        // Marked only after the value passed, so a refused value leaves the parameter free for a
        // later child.
        named[parameter] = true;
        tree.appendChild (child, nullptr);
    }
};
} // namespace

bool isFiniteParameterValueText (const juce::String& text)
{
    if (text.length() > maximumParameterValueTextLength)
        return false;

    const auto utf8 = text.toStdString();
    std::size_t i = 0;
    // Past the end this gives zero, which is neither digit, sign nor white space, so every scan
    // stops there. A zero byte inside the text also stops a scan, and then the length check below
    // refuses it.
    const auto at = [&utf8] (std::size_t k) { return k < utf8.size() ? utf8[k] : '\0'; };
    const auto skipDigits = [&] { const auto start = i; while (isAsciiDigit (at (i))) ++i; return i - start; };

    while (isXmlWhitespace (at (i))) ++i;
    if (at (i) == '+' || at (i) == '-') ++i;

    auto mantissaDigits = skipDigits();
    if (at (i) == '.')
    {
        ++i;
        mantissaDigits += skipDigits();
    }
    // At least one digit on either side of the point: "5." and ".5" pass, "." and "-" alone do
    // not.
    if (mantissaDigits == 0)
        return false;

    if (at (i) == 'e' || at (i) == 'E')
    {
        ++i;
        if (at (i) == '+' || at (i) == '-') ++i;
        const auto exponentDigits = skipDigits();
        if (exponentDigits == 0 || exponentDigits > 4)
            return false;
    }

    while (isXmlWhitespace (at (i))) ++i;
    if (i != utf8.size())
        return false;

    // The syntax check allows exponents like "1e39", so range is still checked here against
    // float's largest value.
    const double value = text.getDoubleValue();
    return std::isfinite (value) && std::abs (value) <= (double) FLT_MAX;
}

juce::ValueTree readParameterStateText (const char* text, std::size_t sizeInBytes, SelectionAttributes selection)
{
    if (text == nullptr)
        return {};

    // Text ends at its first zero byte, as the framework's strings do.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, sizeInBytes)))
        sizeInBytes = (std::size_t) (zero - text);

    if (sizeInBytes == 0 || sizeInBytes > maximumParameterStateTextBytes)
        return {};

    // The deleter frees the parser on every return path.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (XML_ParserCreate (nullptr), &XML_ParserFree);
    if (parser == nullptr)
        return {};

    StateReading reading { selection, {} };
    XML_SetUserData (parser.get(), &reading);
    // Each callback then receives the parser itself, so it can stop it and fetch the StateReading
    // through XML_GetUserData.
    XML_UseParserAsHandlerArg (parser.get());
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetElementHandler (parser.get(), StateReading::startElement, StateReading::endElement);
    // A DOCTYPE (and with it every entity declaration), a processing
    // instruction (the XML declaration is none to expat) or CDATA refuses.
    XML_SetStartDoctypeDeclHandler (parser.get(), [] (void* p, const XML_Char*, const XML_Char*, const XML_Char*, int) { StateReading::refuse (p); });
    XML_SetProcessingInstructionHandler (parser.get(), [] (void* p, const XML_Char*, const XML_Char*) { StateReading::refuse (p); });
    XML_SetStartCdataSectionHandler (parser.get(), [] (void* p) { StateReading::refuse (p); });

    // The whole text goes in one final call; the size limit keeps the cast to int in range.
    if (XML_Parse (parser.get(), text, (int) sizeInBytes, XML_TRUE) != XML_STATUS_OK)
        return {};

    return reading.tree;
}

} // namespace murmora
