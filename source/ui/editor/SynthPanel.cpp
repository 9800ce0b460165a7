/*
 * Holds the panel and text colours shared by the synth panels. applyColours gives each directly
 * owned ImageSlider the panel's accent and then reapplies the envelope-mode colour. That colour is
 * applied last, so it wins over the accent on the faders that follow the mode.
 */
#include "ui/editor/SynthPanel.h"

#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivColourUtils.h"
#include "ui/kit/EnvChooserSlider.h"

SynthPanel::SynthPanel() = default;

SynthPanel::~SynthPanel() = default;

void SynthPanel::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;

    const auto accent = KivColourUtils::accent (panel);
    // Only direct children are checked; faders nested deeper keep their accent.
    for (auto* child : getChildren())
        if (auto* fader = dynamic_cast<ImageSlider*> (child))
        {
            fader->accentColour = accent;
            fader->repaint();
        }

    updateEnvelopeColours();
    repaint();
}

void SynthPanel::followEnvelopeMode (EnvChooserSlider& mode, std::initializer_list<ImageSlider*> faders)
{
    envelopeMode = &mode;
    envelopeFaders = faders;
    mode.onValueChange = [this] { updateEnvelopeColours(); };
    updateEnvelopeColours();
}

void SynthPanel::updateEnvelopeColours()
{
    // Stays a no-op until followEnvelopeMode has been called.
    if (envelopeMode == nullptr)
        return;

    // The slider value is truncated to an int mode index.
    const auto mode = (int) envelopeMode->getValue();
    for (auto* fader : envelopeFaders)
        fader->updateColorForEnvelopeSlider (mode);
}
