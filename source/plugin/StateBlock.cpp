#include "plugin/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace murmora
{

void writeStateBlock (const juce::XmlElement& xml, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary (xml, destination);
}

std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateBlockMagic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto textSize = juce::jmin (sizeInBytes - 8, (int) length);
    juce::XmlDocument document (juce::String::fromUTF8 (bytes + 8, textSize));
    auto element = document.getDocumentElement();

    if (element == nullptr || document.getLastParseError().isNotEmpty())
        return {};

    return element;
}

} // namespace murmora
