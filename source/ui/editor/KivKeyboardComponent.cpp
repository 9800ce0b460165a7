/*
 * Shows the playing strip: pitch and modulation wheels bound to the internal tree, and two
 * keyboards laid out on the same bounds. One keyboard plays the MIDI keyboard state and the other
 * the MPE instrument. The timer callback shows the MPE keyboard and outlines the wheels whenever
 * the instrument is out of legacy mode. Otherwise it shows the plain keyboard. The MPE keyboard is
 * rebuilt whenever its zone layout changes, keeping its visibility, and applyColours recolours
 * both keyboards and the wheels.
 */
#include "ui/editor/KivKeyboardComponent.h"

#include "engine/shared/ParamIds.h"
#include "ui/kit/KivColourUtils.h"
#include "ui/kit/KivDisplay.h"

#include <cmath>

namespace
{
    // MIDI note 36. With middle C set as octave 4 it is labelled C2, and both keyboards start from
    // it.
    constexpr int lowestKey = 36;
}

KivKeyboardComponent::KivKeyboardComponent (juce::MidiKeyboardState& keyboardState, juce::MPEInstrument& mpeInstrument,
                                            KivDisplay& display, juce::AudioProcessorValueTreeState& internalTree)
    : instrument (mpeInstrument),
      midiKeyboard (keyboardState, juce::KeyboardComponentBase::horizontalKeyboard)
{
    midiKeyboard.setOpaque (true);
    midiKeyboard.setBlackNoteLengthProportion (0.6f);
    midiKeyboard.setBlackNoteWidthProportion (0.75f);
    // Neither keyboard takes keyboard focus, by key or by click, so typing goes where it would
    // without the strip.
    midiKeyboard.setWantsKeyboardFocus (false);
    midiKeyboard.setMouseClickGrabsKeyboardFocus (false);

    pitchWheel.springBack = true;
    setOpaque (true);

    midiKeyboard.setOctaveForMiddleC (4);
    midiKeyboard.setLowestVisibleKey (lowestKey);
    // Built before this component has any bounds, so it skips placement here and gets placed in
    // resized.
    buildMpeKeyboard();

    midiKeyboard.setComponentID ("midiKeyboard");
    pitchWheel.setComponentID (paramPitchWheel);
    modulationWheel.setComponentID (paramModulationWheel);
    addAndMakeVisible (midiKeyboard);
    addAndMakeVisible (pitchWheel);
    addAndMakeVisible (modulationWheel);

    // The attachments are made only after the wheels are set up and added.
    modulationWheelAttachment = std::make_unique<KivSliderAttachment> (display, internalTree, paramModulationWheel, modulationWheel);
    pitchWheelAttachment = std::make_unique<KivSliderAttachment> (display, internalTree, paramPitchWheel, pitchWheel);

}

void KivKeyboardComponent::buildMpeKeyboard()
{
    // Visibility is read before the old keyboard is removed, so a rebuild keeps whichever keyboard
    // was showing.
    const bool visible = mpeKeyboard != nullptr && mpeKeyboard->isVisible();
    if (mpeKeyboard != nullptr)
        removeChildComponent (mpeKeyboard.get());
    mpeKeyboard = std::make_unique<KivMpeKeyboardComponent> (instrument, juce::KeyboardComponentBase::horizontalKeyboard);
    mpeKeyboard->onZoneLayoutChanged = [this] { buildMpeKeyboard(); };

    mpeKeyboard->setOpaque (true);
    mpeKeyboard->setBlackNoteLengthProportion (0.6f);
    mpeKeyboard->setBlackNoteWidthProportion (1.0f);
    mpeKeyboard->setWantsKeyboardFocus (false);
    mpeKeyboard->setMouseClickGrabsKeyboardFocus (false);
    mpeKeyboard->setOctaveForMiddleC (4);
    mpeKeyboard->setLowestVisibleKey (lowestKey);
    mpeKeyboard->setComponentID ("mpeKeyboard");
    // Colours are set before the keyboard is added, using the stored light and base colours.
    refreshColours();
    // Added hidden, then set to the saved visibility. A first build is therefore hidden until the
    // timer shows it.
    addChildComponent (mpeKeyboard.get());
    mpeKeyboard->setVisible (visible);
    if (! getLocalBounds().isEmpty())
        placeKeyboards();
}

KivKeyboardComponent::~KivKeyboardComponent()
{
    stopTimer();
    // The attachments are released explicitly before the wheels they drive, whatever order the
    // members are declared in.
    modulationWheelAttachment.reset();
    pitchWheelAttachment.reset();
}

void KivKeyboardComponent::applyColours (juce::Colour light, juce::Colour base)
{
    // Stored first, because refreshColours below reads both.
    lightColour = light;
    baseColour = base;
    for (auto* wheel : { &pitchWheel, &modulationWheel })
    {
        wheel->accentColour = light;
        wheel->wheelBackColour = base;
        wheel->repaint();
    }
    refreshColours();
    repaint();
}

void KivKeyboardComponent::refreshColours()
{
    const juce::Colour clear (0x00000000);

    midiKeyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xffb1b1b1));
    midiKeyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xff080808));
    midiKeyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (0x10989898));
    midiKeyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (0x40ffff98));
    midiKeyboard.setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId, clear);
    midiKeyboard.setColour (juce::KeyboardComponentBase::upDownButtonArrowColourId, clear);
    midiKeyboard.setColour (juce::MidiKeyboardComponent::textLabelColourId, juce::Colour (0xff454545));
    midiKeyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colour (0x88000000));

    // The plain keyboard's colours are fixed. The MPE keyboard's are derived from the current base
    // and light colours, with its keys a little darker than the base.
    const auto keys = KivColourUtils::scaled (baseColour, 0.9090909f);
    mpeKeyboard->setColour (juce::MPEKeyboardComponent::whiteNoteColourId, keys);
    mpeKeyboard->setColour (juce::MPEKeyboardComponent::blackNoteColourId, keys);
    // Clearing the scroll-button colours, together with the 1-pixel scroll-button width set in
    // placeKeyboards, keeps the scroll buttons from being seen.
    mpeKeyboard->setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId, clear);
    mpeKeyboard->setColour (juce::KeyboardComponentBase::upDownButtonArrowColourId, clear);
    mpeKeyboard->setColour (juce::MPEKeyboardComponent::textLabelColourId, lightColour);
    mpeKeyboard->setColour (juce::MPEKeyboardComponent::noteCircleFillColourId, lightColour.withAlpha ((juce::uint8) 0x99));
    mpeKeyboard->setColour (juce::MPEKeyboardComponent::noteCircleOutlineColourId, lightColour);
}

void KivKeyboardComponent::paint (juce::Graphics& g)
{
    g.setColour (baseColour);
    // Fills one pixel past each edge so no seam shows at the border.
    g.fillRect (-1, -1, getWidth() + 2, getHeight() + 2);

    if (! instrument.isLegacyModeEnabled())
    {
        // In MPE mode a rounded frame is drawn behind the MPE keyboard, 1 pixel up and left of it
        // and 3 pixels wider.
        const auto k = mpeKeyboard->getBounds();
        g.setColour (lightColour.withAlpha ((juce::uint8) 0x99));
        g.fillRoundedRectangle ((float) k.getX() - 1.0f, (float) k.getY() - 1.0f, (float) k.getWidth() + 3.0f,
                                (float) k.getHeight(), 4.0f);
    }
}

void KivKeyboardComponent::resized()
{
    placeKeyboards();
}

void KivKeyboardComponent::placeKeyboards()
{
    const int w = getWidth(), h = getHeight();
    // Keys are about 36 pixels wide, sized so a whole number of white keys fills the width. For a
    // width of 1610: floor(44.7) = 44 keys of 36.59 pixels each, so left = (int)(73.18 + 30) =
    // 103. Each keyboard is then 1610 - 103 - 8 = 1499 wide.
    const float whiteKeys = std::floor ((float) w * (1.0f / 36.0f));
    // A width under 36 would give zero keys, so the key width falls back to 36.
    const float keyW = whiteKeys > 0.0f ? (float) w / whiteKeys : 36.0f;
    const int left = (int) (2.0f * keyW + 30.0f);

    for (juce::KeyboardComponentBase* keyboard : { (juce::KeyboardComponentBase*) &midiKeyboard, (juce::KeyboardComponentBase*) mpeKeyboard.get() })
    {
        keyboard->setBounds (left, 2, w - left - 8, h - 2);
        keyboard->setKeyWidth (keyW);
        keyboard->setScrollButtonWidth (1);
    }

    pitchWheel.setBounds (10, 2, (int) keyW, h - 2);
    // The wheels are one key wide and sit left of the keyboards: the pitch wheel at x 10 and the
    // modulation wheel 10 pixels after it.
    modulationWheel.setBounds (pitchWheel.getX() + (int) keyW + 10, 2, (int) keyW, h - 2);

    // Reset after the key width changes, so both keyboards still start at note 36.
    midiKeyboard.setLowestVisibleKey (lowestKey);
    mpeKeyboard->setLowestVisibleKey (lowestKey);
}

void KivKeyboardComponent::timerCallback()
{
    // Outside legacy mode the MPE keyboard and the outlined wheels are used.
    const bool mpe = ! instrument.isLegacyModeEnabled();

    for (auto* wheel : { &pitchWheel, &modulationWheel })
        if (wheel->outlined != mpe)
        {
            wheel->outlined = mpe;
            wheel->repaint();
        }

    // Checks both keyboards, so a mismatch in either is set right. Visibility is changed and a
    // repaint made only when something differs.
    if (mpeKeyboard->isVisible() != mpe || midiKeyboard.isVisible() == mpe)
    {
        mpeKeyboard->setVisible (mpe);
        midiKeyboard.setVisible (! mpe);
        repaint();
    }
}
