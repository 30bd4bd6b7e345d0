// Arbitrary bytes as a host's state block: restored, saved and played.
//
// A refused block changes no parameter and not the selected preset (the saved
// state stays the same to the byte); an accepted one comes back byte for byte
// through save and restore; no parameter ever leaves its range, and the next
// audio block is finite.

#include "FuzzSupport.h"

#include "plugin/ParameterStateText.h"
#include "plugin/StateBlock.h"

#include <algorithm>
#include <climits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    auto& processor = preparedProcessor();

    // What the processor saved after the previous input.
    static juce::MemoryBlock lastSaved;
    if (lastSaved.isEmpty())
        processor.getStateInformation (lastSaved);

    const auto before = snapshotOf (processor);
    const int sizeInBytes = (int) std::min (size, (size_t) INT_MAX);
    const auto text = murmora::readStateBlockText (data, sizeInBytes);
    const bool accepted = murmora::readParameterStateText (text.data(), text.size(), murmora::SelectionAttributes::keep).isValid();

    processor.setStateInformation (data, sizeInBytes);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    if (! accepted)
    {
        require (snapshotOf (processor) == before, "a refused block changed the state");
        require (saved == lastSaved, "a refused block changed the saved state");
        return 0;
    }

    requireParametersInRange (processor);

    juce::MemoryBlock savedAgain;
    const auto afterRestore = snapshotOf (processor);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    processor.getStateInformation (savedAgain);
    require (saved == savedAgain, "a saved block did not come back byte for byte");
    require (snapshotOf (processor) == afterRestore, "restoring a saved block changed the state");
    lastSaved = saved;

    requireFiniteAudio (processor);
    return 0;
}
