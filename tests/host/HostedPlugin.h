#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

// What a host hands the plug-in with every block besides the audio.
struct HostTransport
{
    double bpm = 120.0;
    double beats = 0.0;
    bool playing = false;
};

// A plug-in as a host drives it, whatever its format: parameters by display
// name at normalised positions (0 to 1, as a host's automation lane), blocks
// of stereo audio with the transport, and the plug-in's own state block. The
// format-neutral checks run on this, so the VST3 and the CLAP meet the same
// programmes.
class HostedPlugin
{
public:
    virtual ~HostedPlugin() = default;

    virtual juce::StringArray parameterNames() = 0;
    // Takes effect from the next processed block; false for an unknown name.
    virtual bool setParameter (const juce::String& name, float normalised) = 0;
    // The current value's text as this format shows it to a host.
    virtual juce::String parameterText (const juce::String& name) = 0;

    virtual void prepare (double rate, int maximumBlock) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer, const HostTransport& transport) = 0;
    virtual void release() = 0;

    // The plug-in's own state block, without what the format wraps around it.
    virtual juce::MemoryBlock saveState() = 0;
    virtual void loadState (const juce::MemoryBlock& block) = 0;

    // Allocations per block that the format's wrapper makes on its own, around
    // the processor; the allocation check counts only what is above this.
    virtual long wrapperAllocationsPerBlock() { return 0; }
};

// Makes a new instance, or null when the binary does not load.
using PluginLoader = std::function<std::unique_ptr<HostedPlugin> (double rate, int block)>;
