/*
 * An MPE keyboard whose keys are flat rounded boxes in the black-note colour, outlined in the
 * label colour. White keys reach a little above their area, and black keys start a sixth of the
 * way down theirs. Each C carries its note name. A zone layout change reaches onZoneLayoutChanged
 * through a message that checks the keyboard still exists.
 */
#include "ui/editor/KivMpeKeyboardComponent.h"

#include "ui/kit/KivColourUtils.h"

KivMpeKeyboardComponent::KivMpeKeyboardComponent (juce::MPEInstrument& mpeInstrument, Orientation keyboardOrientation)
    : juce::MPEKeyboardComponent (mpeInstrument, keyboardOrientation)
{
}

KivMpeKeyboardComponent::~KivMpeKeyboardComponent() = default;

void KivMpeKeyboardComponent::zoneLayoutChanged()
{
    // The message captures a copy of the SafePointer rather than this. If the keyboard is deleted
    // before the message runs, safe reads null and nothing happens. The base class's own handling
    // is not called.
    juce::MessageManager::callAsync ([safe = self]
    {
        if (safe != nullptr && safe->onZoneLayoutChanged)
            safe->onZoneLayoutChanged();
    });
}

void KivMpeKeyboardComponent::drawKey (juce::Graphics& g, juce::Rectangle<float> key)
{
    // White and black keys alike take the black-note colour, scaled by a fixed factor.
    g.setColour (KivColourUtils::scaled (findColour (juce::MPEKeyboardComponent::blackNoteColourId), 0.98039f));
    g.fillRoundedRectangle (key, 4.0f);
    g.setColour (findColour (juce::MPEKeyboardComponent::textLabelColourId).withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (key, 4.0f, 1.0f);
}

void KivMpeKeyboardComponent::drawWhiteKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area)
{
    // The area is moved up 4 and made 3 taller, so the key starts above the area and ends one
    // pixel short of its bottom.
    drawKey (g, { area.getX(), area.getY() - 4.0f, area.getWidth(), area.getHeight() + 3.0f });

    // Only notes that are multiples of 12, each C, get a label.
    if (midiNoteNumber % 12 != 0)
        return;

    juce::Font font (14.0f);
    // Label height follows the key width, capped at 12 points. For example, a key 10 wide gives 9
    // points.
    font = font.withPointHeight (juce::jmin (getKeyWidth() * 0.9f, 12.0f));
    font.setHorizontalScale (0.8f);
    g.setFont (font);
    g.setColour (findColour (juce::MPEKeyboardComponent::textLabelColourId));
    g.drawText (juce::MidiMessage::getMidiNoteName (midiNoteNumber, true, true, getOctaveForMiddleC()),
                juce::Rectangle<float> (area.getX() + 1.0f, area.getY(), juce::jmax (0.0f, area.getWidth() - 1.0f),
                                        juce::jmax (0.0f, area.getHeight() - 2.0f)),
                juce::Justification::centredBottom, false);
}

void KivMpeKeyboardComponent::drawBlackKey (int, juce::Graphics& g, juce::Rectangle<float> area)
{
    // The black key starts a sixth of its height down and keeps its full height, so it runs past
    // the bottom of the area.
    drawKey (g, { area.getX(), area.getY() + area.getHeight() / 6.0f, area.getWidth(), area.getHeight() });
}
