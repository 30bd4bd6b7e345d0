// Cost of one tick of the editor's reel timer: the areas the tick marks dirty,
// painted (editor and children, as the window would) into an image of the
// editor's size, at the smallest, the initial and the largest window.
//
//   murmora_editor_bench [ticks] [paced]
//                                   prints microseconds per tick for each size
//                                   (median and mean over the ticks, default 600);
//                                   "paced" waits 33 ms between ticks, as the
//                                   timer does, so caches go cold in between
//
// Times are the CPU time of the painting thread, so other work on a shared
// machine does not count.
// Needs a display for the editor's windows; run it under xvfb-run.

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
double threadCpuMicroseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec * 1.0e-3;
}

struct TickCost
{
    double medianMicroseconds = 0.0;
    double meanMicroseconds = 0.0;
    double dirtyPixels = 0.0;
};

TickCost measureTicks (PavluneAudioProcessor& processor, int width, int height, int ticks, bool paced)
{
    PavluneAudioProcessorEditor editor (processor);
    editor.stopTimer();   // ticks are driven below, on a steady 33 ms clock
    editor.setSize (width, height);

    juce::Image window (juce::Image::ARGB, width, height, true);
    {
        // The first full paint, as when the window opens.
        juce::Graphics g (window);
        editor.paintEntireComponent (g, true);
    }

    auto clockMs = juce::Time::getMillisecondCounterHiRes();
    std::vector<double> costs;
    costs.reserve ((size_t) ticks);
    double pixels = 0.0;

    for (int i = 0; i < ticks; ++i)
    {
        if (paced)
            juce::Thread::sleep (33);
        clockMs += 33.0;
        const auto start = threadCpuMicroseconds();

        const auto dirty = editor.animate (clockMs);
        if (! dirty.isEmpty())
        {
            juce::LowLevelGraphicsSoftwareRenderer context (window, {}, dirty);
            juce::Graphics g (context);
            editor.paintEntireComponent (g, true);
        }

        costs.push_back (threadCpuMicroseconds() - start);
        for (const auto& area : dirty)
            pixels += (double) area.getWidth() * area.getHeight();
    }

    TickCost result;
    std::sort (costs.begin(), costs.end());
    result.medianMicroseconds = costs[costs.size() / 2];
    for (auto c : costs)
        result.meanMicroseconds += c / (double) costs.size();
    result.dirtyPixels = pixels / ticks;
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    const auto ticks = argc > 1 ? std::max (1, std::atoi (argv[1])) : 600;
    const auto paced = argc > 2 && juce::String (argv[2]) == "paced";

    // Counts as an application, so a bare X server's harmless errors are handled.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI framework;

    PavluneAudioProcessor processor;

    std::printf ("editor tick paint (reels turning, nothing else changing), %d ticks%s\n", ticks, paced ? ", 33 ms apart" : "");
    for (auto [width, height] : { std::pair { 900, 600 }, std::pair { 1200, 800 }, std::pair { 1536, 1024 } })
    {
        const auto cost = measureTicks (processor, width, height, ticks, paced);
        std::printf ("%4d x %4d: median %8.1f us, mean %8.1f us, %7.0f dirty pixels per tick\n",
                     width, height, cost.medianMicroseconds, cost.meanMicroseconds, cost.dirtyPixels);
    }
    return 0;
}
