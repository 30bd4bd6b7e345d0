/*
 * Turns the renderer's arguments into a RenderOptions value or a one-line error. The loop walks
 * the arguments in order: flags that take a value consume the next argument, numeric flags are
 * checked against a range table, and --set/--at pairs are checked against the parameter table.
 * After the loop, timed changes are sorted and exactly two positional paths are required, unless
 * only listing presets. For flags given more than once, the last numeric value wins, while
 * settings accumulate in order.
 */
#include "RenderOptions.h"

#include "engine/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace
{
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Only digits, signs, points and exponents may appear, so text such as "12ms" is rejected
    // rather than read as 12.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;
    return trimmed.getDoubleValue();
}

// The numeric options and the values each accepts.
struct NumericOption
{
    const char* flag;
    double minimum;
    // An excluded minimum makes --tempo 0 invalid while --tempo 0.5 passes.
    bool minimumIncluded;
    double maximum;
    // Whole-number options reject fractions, so --block 2.5 fails.
    bool wholeNumber;
    const char* rangeText;

    bool accepts (double v) const
    {
        return (minimumIncluded ? v >= minimum : v > minimum) && v <= maximum
            && (! wholeNumber || v == std::floor (v));
    }
};

const NumericOption numericOptions[] {
    { "--block", 1.0, true, 65536.0, true, "a whole number from 1 to 65536" },
    { "--tempo", 0.0, false, 1000.0, false, "above 0 and at most 1000 BPM" },
    { "--tail", 0.0, true, 600.0, false, "from 0 to 600 seconds" },
    { "--max-tail", 0.0, true, 600.0, false, "from 0 to 600 seconds" },
};

// Returns null for every flag outside the numeric table, which sends the caller on to the other
// branches.
const NumericOption* findNumericOption (const juce::String& flag)
{
    for (const auto& option : numericOptions)
        if (flag == option.flag)
            return &option;
    return nullptr;
}

// IDs match exactly, including letter case.
const murmora::ParameterSpec* findSpec (const juce::String& id)
{
    for (const auto& spec : murmora::parameterSpecs)
        if (id == spec.id)
            return &spec;
    return nullptr;
}

// "ID=VALUE" of --set and --at: a known parameter and a value in its range.
std::optional<std::pair<juce::String, float>> parseSetting (const juce::String& flag, const juce::String& text, juce::String& error)
{
    if (! text.containsChar ('='))
    {
        error = flag + " expects ID=VALUE, got '" + text + "'";
        return std::nullopt;
    }
    // The ID is trimmed here. The value keeps its spaces until parseNumber trims it, so "time = 5"
    // gives "time" and 5.
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false);
    const auto* spec = findSpec (id);
    if (spec == nullptr)
    {
        error = "unknown parameter ID '" + id + "'";
        return std::nullopt;
    }
    const auto number = parseNumber (valueText);
    // Both range ends are inclusive, taken from the parameter's own spec.
    if (! number || *number < spec->minimum || *number > spec->maximum)
    {
        error = "value '" + valueText + "' for " + id + " is outside " + juce::String (spec->minimum) + " to " + juce::String (spec->maximum);
        return std::nullopt;
    }
    return std::make_pair (id, (float) *number);
}
} // namespace

juce::String renderUsage()
{
    return "usage: murmora-render INPUT OUTPUT.wav [--block N] [--tempo BPM] [--playing|--stopped] [--tail SECONDS]\n"
           "                      [--max-tail SECONDS] [--set ID=VALUE]... [--at SECONDS ID=VALUE]... [--preset NAME]\n"
           "       murmora-render --list-presets";
}

std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& arguments, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    // Advances i past the value, so the main loop does not treat the value as an argument of its
    // own.
    auto needValue = [&] (int& i, const juce::String& flag) -> std::optional<juce::String> {
        if (i + 1 >= arguments.size())
        {
            error = flag + " needs a value";
            return std::nullopt;
        }
        return arguments[++i];
    };

    // The ID=VALUE that follows --set, or --at's time.
    auto needSetting = [&] (int& i, const juce::String& flag) -> std::optional<std::pair<juce::String, float>> {
        const auto text = needValue (i, flag);
        return text ? parseSetting (flag, *text, error) : std::nullopt;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];

        if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--stopped")
            options.playing = false;
        else if (arg == "--playing")
            options.playing = true;
        else if (const auto* limit = findNumericOption (arg))
        {
            const auto text = needValue (i, arg);
            if (! text)
                return std::nullopt;
            const auto number = parseNumber (*text);
            if (! number)
            {
                error = arg + " expects a number, got '" + *text + "'";
                return std::nullopt;
            }
            if (! limit->accepts (*number))
            {
                error = arg + " must be " + limit->rangeText;
                return std::nullopt;
            }

            // The range check already passed. Any flag not matched here is --max-tail, the fourth
            // table entry.
            if (arg == "--block")
                options.blockSize = (int) *number;
            else if (arg == "--tempo")
                options.tempoBpm = *number;
            else if (arg == "--tail")
                options.tailSeconds = *number;
            else
                options.maximumTailSeconds = *number;
        }
        else if (arg == "--set")
        {
            const auto setting = needSetting (i, arg);
            if (! setting)
                return std::nullopt;
            options.settings.push_back (*setting);
        }
        else if (arg == "--at")
        {
            const auto secondsText = needValue (i, arg);
            if (! secondsText)
                return std::nullopt;
            const auto seconds = parseNumber (*secondsText);
            // --at's time must lie between 0 and 3600 seconds, both ends included.
            if (! seconds || *seconds < 0.0 || *seconds > 3600.0)
            {
                error = "--at expects a time from 0 to 3600 seconds, got '" + *secondsText + "'";
                return std::nullopt;
            }
            const auto setting = needSetting (i, arg);
            if (! setting)
                return std::nullopt;
            // Stored unsorted, in the order given; the sort comes after the loop.
            options.timedSettings.push_back ({ *seconds, setting->first, setting->second });
        }
        else if (arg == "--preset")
        {
            const auto text = needValue (i, arg);
            if (! text)
                return std::nullopt;
            options.presetName = *text;
        }
        else if (arg.startsWith ("--"))
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
            positional.add (arg);
    }

    // Listing needs no files, so the positional count is not checked.
    if (options.listPresets)
        return options;

    // Changes at the same moment keep the order they were given in.
    std::stable_sort (options.timedSettings.begin(), options.timedSettings.end(),
                      [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });

    // Exactly one input and one output. A missing or extra path fails here.
    if (positional.size() != 2)
    {
        error = "expected an input file and an output file";
        return std::nullopt;
    }

    // Relative paths resolve against the working directory.
    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return options;
}
