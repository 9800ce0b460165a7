#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KivPropertiesBase;
class KivMpeProcessor;

/** The floating MPE settings panel (590 x 400, centred in the surface). The
    surface keeps it out of its children until the MPE settings trigger opens
    it. For now an empty panel that centres itself. */
class KivMpeSettingsComponent : public juce::Component
{
public:
    KivMpeSettingsComponent (KivPropertiesBase& settings, KivMpeProcessor& processor, juce::Component& parent, int, int);
    ~KivMpeSettingsComponent() override;

    /** Re-reads the processor's MPE settings into the widgets. */
    void updateSettings();

    /** Switches the close button off without notification (the surface closes
        the panel itself). */
    void switchCloseButtonOff();

    /** Centres the panel in the parent; the surface calls it from its own layout. */
    void resized() override;

private:
    juce::Component& parent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivMpeSettingsComponent)
};
