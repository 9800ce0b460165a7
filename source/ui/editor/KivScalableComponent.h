#pragma once

#include "platform/screen/KivTimerWhileShowing.h"
#include "ui/browser/IColourChanged.h"
#include "ui/kit/KivButtonAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class IKivEditorProcessor;
class IKivLookAndFeel;
class KivButton;
class KivDisplay;
class KivDisplayScopeComponent;
class KivMeterComponent;
class KivPresetPopupMenu;
class KivColourDialog;
class ToolbarComponent;
class ServiceControlDialog;
class KivMidiSelectorComponent;
class KivMpeSettingsComponent;
class LfoComponent;
class MixerComponent;
class DcoComponent;
class VcfComponent;
class EnvComponent;
class VcaComponent;
class ControlComponent;
class MasterComponent;
class BottomRowComponent;
class KivFxPanelComponent;
class KivKeyboardComponent;

/** The whole editor surface in its fixed logical space (1610 x 1068, or
    1610 x 898 with the keyboard strip hidden), scaled as one by the window.
    Builds and owns every panel, overlay and top-bar control, lays them out,
    paints the frames, headers and title, runs the 40 ms status timer and
    applies colour schemes. Message thread only.

    Each panel gets its bounds here (resized()) in logical pixels and lays out
    its own children in its own space; nothing below the window scales itself. */
class KivScalableComponent : public juce::Component,
                             public juce::Timer,
                             public IColourChanged
{
public:
    static constexpr int logicalWidth = 1610;

    KivScalableComponent (IKivEditorProcessor& processor, IKivLookAndFeel& lookAndFeel);
    ~KivScalableComponent() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    void timerCallback() override;
    void updateColours (juce::Array<juce::Colour> colours) override;

    KivButton& getKeyboardButton() noexcept { return *keyboardButton; }
    KivKeyboardComponent& getKeyboardStrip() noexcept { return *keyboardStrip; }
    KivDisplay& getDisplay() noexcept { return *display; }
    KivMeterComponent& getMeter() noexcept { return *meter; }
    const juce::Label& getTuningStatusLabel() const noexcept { return tuningStatusLabel; }
    const juce::Array<juce::Colour>& getColourScheme() const noexcept { return colourScheme; }
    /** The options menu's colour dialog (null only while the surface is being built). */
    KivColourDialog* getColourDialog() const noexcept;

    /** Shows a file problem the settings object reported (a save that failed,
        no home folder); an alert window unless replaced. */
    std::function<void (const juce::String& message)> tellFileProblem;

    /** Scheme entry `index`, transparent black when the scheme lacks it. */
    juce::Colour schemeEntry (int index) const;

    /** 1 - (1 - peak)^3: the meter's level for an output peak. */
    static float meterLevelForPeak (float peak) noexcept;

    /** The status line's text for the engine's tuning state. */
    static juce::String tuningStatusText (bool mtsOn, bool hasMaster, const juce::String& scaleName,
                                          const juce::String& tuningName);

    /** The keyboard strip's base and light colours for a scheme background. */
    static std::pair<juce::Colour, juce::Colour> keyboardColoursFor (juce::Colour background);

private:
    void fxPanelClicked();
    void mpeSettingsClicked();
    void calibrationClicked();

    juce::Image noiseImage;
    juce::Array<juce::Colour> colourScheme;
    juce::Label tuningStatusLabel;
    std::unique_ptr<KivDisplay> display;
    std::unique_ptr<KivDisplayScopeComponent> displayScope;
    std::unique_ptr<KivPresetPopupMenu> optionsMenu;
    std::unique_ptr<ToolbarComponent> toolbar;
    std::unique_ptr<ServiceControlDialog> calibrationDialog;
    std::unique_ptr<KivMidiSelectorComponent> midiSelector;
    std::unique_ptr<KivMpeSettingsComponent> mpeSettings;

    std::unique_ptr<KivButton> midiLearnButton, midiClearButton, midiLockButton, mpeButton, mpeSettingsButton,
        sysexButton, holdButton, fxPanelButton, fxLockButton, sendButton, calibrationButton, calibrationLockButton;

    IKivEditorProcessor& processor;
    std::unique_ptr<KivMeterComponent> meter;

    using ButtonAttachment = KivButtonAttachment;
    std::unique_ptr<ButtonAttachment> midiLearnAttachment, midiClearAttachment, midiLockAttachment, mpeAttachment,
        holdAttachment, fxLockAttachment, sysexAttachment;

    int tickCounter = 0;
    bool wasViewable = true; // the window was on screen at the last look (the timer's)

    std::unique_ptr<LfoComponent> lfo;
    std::unique_ptr<MixerComponent> mixer;
    std::unique_ptr<DcoComponent> dco;
    std::unique_ptr<VcfComponent> vcf;
    std::unique_ptr<EnvComponent> env1, env2;
    std::unique_ptr<VcaComponent> vca;
    std::unique_ptr<ControlComponent> control;
    std::unique_ptr<MasterComponent> master;
    std::unique_ptr<BottomRowComponent> bottomRow;
    std::unique_ptr<KivFxPanelComponent> fxPanel;
    std::unique_ptr<KivKeyboardComponent> keyboardStrip;

    juce::Component infoBox; // never a child: only its bounds frame the title and the display
    juce::Colour backgroundColour { 0x00000000 }, textColour { 0x00000000 };

    std::unique_ptr<KivButton> keyboardButton;

    KivTimerWhileShowing ticking { *this, *this, 40 };   // last: stops before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivScalableComponent)
};
