#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KivCore;
class KivPresetPopupMenu;
class IKivLookAndFeel;

/** A transparent layer over the whole surface holding the preset bar, its
    icon buttons and the preset browser. Clicks on the layer itself fall
    through to the surface. For now no bar and no buttons. */
class ToolbarComponent : public juce::Component
{
public:
    ToolbarComponent (KivCore& processor, KivPresetPopupMenu& optionsMenu, IKivLookAndFeel& lookAndFeel);
    ~ToolbarComponent() override;

    /** Right edge (toolbar coordinates) of the last icon button; the surface's
        right-hand top-bar group starts 21 pixels after it. */
    int getLastButtonRight() const;

    bool centred = false;
    int barXOffset = 0;
    float barWidth = 300.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarComponent)
};
