#pragma once

#include <clap/clap.h>
#include <juce_core/juce_core.h>

#include "HostedPlugin.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A .clap file opened through its entry, kept open while any plug-in made
// from it lives.
class ClapModule
{
public:
    explicit ClapModule (const juce::String& path);
    ~ClapModule();

    bool isLoaded() const { return factory != nullptr; }

    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;

private:
    juce::DynamicLibrary library;
    bool initialised = false;
};

// One plug-in instance hosted through the CLAP API as a DAW does it: the host
// side (log, thread check, parameters, state, latency, tail, timers, file
// descriptors, GUI requests) and the calls into the plug-in. The thread that
// makes it is the main thread; whichever thread processes is the audio thread.
class ClapPlugin final : public HostedPlugin
{
public:
    ClapPlugin (std::shared_ptr<ClapModule> module, const char* pluginId);
    ~ClapPlugin() override;

    bool isValid() const { return plugin != nullptr; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return plugin == nullptr ? nullptr : static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    const clap_plugin* plugin = nullptr;
    std::vector<clap_param_info> parameters; // in the plug-in's order
    const clap_param_info* parameterNamed (const juce::String& name) const;

    // A value in the parameter's own range (an index for a stepped one).
    bool setParameterValue (clap_id id, double value);
    std::string valueText (clap_id id, double value);
    bool textToValue (clap_id id, const std::string& text, double& value);
    double currentValue (clap_id id);

    // HostedPlugin
    juce::StringArray parameterNames() override;
    bool setParameter (const juce::String& name, float normalised) override;
    juce::String parameterText (const juce::String& name) override;
    void prepare (double rate, int maximumBlock) override;
    void process (juce::AudioBuffer<float>& buffer, const HostTransport& transport) override;
    void release() override;
    void reset(); // while active, as the audio thread
    juce::MemoryBlock saveState() override;
    void loadState (const juce::MemoryBlock& block) override;
    bool loadStateReportingResult (const juce::MemoryBlock& block);

    bool isActive() const { return active; }
    // Runs the main thread's share: the plug-in's timers and file descriptors,
    // its main-thread callback, and the host framework's own messages.
    void pumpMessages (int milliseconds);

    // What the plug-in asked of the host, and anything it logged as misbehaviour.
    std::atomic<int> restartRequests { 0 }, resizeRequests { 0 };
    std::vector<std::string> misbehaviour;
    uint32_t requestedWidth = 0, requestedHeight = 0;

private:
    static const void* getHostExtension (const clap_host*, const char* id);
    static ClapPlugin& of (const clap_host* host) { return *static_cast<ClapPlugin*> (host->host_data); }
    bool isMainThread() const { return std::this_thread::get_id() == mainThread; }

    void flushPendingWhileInactive();
    void takePendingEvents();

    std::shared_ptr<ClapModule> module;
    clap_host host {};
    std::thread::id mainThread;
    bool active = false, processing = false;
    double sampleRate = 48000.0;
    int64_t steadyTime = 0;

    std::mutex pendingLock;
    std::vector<clap_event_param_value> pending, inBlock; // reserved, never grown while processing
    std::vector<std::vector<float>> outputs;
    std::vector<float*> outputPointers, inputPointers;

    struct Timer { clap_id id; uint32_t period; double due; };
    std::vector<Timer> timers;
    std::vector<int> fds;
    std::atomic<bool> callbackRequested { false };
    std::mutex logLock;

    friend struct ClapHostCallbacks;
};
