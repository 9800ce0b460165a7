#include "KivFxPanelComponent.h"

KivFxPanelComponent::KivFxPanelComponent (KivCore&, KivDisplay&) {}

KivFxPanelComponent::~KivFxPanelComponent() = default;
