/*
 * Draws JUCE's MIDI keyboard and then layers shadows over it: a wide shadow along the top edge,
 * narrow ones down the left and right edges, and a thin dark frame around the whole strip. Each
 * black key that is not held gets a drop shadow. That shadow comes from one image shared by all
 * black keys. resized() drops the image, so the first black key painted at the new size rebuilds
 * it from that key's area. Keyboard and focus events pass straight to the base class.
 */
#include "ui/editor/KivMidiKeyboardComponent.h"

namespace
{
    // Builds a path for a shadow to render. A corner of zero or less gives a plain rectangle; a
    // larger corner rounds it with that radius.
    juce::Path rectanglePath (float x, float y, float w, float h, float corner = 0.0f)
    {
        juce::Path p;
        if (corner > 0.0f)
            p.addRoundedRectangle (x, y, w, h, corner);
        else
            p.addRectangle (x, y, w, h);
        return p;
    }
}

KivMidiKeyboardComponent::KivMidiKeyboardComponent (juce::MidiKeyboardState& keyboardState, Orientation keyboardOrientation)
    : juce::MidiKeyboardComponent (keyboardState, keyboardOrientation)
{
}

KivMidiKeyboardComponent::~KivMidiKeyboardComponent() = default;

void KivMidiKeyboardComponent::paint (juce::Graphics& g)
{
    juce::MidiKeyboardComponent::paint (g);

    const auto w = (float) getWidth(), h = (float) getHeight();
    // The shadow paths reach past the strip's bounds so that mostly their blurred edges fall
    // inside. For example, the top path spans y -40 to 20, so most of its body lies above the
    // strip.
    topShadow.render (g, rectanglePath (-10.0f, -40.0f, w + 40.0f, 60.0f));
    leftShadow.render (g, rectanglePath (-6.0f, -6.0f, 12.0f, h + 12.0f));
    rightShadow.render (g, rectanglePath (w - 6.0f, -6.0f, 12.0f, h + 12.0f));

    const int wi = getWidth(), hi = getHeight();
    g.setColour (juce::Colour (0xbb121212));
    // The frame is three pixels on the top, left and right. The bottom band starts one pixel above
    // the bottom edge, so only one pixel of it lands inside.
    g.fillRect (0, 0, wi, 3);
    g.fillRect (0, hi - 1, wi, 4);
    g.fillRect (0, 0, 3, hi);
    g.fillRect (wi - 3, 0, 3, hi);
}

void KivMidiKeyboardComponent::resized()
{
    // Clearing the image makes the next drawBlackNote rebuild it at the new key size.
    blackKeyShadow = {};
    juce::MidiKeyboardComponent::resized();
}

bool KivMidiKeyboardComponent::keyPressed (const juce::KeyPress& key)
{
    return juce::MidiKeyboardComponent::keyPressed (key);
}

bool KivMidiKeyboardComponent::keyStateChanged (bool isKeyDown)
{
    return juce::MidiKeyboardComponent::keyStateChanged (isKeyDown);
}

void KivMidiKeyboardComponent::focusLost (FocusChangeType cause)
{
    juce::MidiKeyboardComponent::focusLost (cause);
}

void KivMidiKeyboardComponent::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool isOver, juce::Colour noteFillColour)
{
    // Keys with no area, or wholly outside the component, are skipped, so they neither build the
    // image nor draw.
    if (area.isEmpty() || ! area.intersects (getLocalBounds().toFloat()))
        return;

    if (! blackKeyShadow.isValid())
    {
        // The image is 40 pixels larger than the key each way, leaving a 20-pixel margin for the
        // blur, and jmax keeps it at least 1 x 1. It is sized from the first black key drawn and
        // then reused for every black key until the next resize.
        blackKeyShadow = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) area.getWidth() + 40),
                                      juce::jmax (1, (int) area.getHeight() + 40), true);
        juce::Graphics ig (blackKeyShadow);
        keyShadow.render (ig, rectanglePath (20.0f, 20.0f, area.getWidth(), area.getHeight(), 4.0f));
    }

    juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver, noteFillColour);

    // The shadow is drawn after the key and shifted back by the 20-pixel margin so that its
    // rectangle lines up with the key's area. A held key shows no shadow.
    if (! isDown && ! g.isClipEmpty())
        g.drawImageAt (blackKeyShadow, (int) area.getX() - 20, (int) area.getY() - 20);
}
