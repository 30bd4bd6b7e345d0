#pragma once

#include <juce_core/juce_core.h>

namespace murmora
{

// The host's state block: the magic "VC2!", a little-endian length, the XML
// text on one line and a terminating zero byte.
constexpr juce::uint32 stateBlockMagic = 0x21324356;

void writeStateBlock (const juce::XmlElement& xml, juce::MemoryBlock& destination);

// Null unless the block is longer than 8 bytes, carries the magic, has a
// positive length and its text (the bytes present, up to that length) parses
// as a complete XML document.
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes);

} // namespace murmora
