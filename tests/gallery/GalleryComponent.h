#pragma once

#include "processor/KivCore.h"
#include "core/ScopeFifo.h"
#include "ui/kit/EnvChooserSlider.h"
#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivButton.h"
#include "ui/kit/KivButtonToggleSlider.h"
#include "ui/kit/KivComboBox.h"
#include "ui/kit/KivDisplay.h"
#include "ui/kit/KivIconButtonComponent.h"
#include "ui/kit/KivKnobComponent.h"
#include "ui/kit/KivModulationSlider.h"
#include "ui/kit/KivTextButtonComponent.h"
#include "ui/kit/KivTextButtonComponentStyled.h"
#include "ui/kit/LfoWaveChooserSlider.h"
#include "ui/kit/VcaEnvChooserSlider.h"
#include "ui/kit/WaveformSlider.h"
#include "ui/kit/KivDisplayScopeComponent.h"
#include "ui/kit/KivLookAndFeel.h"
#include "ui/kit/KivMeterComponent.h"
#include "ui/kit/KivSliderAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The kit's widgets laid out on one surface, bound to a real processor's
    parameters, in the default colour scheme. Used by the gallery program and
    its region checks. */
class GalleryComponent : public juce::Component
{
public:
    static constexpr int width = 1000;
    static constexpr int height = 420;

    GalleryComponent();
    ~GalleryComponent() override;

    /** Puts the widgets into a known state: a hovered parameter on the display,
        a steady sine in the scope, meter levels. */
    void prepareScene();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The default colour scheme's entries that the kit reads.
    static constexpr juce::uint32 schemeBackground = 0xff191919;
    static constexpr juce::uint32 schemeText = 0xffcccccc;
    static constexpr juce::uint32 schemeEnv1 = 0xff1e6985;
    static constexpr juce::uint32 schemeEnv2 = 0xff00795f;
    static constexpr juce::uint32 schemeLcdBack = 0xff181818;
    static constexpr juce::uint32 schemeLcdText = 0xffaaffff;

    static constexpr float meterLeft = 0.75f;
    static constexpr float meterRight = 0.25f;

    KivLookAndFeel lookAndFeel;
    std::unique_ptr<KivCore> core;

    std::unique_ptr<KivDisplay> display;
    std::unique_ptr<KivDisplayScopeComponent> scope;
    std::unique_ptr<KivMeterComponent> meter;

    // A plain JUCE slider: the attachment must take it although it cannot
    // report hover by itself.
    juce::Slider plainSlider;

    // The widgets, each bound to a real parameter (the calibration-style knob
    // is not). Declared before their attachments, which go first.
    ImageSlider fader;                   // Env1Attack
    ImageSlider envelopeFader;           // Dco1Env, coloured by the DCO envelope mode
    WaveformSlider waveform { 4 };       // Dco1Waveform
    EnvChooserSlider envelopeMode { 4 }; // DcoEnvMode
    VcaEnvChooserSlider vcaMode { 2 };   // VcaEnvMode
    LfoWaveChooserSlider lfoWave { 3 };  // LfoWaveform
    KivKnobComponent knob { false };     // VcfResonance
    KivKnobComponent rangeKnob { false }; // Dco1Range (four positions)
    KivKnobComponent freeKnob { true };  // unbound, default range
    KivButtonToggleSlider chorusSwitch { juce::Array<juce::String> { "OFF", "CHORUS I", "CHORUS II" }, juce::Colour (0xff9a9a9a) };
    KivModulationSlider pitchWheel, modWheel;
    KivComboBox voices;                  // NumberOfVoices
    KivButton keyboardButton { "SHOW KEYB", false };
    KivButton momentaryButton { "SEND", true };
    KivIconButtonComponent iconButton;
    KivTextButtonComponent syncButton { "LFO SYNC", false };       // LfoSync
    KivTextButtonComponentStyled portaButton { "PORTA", true };    // PortamentoOn

    std::unique_ptr<KivSliderAttachment> plainAttachment;
    std::vector<std::unique_ptr<KivSliderAttachment>> sliderAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> voicesAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment, portaAttachment;

    int paintCount = 0; // message thread

    /** A plain square icon: black, so the button recolours it. */
    static const juce::String squareIcon;
};
