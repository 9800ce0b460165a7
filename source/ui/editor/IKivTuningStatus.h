#pragma once

#include <juce_core/juce_core.h>

/** What the editor's status line says of the tuning, read on the message
    thread: the MTS switch, the MTS master and its scale, and the name of the
    tuning table. */
class IKivTuningStatus
{
public:
    virtual ~IKivTuningStatus() = default;

    virtual bool isMtsEnabled() const = 0;
    virtual bool hasMtsMaster() const = 0;
    /** The master's scale; empty without a master. */
    virtual juce::String getMtsScaleName() const = 0;
    virtual juce::String getTuningName() const = 0;
};
