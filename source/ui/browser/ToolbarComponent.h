#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class IKivBrowserProcessor;
class KivIconButtonComponent;
class KivPresetBrowserComponent;
class IKivPresetPopupMenu;
class IKivLookAndFeel;
class PresetComponent;

/** A transparent layer over the whole surface holding the preset bar, its
    four icon buttons (browser, save as, undo, redo) and the preset browser.
    Clicks on the layer itself fall through to the surface. Message thread. */
class ToolbarComponent : public juce::Component,
                         private juce::Button::Listener
{
public:
    ToolbarComponent (IKivBrowserProcessor& processor, IKivPresetPopupMenu& optionsMenu, IKivLookAndFeel& lookAndFeel);
    ~ToolbarComponent() override;

    /** Right edge (toolbar coordinates) of the redo button; the surface's
        right-hand top-bar group starts 21 pixels after it. */
    int getLastButtonRight() const;

    /** Shows the preset browser over the surface; its first opening starts the scan. */
    void openBrowser();

    void resized() override;
    /** Tints the icons from the theme's text colour (at start and on a scheme change). */
    void applyTheme();

    float scale = 1.0f;
    bool centred = false;
    int barXOffset = 0;
    float barWidth = 300.0f;

private:
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<KivIconButtonComponent> browserButton, saveButton, undoButton, redoButton;
    std::unique_ptr<PresetComponent> presetBar;
    // Owned here and a child only while open.
    std::unique_ptr<KivPresetBrowserComponent> browser;
    IKivBrowserProcessor& processor;
    IKivLookAndFeel& theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarComponent)
};
