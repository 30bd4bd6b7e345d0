/*
 * Hosts a built VST3 plug-in through JUCE's VST3 format so that format-neutral tests can drive it
 * as a HostedPlugin. vst3Loader returns a factory that loads the file afresh on each call and
 * wraps the instance in a Vst3Plugin. Parameters are looked up by display name. Before each block,
 * the transport is copied into a member play head. The plug-in's own state block is reached by
 * unwrapping, or rewrapping, the base64 component state inside the XML that the host instance
 * saves.
 */
#include "Vst3Plugin.h"

#include "AllocationCounter.h"
#include "SettablePlayHead.h"

#include <algorithm>

LoadedVst3 loadVst3 (const juce::String& path, double rate, int block)
{
    LoadedVst3 loaded;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);

    // Only the first type found is used. A file with no types gives a default description and a
    // null instance, which callers check for.
    if (types.isEmpty())
        return loaded;

    loaded.description = *types[0];
    juce::String error;
    loaded.instance = format.createInstanceFromDescription (loaded.description, rate, block, error);
    if (loaded.instance == nullptr)
        std::cout << "load error: " << error << std::endl;
    return loaded;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // A linear, case-sensitive scan over names cut to 100 characters; the first match wins, and
    // the result is null when none matches.
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

namespace
{
class Vst3Plugin final : public HostedPlugin
{
public:
    explicit Vst3Plugin (std::unique_ptr<juce::AudioPluginInstance> pluginInstance)
        : instance (std::move (pluginInstance))
    {
        // The plug-in reads bpm, beats and playing from this member during processBlock, so
        // process fills it in before each call.
        instance->setPlayHead (&playHead);
    }

    juce::StringArray parameterNames() override
    {
        juce::StringArray names;
        for (auto* p : instance->getParameters())
            names.add (p->getName (100));
        return names;
    }

    bool setParameter (const juce::String& name, float normalised) override
    {
        auto* p = findParameter (*instance, name);
        if (p != nullptr)
            p->setValueNotifyingHost (normalised);
        return p != nullptr;
    }

    juce::String parameterText (const juce::String& name) override
    {
        auto* p = findParameter (*instance, name);
        // Formats the current normalised value; an unknown name gives the literal text <missing>.
        return p == nullptr ? juce::String ("<missing>") : p->getText (p->getValue(), 100);
    }

    void prepare (double rate, int maximumBlock) override
    {
        instance->setRateAndBufferSizeDetails (rate, maximumBlock);
        instance->prepareToPlay (rate, maximumBlock);
    }

    void process (juce::AudioBuffer<float>& buffer, const HostTransport& transport) override
    {
        playHead.bpm = transport.bpm;
        playHead.beats = transport.beats;
        playHead.playing = transport.playing;
        instance->processBlock (buffer, midi);
    }

    void release() override { instance->releaseResources(); }

    // The framework's VST3 host keeps the component's state, base64, in an
    // XML of its own; the component state is the plug-in's block followed by
    // the wrapper's trailer for its bypass parameter.
    juce::MemoryBlock saveState() override
    {
        juce::MemoryBlock hostState;
        instance->getStateInformation (hostState);
        // The host state is XML in JUCE's binary form. A document that doesn't parse, or has no
        // IComponent child, gives an empty block.
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
            return {};

        juce::MemoryBlock component;
        component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
        // Bits 32 to 63 (bytes 4 to 7, little-endian) hold the text length. The block is 4 magic
        // bytes, 4 length bytes, the text and a zero byte, so a length of 100 keeps the first 109
        // bytes and drops the trailer. Fewer bytes than that gives an empty block.
        if (component.getSize() < 9 || component.getSize() < 9 + (size_t) component.getBitRange (32, 32))
            return {};
        return { component.getData(), 9 + (size_t) component.getBitRange (32, 32) };
    }

    void loadState (const juce::MemoryBlock& block) override
    {
        juce::MemoryBlock hostState;
        // The current host state is a template, so everything except the component text is kept as
        // it is.
        instance->getStateInformation (hostState);
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (head == nullptr)
            return;

        if (auto* component = head->getChildByName ("IComponent"))
        {
            component->deleteAllTextElements();
            component->addTextElement (block.toBase64Encoding());
        }
        // The controller's saved state is removed, so the restored document carries only the
        // component block inserted above.
        head->removeChildElement (head->getChildByName ("IEditController"), true);

        juce::MemoryBlock withBlock;
        juce::AudioProcessor::copyXmlToBinary (*head, withBlock);
        instance->setStateInformation (withBlock.getData(), (int) withBlock.getSize());
    }

    // This framework version's VST3 wrapper allocates a fixed amount around
    // every process call on its own; measured with the host bypass on (the
    // processor does not run).
    long wrapperAllocationsPerBlock() override
    {
        auto* bypass = findParameter (*instance, "Bypass");
        if (bypass == nullptr)
            return 0;
        bypass->setValueNotifyingHost (1.0f);
        // Prepares at 48 kHz with 512 samples and ends with releaseResources, so a caller must
        // prepare again before processing.
        instance->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        long perBlock = 0;
        for (int i = 0; i < 20; ++i)
        {
            buffer.clear();
            allocationcounter::start();
            instance->processBlock (buffer, midi);
            const auto count = allocationcounter::stop();
            // The first five of the twenty blocks are skipped as warm-up, and the largest count
            // among the rest is returned.
            if (i >= 5)
                perBlock = std::max (perBlock, count);
        }
        bypass->setValueNotifyingHost (0.0f);
        instance->releaseResources();
        return perBlock;
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    SettablePlayHead playHead;
    juce::MidiBuffer midi;
};
} // namespace

PluginLoader vst3Loader (const juce::String& path)
{
    // The path is captured by value. Each call loads the file at the given rate and block size and
    // returns null if loading failed.
    return [path] (double rate, int block) -> std::unique_ptr<HostedPlugin> {
        auto loaded = loadVst3 (path, rate, block);
        if (loaded.instance == nullptr)
            return nullptr;
        return std::make_unique<Vst3Plugin> (std::move (loaded.instance));
    };
}
