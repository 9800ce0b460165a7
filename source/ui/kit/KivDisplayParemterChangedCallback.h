#pragma once

#include <juce_core/juce_core.h>

/** Implemented by the value display: shows a text directly, makes a
    parameter the displayed one, or refreshes it when it is the displayed one. */
class KivDisplayParemterChangedCallback
{
public:
    virtual ~KivDisplayParemterChangedCallback() = default;
    virtual void showParameterValue (juce::String name, juce::String text) = 0;
    virtual void showParameterValue (juce::String parameterId, float value) = 0;
    virtual void showParameterValueIfActive (juce::String parameterId, float value) = 0;
};
