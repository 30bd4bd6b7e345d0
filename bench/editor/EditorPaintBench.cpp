// Cost of one tick of the editor's reel timer: the areas the tick marks dirty,
// painted (editor and children, as the window would) into an image of the
// editor's size times the display scale, at the smallest, the initial and the
// largest window.
//
//   murmora_editor_bench [ticks] [paced] [--scale S] [--dump DIR]
//                                   prints microseconds per tick for each size
//                                   (median and mean over the ticks, default 600),
//                                   one line a size:
//                                   size 1200x800 scale 1.5 median_us 412.0 mean_us 430.5
//                                   "paced" waits 33 ms between ticks, as the
//                                   timer does, so caches go cold in between;
//                                   S is the display scale (default 1), as a
//                                   host or desktop gives it: 1.25, 1.5, 2 ...;
//                                   DIR receives the window after the ticks,
//                                   window-WxH-scale-S.png, the reels at the
//                                   same angles on every run, so that two
//                                   builds can be compared pixel for pixel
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

TickCost measureTicks (PavluneAudioProcessor& processor, int width, int height, float scale, int ticks, bool paced,
                       const juce::String& dumpFolder)
{
    PavluneAudioProcessorEditor editor (processor);
    editor.stopTimer();   // ticks are driven below, on a steady 33 ms clock
    editor.setSize (width, height);

    // The window's physical pixels, painted through the scale as a peer does.
    juce::Image window (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
    {
        // The first full paint, as when the window opens.
        juce::Graphics g (window);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
    }

    auto clockMs = juce::Time::getMillisecondCounterHiRes();
    if (dumpFolder.isNotEmpty())
        editor.animate (0.0);   // the reels stand still until the first tick, which then turns them by its longest step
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
        juce::RectangleList<int> physical;
        for (const auto& area : dirty)
            physical.add ((area.toFloat() * scale).getSmallestIntegerContainer());
        if (! physical.isEmpty())
        {
            juce::LowLevelGraphicsSoftwareRenderer context (window, {}, physical);
            context.addTransform (juce::AffineTransform::scale (scale));
            juce::Graphics g (context);
            editor.paintEntireComponent (g, true);
        }

        costs.push_back (threadCpuMicroseconds() - start);
        for (const auto& area : physical)
            pixels += (double) area.getWidth() * area.getHeight();
    }

    if (dumpFolder.isNotEmpty())
    {
        const auto file = juce::File (dumpFolder).getChildFile ("window-" + juce::String (width) + "x" + juce::String (height)
                                                                + "-scale-" + juce::String (scale) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (window, stream))
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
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
    int ticks = 600;
    bool paced = false;
    float scale = 1.0f;
    juce::String dumpFolder;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "paced")
            paced = true;
        else if (argument == "--scale" && i + 1 < argc)
            scale = juce::jlimit (0.5f, 4.0f, (float) std::atof (argv[++i]));
        else if (argument == "--dump" && i + 1 < argc)
            dumpFolder = argv[++i];
        else if (argument.containsOnly ("0123456789"))
            ticks = std::max (1, argument.getIntValue());
        else
        {
            std::fprintf (stderr, "usage: %s [ticks] [paced] [--scale S] [--dump DIR]\n", argv[0]);
            return 2;
        }
    }

    // Counts as an application, so a bare X server's harmless errors are handled.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI framework;

    PavluneAudioProcessor processor;

    std::printf ("# editor tick paint (reels turning, nothing else changing), %d ticks%s\n", ticks, paced ? ", 33 ms apart" : "");
    for (auto [width, height] : { std::pair { 900, 600 }, std::pair { 1200, 800 }, std::pair { 1536, 1024 } })
    {
        const auto cost = measureTicks (processor, width, height, scale, ticks, paced, dumpFolder);
        std::printf ("size %dx%d scale %g median_us %.1f mean_us %.1f\n",
                     width, height, (double) scale, cost.medianMicroseconds, cost.meanMicroseconds);
        std::printf ("# %.0f dirty physical pixels per tick\n", cost.dirtyPixels);
    }
    return 0;
}
