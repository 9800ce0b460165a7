#include "GalleryComponent.h"

#include "engine/SynthEngine.h"

#include <cmath>

GalleryComponent::GalleryComponent()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    setLookAndFeel (&lookAndFeel);
    lookAndFeel.setColour (KivLookAndFeelBase::backgroundColourId, juce::Colour (schemeBackground));
    lookAndFeel.setColour (KivLookAndFeelBase::textColourId, juce::Colour (schemeText));
    lookAndFeel.setColour (KivLookAndFeelBase::env1ColourId, juce::Colour (schemeEnv1));
    lookAndFeel.setColour (KivLookAndFeelBase::env2ColourId, juce::Colour (schemeEnv2));

    core = std::make_unique<KivCore>();

    display = std::make_unique<KivDisplay> (*core);
    display->textColour = juce::Colour (schemeLcdText);
    display->screenColour = juce::Colour (schemeLcdBack);
    display->surroundColour = juce::Colour (schemeBackground);
    addAndMakeVisible (*display);

    scope = std::make_unique<KivDisplayScopeComponent> (core->synthEngine->paramHelper.scopeFifo.get());
    scope->traceColour = juce::Colour (schemeLcdText);
    scope->backgroundColour = juce::Colour (schemeLcdBack);
    addAndMakeVisible (*scope);

    meter = std::make_unique<KivMeterComponent>();
    addAndMakeVisible (*meter);

    plainSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    plainSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (plainSlider);
    plainAttachment = std::make_unique<KivSliderAttachment> (*display, *core->params->treeState, paramVcfCutoff, plainSlider);

    setSize (width, height);
}

GalleryComponent::~GalleryComponent()
{
    plainAttachment.reset();
    setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void GalleryComponent::prepareScene()
{
    core->params->setProgramName ("GALLERY PRESET");
    plainAttachment->showSliderValue (&plainSlider);
    display->refreshNow();

    // A sine whose period does not divide the ring, so that only the trigger
    // makes the trace end at a rising crossing.
    std::vector<float> sine (999);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.2f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 90.0f);
    // Written here as the audio thread would at the end of a block.
    core->synthEngine->paramHelper.scopeFifo->write (sine.data(), (int) sine.size());
    scope->tick();

    meter->leftLevel = meterLeft;
    meter->rightLevel = meterRight;
    meter->repaint();
}

void GalleryComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (schemeBackground));
}

void GalleryComponent::resized()
{
    display->setBounds (20, 20, 470, 60);
    scope->setBounds (display->getX() + 32, display->getY() + 8, 140, display->getHeight() - 16);
    meter->setBounds (520, 20, 200, 16);
    plainSlider.setBounds (520, 50, 200, 24);
}
