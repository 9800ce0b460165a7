#pragma once

#include "ui/kit/KivLookAndFeelBase.h"

/** The preset browser's own theme, installed on the browser and so on its
    table, chip lists and editors: dark table header with a sort triangle, flat
    popup menus in the browser's greys, transparent editors without outline. */
class KivBrowserLookAndFeel : public KivLookAndFeelBase
{
public:
    KivBrowserLookAndFeel();
    ~KivBrowserLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;
    juce::Colour getActualTextColour (juce::Component&) override;
    juce::Colour getActualBackgroundColour (juce::Component&) override;
};
