#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace murmora
{

// The host's state block: the magic "VC2!", a little-endian length, the XML
// text on one line and a terminating zero byte.
constexpr juce::uint32 stateBlockMagic = 0x21324356;

void writeStateBlock (const juce::XmlElement& xml, juce::MemoryBlock& destination);

// The parameter state a block holds, with its selected-preset attributes, or
// an invalid tree unless the block is longer than 8 bytes, carries the magic,
// has a positive length and its text (the bytes present, up to that length)
// is a parameter state document (see readParameterStateText).
juce::ValueTree readStateBlock (const void* data, int sizeInBytes);

} // namespace murmora
