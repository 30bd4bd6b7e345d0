#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

namespace murmora
{

// The host's state block: the magic "VC2!", a little-endian length, the XML
// text on one line and a terminating zero byte.
constexpr juce::uint32 stateBlockMagic = 0x21324356;

void writeStateBlock (const juce::XmlElement& xml, juce::MemoryBlock& destination);

// The text a block carries: the bytes present after the header, up to its
// length field. Empty unless the block is longer than 8 bytes, carries the
// magic and has a positive length. What the text says is not looked at here.
std::string_view readStateBlockText (const void* data, int sizeInBytes);

} // namespace murmora
