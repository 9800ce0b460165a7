#pragma once

/** A processor that can say whether a host state it was handed was applied.
    JUCE's setStateInformation returns nothing, so a format layer that can
    answer the host (our CLAP adapter, the patched VST3 wrapper) asks through
    this instead, and the host learns of a state that was refused. */
class IKivStateApplier
{
public:
    virtual ~IKivStateApplier() = default;

    /** Does what setStateInformation does; true when the state was applied,
        false when it was refused or held no program. */
    virtual bool applyStateInformation (const void* data, int sizeInBytes) = 0;
};
