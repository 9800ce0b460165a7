#include "KivMidiSelectorComponent.h"

KivMidiSelectorComponent::KivMidiSelectorComponent (KivDirectMidiOutput&) {}

KivMidiSelectorComponent::~KivMidiSelectorComponent() = default;
