/*
 * Builds one test surface that holds the kit's widgets, each bound to a parameter of a live
 * KivCore, and brings it into a fixed state for snapshots and interaction tests. The constructor
 * installs the look-and-feel and the scheme colours, creates the core first and then the display,
 * scope and meter from it, and binds each widget through an attachment that also reports to the
 * display. prepareScene then writes a program name, a scope signal, parameter values and meter
 * levels. resized places every widget at fixed pixels, and the tests' mouse coordinates and region
 * checks depend on those pixels.
 */
#include "GalleryComponent.h"
#include "ui/editor/IKivOutputMonitor.h"

#include "core/ScopeFifo.h"
#include "engine/SynthEngine.h"

#include <cmath>

#include "ui/kit/GraphicHelper.h"

const juce::String GalleryComponent::squareIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
    "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" fill=\"#000000\"/></svg>";

GalleryComponent::GalleryComponent()
    : iconButton (squareIcon, juce::Colour (0xffaaaaaa).darker (0.4f), juce::Colour (0xffaaaaaa), true)
{
    // Installed both as the process default and as this component's own, so anything that falls
    // back to the default draws in the kit style. The destructor clears both, because lookAndFeel
    // is a member and dies with this object.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    setLookAndFeel (&lookAndFeel);
    // Widgets read these entries through the look-and-feel. The two envelope colours are the ones
    // updateColorForEnvelopeSlider picks between, as the envelope test checks.
    lookAndFeel.setColour (KivLookAndFeelBase::backgroundColourId, juce::Colour (schemeBackground));
    lookAndFeel.setColour (KivLookAndFeelBase::textColourId, juce::Colour (schemeText));
    lookAndFeel.setColour (KivLookAndFeelBase::env1ColourId, juce::Colour (schemeEnv1));
    lookAndFeel.setColour (KivLookAndFeelBase::env2ColourId, juce::Colour (schemeEnv2));

    // Must exist before the display and scope, which take its parameters and its scope FIFO.
    core = std::make_unique<KivCore>();

    display = std::make_unique<KivDisplay> (core->getParams());
    display->textColour = juce::Colour (schemeLcdText);
    display->screenColour = juce::Colour (schemeLcdBack);
    display->surroundColour = juce::Colour (schemeBackground);
    addAndMakeVisible (*display);

    // Holds a raw pointer into the core's output monitor. core is declared before scope, so it
    // outlives the scope.
    scope = std::make_unique<KivDisplayScopeComponent> (&core->getOutputMonitor().getScopeFifo());
    scope->traceColour = juce::Colour (schemeLcdText);
    scope->backgroundColour = juce::Colour (schemeLcdBack);
    addAndMakeVisible (*scope);

    meter = std::make_unique<KivMeterComponent>();
    addAndMakeVisible (*meter);

    plainSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    plainSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (plainSlider);
    plainAttachment = std::make_unique<KivSliderAttachment> (*display, *core->getParams().treeState, paramVcfCutoff, plainSlider);

    // Both wheels bind to the tree without host exposure. Every other widget binds to the host
    // tree.
    auto& host = *core->getParams().treeState;
    auto& internal = *core->getParams().treeStateNoHost;
    const std::tuple<juce::Slider*, juce::AudioProcessorValueTreeState*, juce::String> bindings[] = {
        { &fader, &host, paramEnv1Attack },
        { &envelopeFader, &host, paramDco1Env },
        { &waveform, &host, paramDco1Waveform },
        { &envelopeMode, &host, paramDcoEnvMode },
        { &vcaMode, &host, paramVcaEnvMode },
        { &lfoWave, &host, paramLfoWaveform },
        { &knob, &host, paramVcfResonance },
        { &rangeKnob, &host, paramDco1Range },
        { &chorusSwitch, &host, paramChorusMode },
        { &pitchWheel, &internal, paramPitchWheel },
        { &modWheel, &internal, paramModulationWheel },
    };

    // Half of the selectors are laid out before they are bound, half after:
    // neither order may bring back the double-click reset.
    waveform.setBounds (160, 120, 50, 200);
    envelopeMode.setBounds (220, 120, 50, 200);

    // Each attachment also gets the display. The hover test expects the display to show the bound
    // parameter's id and name when the pointer enters a widget.
    for (auto& [slider, tree, id] : bindings)
    {
        addAndMakeVisible (*slider);
        sliderAttachments.push_back (std::make_unique<KivSliderAttachment> (*display, *tree, id, *slider));
    }

    // Left unbound. The knob test drives it with setValue and expects 0 … 1 over a 200-pixel drag.
    freeKnob.setDefaultRange();
    addAndMakeVisible (freeKnob);

    // Only the pitch wheel springs back. The wheel test expects pitch to return to 0.5 on release
    // while the mod wheel keeps its value.
    pitchWheel.springBack = true;
    for (auto* wheel : { &pitchWheel, &modWheel })
    {
        wheel->accentColour = juce::Colour (0xff888888);
        wheel->wheelBackColour = juce::Colour (0xff202022);
    }

    // The callback covers later changes. The direct call that follows colours the fader for the
    // value the selector already holds.
    envelopeMode.onValueChange = [this] { envelopeFader.updateColorForEnvelopeSlider ((int) envelopeMode.getValue()); };
    envelopeFader.updateColorForEnvelopeSlider ((int) envelopeMode.getValue());
    fader.accentColour = juce::Colour (0xffb18100).withSaturation (0.6f).withLightness (0.6f);

    // Item ids start at 1 because JUCE treats id 0 as no selection.
    for (int voicesCount = 1; voicesCount <= 12; ++voicesCount)
        voices.addItem (juce::String (voicesCount), voicesCount);
    addAndMakeVisible (voices);
    voicesAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (host, paramNumberOfVoices, voices);

    // These three plain buttons have no attachment. Sync and porta follow their parameters.
    for (auto* button : std::initializer_list<juce::Component*> { &keyboardButton, &momentaryButton, &iconButton, &syncButton, &portaButton })
        addAndMakeVisible (*button);
    syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (host, paramLfoSync, syncButton);
    portaAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (host, paramPortamentoOn, portaButton);

    // Comes last because it triggers resized, which lays out children that must all exist by then.
    setSize (width, height);
}

GalleryComponent::~GalleryComponent()
{
    // Attachments go first, while their sliders, buttons and parameter trees are still alive.
    portaAttachment.reset();
    syncAttachment.reset();
    voicesAttachment.reset();
    sliderAttachments.clear();
    plainAttachment.reset();
    setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void GalleryComponent::prepareScene()
{
    // The name and the plain slider's value put known text on the display before the snapshot.
    core->getParams().setProgramName ("GALLERY PRESET");
    plainAttachment->showSliderValue (&plainSlider);
    display->refreshNow();

    // A sine whose period does not divide the ring, so that only the trigger
    // makes the trace end at a rising crossing.
    std::vector<float> sine (999);
    // Amplitude 0.2, period 90 samples: 999 / 90 = 11.1 periods.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.2f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 90.0f);
    // Written here as the audio thread would at the end of a block.
    core->getOutputMonitor().getScopeFifo().write (sine.data(), (int) sine.size());
    // Pulls the freshly written samples into the trace before any snapshot is taken.
    scope->tick();

    // Known widget states for the region checks.
    const std::pair<juce::String, float> values[] = {
        { paramEnv1Attack, 0.25f }, { paramDco1Waveform, 1.0f }, { paramDcoEnvMode, 2.0f },
        { paramVcaEnvMode, 1.0f }, { paramLfoWaveform, 0.0f }, { paramVcfResonance, 0.5f },
        { paramDco1Range, 3.0f }, { paramChorusMode, 2.0f }, { paramLfoSync, 1.0f }, { paramPitchWheel, 0.5f },
        { paramModulationWheel, 0.0f },
    };
    // Values are in each parameter's own units. convertTo0to1 maps them to the normalised value
    // that setValueNotifyingHost takes. For example, Dco1Range 3.0 is the top of its four
    // positions. An id without a parameter is skipped.
    for (const auto& [id, value] : values)
        if (auto* parameter = core->getParams().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30); // attachments follow asynchronously

    // Set directly, with no audio path. The region checks compare the drawn bars against 0.75 and
    // 0.25.
    meter->leftLevel = meterLeft;
    meter->rightLevel = meterRight;
    meter->repaint();
}

void GalleryComponent::paint (juce::Graphics& g)
{
    // Counts paints so a test can tell whether a repaint happened.
    ++paintCount;
    g.fillAll (juce::Colour (schemeBackground));

    const auto text = juce::Colour (schemeText);
    // Scales and titles are placed from the widgets' bounds, so they only land correctly after
    // resized has run.
    GraphicHelper::drawScale (g, fader, envelopeFader, "10", "5", "0", text);
    GraphicHelper::drawTitleTop (g, fader, "ATTACK", text, 0);
    GraphicHelper::drawTitleTop (g, envelopeFader, "ENV\nDEPTH", text, 0);
    GraphicHelper::drawTitleKnobGroup (g, waveform, lfoWave, 60.0f, "SELECTORS", text, 0, 4.0f);
    GraphicHelper::drawScale (g, knob, text, 12, "0", "10", 10.0f);
    GraphicHelper::drawScale (g, rangeKnob, text, 5, {}, {}, 10.0f);
    GraphicHelper::drawScale (g, freeKnob, text, 2, {}, {}, 10.0f);
    GraphicHelper::drawConnectToTitle (g, freeKnob, rangeKnob, text);
}

void GalleryComponent::resized()
{
    display->setBounds (20, 20, 470, 60);
    // Sits inside the display's screen: x 52 to 192, y 28 to 72 (60 − 16 = 44 high). It was added
    // after the display, so it draws on top.
    scope->setBounds (display->getX() + 32, display->getY() + 8, 140, display->getHeight() - 16);
    meter->setBounds (520, 20, 200, 16);
    plainSlider.setBounds (520, 50, 200, 24);

    fader.setBounds (20, 120, 50, 200);
    envelopeFader.setBounds (90, 120, 50, 200);
    // The same bounds the constructor set before binding, so both orders end in the same layout.
    waveform.setBounds (160, 120, 50, 200);
    envelopeMode.setBounds (220, 120, 50, 200);
    vcaMode.setBounds (280, 120, 50, 200);
    lfoWave.setBounds (340, 120, 50, 200);
    knob.setBounds (420, 120, 70, 70);
    rangeKnob.setBounds (500, 120, 70, 70);
    freeKnob.setBounds (580, 120, 70, 70);
    // Only positioned, because the switch sizes itself. The switch test expects 222 × 68.
    chorusSwitch.setTopLeftPosition (420, 220);
    pitchWheel.setBounds (680, 120, 30, 140);
    modWheel.setBounds (720, 120, 30, 140);
    voices.setBounds (780, 120, 120, 30);
    keyboardButton.setBounds (780, 170, 90, 30);
    momentaryButton.setBounds (880, 170, 90, 30);
    iconButton.setBounds (780, 220, 32, 32);
    syncButton.setBounds (780, 270, 100, 30);
    portaButton.setBounds (890, 270, 100, 30);
}
