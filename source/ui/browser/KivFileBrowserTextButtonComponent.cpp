/*
 * A flat text button for the browser's bottom bar. setText() gives it its text and zoom and makes
 * it active; until then clicks do nothing. Each click forces the toggle on and starts a 200 ms
 * timer that turns it off again. paintButton() picks its colours from the down state and from
 * whether the button is enabled.
 */
#include "ui/browser/KivFileBrowserTextButtonComponent.h"

#include "ui/kit/KivLookAndFeelBase.h"

KivFileBrowserTextButtonComponent::KivFileBrowserTextButtonComponent()
    : juce::Button ("no name")
{
}

KivFileBrowserTextButtonComponent::~KivFileBrowserTextButtonComponent() = default;

void KivFileBrowserTextButtonComponent::setText (const juce::String& newText, float zoom)
{
    buttonText = newText;
    active = true;
    scale = zoom;
    // The click also toggles state, but clicked() sets the toggle on regardless of the state the
    // click left.
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
    repaint();
}

void KivFileBrowserTextButtonComponent::setScale (float zoom)
{
    scale = zoom;
    repaint();
}

void KivFileBrowserTextButtonComponent::clicked()
{
    if (! active)
        return;

    // The toggle is set without a notification, so listeners see it on but are not called again
    // because of the change.
    setToggleState (true, juce::dontSendNotification);
    // A second click within the 200 ms restarts the timer, so the toggle stays on until 200 ms
    // after the last click.
    startTimer (200);
}

void KivFileBrowserTextButtonComponent::timerCallback()
{
    stopTimer();
    setToggleState (false, juce::dontSendNotification);
    repaint();
}

void KivFileBrowserTextButtonComponent::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const juce::Colour fill = shouldDrawButtonAsDown ? juce::Colour (0xffaaaaaa) : juce::Colour (0xff303030);
    juce::Colour textColour = shouldDrawButtonAsDown ? juce::Colour (0xff121212) : juce::Colour (0xffaaaaaa);

    g.setColour (fill);
    // The top and left pixel rows are left unfilled and act as separators between neighbouring
    // buttons.
    g.fillRect (1, 1, getWidth() - 1, getHeight() - 1);

    if (! isEnabled())
        textColour = juce::Colour (0xff777777);

    g.setColour (textColour);
    // The font is 19 points times the zoom: 1.1 gives 20.9.
    g.setFont (KivLookAndFeelBase::getFont (19.0f * scale, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName));
    // The text keeps 4 px clear on each side and is cut off with an ellipsis when it does not fit.
    g.drawText (buttonText, juce::Rectangle<int> (4, 0, getWidth() - 8, getHeight()), juce::Justification::centred, true);
}
