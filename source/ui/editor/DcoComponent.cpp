#include "DcoComponent.h"

#include "IKivEditorProcessor.h"
#include "core/Params.h"
#include "core/ParamIds.h"
#include "core/Params.h"
#include "PanelControls.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivColourUtils.h"
#include "ui/kit/KivDisplay.h"

DcoComponent::DcoComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    auto& tree = *core.getParams().treeState;
    auto bind = [&] (auto& widget, auto& attachment, const juce::String& id)
    {
        widget->setComponentID (id);
        addAndMakeVisible (*widget);
        attachment = std::make_unique<KivSliderAttachment> (display, tree, id, *widget);
    };

    dco1Range = std::make_unique<ImageSlider>();
    bind (dco1Range, dco1RangeAttachment, paramDco1Range);
    dco1Waveform = std::make_unique<WaveformSlider> (4);
    bind (dco1Waveform, dco1WaveformAttachment, paramDco1Waveform);
    dco1Tune = std::make_unique<KivKnobComponent> (false);
    bind (dco1Tune, dco1TuneAttachment, paramDco1Tune);
    dco1Lfo = std::make_unique<ImageSlider>();
    bind (dco1Lfo, dco1LfoAttachment, paramDco1Lfo);
    dco1Env = std::make_unique<ImageSlider>();
    bind (dco1Env, dco1EnvAttachment, paramDco1Env);
    dco2Range = std::make_unique<ImageSlider>();
    bind (dco2Range, dco2RangeAttachment, paramDco2Range);
    dco2Waveform = std::make_unique<WaveformSlider> (4);
    bind (dco2Waveform, dco2WaveformAttachment, paramDco2Waveform);
    dco2CrossMod = std::make_unique<ImageSlider>();
    bind (dco2CrossMod, dco2CrossModAttachment, paramDco2CrossMod);
    dco2Tune = std::make_unique<KivKnobComponent> (false);
    bind (dco2Tune, dco2TuneAttachment, paramDco2Tune);
    dco2FineTune = std::make_unique<KivKnobComponent> (false);
    bind (dco2FineTune, dco2FineTuneAttachment, paramDco2FineTune);
    dco2Lfo = std::make_unique<ImageSlider>();
    bind (dco2Lfo, dco2LfoAttachment, paramDco2Lfo);
    dco2Env = std::make_unique<ImageSlider>();
    bind (dco2Env, dco2EnvAttachment, paramDco2Env);
    envMode = std::make_unique<EnvChooserSlider> (4);
    bind (envMode, envModeAttachment, paramDcoEnvMode);
    envMode->onValueChange = [this] { updateEnvelopeColours(); };
    updateEnvelopeColours();
    dynamics = std::make_unique<ImageSlider>();
    bind (dynamics, dynamicsAttachment, paramDcoDynamics);
}

DcoComponent::~DcoComponent() = default;

void DcoComponent::updateEnvelopeColours()
{
    const auto mode = (int) envMode->getValue();
    dco2Env->updateColorForEnvelopeSlider (mode);
    dco1Env->updateColorForEnvelopeSlider (mode);
}

void DcoComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    const auto accent = KivColourUtils::accent (panel);
    PanelControls::setAccent ({ dco1Range.get(), (ImageSlider*) dco1Waveform.get(), dco1Lfo.get(), dco1Env.get(), dco2Range.get(),
                         (ImageSlider*) dco2Waveform.get(), dco2CrossMod.get(), dco2Lfo.get(), dco2Env.get(),
                         (ImageSlider*) envMode.get(), dynamics.get() }, accent);
    updateEnvelopeColours();
    repaint();
}

void DcoComponent::resized()
{
    dco1Range->setBounds (40, 80, 48, 140);
    dco1Waveform->setBounds (dco1Range->getX() + 68, dco1Range->getY() + 8, 48, 140);
    dco1Tune->setBounds (dco1Waveform->getRight() + 10, dco1Range->getY() + 40, 90, 90);
    dco2Range->setBounds (dco1Tune->getRight() + 50, 80, 48, 140);
    dco2Waveform->setBounds (dco2Range->getX() + 68, dco2Range->getY() + 8, 48, 140);
    dco2CrossMod->setBounds (dco2Waveform->getX() + 68, dco2Waveform->getY() - 8, 48, 140);
    dco2Tune->setBounds (dco2CrossMod->getRight() + 20, dco1Tune->getY(), 90, 90);
    dco2FineTune->setBounds (dco2Tune->getRight(), dco1Tune->getY(), 90, 90);
    dco1Lfo->setBounds (dco2FineTune->getRight() + 50, 80, 48, 140);
    dco2Lfo->setBounds (dco1Lfo->getRight(), 80, 48, 140);
    dco1Env->setBounds (dco2Lfo->getRight() + 30, 80, 48, 140);
    dco2Env->setBounds (dco1Env->getRight(), 80, 48, 140);
    envMode->setBounds (dco2Env->getRight() + 20, 88, 48, 140);
    dynamics->setBounds (envMode->getX() + 68, envMode->getY() - 8, 48, 140);
}

void DcoComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    GraphicHelper::drawScale4 (g, *dco1Range, *dco1Range, "16'", "8'", "4'", "2'", c);
    GraphicHelper::drawScale4 (g, *dco2Range, *dco2Range, "16'", "8'", "4'", "2'", c);
    GraphicHelper::drawScale4 (g, *dco2CrossMod, *dco2CrossMod, "OFF'", "1", "2", "3", c);
    GraphicHelper::drawScale (g, *dco1Lfo, *dco2Lfo, "10", "5", "0", c);
    GraphicHelper::drawScale (g, *dco1Env, *dco2Env, "10", "5", "0", c);
    GraphicHelper::drawTitleKnobGroup (g, *dco1Env, *dynamics, 40, "ENV", c, -8, 0);
    GraphicHelper::drawTitleKnobGroup (g, *dco1Lfo, *dco2Lfo, 40, "LFO", c, -8, 0);
    GraphicHelper::drawScale4 (g, *dynamics, *dynamics, "OFF'", "1", "2", "3", c);
    GraphicHelper::drawTitleTop (g, *dco1Tune, "TUNE", c, 40);
    GraphicHelper::drawTitleTop (g, *dco2Tune, "TUNE", c, 40);
    GraphicHelper::drawTitleTop (g, *dco2FineTune, "FINE", c, 40);
    GraphicHelper::drawScale (g, *dco1Tune, c, 12, "-12", "+12", 8);
    GraphicHelper::drawScale (g, *dco2FineTune, c, 12, "-1", "+1", 8);
    GraphicHelper::drawScale (g, *dco2Tune, c, 12, "-12", "+12", 8);
    GraphicHelper::drawTitleTop (g, *dco1Range, "RANGE", c, 0);
    GraphicHelper::drawTitleTop (g, *dco2Range, "RANGE", c, 0);
    GraphicHelper::drawTitleTop (g, *dco1Lfo, "DCO1", c, 0);
    GraphicHelper::drawTitleTop (g, *dco2Lfo, "DCO2", c, 0);
    GraphicHelper::drawTitleTop (g, *dco1Env, "DCO1", c, 0);
    GraphicHelper::drawTitleTop (g, *dco2Env, "DCO2", c, 0);
    GraphicHelper::drawTitleTop (g, *dco2CrossMod, "X-MOD", c, 0);
    GraphicHelper::drawTitleTop (g, *dynamics, "DYN", c, 0);
}
