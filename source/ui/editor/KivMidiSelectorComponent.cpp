/*
 * Shows which MIDI output port the output object has open and lets a click pick another. mouseDown
 * takes a snapshot of the port names and fills the menu with them under ids 1 to n. It then opens
 * the menu asynchronously, and the callback hands the snapshot and the result to chooseShown.
 * chooseShown opens a port by name, and only if that name is the no-device entry or is still in a
 * freshly read list. paint draws the label with a dropdown arrow on the right.
 */
#include "ui/editor/KivMidiSelectorComponent.h"

#include "core/KivDirectMidiOutput.h"
#include "ui/kit/KivLookAndFeelBase.h"

KivMidiSelectorComponent::KivMidiSelectorComponent (KivDirectMidiOutput& o)
    : output (&o)
{
}

KivMidiSelectorComponent::~KivMidiSelectorComponent()
{
}

void KivMidiSelectorComponent::mouseDown (const juce::MouseEvent&)
{
    const auto shown = output->getMidiDevices();

    menu.clear();
    for (int i = 0; i < shown.size(); ++i)
        menu.addItem (i + 1, shown[i], true, false);

    // The menu answers later. The SafePointer turns the callback into a no-op if this component is
    // deleted meanwhile. The list is captured by value so the result is matched against the names
    // the menu actually showed.
    juce::Component::SafePointer<KivMidiSelectorComponent> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [self, shown] (int result)
    {
        if (self != nullptr)
            self->chooseShown (shown, result);
    });
}

void KivMidiSelectorComponent::chooseShown (const juce::StringArray& shown, int result)
{
    // A result of 0 or less is a dismissed menu: nothing changes and nothing repaints.
    if (result <= 0)
        return;

    if (result <= shown.size())
    {
        // The name shown is looked up again in the current list; a port that
        // is gone by now is not replaced by whatever took its position.
        auto name = shown[result - 1];
        // The no-device entry is accepted without the list check. Any other name must appear in a
        // list read again now.
        if (name == output->noDeviceName || output->getMidiDevices().contains (name))
            output->selectDevice (name);
    }

    // Repaints so the label shows whichever port is open after the choice.
    repaint();
}

juce::String KivMidiSelectorComponent::getLabelText() const
{
    // A closed port and an open port with an empty name both show "Plug-in Out".
    return output->isOpen() && output->deviceName.isNotEmpty() ? output->deviceName : juce::String ("Plug-in Out");
}

void KivMidiSelectorComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (backgroundColour.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (0, 0, w, h);

    const auto colour = textColour.withAlpha ((juce::uint8) 0xe6);
    g.setColour (colour);
    g.setFont (KivLookAndFeelBase::getFont (14.0f, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName));
    // The text leaves room on the right, two thirds of the height wide, for the arrow. For
    // example, h = 26 leaves 17 pixels.
    g.drawText (getLabelText(), 4, 0, w - (int) ((float) h * 2.0f / 3.0f), h, juce::Justification::centred, true);

    const float fw = (float) w, fh = (float) h;
    juce::Path arrow;
    // A downward triangle from w - h/2 to w - h/6 across and from h/3 to 2h/3 down. With h = 26 it
    // spans about 13 to 4 pixels in from the right edge.
    arrow.addTriangle (fw - fh / 2.0f, fh / 3.0f, fw - fh / 6.0f, fh / 3.0f, fw - fh / 3.0f, 2.0f * fh / 3.0f);
    // A zero-size component gives an empty triangle, which is not filled.
    if (! arrow.getBounds().isEmpty())
        g.fillPath (arrow);
}
