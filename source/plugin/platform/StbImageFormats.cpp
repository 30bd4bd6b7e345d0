// PNG and JPEG for the Windows build made from Debian's JUCE.
//
// That JUCE always decodes through the system libpng and libjpeg, and Debian
// has no MinGW builds of either. For that target the build compiles
// juce_graphics without its two loader files (cmake/MurmoraPlatform.cmake)
// and this file implements JUCE's PNGImageFormat and JPEGImageFormat with
// stb_image and stb_image_write instead. The formats stay the ones JUCE's
// ImageFileFormat tries first, so ImageCache::getFromMemory and
// ImageFileFormat::loadFrom decode the artwork as on every other target.
// Compiled into each program that links juce_graphics, like JUCE's own
// module sources; never on Linux, which keeps JUCE's libpng decoder.

#include <juce_graphics/juce_graphics.h>

#include <climits>
#include <memory>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wsign-conversion",
                                     "-Wconversion",
                                     "-Wshadow",
                                     "-Wcast-align",
                                     "-Wunused-function",
                                     "-Wunused-but-set-variable",
                                     "-Wunused-parameter",
                                     "-Wimplicit-fallthrough",
                                     "-Wmissing-field-initializers",
                                     "-Wdouble-promotion",
                                     "-Wzero-as-null-pointer-constant",
                                     "-Wswitch-enum",
                                     "-Wpedantic")

// Everything stays private to this file; only the two decoders and encoders
// that JUCE's formats need are compiled in, and nothing touches stdio.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace juce
{
namespace StbImageFormatHelpers
{
    // Decodes a whole PNG or JPEG stream the way JUCE's libpng/libjpeg loaders
    // do: ARGB (premultiplied) when the picture has transparency, else RGB.
    static Image decode (InputStream& in, bool markOriginalAlpha)
    {
        MemoryBlock data;
        in.readIntoMemoryBlock (data);

        if (data.getSize() == 0 || data.getSize() > (size_t) INT_MAX)
            return {};

        int width = 0, height = 0, channelsInFile = 0;
        std::unique_ptr<stbi_uc, void (*) (void*)> pixels (
            stbi_load_from_memory (static_cast<const stbi_uc*> (data.getData()), (int) data.getSize(),
                                   &width, &height, &channelsInFile, 4),
            stbi_image_free);

        if (pixels == nullptr || width <= 0 || height <= 0)
            return {};

        const auto numPixels = (size_t) width * (size_t) height;
        const auto* rgba = pixels.get();

        // Grey+alpha and RGBA files have alpha; a palette or colour key only
        // shows up as decoded pixels below full opacity.
        bool hasAlpha = channelsInFile == 2 || channelsInFile == 4;
        for (size_t i = 0; ! hasAlpha && i < numPixels; ++i)
            hasAlpha = rgba[i * 4 + 3] != 0xff;

        Image image (hasAlpha ? Image::ARGB : Image::RGB, width, height, hasAlpha);

        if (markOriginalAlpha)
            image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());

        hasAlpha = image.hasAlphaChannel();
        const Image::BitmapData dest (image, Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
        {
            const auto* src = rgba + (size_t) y * (size_t) width * 4;
            auto* d = dest.getLinePointer (y);

            for (int x = 0; x < width; ++x, src += 4, d += dest.pixelStride)
            {
                if (hasAlpha)
                {
                    auto* p = reinterpret_cast<PixelARGB*> (d);
                    p->setARGB (src[3], src[0], src[1], src[2]);
                    p->premultiply();
                }
                else
                {
                    reinterpret_cast<PixelRGB*> (d)->setARGB (0xff, src[0], src[1], src[2]);
                }
            }
        }

        return image;
    }

    // Unpremultiplied 8-bit rows, RGBA or RGB, as the stb encoders take them.
    static HeapBlock<uint8> toBytes (const Image& image, int channels)
    {
        const auto width = image.getWidth();
        const auto height = image.getHeight();
        HeapBlock<uint8> bytes ((size_t) width * (size_t) height * (size_t) channels);
        const Image::BitmapData src (image, Image::BitmapData::readOnly);
        auto* out = bytes.get();

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto colour = src.getPixelColour (x, y);
                *out++ = colour.getRed();
                *out++ = colour.getGreen();
                *out++ = colour.getBlue();

                if (channels == 4)
                    *out++ = colour.getAlpha();
            }
        }

        return bytes;
    }

    struct StreamWriter
    {
        OutputStream& out;
        bool ok = true;

        static void write (void* context, void* data, int size)
        {
            auto& writer = *static_cast<StreamWriter*> (context);
            writer.ok = writer.out.write (data, (size_t) size) && writer.ok;
        }
    };

    static bool canUnderstandHeader (InputStream& in, const uint8* magic, int magicSize, int offset)
    {
        uint8 header[8] = {};
        const auto needed = offset + magicSize;
        return in.read (header, needed) == needed && memcmp (header + offset, magic, (size_t) magicSize) == 0;
    }
} // namespace StbImageFormatHelpers

//==============================================================================
PNGImageFormat::PNGImageFormat() {}
PNGImageFormat::~PNGImageFormat() {}

String PNGImageFormat::getFormatName()                 { return "PNG"; }
bool PNGImageFormat::usesFileExtension (const File& f) { return f.hasFileExtension ("png"); }

bool PNGImageFormat::canUnderstand (InputStream& in)
{
    static const uint8 magic[] = { 'P', 'N', 'G' };
    return StbImageFormatHelpers::canUnderstandHeader (in, magic, 3, 1);
}

Image PNGImageFormat::decodeImage (InputStream& in)
{
    return StbImageFormatHelpers::decode (in, true);
}

bool PNGImageFormat::writeImageToStream (const Image& image, OutputStream& out)
{
    if (! image.isValid())
        return false;

    const int channels = image.hasAlphaChannel() ? 4 : 3;
    const auto bytes = StbImageFormatHelpers::toBytes (image, channels);
    StbImageFormatHelpers::StreamWriter writer { out };

    return stbi_write_png_to_func (StbImageFormatHelpers::StreamWriter::write, &writer,
                                   image.getWidth(), image.getHeight(), channels,
                                   bytes.get(), image.getWidth() * channels) != 0
        && writer.ok;
}

//==============================================================================
JPEGImageFormat::JPEGImageFormat() : quality (-1.0f) {}
JPEGImageFormat::~JPEGImageFormat() {}

void JPEGImageFormat::setQuality (float newQuality) { quality = newQuality; }

String JPEGImageFormat::getFormatName()                 { return "JPEG"; }
bool JPEGImageFormat::usesFileExtension (const File& f) { return f.hasFileExtension ("jpeg;jpg"); }

bool JPEGImageFormat::canUnderstand (InputStream& in)
{
    static const uint8 magic[] = { 0xff, 0xd8, 0xff };
    return StbImageFormatHelpers::canUnderstandHeader (in, magic, 3, 0);
}

Image JPEGImageFormat::decodeImage (InputStream& in)
{
    return StbImageFormatHelpers::decode (in, false);
}

bool JPEGImageFormat::writeImageToStream (const Image& image, OutputStream& out)
{
    if (! image.isValid())
        return false;

    // The same default and scale as JUCE's libjpeg writer.
    const auto q = jlimit (1, 100, roundToInt ((quality < 0.0f ? 0.85f : quality) * 100.0f));
    const auto bytes = StbImageFormatHelpers::toBytes (image, 3);
    StbImageFormatHelpers::StreamWriter writer { out };

    return stbi_write_jpg_to_func (StbImageFormatHelpers::StreamWriter::write, &writer,
                                   image.getWidth(), image.getHeight(), 3, bytes.get(), q) != 0
        && writer.ok;
}

} // namespace juce
