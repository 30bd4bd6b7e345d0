// Arbitrary bytes as a host's state block: restored, saved and played.
//
// A refused block changes no parameter and not the selected preset; an
// accepted one comes back byte for byte through save and restore; no
// parameter ever leaves its range, and the next audio block is finite.

#include "FuzzSupport.h"

#include "plugin/StateBlock.h"

#include <algorithm>
#include <climits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    auto& processor = preparedProcessor();

    const auto before = snapshotOf (processor);
    const bool accepted = murmora::readStateBlock (data, (int) std::min (size, (size_t) INT_MAX)).isValid();

    processor.setStateInformation (data, (int) std::min (size, (size_t) INT_MAX));

    if (! accepted)
        require (snapshotOf (processor) == before, "a refused block changed the state");

    requireParametersInRange (processor);

    juce::MemoryBlock saved, savedAgain;
    processor.getStateInformation (saved);
    const auto afterRestore = snapshotOf (processor);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    processor.getStateInformation (savedAgain);
    require (saved == savedAgain, "a saved block did not come back byte for byte");
    require (snapshotOf (processor) == afterRestore, "restoring a saved block changed the state");

    requireFiniteAudio (processor);
    return 0;
}
