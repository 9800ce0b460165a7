#pragma once

#include "ui/kit/KivParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A combo box on one parameter of a tree (its items spread evenly over the
    parameter's range), as juce::AudioProcessorValueTreeState::ComboBoxAttachment,
    through a KivParameterAttachment, so a host's automation posts nothing from
    the audio thread. Message thread only; destroyed before its box. */
class KivComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    KivComboBoxAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::ComboBox& comboBox);
    ~KivComboBoxAttachment() override;

private:
    void setValue (float newValue);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<KivParameterAttachment> attachment; // none for an unknown parameter
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (KivComboBoxAttachment)
};
