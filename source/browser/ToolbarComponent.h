#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KivCore;
class KivIconButtonComponent;
class KivPresetBrowserComponent;
class KivPresetPopupMenu;
class IKivLookAndFeel;

/** A transparent layer over the whole surface holding the preset bar, its
    icon buttons and the preset browser. Clicks on the layer itself fall
    through to the surface. For now only the browser button: the bar and the
    other buttons join later. */
class ToolbarComponent : public juce::Component,
                         private juce::Button::Listener
{
public:
    ToolbarComponent (KivCore& processor, KivPresetPopupMenu& optionsMenu, IKivLookAndFeel& lookAndFeel);
    ~ToolbarComponent() override;

    /** Right edge (toolbar coordinates) of the last icon button; the surface's
        right-hand top-bar group starts 21 pixels after it. */
    int getLastButtonRight() const;

    /** Shows the preset browser over the surface; its first opening starts the scan. */
    void openBrowser();
    KivPresetBrowserComponent& getBrowser() noexcept { return *browser; }

    void resized() override;

    bool centred = false;
    int barXOffset = 0;
    float barWidth = 300.0f;

private:
    void buttonClicked (juce::Button*) override;

    // The browser button (more icon buttons and the preset bar join later) and
    // the browser it opens, owned here and a child only while open.
    std::unique_ptr<KivIconButtonComponent> browserButton;
    std::unique_ptr<KivPresetBrowserComponent> browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarComponent)
};
