/*
 * Writes parameter XML in JUCE's binary XML block format and reads back only the text part of such
 * a block, leaving parsing to callers.
 */
#include "plugin/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace murmora
{

void writeStateBlock (const juce::XmlElement& xml, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary (xml, destination);
}

std::string_view readStateBlockText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateBlockMagic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // A length field larger than the bytes present is cut down to what the block holds, so the
    // view never reaches past the block.
    const auto textSize = juce::jmin (sizeInBytes - 8, (int) length);
    return { bytes + 8, (std::size_t) textSize };
}

} // namespace murmora
