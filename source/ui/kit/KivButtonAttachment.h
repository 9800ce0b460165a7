#pragma once

#include "ui/kit/KivParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A toggle button on one parameter of a tree (on at 0.5 and above), as
    juce::AudioProcessorValueTreeState::ButtonAttachment, through a
    KivParameterAttachment, so a host's automation posts nothing from the audio
    thread. Message thread only; destroyed before its button. */
class KivButtonAttachment : private juce::Button::Listener
{
public:
    KivButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Button& button);
    ~KivButtonAttachment() override;

private:
    void setValue (float newValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    std::unique_ptr<KivParameterAttachment> attachment; // none for an unknown parameter
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (KivButtonAttachment)
};
