/*
 * Builds the preset options menu around the core and surface references, then takes ownership of
 * its colour dialog.
 */
#include "KivPresetPopupMenu.h"

#include "KivColourDialog.h"

KivPresetPopupMenu::KivPresetPopupMenu (KivCore& p, juce::Component& s) : processor (p), surface (s) {}

KivPresetPopupMenu::~KivPresetPopupMenu() = default;

void KivPresetPopupMenu::setColourDialog (std::unique_ptr<KivColourDialog> dialog)
{
    colourDialog = std::move (dialog);
}
