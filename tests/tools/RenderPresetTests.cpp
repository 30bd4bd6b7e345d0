/*
 * Tests for the renderer's preset helpers, run against the preset fixture's folder and processor:
 * the listing must show every factory name before the user files, and applying by name must find
 * factory and user presets in any letter case. It must also fail with a single-line message and
 * leave the target processor untouched when the name is unknown or the file is unreadable.
 */
#include "PresetFixture.h"

#include "RenderPresets.h"

TEST_F (PresetTest, RendererListsFactoryThenUserPresets)
{
    auto lines = listRenderPresets();
    ASSERT_EQ (lines.size(), murmora::numFactoryPresets);
    EXPECT_EQ (lines[0], "factory: Clean Backspin");
    EXPECT_EQ (lines[28], "factory: Crooked Family");
    // Listing alone must not create the user preset folder.
    EXPECT_FALSE (folder.exists()) << "listing leaves no folder behind";

    writeFile ("Take 10.murmorapreset", "x");
    writeFile ("Take 2.murmorapreset", "x");
    lines = listRenderPresets();
    ASSERT_EQ (lines.size(), murmora::numFactoryPresets + 2);
    // User entries start at index 29, right after the factory rows, and the test expects "Take 2"
    // before "Take 10", so numbers in names must compare by value rather than character by
    // character.
    EXPECT_EQ (lines[29], "user: Take 2");
    EXPECT_EQ (lines[30], "user: Take 10");
}

TEST_F (PresetTest, RendererAppliesPresetsByName)
{
    processor.setParameterValue ("time", 1234.0f);
    ASSERT_EQ (murmora::saveUserPreset (processor, "My Take", folder).outcome, murmora::SaveOutcome::saved);
    writeFile ("Broken.murmorapreset", "not xml");

    // Each row gives a name, whether applying it should succeed, the "time" value then expected,
    // and the start of the expected error.
    const struct { const char* name; bool ok; float time; const char* error; } cases[] = {
        { "Sick Tape",  true,  920.0f,  "" },
        { "sick tape",  true,  920.0f,  "" },
        { "My Take",    true,  1234.0f, "" },
        { "my take",    true,  1234.0f, "" },
        { "Nope",       false, 0.0f,    "unknown preset 'Nope' (see --list-presets)" },
        { "Broken",     false, 0.0f,    "cannot read user preset 'Broken'" },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per case, so a preset applied in one case cannot leak into the next.
        PavluneAudioProcessor target;
        // 50 is a marker value: a failed apply must leave it exactly as it was.
        target.setParameterValue ("time", 50.0f);
        juce::String error;
        EXPECT_EQ (applyRenderPreset (target, c.name, error), c.ok) << c.name;

        if (c.ok)
            EXPECT_NEAR (target.parameterTree.getRawParameterValue ("time")->load(), c.time, 0.01f) << c.name;
        else
        {
            // The user-file error goes on with the file's path, so only its start is compared.
            EXPECT_TRUE (error.startsWith (c.error)) << error;
            EXPECT_FALSE (error.containsAnyOf ("\r\n")) << "one line";
            EXPECT_NEAR (target.parameterTree.getRawParameterValue ("time")->load(), 50.0f, 0.01f) << c.name;
        }
    }
}
