#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the preset bar sees of the options menu: a menu built afresh for each
    opening, and the action for the chosen item (0: dismissed). */
class IKivPresetPopupMenu
{
public:
    virtual juce::PopupMenu getPopupMenu() = 0;
    virtual void optionsMenuCallback (int itemId) = 0;
    virtual ~IKivPresetPopupMenu() = default;
};
