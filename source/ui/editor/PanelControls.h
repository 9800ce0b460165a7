#pragma once

#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivSliderAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <memory>

/** Steps every panel repeats: binding a fader and colouring its faders. */
namespace PanelControls
{
    /** Gives faders their panel's accent and redraws them. */
    inline void setAccent (std::initializer_list<ImageSlider*> faders, juce::Colour accent)
    {
        for (auto* fader : faders)
        {
            fader->accentColour = accent;
            fader->repaint();
        }
    }

    /** A new fader in `owner`, bound to parameter `id` and reporting to the
        value display; its component ID is the parameter ID, as tests find it. */
    inline void addFader (juce::Component& owner, std::unique_ptr<ImageSlider>& fader,
                          std::unique_ptr<KivSliderAttachment>& attachment,
                          juce::AudioProcessorValueTreeState& tree,
                          KivDisplayParemterChangedCallback& display, const juce::String& id)
    {
        fader = std::make_unique<ImageSlider>();
        fader->setComponentID (id);
        owner.addAndMakeVisible (*fader);
        attachment = std::make_unique<KivSliderAttachment> (display, tree, id, *fader);
    }
}
