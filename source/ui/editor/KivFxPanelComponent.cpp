#include "KivFxPanelComponent.h"

#include "ui/eq/EqComponent.h"

KivFxPanelComponent::KivFxPanelComponent (KivCore& core, KivDisplay&)
{
    eqSection = std::make_unique<EqComponent> (core);
    addAndMakeVisible (*eqSection);
}

KivFxPanelComponent::~KivFxPanelComponent() = default;

void KivFxPanelComponent::resized()
{
    eqSection->setBounds (0, 0, 600, getHeight());
}
