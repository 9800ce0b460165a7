#include "ui/kit/KivDisplay.h"

#include "ui/kit/KivColourUtils.h"
#include "ui/kit/KivLookAndFeelBase.h"
#include "core/Params.h"

KivDisplay::KivDisplay (Params& p)
    : params (p)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

KivDisplay::~KivDisplay()
{
    stopTimer();
}

void KivDisplay::showParameterValue (juce::String name, juce::String text)
{
    activeParameterId = {};
    valueText = text;
    parameterLabel = name + ":";
    refreshPending = true;
}

void KivDisplay::showParameterValue (juce::String parameterId, float)
{
    activeParameterId = parameterId;
    refreshPending = true;
}

void KivDisplay::showParameterValueIfActive (juce::String parameterId, float)
{
    if (parameterId == activeParameterId)
        refreshPending = true;
}

void KivDisplay::timerCallback()
{
    // The shown parameter's text is read at every tick, not only after its
    // change: the rate texts are written once the audio thread has taken the
    // change, which may come after the tick that the change asked for.
    bool changed = refreshPending;
    const auto update = [&changed] (juce::String& shown, juce::String now)
    {
        if (now != shown)
        {
            shown = std::move (now);
            changed = true;
        }
    };

    if (activeParameterId.isNotEmpty())
    {
        if (auto* parameter = params.getParameter (activeParameterId))
        {
            update (valueText, parameter->getCurrentValueAsText());
            if (refreshPending)
                update (parameterLabel, parameter->getName (50) + ":");
        }
    }
    refreshPending = false;

    // The program name is written on other threads too; Params hands it over
    // as a copy taken without a race.
    update (programName, params.getProgramName());

    // At rest nothing changes, and the glowing text is costly to paint.
    if (changed)
        repaint();
}

void KivDisplay::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto screen = juce::Rectangle<float> (2.0f, 2.0f, (float) juce::jmax (0, w - 4), (float) juce::jmax (0, h - 4));

    g.fillAll (KivColourUtils::scaled (surroundColour, 0.625f));

    const auto screenFill = KivColourUtils::scaled (screenColour, 0.9090909f);
    g.setColour (screenFill);
    g.fillRoundedRectangle (screen, 2.0f);

    g.setColour (textColour);
    glow.setColour (textColour.withAlpha ((juce::uint8) 0xcc));
    renderText (g, glow, programName, 200, 8, w, 100, 22.0f, juce::Justification::topLeft);
    renderText (g, glow, parameterLabel.toUpperCase(), 200, 27, w, 24, 16.0f, juce::Justification::bottomLeft);
    renderText (g, glow, valueText, 10, 27, w, 24, 16.0f, juce::Justification::bottomRight);

    g.setColour (screenFill.withAlpha ((juce::uint8) 0x4c));
    if (h >= 7 && w - 4 > 2)
        for (int y = 2; y < h - 4; y += 2)
            g.fillRect (2, y, w - 6, 1);
    if (w >= 7 && h - 4 > 2)
        for (int x = 2; x < w - 4; x += 2)
            g.fillRect (x, 2, 1, h - 6);

    g.setColour (juce::Colour (0xaa545454));
    g.drawRoundedRectangle (screen, 2.0f, 1.0f);
}

void KivDisplay::renderText (juce::Graphics& g, melatonin::DropShadow& shadow, juce::String text, int x, int y,
                             int displayWidth, int height, float fontHeight, const juce::Justification& justification)
{
    g.setFont (KivLookAndFeelBase::getFont (fontHeight, juce::Font::bold, "Verdana").withHorizontalScale (0.9f));

    const auto area = juce::Rectangle<float> ((float) x, (float) y, (float) (displayWidth - x - 20), (float) height);
    shadow.render (g, text, area, justification);
    g.setColour (textColour);
    g.drawText (text, area, justification, false);
}
