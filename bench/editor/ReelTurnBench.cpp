// Cost of the turn alone: both reels' frames at a window size and display scale.
//
//   murmora_reel_turn_bench [turns] [--scale S] [--size WxH]
//                                   prints one line:
//                                   turn 1200x800 scale 2 median_us 180.0 mean_us 185.1
//                                   (microseconds per tick for both reels, over
//                                   the turns, default 2000, each at a new angle)
//
// Needs no display.

#include "editor/ArtworkLayout.h"
#include "editor/PluginEditor.h"
#include "editor/TurningReel.h"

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
} // namespace

int main (int argc, char** argv)
{
    int turns = 2000, width = 1200, height = 800;
    float scale = 1.0f;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "--scale" && i + 1 < argc)
            scale = juce::jlimit (0.5f, 4.0f, (float) std::atof (argv[++i]));
        else if (argument == "--size" && i + 1 < argc)
        {
            const juce::String size (argv[++i]);
            width = juce::jlimit (100, 4000, size.upToFirstOccurrenceOf ("x", false, false).getIntValue());
            height = juce::jlimit (100, 4000, size.fromFirstOccurrenceOf ("x", false, false).getIntValue());
        }
        else if (argument.containsOnly ("0123456789"))
            turns = std::max (1, argument.getIntValue());
        else
        {
            std::fprintf (stderr, "usage: %s [turns] [--scale S] [--size WxH]\n", argv[0]);
            return 2;
        }
    }

    const auto artwork = PavluneAudioProcessorEditor::compiledImage ("murmora_background_png");
    if (! artwork.isValid())
        return 1;

    // The still layer as the editor caches it: the artwork at the window's physical size.
    juce::Image still (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
    {
        juce::Graphics g (still);
        g.drawImage (artwork, still.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    std::array<TurningReel, 2> reels;
    for (size_t i = 0; i < reels.size(); ++i)
    {
        const auto& square = murmora::layout::reelSquares[i];
        reels[i].prepare (artwork.getClippedImage (square), murmora::layout::toPixels (square.toFloat(), width, height), scale, still);
    }
    if (! reels[0].isPrepared())
        return 1;

    std::vector<double> costs;
    for (int i = 0; i < turns; ++i)
    {
        const auto angle = 0.04f * (float) (i + 1);
        const auto start = threadCpuMicroseconds();
        reels[0].frameAt (angle);
        reels[1].frameAt (-angle);
        costs.push_back (threadCpuMicroseconds() - start);
    }

    std::sort (costs.begin(), costs.end());
    double mean = 0.0;
    for (auto c : costs)
        mean += c / (double) costs.size();
    std::printf ("turn %dx%d scale %g median_us %.1f mean_us %.1f\n", width, height, (double) scale, costs[costs.size() / 2], mean);
    return 0;
}
