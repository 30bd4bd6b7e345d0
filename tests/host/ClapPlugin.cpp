/*
 * Loads a CLAP plug-in from a shared library and drives one instance of it as a small test host.
 * ClapModule opens the library, initialises its entry point and fetches the plug-in factory.
 * ClapPlugin creates an instance from that factory, caches its parameter info, and answers host
 * extension queries from static callback tables that find the owning ClapPlugin through host_data.
 * Parameter changes are queued under a lock and reach the plug-in with the next process call, or
 * at once through the params flush call while inactive. prepare must come before process, release
 * stops processing before deactivating, and pumpMessages services timers, file descriptors and
 * main-thread callbacks.
 */
#include "ClapPlugin.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#if ! JUCE_WINDOWS
 #include <poll.h>
#endif

ClapModule::ClapModule (const juce::String& path)
{
    // On any failure here initialised stays false, so the destructor never calls deinit for an
    // entry that was not initialised.
    if (! library.open (path))
        return;
    entry = static_cast<const clap_plugin_entry*> (library.getFunction ("clap_entry"));
    // The checks short-circuit, so init runs only on an entry whose version is compatible.
    if (entry == nullptr || ! clap_version_is_compatible (entry->clap_version) || ! entry->init (path.toRawUTF8()))
        return;
    initialised = true;
    factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
}

ClapModule::~ClapModule()
{
    // deinit is called only to balance a successful init, and it comes before the library is
    // closed because the entry's code lives in that library.
    if (initialised)
        entry->deinit();
    library.close();
}

namespace
{
// Calls into the plug-in made while this is set count as the audio thread's.
thread_local bool onAudioThread = false;

// Restores the previous flag on exit, so a scope nested inside another leaves the outer
// audio-thread marking in place.
struct AudioThreadScope
{
    AudioThreadScope() : previous (onAudioThread) { onAudioThread = true; }
    ~AudioThreadScope() { onAudioThread = previous; }
    bool previous;
};

// Adapts a vector of parameter events, passed through ctx, to the CLAP input-event callbacks. get
// returns null past the end, and ignore accepts and discards every event the plug-in outputs.
struct EventList
{
    static uint32_t size (const clap_input_events* list)
    {
        return (uint32_t) static_cast<const std::vector<clap_event_param_value>*> (list->ctx)->size();
    }
    static const clap_event_header* get (const clap_input_events* list, uint32_t index)
    {
        const auto& events = *static_cast<const std::vector<clap_event_param_value>*> (list->ctx);
        return index < events.size() ? &events[index].header : nullptr;
    }
    static bool ignore (const clap_output_events*, const clap_event_header*) { return true; }
};

struct MemoryStreams
{
    // Holds the source block and the read offset, which advances with each read.
    struct Reader { const juce::MemoryBlock* block; size_t at; };

    // Appends every byte and always reports the full size as written.
    static int64_t write (const clap_ostream* stream, const void* buffer, uint64_t size)
    {
        static_cast<juce::MemoryBlock*> (stream->ctx)->append (buffer, (size_t) size);
        return (int64_t) size;
    }
    static int64_t read (const clap_istream* stream, void* buffer, uint64_t size)
    {
        auto& reader = *static_cast<Reader*> (stream->ctx);
        // Clamps to the bytes left, so a read at the end returns 0. For example, a 10-byte block
        // read at offset 8 with a request for 4 copies 2 bytes.
        const auto count = std::min ((size_t) size, reader.block->getSize() - reader.at);
        std::memcpy (buffer, static_cast<const char*> (reader.block->getData()) + reader.at, count);
        reader.at += count;
        return (int64_t) count;
    }
};
} // namespace

// The host side of the API: plain functions that find their ClapPlugin
// through the host's data pointer.
struct ClapHostCallbacks
{
    // Misbehaviour messages are stored under logLock because plug-ins may log from any thread. The
    // misbehaving severities sort above CLAP_LOG_WARNING, so they are also printed.
    static void log (const clap_host* host, clap_log_severity severity, const char* message)
    {
        auto& self = ClapPlugin::of (host);
        if (severity == CLAP_LOG_HOST_MISBEHAVING || severity == CLAP_LOG_PLUGIN_MISBEHAVING)
        {
            const std::lock_guard<std::mutex> lock (self.logLock);
            self.misbehaviour.emplace_back (message);
        }
        if (severity >= CLAP_LOG_WARNING)
            std::cout << "clap log (" << severity << "): " << message << std::endl;
    }

    // A thread inside an AudioThreadScope is never reported as the main thread, even when it is
    // the thread that built the plug-in.
    static bool isMainThread (const clap_host* host) { return ! onAudioThread && ClapPlugin::of (host).isMainThread(); }
    static bool isAudioThread (const clap_host*) { return onAudioThread; }

    // These callbacks accept the request and do nothing.
    static void rescan (const clap_host*, uint32_t) {}
    static void clear (const clap_host*, clap_id, uint32_t) {}
    static void requestFlush (const clap_host*) {}
    static void markDirty (const clap_host*) {}
    static void changed (const clap_host*) {}
    static bool rescanFlagSupported (const clap_host*, uint32_t) { return false; }

    // Ids start at 1. Repeats happen at least every 10 ms, but the first firing uses the raw
    // period, so a period of 0 is due on the next pump and then every 10 ms.
    static bool registerTimer (const clap_host* host, uint32_t period, clap_id* id)
    {
        auto& self = ClapPlugin::of (host);
        const auto newId = (clap_id) self.timers.size() + 1;
        self.timers.push_back ({ newId, std::max (period, 10u), juce::Time::getMillisecondCounterHiRes() + period });
        *id = newId;
        return true;
    }
    // Returns false when no registered timer had this id.
    static bool unregisterTimer (const clap_host* host, clap_id id)
    {
        auto& timers = ClapPlugin::of (host).timers;
        const auto before = timers.size();
        timers.erase (std::remove_if (timers.begin(), timers.end(), [id] (const auto& t) { return t.id == id; }), timers.end());
        return timers.size() != before;
    }

    // The flags are ignored, and pumpMessages polls every registered fd for reading only.
    static bool registerFd (const clap_host* host, int fd, clap_posix_fd_flags_t)
    {
        ClapPlugin::of (host).fds.push_back (fd);
        return true;
    }
    static bool modifyFd (const clap_host*, int, clap_posix_fd_flags_t) { return true; }
    static bool unregisterFd (const clap_host* host, int fd)
    {
        auto& fds = ClapPlugin::of (host).fds;
        fds.erase (std::remove (fds.begin(), fds.end(), fd), fds.end());
        return true;
    }

    static void resizeHintsChanged (const clap_host*) {}
    // Each request is granted. The count and the last requested size are kept for tests to
    // inspect.
    static bool requestResize (const clap_host* host, uint32_t width, uint32_t height)
    {
        auto& self = ClapPlugin::of (host);
        ++self.resizeRequests;
        self.requestedWidth = width;
        self.requestedHeight = height;
        return true;
    }
    static bool requestShowOrHide (const clap_host*) { return true; }
    static void closed (const clap_host*, bool) {}

    static void requestRestart (const clap_host* host) { ++ClapPlugin::of (host).restartRequests; }
    static void requestProcess (const clap_host*) {}
    // Only sets the flag, which pumpMessages clears when it calls on_main_thread. The flag is set
    // with a plain assignment here and read with exchange there.
    static void requestCallback (const clap_host* host) { ClapPlugin::of (host).callbackRequested = true; }
};

// The tables are built once and shared by every ClapPlugin, because each callback finds its
// instance through host_data. Lookup is a linear strcmp, and an unknown id gets null.
const void* ClapPlugin::getHostExtension (const clap_host*, const char* id)
{
    static const clap_host_log log { ClapHostCallbacks::log };
    static const clap_host_thread_check threadCheck { ClapHostCallbacks::isMainThread, ClapHostCallbacks::isAudioThread };
    static const clap_host_params params { ClapHostCallbacks::rescan, ClapHostCallbacks::clear, ClapHostCallbacks::requestFlush };
    static const clap_host_state state { ClapHostCallbacks::markDirty };
    static const clap_host_latency latency { ClapHostCallbacks::changed };
    static const clap_host_tail tail { ClapHostCallbacks::changed };
    static const clap_host_audio_ports audioPorts { ClapHostCallbacks::rescanFlagSupported, [] (const clap_host*, uint32_t) {} };
    static const clap_host_timer_support timerSupport { ClapHostCallbacks::registerTimer, ClapHostCallbacks::unregisterTimer };
    static const clap_host_posix_fd_support fdSupport { ClapHostCallbacks::registerFd, ClapHostCallbacks::modifyFd, ClapHostCallbacks::unregisterFd };
    // The same callback serves both request_show and request_hide.
    static const clap_host_gui gui { ClapHostCallbacks::resizeHintsChanged, ClapHostCallbacks::requestResize,
                                     ClapHostCallbacks::requestShowOrHide, ClapHostCallbacks::requestShowOrHide,
                                     ClapHostCallbacks::closed };

    const std::pair<const char*, const void*> extensions[] {
        { CLAP_EXT_LOG, &log }, { CLAP_EXT_THREAD_CHECK, &threadCheck }, { CLAP_EXT_PARAMS, &params },
        { CLAP_EXT_STATE, &state }, { CLAP_EXT_LATENCY, &latency }, { CLAP_EXT_TAIL, &tail },
        { CLAP_EXT_AUDIO_PORTS, &audioPorts }, { CLAP_EXT_TIMER_SUPPORT, &timerSupport },
       #if ! JUCE_WINDOWS
        { CLAP_EXT_POSIX_FD_SUPPORT, &fdSupport },
       #endif
        { CLAP_EXT_GUI, &gui },
    };
    for (const auto& [name, extension] : extensions)
        if (std::strcmp (id, name) == 0)
            return extension;
    return nullptr;
}

// The constructing thread is recorded as the main thread. Reserving 256 slots keeps queueing and
// the per-block copy into inBlock free of reallocation while pending stays within capacity.
ClapPlugin::ClapPlugin (std::shared_ptr<ClapModule> clapModule, const char* pluginId)
    : module (std::move (clapModule)), mainThread (std::this_thread::get_id())
{
    pending.reserve (256);
    inBlock.reserve (256);

    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Murmora test host";
    host.vendor = "Valkam Plugins";
    host.url = "";
    host.version = "1.0.0";
    host.get_extension = getHostExtension;
    host.request_restart = ClapHostCallbacks::requestRestart;
    host.request_process = ClapHostCallbacks::requestProcess;
    host.request_callback = ClapHostCallbacks::requestCallback;

    // The host struct is filled in before this early return, so host_data points at this object
    // whenever the plug-in can call back.
    if (module == nullptr || ! module->isLoaded())
        return;

    plugin = module->factory->create_plugin (module->factory, &host, pluginId);
    // A plug-in that fails init is destroyed at once, leaving plugin null, so the destructor does
    // nothing.
    if (plugin != nullptr && ! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
    }

    // Parameter info is captured only here, because the rescan callback ignores later rescans.
    if (auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS))
    {
        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info info {};
            if (params->get_info (plugin, i, &info))
                parameters.push_back (info);
        }
    }
}

// release stops processing and deactivates before destroy.
ClapPlugin::~ClapPlugin()
{
    if (plugin == nullptr)
        return;
    release();
    plugin->destroy (plugin);
}

// Returns the first parameter with that exact name. The pointer refers into parameters, which only
// the constructor fills.
const clap_param_info* ClapPlugin::parameterNamed (const juce::String& name) const
{
    for (const auto& info : parameters)
        if (name == info.name)
            return &info;
    return nullptr;
}

juce::StringArray ClapPlugin::parameterNames()
{
    juce::StringArray names;
    for (const auto& info : parameters)
        names.add (info.name);
    return names;
}

// An unknown id returns false. A known id is queued with time 0, the parameter's cookie and -1
// wildcards for note, port, channel and key.
bool ClapPlugin::setParameterValue (clap_id id, double value)
{
    const auto found = std::find_if (parameters.begin(), parameters.end(), [id] (const auto& info) { return info.id == id; });
    if (found == parameters.end())
        return false;

    clap_event_param_value event {};
    event.header = { sizeof (clap_event_param_value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    event.cookie = found->cookie;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    {
        const std::lock_guard<std::mutex> lock (pendingLock);
        // When 256 events are already waiting, the new event is not queued, but the call still
        // returns true.
        if (pending.size() < pending.capacity())
            pending.push_back (event);
    }

    // While inactive no process call will come, so the queue is delivered now through params
    // flush.
    if (! active)
        flushPendingWhileInactive();
    return true;
}

bool ClapPlugin::setParameter (const juce::String& name, float normalised)
{
    const auto* info = parameterNamed (name);
    // Maps 0..1 linearly onto the parameter's range. For example, min -60, max 0 and 0.25 gives
    // -60 + 0.25 × 60 = -45.
    return info != nullptr && setParameterValue (info->id, info->min_value + (double) normalised * (info->max_value - info->min_value));
}

double ClapPlugin::currentValue (clap_id id)
{
    // Without a params extension the result is 0.0.
    double value = 0.0;
    if (auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS))
        params->get_value (plugin, id, &value);
    return value;
}

std::string ClapPlugin::valueText (clap_id id, double value)
{
    // The zeroed CLAP_NAME_SIZE buffer gives value_to_text a bounded space to write into.
    char text[CLAP_NAME_SIZE] {};
    auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    if (params == nullptr || ! params->value_to_text (plugin, id, value, text, sizeof (text)))
        return "<no text>";
    return text;
}

bool ClapPlugin::textToValue (clap_id id, const std::string& text, double& value)
{
    auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    return params != nullptr && params->text_to_value (plugin, id, text.c_str(), &value);
}

juce::String ClapPlugin::parameterText (const juce::String& name)
{
    const auto* info = parameterNamed (name);
    // Formats the plug-in's current value for the named parameter, or "<missing>" for an unknown
    // name.
    return info == nullptr ? juce::String ("<missing>") : juce::String (valueText (info->id, currentValue (info->id)));
}

void ClapPlugin::flushPendingWhileInactive()
{
    auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    takePendingEvents();
    // The queue is emptied even without a params extension, so those events are dropped rather
    // than held.
    if (params != nullptr && ! inBlock.empty())
    {
        const clap_input_events in { &inBlock, EventList::size, EventList::get };
        const clap_output_events out { nullptr, EventList::ignore };
        params->flush (plugin, &in, &out);
    }
    inBlock.clear();
}

void ClapPlugin::takePendingEvents()
{
    // The lock is held only for the copy, and inBlock is rebuilt from scratch each time.
    inBlock.clear();
    const std::lock_guard<std::mutex> lock (pendingLock);
    inBlock.insert (inBlock.end(), pending.begin(), pending.end());
    pending.clear();
}

void ClapPlugin::prepare (double rate, int maximumBlock)
{
    if (plugin == nullptr)
        return;
    // Releasing first means a second prepare stops and deactivates before reactivating with the
    // new settings.
    release();

    // The plug-in writes into these two prepared channels, whose length sets the largest block
    // process accepts.
    outputs.assign (2, std::vector<float> ((size_t) maximumBlock));
    outputPointers = { outputs[0].data(), outputs[1].data() };
    inputPointers.assign (2, nullptr);
    sampleRate = rate;
    active = plugin->activate (plugin, rate, 1, (uint32_t) maximumBlock);
}

void ClapPlugin::process (juce::AudioBuffer<float>& buffer, const HostTransport& transport)
{
    const auto frames = buffer.getNumSamples();
    // Blocks longer than the prepared maximum are skipped and the buffer is left as it was.
    if (! active || frames == 0 || (size_t) frames > outputs[0].size())
        return;

    const AudioThreadScope audioThread;
    // Processing starts lazily on the first block, inside the audio-thread scope.
    if (! processing)
        processing = plugin->start_processing (plugin);

    takePendingEvents();

    clap_event_transport position {};
    position.header = { sizeof (clap_event_transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    position.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | (transport.playing ? CLAP_TRANSPORT_IS_PLAYING : 0u);
    // Beats become CLAP fixed-point beat time, rounded to nearest. For example, 1.5 beats becomes
    // llround(1.5 × CLAP_BEATTIME_FACTOR).
    position.song_pos_beats = (clap_beattime) std::llround (transport.beats * (double) CLAP_BEATTIME_FACTOR);
    position.tempo = transport.bpm;

    // The buffer needs at least two channels. The plug-in reads them as input, and its separate
    // output is copied back over them below.
    inputPointers[0] = buffer.getWritePointer (0);
    inputPointers[1] = buffer.getWritePointer (1);
    clap_audio_buffer input { inputPointers.data(), nullptr, 2, 0, 0 };
    clap_audio_buffer output { outputPointers.data(), nullptr, 2, 0, 0 };
    const clap_input_events in { &inBlock, EventList::size, EventList::get };
    const clap_output_events out { nullptr, EventList::ignore };

    clap_process call {};
    call.steady_time = steadyTime;
    call.frames_count = (uint32_t) frames;
    call.transport = &position;
    call.audio_inputs = &input;
    call.audio_outputs = &output;
    call.audio_inputs_count = 1;
    call.audio_outputs_count = 1;
    call.in_events = &in;
    call.out_events = &out;

    plugin->process (plugin, &call);
    // steadyTime counts every frame processed since construction, and it is not reset by prepare.
    steadyTime += frames;
    inBlock.clear();

    for (int channel = 0; channel < 2; ++channel)
        buffer.copyFrom (channel, 0, outputs[(size_t) channel].data(), frames);
}

void ClapPlugin::reset()
{
    // reset reaches the plug-in only when it is active.
    const AudioThreadScope audioThread;
    if (active)
        plugin->reset (plugin);
}

// stop_processing runs marked as audio thread and comes before deactivate, which runs on the
// calling thread.
void ClapPlugin::release()
{
    if (processing)
    {
        const AudioThreadScope audioThread;
        plugin->stop_processing (plugin);
        processing = false;
    }
    if (active)
    {
        plugin->deactivate (plugin);
        active = false;
    }
}

// A missing extension or a failed save both return an empty block.
juce::MemoryBlock ClapPlugin::saveState()
{
    juce::MemoryBlock block;
    auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    const clap_ostream stream { &block, MemoryStreams::write };
    if (state == nullptr || ! state->save (plugin, &stream))
        return {};
    return block;
}

bool ClapPlugin::loadStateReportingResult (const juce::MemoryBlock& block)
{
    auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    // Reading always starts at offset 0 of the block.
    MemoryStreams::Reader reader { &block, 0 };
    const clap_istream stream { &reader, MemoryStreams::read };
    return state != nullptr && state->load (plugin, &stream);
}

void ClapPlugin::loadState (const juce::MemoryBlock& block)
{
    // The result is discarded, and loadStateReportingResult exposes it.
    loadStateReportingResult (block);
}

void ClapPlugin::pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    // The loop body runs at least once, even for 0 ms.
    do
    {
       #if JUCE_MODAL_LOOPS_PERMITTED
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
       #else
        juce::Thread::sleep (5);
       #endif

        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (auto* timerSupport = extension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT))
        {
            // Indexing keeps the loop valid if on_timer registers another timer. A late timer
            // fires once and is rescheduled from now, without catching up on missed periods.
            for (size_t i = 0; i < timers.size(); ++i)
            {
                if (timers[i].due > now)
                    continue;
                timers[i].due = now + timers[i].period;
                timerSupport->on_timer (plugin, timers[i].id);
            }
        }

       #if ! JUCE_WINDOWS
        if (auto* fdSupport = extension<clap_plugin_posix_fd_support> (CLAP_EXT_POSIX_FD_SUPPORT); fdSupport != nullptr && ! fds.empty())
        {
            std::vector<pollfd> polled;
            for (auto fd : fds)
                polled.push_back ({ fd, POLLIN, 0 });
            // A zero timeout makes poll return immediately, and any non-zero revents is reported
            // to the plug-in as readable.
            if (poll (polled.data(), (nfds_t) polled.size(), 0) > 0)
                for (const auto& p : polled)
                    if (p.revents != 0)
                        fdSupport->on_fd (plugin, p.fd, CLAP_POSIX_FD_READ);
        }
       #endif

        // exchange clears the flag before the call, so a request made inside on_main_thread runs
        // on the next pass.
        if (callbackRequested.exchange (false))
            plugin->on_main_thread (plugin);
    }
    while (juce::Time::getMillisecondCounterHiRes() < end);
}
