#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class IKivEditorProcessor;
class KivHostKeyboardFocus;
class KivLookAndFeel;
class KivPropertiesBase;
class KivScalableComponent;
class KivShownByHost;

/** The editor window. It shows the surface (laid out in one fixed logical
    space 1610 wide, 1068 high with the keyboard strip and 898 without)
    through one uniform scale, keeps the user's scale and keyboard visibility
    in the settings, and listens to the surface's keyboard show/hide button.
    Message thread only. */
class KivComponent : public juce::AudioProcessorEditor,
                     public juce::Button::Listener,
                     private juce::Timer
{
public:
    static constexpr int logicalWidth = 1610;
    static constexpr int heightWithKeyboard = 1068;
    static constexpr int heightWithoutKeyboard = 898;
    static constexpr float minimumScale = 0.1f;
    static constexpr float maximumScale = 6.0f;

    explicit KivComponent (IKivEditorProcessor& core);
    ~KivComponent() override;

    /** Applies a logical height (1068 or 898) with the stored scale. */
    void setPluginSize (int height);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    KivScalableComponent& getSurface() noexcept { return *surface; }

    /** The desktop's default look and feel while any editor of this module is
        open (null while none is); each editor draws with a theme of its own. */
    static KivLookAndFeel* getSharedLookAndFeel();

private:
    void timerCallback() override;
    float readStoredScale() const;

    // Shared by all open editors of the module: the desktop default must stay
    // valid while any of them is open, so the last one to close deletes it.
    std::shared_ptr<KivLookAndFeel> lookAndFeel;
    // This editor's own theme: it holds this instance's colour scheme, so a
    // scheme change in one editor leaves every other open editor as it was.
    std::unique_ptr<KivLookAndFeel> themeLookAndFeel;
    std::unique_ptr<KivScalableComponent> surface;
    KivPropertiesBase* settings;
    std::unique_ptr<KivHostKeyboardFocus> hostKeyboardFocus;
    // Hides the surface, and with it every timer and repaint under it, while the host hides the window.
    std::unique_ptr<KivShownByHost> shownByHost;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivComponent)
};
