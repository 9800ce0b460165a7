#include "KivSliderAttachment.h"

KivSliderAttachment::KivSliderAttachment (KivDisplayParemterChangedCallback& displayToUse,
                                          juce::AudioProcessorValueTreeState& tree,
                                          juce::String id, juce::Slider& sliderToUse)
    : juce::AudioProcessorValueTreeState::SliderAttachment (tree, id, sliderToUse),
      parameterId (std::move (id)),
      display (displayToUse),
      slider (sliderToUse)
{
    // A slider without the display interface still gets its parameter binding;
    // it just cannot report hover.
    if (auto* reporter = dynamic_cast<KivSetOnDisplay*> (&slider))
        reporter->setOnDisplay (this);

    slider.addListener (this);
}

KivSliderAttachment::~KivSliderAttachment()
{
    slider.removeListener (this);

    if (auto* reporter = dynamic_cast<KivSetOnDisplay*> (&slider))
        reporter->setOnDisplay (nullptr);
}

void KivSliderAttachment::sliderValueChanged (juce::Slider*)
{
    display.showParameterValueIfActive (parameterId, (float) slider.getValue());
}

void KivSliderAttachment::showSliderValue (juce::Slider*)
{
    display.showParameterValue (parameterId, (float) slider.getValue());
}
