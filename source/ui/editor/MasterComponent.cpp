/*
 * Builds the master panel: fine tune, octave, portamento, volume, voice count and round-robin,
 * each bound to a parameter, plus three buttons that drive the processor's chord memory. The chord
 * buttons act on the chord interface directly rather than through parameters. Each click reads the
 * button's toggle state and then repaints. Timer ticks only repaint, which refreshes the "ACTIVE"
 * or "-" chord status drawn above REC.
 */
#include "ui/editor/MasterComponent.h"

#include "ui/editor/IKivChordMemory.h"
#include "ui/editor/IKivEditorProcessor.h"
#include "engine/shared/ParamIds.h"
#include "core/Params.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivDisplay.h"
#include "ui/kit/KivLookAndFeelBase.h"

#include <cmath>

MasterComponent::MasterComponent (IKivEditorProcessor& core, KivDisplay& display)
    : chord (core.getChordMemory())
{
    PanelControls::Binder add (*this, *core.getParams().treeState, display);
    add.slider (tune, paramFineTune, false);
    add.slider (octave, paramOctave, false);
    add.slider (portamentoTime, paramPortamentoTime, false);
    add.button (portamentoOn, paramPortamentoOn, "ON", false);
    add.button (portamentoOverlap, paramPortamentoOffWhenNotOverlap, "T", false);
    add.slider (volume, paramVolume, false);
    // The twelve entries list the voice counts in order.
    add.combo (voices, paramNumberOfVoices, { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12" });
    add.button (roundRobin, paramRoundRobinMode, "RR", false);

    lockButton = std::make_unique<KivTextButtonComponent> ("LOCK", false);
    lockButton->setComponentID ("chordLock");
    addAndMakeVisible (*lockButton);
    // The lock button starts out matching the chord memory's current lock state, and
    // dontSendNotification keeps that setup from notifying listeners.
    lockButton->setToggleState (chord.isChordLocked(), juce::dontSendNotification);
    lockButton->onClick = [this] { chord.setChordLocked (lockButton->getToggleState()); };

    recButton = std::make_unique<KivTextButtonComponent> ("REC", false);
    recButton->setComponentID ("chordRec");
    addAndMakeVisible (*recButton);
    recButton->onClick = [this] { recClicked(); };

    resetButton = std::make_unique<KivTextButtonComponent> ("RESET", true);
    resetButton->setComponentID ("chordReset");
    addAndMakeVisible (*resetButton);
    resetButton->onClick = [this] { resetClicked(); };

}

MasterComponent::~MasterComponent()
{
    // The timer is stopped first so that no repaint callback can reach a panel that is halfway
    // through destruction.
    stopTimer();
    // Recording lasts while the panel shows REC lit.
    chord.disarmChordRecording();
}

juce::String MasterComponent::getStatusText() const
{
    return chord.isChordActive() ? "ACTIVE" : "-";
}

void MasterComponent::recClicked()
{
    // REC lit starts chord recording and REC dark stops it, so the chord memory follows the
    // button.
    if (recButton->getToggleState())
        chord.startChordRecording();
    else
        chord.stopChordRecording();
    repaint();
}

void MasterComponent::resetClicked()
{
    // The chord is cleared only when the RESET toggle ends up on. Turning it off just repaints.
    if (resetButton->getToggleState())
        chord.clearChord();
    repaint();
}

void MasterComponent::timerCallback()
{
    repaint();
}

void MasterComponent::resized()
{
    // REC, RESET and LOCK stack downwards in one 90 px column, each 30 px tall.
    recButton->setBounds (20, 114, 90, 30);
    resetButton->setBounds (recButton->getX(), recButton->getBottom(), recButton->getWidth(), 30);
    lockButton->setBounds (recButton->getX(), resetButton->getBottom(), recButton->getWidth(), 30);
    // The remaining controls form columns 30 px apart: a button row at y 84 and knobs at y 148.
    portamentoOn->setBounds (130, 84, 50, 30);
    portamentoOverlap->setBounds (portamentoOn->getRight(), portamentoOn->getY(), 40, 30);
    portamentoTime->setBounds (portamentoOn->getX(), 148, 90, 90);
    octave->setBounds (portamentoTime->getRight() + 30, 76, 90, 50);
    tune->setBounds (octave->getX(), 148, 90, 90);
    voices->setBounds (octave->getRight() + 30, portamentoOn->getY(), 50, 30);
    roundRobin->setBounds (voices->getRight(), portamentoOn->getY(), 40, 30);
    volume->setBounds (voices->getX(), 148, 90, 90);
}

void MasterComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    GraphicHelper::drawScale (g, *portamentoTime, c, 10, " 0", "10", 10);
    GraphicHelper::drawScale (g, *octave, c, 5, "", "", 10);

    // Octave labels on a circle of radius h / 2 about the knob's centre.
    {
        g.setColour (c.withAlpha ((juce::uint8) 0x99));
        g.setFont (KivLookAndFeelBase::getFont (10.0f, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName));
        const auto b = octave->getBounds();
        // dx is a horizontal offset from the knob's centre, and dy is the matching vertical offset
        // that keeps the point on the circle. With h = 50 and dx = ±21.64 for "±1", dy is about
        // 12.5 upward. The "0" label sits 25 px straight up, and "±2" go about 12.5 px below. jmax
        // clamps the square root's argument so that an offset wider than r gives dy = 0 instead of
        // NaN.
        const int cx = b.getX() + b.getWidth() / 2, cy = b.getY() + b.getHeight() / 2;
        const float h = (float) b.getHeight(), r = h * 0.5f;
        auto label = [&] (const char* text, float dx, bool below)
        {
            const float dy = (below ? 1.0f : -1.0f) * std::sqrt (juce::jmax (0.0f, r * r - dx * dx));
            // Each label is a 12 × 12 box centred on its point on the circle.
            g.drawText (text, juce::Rectangle<int> ((int) ((float) cx - 6.0f + dx), (int) ((float) cy - 6.0f + dy), 12, 12),
                        juce::Justification::centred, false);
        };
        label ("-2", -0.433278f * h, true);
        label ("-1", -0.43288f * h, false);
        label ("0", 0.0f, false);
        label ("1", 0.43288f * h, false);
        label ("2", 0.433278f * h, true);
    }

    GraphicHelper::drawScale (g, *tune, c, 2, "", "", 10);
    GraphicHelper::drawScale (g, *volume, c, 10, " 0", "10", 10);
    GraphicHelper::drawTitleTop (g, *volume, "VOICES", c, 92);
    GraphicHelper::drawTitleTop (g, *portamentoTime, "PORTAMENTO", c, 92);
    GraphicHelper::drawTitleTop (g, *recButton, "CHORD", c, 58);
    // The live chord status sits just above REC, under the "CHORD" title, in slightly translucent
    // text.
    GraphicHelper::drawTitleTop (g, *recButton, getStatusText(), c.withAlpha ((juce::uint8) 0xe6), 20);
    GraphicHelper::drawTitleTop (g, *tune, "OCTAVE", c, 92);
    GraphicHelper::drawTitleTop (g, *tune, "TUNE", c, 8);
    GraphicHelper::drawTitleTop (g, *portamentoTime, "TIME", c, 8);
    GraphicHelper::drawTitleTop (g, *volume, "VOLUME", c, 8);
}
