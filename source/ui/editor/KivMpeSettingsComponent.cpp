#include "KivMpeSettingsComponent.h"

KivMpeSettingsComponent::KivMpeSettingsComponent (KivPropertiesBase&, KivMpeProcessor&, juce::Component& surface, int, int)
    : parent (surface)
{
    setSize (590, 400);
    setInterceptsMouseClicks (false, true);
}

KivMpeSettingsComponent::~KivMpeSettingsComponent() = default;

void KivMpeSettingsComponent::updateSettings() {}

void KivMpeSettingsComponent::switchCloseButtonOff() {}

void KivMpeSettingsComponent::resized()
{
    setTopLeftPosition ((parent.getWidth() - getWidth()) / 2, (parent.getHeight() - getHeight()) / 2);
}
