#include "TestUserHome.h"

#include "presets/PresetLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if ! defined (_WIN32)
 #include <unistd.h>
#endif

namespace
{
// Set up during static initialisation, before main() and before anything can
// ask the framework for the application-data folder (on Linux it is derived
// from HOME each time it is asked for).
struct PrivateHome
{
    std::string path;

    PrivateHome()
    {
       #if ! defined (_WIN32)
        const char* temp = std::getenv ("TMPDIR");
        std::string pattern = std::string (temp != nullptr && *temp != 0 ? temp : "/tmp") + "/murmora-test-home-XXXXXX";

        // The per-user application data lives under XDG_CONFIG_HOME when that is set.
        if (mkdtemp (pattern.data()) == nullptr || setenv ("HOME", pattern.c_str(), 1) != 0
            || setenv ("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1) != 0)
        {
            std::fputs ("cannot make a private HOME for the tests\n", stderr);
            std::abort();
        }

        path = pattern;
       #endif
    }

    ~PrivateHome()
    {
        if (! path.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all (path, ignored);
        }
    }
};

PrivateHome privateHome;
} // namespace

const char* privateTestHome()
{
    return privateHome.path.c_str();
}

juce::File emptiedUserPresetFolder()
{
    const juce::File home (juce::String::fromUTF8 (privateTestHome()));
    const auto folder = murmora::getUserPresetFolder();

    if (home == juce::File() || ! folder.isAChildOf (home))
        return {};

    folder.getParentDirectory().getParentDirectory().deleteRecursively();
    return folder;
}
