// The PNG artwork compiled into the plug-in, decoded the way the editor loads
// it (ImageCache::getFromMemory): size and transparency must match the files'
// own headers, and a PNG the format writes must read back unchanged. One line
// per image with a pixel checksum lets scripts/check-windows.sh compare the
// Windows build's decoder with the Linux one.
#include <juce_graphics/juce_graphics.h>

#include <BinaryData.h>

#include "HostCheck.h"

#include <cstring>
#include <iomanip>

namespace
{
struct PngHeader
{
    bool valid = false;
    int width = 0, height = 0;
    bool hasAlpha = false;
};

PngHeader readPngHeader (const char* data, int size)
{
    // IHDR comes right after the 8-byte signature and its own 8-byte chunk head.
    PngHeader header;
    const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
    if (data == nullptr || size < 26 || std::memcmp (bytes + 1, "PNG", 3) != 0 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return header;

    header.valid = true;
    header.width = (int) juce::ByteOrder::bigEndianInt (bytes + 16);
    header.height = (int) juce::ByteOrder::bigEndianInt (bytes + 20);
    header.hasAlpha = (bytes[25] & 4) != 0; // grey+alpha or RGBA
    return header;
}

juce::uint64 pixelChecksum (const juce::Image& image)
{
    // FNV-1a over every pixel's ARGB.
    juce::uint64 hash = 14695981039346656037ull;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto argb = pixels.getPixelColour (x, y).getARGB();
            for (int shift = 0; shift < 32; shift += 8)
                hash = (hash ^ ((argb >> shift) & 0xff)) * 1099511628211ull;
        }
    return hash;
}
} // namespace

void checkResourceImages()
{
    int pngCount = 0;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);
        if (! fileName.endsWithIgnoreCase (".png"))
            continue;

        ++pngCount;
        const auto what = fileName.toStdString();
        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        const auto header = readPngHeader (data, size);
        const auto image = juce::ImageCache::getFromMemory (data, size);

        HOST_CHECK (header.valid, what + " is a PNG");
        HOST_CHECK (image.isValid(), what + " decodes");
        if (! header.valid || ! image.isValid())
            continue;

        hostcheck::equal (image.getWidth(), header.width, what + " width");
        hostcheck::equal (image.getHeight(), header.height, what + " height");
        hostcheck::equal (image.hasAlphaChannel(), header.hasAlpha, what + " alpha channel");

        std::cout << "image " << what << " " << image.getWidth() << "x" << image.getHeight()
                  << (image.hasAlphaChannel() ? " ARGB " : " RGB ") << std::hex << std::setw (16)
                  << std::setfill ('0') << pixelChecksum (image) << std::dec << std::endl;
    }

    HOST_CHECK (pngCount > 0, "the plug-in carries PNG artwork");

    // Opaque and fully transparent pixels survive premultiplication exactly.
    juce::Image pattern (juce::Image::ARGB, 9, 7, true);
    for (int y = 0; y < pattern.getHeight(); ++y)
        for (int x = 0; x < pattern.getWidth(); ++x)
            pattern.setPixelAt (x, y, (x + y) % 3 == 0 ? juce::Colours::transparentBlack
                                                       : juce::Colour ((juce::uint8) (x * 28), (juce::uint8) (y * 36),
                                                                       (juce::uint8) (x * y * 3), (juce::uint8) 255));
    juce::MemoryOutputStream written;
    juce::PNGImageFormat png;
    HOST_CHECK (png.writeImageToStream (pattern, written), "a PNG is written");
    const auto readBack = juce::ImageFileFormat::loadFrom (written.getData(), written.getDataSize());
    HOST_CHECK (readBack.isValid() && pixelChecksum (readBack) == pixelChecksum (pattern), "a written PNG reads back unchanged");
}
