#include "plugin/ParameterStateText.h"

#include "engine/ParameterTable.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace murmora
{
namespace
{
bool isXmlWhitespace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isAsciiDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isAsciiLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameStart (char c) noexcept { return isAsciiLetter (c) || c == '_' || c == ':'; }
bool isNameChar (char c) noexcept { return isNameStart (c) || isAsciiDigit (c) || c == '-' || c == '.'; }

bool isXmlCharacter (juce::uint32 c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd
        || (c >= 0x20 && c <= 0xd7ff)
        || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) of
// characters XML allows: no control characters but tab, CR and LF.
bool isValidXmlUtf8 (const unsigned char* bytes, std::size_t size) noexcept
{
    std::size_t i = 0;
    while (i < size)
    {
        const juce::uint32 lead = bytes[i];
        int extra = 0;
        juce::uint32 c = 0, minimum = 0;

        if (lead < 0x80)           { c = lead; }
        else if ((lead >> 5) == 6) { c = lead & 0x1f; extra = 1; minimum = 0x80; }
        else if ((lead >> 4) == 14) { c = lead & 0x0f; extra = 2; minimum = 0x800; }
        else if ((lead >> 3) == 30) { c = lead & 0x07; extra = 3; minimum = 0x10000; }
        else                        { return false; }

        if ((std::size_t) extra >= size - i)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const juce::uint32 next = bytes[i + (std::size_t) k];
            if ((next >> 6) != 2)
                return false;
            c = (c << 6) | (next & 0x3f);
        }

        if (c < minimum || ! isXmlCharacter (c))
            return false;

        i += (std::size_t) extra + 1;
    }
    return true;
}

void appendUtf8 (std::string& out, juce::uint32 c)
{
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

juce::String stringOf (std::string_view utf8)
{
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

struct Attribute
{
    std::string_view name;
    std::string value;
};

struct ParameterChild
{
    int parameter = -1;
    bool hasValue = false;
    std::string value;
};

// A single forward pass over already validated UTF-8; every loop advances, so
// the time is linear in the text and the memory bounded by it.
class StrictStateReader
{
public:
    StrictStateReader (const char* begin, const char* endOfText) : position (begin), end (endOfText) {}

    juce::ValueTree read (SelectionAttributes selection)
    {
        if (startsWith ("\xEF\xBB\xBF"))
            position += 3;

        // White space may come before the declaration, as the framework's reader allows.
        skipWhitespace();
        if (startsWith ("<?xml") && position + 5 < end && (isXmlWhitespace (position[5]) || position[5] == '?'))
            if (! skipPast ("?>"))
                return {};

        if (! skipMiscellany() || ! startsWith ("<") || position + 1 >= end || ! isNameStart (position[1]))
            return {};

        if (! readRootElement())
            return {};

        if (! skipMiscellany() || position != end)
            return {};

        return buildTree (selection);
    }

private:
    const char* position;
    const char* const end;

    std::string_view rootName;
    std::vector<Attribute> rootAttributes;
    std::vector<ParameterChild> children;
    std::vector<std::string_view> openElements;

    bool startsWith (const char* literal) const noexcept
    {
        const auto length = std::strlen (literal);
        return (std::size_t) (end - position) >= length && std::memcmp (position, literal, length) == 0;
    }

    void skipWhitespace() noexcept
    {
        while (position < end && isXmlWhitespace (*position))
            ++position;
    }

    bool skipPast (const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);
        for (; (std::size_t) (end - position) >= length; ++position)
            if (std::memcmp (position, terminator, length) == 0)
            {
                position += length;
                return true;
            }
        return false;
    }

    // White space and comments between the declaration, the root and the end.
    bool skipMiscellany() noexcept
    {
        for (;;)
        {
            skipWhitespace();
            if (! startsWith ("<!--"))
                return true;
            position += 4;
            if (! skipPast ("-->"))
                return false;
        }
    }

    bool readName (std::string_view& name) noexcept
    {
        if (position >= end || ! isNameStart (*position))
            return false;
        const auto* start = position;
        while (position < end && isNameChar (*position))
            ++position;
        name = std::string_view (start, (std::size_t) (position - start));
        return true;
    }

    // At '&': the five predefined entities and character references only.
    bool readReference (std::string& out)
    {
        ++position;
        if (position < end && *position == '#')
        {
            ++position;
            const bool hex = position < end && *position == 'x';
            if (hex)
                ++position;

            juce::uint32 code = 0;
            int digits = 0;
            for (; position < end && *position != ';'; ++position, ++digits)
            {
                const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *position);
                if (digits >= 7 || digit < 0 || (! hex && digit > 9))
                    return false;
                code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
            }
            if (position >= end || digits == 0 || ! isXmlCharacter (code))
                return false;
            ++position;
            appendUtf8 (out, code);
            return true;
        }

        static constexpr std::pair<const char*, char> predefined[] {
            { "lt;", '<' }, { "gt;", '>' }, { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }
        };
        for (const auto& [name, character] : predefined)
            if (startsWith (name))
            {
                position += std::strlen (name);
                out += character;
                return true;
            }
        return false;
    }

    bool readAttributeValue (std::string& value)
    {
        if (position >= end || (*position != '"' && *position != '\''))
            return false;
        const char quote = *position++;

        while (position < end && *position != quote)
        {
            if (*position == '<')
                return false;
            if (*position == '&')
            {
                if (! readReference (value))
                    return false;
            }
            else
            {
                value += *position++;
            }
        }

        if (position >= end)
            return false;
        ++position;
        return true;
    }

    // After the '<' and the name: attributes, then "/>" or ">".
    bool readTagRest (std::vector<Attribute>& attributes, bool& isEmptyElement)
    {
        for (;;)
        {
            const auto* beforeSpace = position;
            skipWhitespace();
            if (startsWith ("/>")) { position += 2; isEmptyElement = true; return true; }
            if (startsWith (">"))  { position += 1; isEmptyElement = false; return true; }

            Attribute attribute;
            if (position == beforeSpace || ! readName (attribute.name))
                return false;
            skipWhitespace();
            if (! startsWith ("="))
                return false;
            ++position;
            skipWhitespace();
            if (! readAttributeValue (attribute.value))
                return false;
            attributes.push_back (std::move (attribute));
        }
    }

    bool skipText()
    {
        std::string ignored;
        while (position < end && *position != '<')
        {
            if (*position == '&')
            {
                ignored.clear();
                if (! readReference (ignored))
                    return false;
            }
            else
            {
                ++position;
            }
        }
        return true;
    }

    static const std::string* find (const std::vector<Attribute>& attributes, std::string_view name)
    {
        for (const auto& attribute : attributes)
            if (attribute.name == name)
                return &attribute.value;
        return nullptr;
    }

    void noteParameterChild (const std::vector<Attribute>& attributes)
    {
        const auto* id = find (attributes, "id");
        if (id == nullptr)
            return;

        int parameter = -1;
        for (int i = 0; i < numParameters; ++i)
            if (*id == parameterSpecs[(std::size_t) i].id)
                parameter = i;

        if (parameter < 0)
            return;

        for (const auto& child : children)
            if (child.parameter == parameter)
                return;

        ParameterChild child;
        child.parameter = parameter;
        if (const auto* value = find (attributes, "value"))
        {
            // Not a finite number: this child is skipped, and a later one with
            // the same id may name the parameter instead.
            if (! isFiniteParameterValueText (stringOf (*value)))
                return;
            child.hasValue = true;
            child.value = *value;
        }
        children.push_back (std::move (child));
    }

    bool readStartTag()
    {
        ++position;
        std::string_view name;
        if (! readName (name))
            return false;

        std::vector<Attribute> attributes;
        bool isEmptyElement = false;
        if (! readTagRest (attributes, isEmptyElement))
            return false;

        // Every element counts toward the depth, an empty one too.
        if ((int) openElements.size() >= maximumParameterStateDepth)
            return false;

        if (openElements.empty())
        {
            rootName = name;
            rootAttributes = std::move (attributes);
        }
        else if (openElements.size() == 1)
        {
            noteParameterChild (attributes);
        }

        if (! isEmptyElement)
            openElements.push_back (name);
        return true;
    }

    bool readEndTag()
    {
        position += 2;
        std::string_view name;
        if (! readName (name) || openElements.empty() || name != openElements.back())
            return false;
        skipWhitespace();
        if (! startsWith (">"))
            return false;
        ++position;
        openElements.pop_back();
        return true;
    }

    bool readRootElement()
    {
        if (! readStartTag())
            return false;

        while (! openElements.empty())
        {
            if (! skipText() || position >= end)
                return false;

            if (startsWith ("</"))
            {
                if (! readEndTag())
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                position += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?") || startsWith ("<!"))
            {
                // Processing instructions, DOCTYPE, entity declarations, CDATA.
                return false;
            }
            else if (! readStartTag())
            {
                return false;
            }
        }
        return true;
    }

    juce::ValueTree buildTree (SelectionAttributes selection) const
    {
        if (! stringOf (rootName).equalsIgnoreCase ("PARAMETERS"))
            return {};

        juce::ValueTree tree { juce::Identifier (stringOf (rootName)) };

        if (selection == SelectionAttributes::keep)
            for (const auto* property : { stateNames::selectedPresetKind, stateNames::selectedPresetName })
                if (const auto* value = find (rootAttributes, property))
                    tree.setProperty (property, stringOf (*value), nullptr);

        for (const auto& child : children)
        {
            juce::ValueTree parameter (stateNames::parameter);
            parameter.setProperty (stateNames::id, parameterSpecs[(std::size_t) child.parameter].id, nullptr);
            if (child.hasValue)
                parameter.setProperty (stateNames::value, stringOf (child.value), nullptr);
            tree.appendChild (parameter, nullptr);
        }
        return tree;
    }
};
} // namespace

bool isFiniteParameterValueText (const juce::String& text)
{
    if (text.length() > maximumParameterValueTextLength)
        return false;

    const auto utf8 = text.toStdString();
    std::size_t i = 0;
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

    if (sizeInBytes == 0 || sizeInBytes > maximumParameterStateTextBytes
        || ! isValidXmlUtf8 (reinterpret_cast<const unsigned char*> (text), sizeInBytes))
        return {};

    return StrictStateReader (text, text + sizeInBytes).read (selection);
}

} // namespace murmora
