#pragma once

#include "ProcessorFixture.h"
#include "TestUserHome.h"

#include "presets/PresetLibrary.h"

// A processor and the user preset folder, which starts out missing in every
// test and lives inside the test program's private HOME. A test never runs
// against any other folder: it fails instead.
class PresetTest : public ProcessorTest
{
protected:
    juce::File folder;

    void SetUp() override
    {
        folder = emptiedUserPresetFolder();

        ASSERT_NE (folder, juce::File()) << "the user preset folder is not inside a private test folder: "
                                         << murmora::getUserPresetFolder().getFullPathName();
    }

    // A file in the preset folder with exactly this text.
    juce::File writeFile (const juce::String& fileName, const juce::String& text) const
    {
        folder.createDirectory();
        auto file = folder.getChildFile (fileName);
        file.replaceWithText (text);
        return file;
    }

    juce::StringArray listedNames() const
    {
        juce::StringArray names;
        for (const auto& file : murmora::listUserPresetFiles (folder))
            names.add (murmora::userPresetName (file));
        return names;
    }

    // Every entry in the folder, hidden ones included.
    juce::StringArray folderContents() const
    {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    void expectValues (const std::map<juce::String, float>& expected) const
    {
        for (const auto& [id, v] : expected)
            EXPECT_NEAR (value (id.toRawUTF8()), v, 0.001f) << id;
    }
};

inline const juce::String xmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// A preset file's text with the given PARAM entries under the given root.
inline juce::String presetText (const std::map<juce::String, float>& values, const juce::String& root = "PARAMETERS")
{
    juce::String text = xmlDeclaration + "\n<" + root + ">\n";
    for (const auto& [id, v] : values)
        text << "  <PARAM id=\"" << id << "\" value=\"" << v << "\"/>\n";
    return text + "</" + root + ">\n";
}
