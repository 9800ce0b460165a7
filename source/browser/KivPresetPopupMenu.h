#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KivCore;
class KivColourDialog;

/** The options menu that the preset bar opens; owns the colour dialog and the
    choosers its items open. For now it only holds the colour dialog. */
class KivPresetPopupMenu
{
public:
    KivPresetPopupMenu (KivCore& processor, juce::Component& surface);
    virtual ~KivPresetPopupMenu();

    /** Takes ownership of the colour dialog built for this menu. */
    void setColourDialog (std::unique_ptr<KivColourDialog> dialog);
    KivColourDialog* getColourDialog() const noexcept { return colourDialog.get(); }

private:
    std::unique_ptr<KivColourDialog> colourDialog;
    KivCore& processor;
    juce::Component& surface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivPresetPopupMenu)
};
