// The preset bar draws only typewriter text: the panel image carries the rest.
#include "editor/PresetLookAndFeel.h"

#include <BinaryData.h>

#if JUCE_WINDOWS && JUCE_MAJOR_VERSION < 8
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
 #include <cstring>
#endif

namespace
{
juce::Typeface::Ptr loadTypewriterTypeface()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("typewriter_otf", size);
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

#if JUCE_WINDOWS && JUCE_MAJOR_VERSION < 8
// JUCE 7 hands the font data to GDI, then asks GDI for the face by the first
// full name in the file. For the typewriter font that is the Macintosh record,
// a name GDI does not know, so GDI quietly substitutes a sans face. GDI knows
// the registered data by its Windows family name (name ID 1, platform 3).
juce::String windowsFamilyName (const char* data, size_t size)
{
    const auto u16 = [&] (size_t at) { return at + 2 <= size ? (size_t) juce::ByteOrder::bigEndianShort (data + at) : (size_t) 0; };
    const auto u32 = [&] (size_t at) { return at + 4 <= size ? (size_t) juce::ByteOrder::bigEndianInt (data + at) : (size_t) 0; };

    for (size_t t = 0, numTables = u16 (4); t < numTables; ++t)
    {
        const auto entry = 12 + 16 * t;
        if (entry + 16 > size)
            break;
        if (std::memcmp (data + entry, "name", 4) != 0)
            continue;

        const auto table = u32 (entry + 8);
        const auto storage = table + u16 (table + 4);
        juce::String anyLanguage;

        for (size_t r = 0, count = u16 (table + 2); r < count; ++r)
        {
            const auto record = table + 6 + 12 * r;
            if (u16 (record) != 3 || u16 (record + 6) != 1)
                continue;

            const auto length = u16 (record + 8);
            const auto offset = storage + u16 (record + 10);
            if (offset + length > size)
                continue;

            juce::String name;
            for (size_t i = 0; i + 1 < length; i += 2)
                name += juce::String::charToString ((juce::juce_wchar) u16 (offset + i));

            if (u16 (record + 4) == 0x409)
                return name;
            if (anyLanguage.isEmpty())
                anyLanguage = name;
        }
        return anyLanguage;
    }
    return {};
}

// Whether GDI selects the face itself for this family name rather than a
// substitute.
bool gdiSelectsFace (const juce::String& family)
{
    LOGFONTW request {};
    request.lfHeight = -64;
    request.lfCharSet = DEFAULT_CHARSET;
    request.lfOutPrecision = OUT_OUTLINE_PRECIS;
    family.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (request.lfFaceName), sizeof (request.lfFaceName));

    auto font = CreateFontIndirectW (&request);
    if (font == nullptr)
        return false;

    auto dc = CreateCompatibleDC (nullptr);
    auto previous = SelectObject (dc, font);
    WCHAR selected[LF_FACESIZE] {};
    const auto found = GetTextFaceW (dc, LF_FACESIZE, selected) > 0;
    SelectObject (dc, previous);
    DeleteDC (dc);
    DeleteObject (font);

    return found && family.equalsIgnoreCase (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (selected))));
}

// The face GDI actually draws with, asked for by the name GDI knows it by,
// while the registered face stays alive; the registered face itself when GDI
// would not select it by that name.
juce::Typeface::Ptr typefaceGdiSelects (const juce::Typeface::Ptr& registered)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("typewriter_otf", size);
    if (registered == nullptr || data == nullptr || size <= 0)
        return registered;

    const auto family = windowsFamilyName (data, (size_t) size);
    if (family.isEmpty() || ! gdiSelectsFace (family))
        return registered;

    if (auto named = juce::Typeface::createSystemTypefaceFor (juce::Font (family, 16.0f, juce::Font::plain)))
        return named;
    return registered;
}
#endif
} // namespace

PresetLookAndFeel::PresetLookAndFeel()
   #if JUCE_WINDOWS && JUCE_MAJOR_VERSION < 8
    : registeredTypewriterTypeface (loadTypewriterTypeface()),
      typewriterTypeface (typefaceGdiSelects (registeredTypewriterTypeface))
   #else
    : typewriterTypeface (loadTypewriterTypeface())
   #endif
{
    if (typewriterTypeface != nullptr)
        setDefaultSansSerifTypeface (typewriterTypeface);
}

PresetLookAndFeel::~PresetLookAndFeel()
{
    typewriterTypeface = nullptr;
   #if JUCE_WINDOWS && JUCE_MAJOR_VERSION < 8
    registeredTypewriterTypeface = nullptr;
   #endif
}

juce::Font PresetLookAndFeel::makeTypewriterFont (float height) const
{
   #if JUCE_MAJOR_VERSION >= 8
    if (typewriterTypeface != nullptr)
        return juce::Font (juce::FontOptions (typewriterTypeface).withHeight (height));
    return juce::Font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain));
   #else
    if (typewriterTypeface != nullptr)
        return juce::Font (typewriterTypeface).withHeight (height);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
   #endif
}

void PresetLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void PresetLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();
    // The panel image already shows the arrows.
    if (text == "<" || text == ">")
        return;

    g.setColour (juce::Colour (0xffffe0ad).withAlpha ((juce::uint8) (button.isEnabled() ? 255 : 173)));
    g.setFont (makeTypewriterFont (juce::jmin (17.0f, 0.62f * (float) button.getHeight())));

    const juce::Rectangle<int> area (3, 3, juce::jmax (0, button.getWidth() - 6), juce::jmax (0, button.getHeight() - 6));
    g.drawFittedText (text, area, juce::Justification::centred, 1, 0.0f);
}

juce::Font PresetLookAndFeel::getPopupMenuFont()
{
    return makeTypewriterFont (16.0f);
}

void PresetLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return makeTypewriterFont (juce::jmin (17.0f, 0.65f * (float) box.getHeight()));
}

#if JUCE_MAJOR_VERSION < 8
// JUCE 7 draws the empty box's prompt in the look-and-feel's own text colour,
// the light colour of the dark scheme, which vanishes on the paper panel; the
// prompt is drawn as the base does, but in the box's own text colour.
void PresetLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.5f));

    const auto font = label.getLookAndFeel().getLabelFont (label);
    g.setFont (font);

    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    g.drawFittedText (box.getTextWhenNothingSelected(), textArea, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}
#endif
