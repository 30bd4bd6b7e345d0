/*
 * Checks the processor's parameters against the shared parameter table: count, order, IDs, names,
 * version hints, defaults and automation. Further tests cover display text, range skew, snapping
 * and clamping of set values, the all-or-nothing selected-preset record and the accepted bus
 * layouts. Each TEST_F works on the ProcessorTest fixture's processor.
 */
#include "ProcessorFixture.h"

using ParameterTests = ProcessorTest;

TEST_F (ParameterTests, LayoutHasSeventeenParametersInTableOrderWithDefaults)
{
    const auto& parameters = processor.getParameters();
    // ASSERT ends the test here, so the loop below never indexes past the parameter list.
    ASSERT_EQ (parameters.size(), murmora::numParameters);

    for (int i = 0; i < murmora::numParameters; ++i)
    {
        const auto& spec = murmora::parameterSpecs[(size_t) i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), juce::String (spec.id));
        EXPECT_EQ (ranged->getName (100), juce::String (spec.name));
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_FLOAT_EQ (value (spec.id), spec.defaultValue) << spec.id;
        EXPECT_TRUE (ranged->isAutomatable());
    }
}

TEST_F (ParameterTests, DisplayTextsFollowTheStep)
{
    auto textOf = [this] (const char* id) {
        auto* p = processor.parameterTree.getParameter (id);
        return p->getText (p->getValue(), 100);
    };
    EXPECT_EQ (textOf ("time"), "500.0");
    EXPECT_EQ (textOf ("feedback"), "35.00");
    EXPECT_EQ (textOf ("fade"), "40.0");
    EXPECT_EQ (textOf ("division"), "1/8");
    EXPECT_EQ (textOf ("freeze"), "Off");

    auto* time = processor.parameterTree.getParameter ("time");
    // TIME runs from 50 to 4000, as the clamp cases below show. A linear midpoint would be 2025,
    // so 595.1 at 0.5 shows the range is skewed toward short times, and 500 ms sits at 0.4675.
    EXPECT_NEAR (time->convertFrom0to1 (0.5f), 595.1f, 0.1f);
    EXPECT_NEAR (time->convertTo0to1 (500.0f), 0.4675f, 0.0001f);
    auto* fade = processor.parameterTree.getParameter ("fade");
    // FADE is skewed as well: halfway along its normalised range it reads about 55.1.
    EXPECT_NEAR (fade->convertFrom0to1 (0.5f), 55.1f, 0.1f);
}

TEST_F (ParameterTests, SetParameterValueSnapsAndClamps)
{
    struct Case { const char* id; float set; float expected; };
    // Each case sets a real value and expects the stored result. Values outside the range go to
    // the nearest end, and values between steps snap (500.04 to 500.0, 70.7107 to 70.71, division
    // 2.4 to 2). Switches round at the half (0.3 off, 0.7 on).
    const Case cases[] {
        { "time", 10.0f, 50.0f },
        { "time", 5000.0f, 4000.0f },
        { "time", 500.04f, 500.0f },
        { "output", 10.0f, 6.0f },
        { "output", -80.0f, -60.0f },
        { "division", 2.4f, 2.0f },
        { "division", 7.0f, 5.0f },
        { "freeze", 0.3f, 0.0f },
        { "freeze", 0.7f, 1.0f },
        { "octaveBlend", 70.7107f, 70.71f },
        { "octaveNormal", -0.000004f, 0.0f },
    };

    for (const auto& c : cases)
    {
        processor.setParameterValue (c.id, c.set);
        // The cases run in sequence on one processor, and each one checks only the value it set.
        EXPECT_NEAR (value (c.id), c.expected, 1.0e-3f) << c.id << " set to " << c.set;
    }
}

TEST_F (ParameterTests, UnknownIdChangesNothing)
{
    const auto before = allValues();
    processor.setParameterValue ("nonsense", 3.0f);
    processor.setParameterValue ("Time", 3.0f); // IDs are case-sensitive
    // The whole snapshot of values is compared, so a change caused by either unknown ID would show
    // here.
    EXPECT_EQ (allValues(), before);
}

TEST_F (ParameterTests, SelectedPresetRecordIsAllOrNothing)
{
    struct Case { const char* kind; const char* name; const char* expectedKind; const char* expectedName; };
    // An invalid pair clears the selection instead of keeping the earlier one. A factory record
    // needs a name, and only the exact lower-case kinds user and factory are accepted.
    const Case cases[] {
        { "user", "My Take", "user", "My Take" },
        { "factory", "Vocal Flip", "factory", "Vocal Flip" },
        { "factory", "", "", "" },
        { "Factory", "Vocal Flip", "", "" },
        { "other", "x", "", "" },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a valid user selection, so an empty result proves that the new
        // call cleared it.
        processor.setSelectedPreset ("user", "previous");
        processor.setSelectedPreset (c.kind, c.name);
        const auto selected = processor.getSelectedPreset();
        EXPECT_EQ (selected.kind, c.expectedKind) << c.kind << "/" << c.name;
        EXPECT_EQ (selected.name, c.expectedName) << c.kind << "/" << c.name;
    }

    processor.clearSelectedPreset();
    EXPECT_TRUE (processor.getSelectedPreset().kind.isEmpty());
}

TEST_F (ParameterTests, OnlyStereoInAndOutIsAccepted)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();

    auto layout = [] (juce::Array<juce::AudioChannelSet> in, juce::Array<juce::AudioChannelSet> out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses = in;
        l.outputBuses = out;
        return l;
    };

    // Only one stereo input with one stereo output passes. Mono on either side, a disabled or
    // absent input bus, and 5.1 are all refused.
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout ({ stereo }, { stereo })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout ({ mono }, { mono })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout ({ mono }, { stereo })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout ({ stereo }, { mono })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout ({ juce::AudioChannelSet::disabled() }, { stereo })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout ({}, { stereo })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout ({ juce::AudioChannelSet::create5point1() }, { stereo })));
    EXPECT_EQ (processor.getTailLengthSeconds(), 30.0);
}

// The engine's own defaults are the table's, index for index.
TEST (EngineParameterTable, EngineDefaultsEqualTheTable)
{
    // The engine's defaults must match the table, so casting table position i to ParameterIndex
    // must pick the same parameter.
    const murmora::EngineParameters defaults;
    ASSERT_EQ ((int) defaults.values.size(), murmora::numParameters);

    for (int i = 0; i < murmora::numParameters; ++i)
    {
        const auto index = static_cast<murmora::ParameterIndex> (i);
        EXPECT_EQ (defaults[index], murmora::specOf (index).defaultValue) << murmora::idOf (index);
    }
}
