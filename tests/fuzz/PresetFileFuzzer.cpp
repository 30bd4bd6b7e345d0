// Arbitrary bytes as a user preset file's content, as the preset reader gets
// them from disk.
//
// A refused file changes no parameter and not the selected preset; an accepted
// one selects ("user", its name), saves as a preset that loads back to the
// same values, and leaves every parameter in its range.

#include "FuzzSupport.h"

#include "presets/PresetLibrary.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    auto& processor = preparedProcessor();

    const auto before = snapshotOf (processor);
    const bool accepted = murmora::applyUserPresetText (processor, data, size, "Fuzzed");

    if (! accepted)
    {
        require (snapshotOf (processor) == before, "a refused preset changed the state");
        return 0;
    }

    requireParametersInRange (processor);
    const auto afterLoad = snapshotOf (processor);
    require (afterLoad.kind == "user" && afterLoad.name == "Fuzzed", "an applied preset is not the selection");

    // What saving this preset would write loads back to the same values.
    const auto xml = processor.parameterTree.copyState().createXml();
    require (xml != nullptr, "the parameter tree has no XML form");
    const auto text = xml->toString().toStdString();
    require (murmora::applyUserPresetText (processor, text.data(), text.size(), "Fuzzed"), "a saved preset was refused");
    require (snapshotOf (processor) == afterLoad, "a saved preset loaded back differently");

    requireFiniteAudio (processor);
    return 0;
}
