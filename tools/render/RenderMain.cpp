// murmora-render: renders an audio file through the plug-in's processor the
// way a host does (the file's rate, fixed blocks, a tempo and a transport).
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "RenderOptions.h"
#include "RenderPresets.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <iostream>

#if JUCE_WINDOWS
 #include <io.h>
 // Progress is drawn only when stderr is a terminal, so redirected logs stay free of
 // carriage-return redraws.
 #define MURMORA_STDERR_IS_TERMINAL() (_isatty (_fileno (stderr)) != 0)
#else
 #include <unistd.h>
 #define MURMORA_STDERR_IS_TERMINAL() (isatty (STDERR_FILENO) != 0)
#endif

namespace
{
// A transport that plays from beat 0 at a fixed tempo.
struct RenderPlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    bool playing = true;
    juce::int64 samplePosition = 0;
    double sampleRate = 48000.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplePosition);
        // Beats elapsed since sample 0. For example, sample 96000 at 48000 Hz and 120 BPM is 2 s,
        // which gives 4 quarter notes.
        info.setPpqPosition ((double) samplePosition / sampleRate * bpm / 60.0);
        return info;
    }
};

// Exit statuses: 1 when the render fails, 2 when the command line is wrong.
constexpr int renderFailed = 1, usageError = 2;

// Prints the prefixed message and returns the status, so callers can write `return fail (...)`.
int fail (const juce::String& message, int status = renderFailed)
{
    std::cerr << "murmora-render: " << message << std::endl;
    return status;
}

// The "\r" redraws the same terminal line. For example, 0.5 gives 20 '#', 20 '.' and "50%".
void drawProgress (double fraction)
{
    const int width = 40;
    const int filled = juce::jlimit (0, width, (int) std::lround (fraction * width));
    std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
              << (int) std::lround (fraction * 100.0) << "%" << std::flush;
}

float toDecibels (double level)
{
    // Silence maps to minus infinity instead of calling log10 on zero.
    return level > 0.0 ? (float) (20.0 * std::log10 (level)) : -std::numeric_limits<float>::infinity();
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE's framework initialised for the whole of main, covering the processor and the
    // format classes.
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    if (arguments.isEmpty() || arguments.contains ("--help") || arguments.contains ("-h"))
    {
        std::cout << renderUsage() << std::endl;
        // A bare invocation is a usage error (status 2). An explicit --help or -h succeeds.
        return arguments.isEmpty() ? usageError : 0;
    }

    juce::String error;
    const auto options = parseRenderOptions (arguments, error);
    if (! options)
        return fail (error, usageError);

    // Listing ignores files and exits before any audio work, because parsing skips the
    // input/output check when listing.
    if (options->listPresets)
    {
        for (const auto& line : listRenderPresets())
            std::cout << line << std::endl;
        return 0;
    }

    const auto& input = options->input;
    const auto& output = options->output;

    if (! input.existsAsFile())
        return fail ("input file not found: " + input.getFullPathName());
    // Compares resolved link targets too, so a link to the input counts as the input.
    if (output == input || (output.exists() && output.getLinkedTarget() == input.getLinkedTarget()))
        return fail ("the output would overwrite the input: " + output.getFullPathName());
    if (output.isDirectory())
        return fail ("the output is a folder: " + output.getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
    if (reader == nullptr)
        return fail ("cannot read the input (unreadable or not a supported audio format): " + input.getFullPathName());
    if (reader->sampleRate <= 0.0 || reader->numChannels < 1 || reader->lengthInSamples <= 0)
        return fail ("the input holds no audio: " + input.getFullPathName());

    PavluneAudioProcessor processor;

    // The preset is applied first, so any --set values then override its parameters.
    if (options->presetName.isNotEmpty() && ! applyRenderPreset (processor, options->presetName, error))
        return fail (error);

    for (const auto& [id, value] : options->settings)
        processor.setParameterValue (id, value);

    const double rate = reader->sampleRate;
    const int block = options->blockSize;
    const juce::int64 inputLength = reader->lengthInSamples;

    RenderPlayHead playHead;
    playHead.bpm = options->tempoBpm;
    playHead.playing = options->playing;
    playHead.sampleRate = rate;
    processor.setPlayHead (&playHead);
    // Rate and block size are set before prepareToPlay, matching the order a host uses.
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    // The tail: fixed, or until the output has stayed below -90 dBFS for a
    // while (reversed chunks leave gaps, so one quiet block is not enough).
    const double silenceThreshold = std::pow (10.0, -90.0 / 20.0);
    const auto quietSamplesNeeded = (juce::int64) (rate * 4.5);
    // A fixed --tail sets the exact tail length. Otherwise --max-tail caps a tail that ends on
    // silence.
    const auto maximumTail = (juce::int64) (rate * (options->tailSeconds ? *options->tailSeconds : options->maximumTailSeconds));

    // The render goes to a hidden sibling file that replaces the output only on success, so a
    // failed render leaves any previous output in place.
    auto temporary = output.getSiblingFile ("." + output.getFileName() + ".partial");
    temporary.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = temporary.createOutputStream();
        if (stream == nullptr)
            return fail ("cannot write the output: " + output.getFullPathName());
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        if (writer == nullptr)
            return fail ("cannot write the output: " + output.getFullPathName());
        stream.release(); // the writer owns it now
    }

    juce::AudioBuffer<float> buffer (2, block);
    juce::AudioBuffer<float> readBuffer ((int) reader->numChannels, block);
    juce::MidiBuffer midi;
    // Progress is drawn only for inputs longer than 5 s and only on a terminal.
    const bool showProgress = inputLength > (juce::int64) (rate * 5.0) && MURMORA_STDERR_IS_TERMINAL();

    // The --at changes, each at its own sample: a block that would run past one
    // ends there, so the change lands exactly where it was asked for.
    auto nextChange = options->timedSettings.begin();
    // Converts a change's time to a sample index. For example, 1.5 s at 48000 Hz gives 72000.
    const auto changeSample = [rate] (const RenderOptions::TimedSetting& change)
    {
        return (juce::int64) std::llround (change.seconds * rate);
    };

    juce::int64 position = 0, quietRun = 0, written = 0;
    int lastPercent = -1;
    double peak = 0.0, sumOfSquares = 0.0;
    bool ok = true;

    while (true)
    {
        const bool inInput = position < inputLength;
        const auto tailSoFar = position - inputLength;
        if (! inInput)
        {
            // With --tail 0 this stops at the first tail block, so the output is exactly as long
            // as the input.
            if (tailSoFar >= maximumTail)
                break;
            // Quiet detection ends the tail only when no fixed --tail was given.
            if (! options->tailSeconds && quietRun >= quietSamplesNeeded)
                break;
        }

        // The last input block is trimmed to the input's end, and a tail block to the tail limit.
        // For example, 1000 samples with --block 512 gives blocks of 512 and then 488.
        int n = block;
        if (inInput)
            n = (int) juce::jmin ((juce::int64) block, inputLength - position);
        else
            n = (int) juce::jmin ((juce::int64) block, maximumTail - tailSoFar);

        // Applies every change due at or before this sample. Changes timed after the render ends
        // never apply.
        for (; nextChange != options->timedSettings.end() && changeSample (*nextChange) <= position; ++nextChange)
            processor.setParameterValue (nextChange->id, nextChange->value);
        // Ends the block at the next change, which is always later than position, so n stays at
        // least 1. For example, position 1000 with a change at 1200 gives n = 200.
        if (nextChange != options->timedSettings.end())
            n = (int) juce::jmin ((juce::int64) n, changeSample (*nextChange) - position);

        // Resizing to a shorter block reuses the allocation, and clearing supplies silent input
        // for tail blocks.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        if (inInput)
        {
            readBuffer.setSize ((int) reader->numChannels, n, false, false, true);
            reader->read (&readBuffer, 0, n, position, true, true);
            buffer.copyFrom (0, 0, readBuffer, 0, 0, n);
            // A mono input is copied to both channels because jmin(1, 0) is 0. Input channels past
            // the second are dropped.
            buffer.copyFrom (1, 0, readBuffer, juce::jmin (1, readBuffer.getNumChannels() - 1), 0, n);
        }

        // The play head is moved before processing, so the processor sees this block's start
        // sample and beat.
        playHead.samplePosition = position;
        processor.processBlock (buffer, midi);

        double blockPeak = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const double v = buffer.getSample (ch, i);
                blockPeak = std::max (blockPeak, std::abs (v));
                sumOfSquares += v * v;
            }
        peak = std::max (peak, blockPeak);
        // The run counts only consecutive tail blocks whose peak is below -90 dBFS. Any louder
        // block restarts it.
        quietRun = (! inInput && blockPeak < silenceThreshold) ? quietRun + n : 0;

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
        {
            ok = false;
            break;
        }

        position += n;
        written += n;

        if (showProgress && inInput)
        {
            // The bar is redrawn only when the whole percent changes, not on every block.
            const int percent = (int) (100 * position / inputLength);
            if (percent != lastPercent)
                drawProgress ((double) position / (double) inputLength);
            lastPercent = percent;
        }
    }

    // 50 spaces cover the bar, its brackets and the percentage before the line is cleared.
    if (showProgress)
        std::cerr << "\r" << std::string (50, ' ') << "\r" << std::flush;

    processor.releaseResources();
    ok = ok && writer->flush();
    // Destroying the writer closes the file, which must happen before it is moved over the output.
    writer.reset();

    if (! ok || ! temporary.moveFileTo (output))
    {
        temporary.deleteFile();
        return fail ("cannot write the output: " + output.getFullPathName());
    }

    // RMS over both channels, so the count of samples is written × 2.
    const double rms = written > 0 ? std::sqrt (sumOfSquares / (double) (written * 2)) : 0.0;
    std::cout << output.getFileName() << ": " << juce::String ((double) written / rate, 2) << " s ("
              << written << " frames at " << rate << " Hz), peak " << juce::String (toDecibels (peak), 1)
              << " dBFS, RMS " << juce::String (toDecibels (rms), 1) << " dBFS" << std::endl;
    return 0;
}
