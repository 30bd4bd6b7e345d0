/*
 * Gives each gtest test its own freshly constructed processor and reads plain parameter values
 * through the tree's raw atomics.
 */
#pragma once

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"

// A processor and quick access to its plain parameter values.
class ProcessorTest : public ::testing::Test
{
protected:
    PavluneAudioProcessor processor;

    float value (const char* id) const
    {
        // The id must name a parameter in the tree, because the returned pointer is dereferenced
        // without a check.
        return processor.parameterTree.getRawParameterValue (id)->load();
    }

    std::map<juce::String, float> allValues() const
    {
        std::map<juce::String, float> values;
        for (const auto& spec : murmora::parameterSpecs)
            values[spec.id] = value (spec.id);
        return values;
    }
};
