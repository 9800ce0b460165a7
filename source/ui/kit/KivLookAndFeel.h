#pragma once

#include "ui/kit/KivEmbeddedFonts.h"
#include "ui/kit/KivLookAndFeelBase.h"

/** The synth editor's look and feel. As the desktop default it maps every
    font of the plug-in to one of the four embedded faces. */
class KivLookAndFeel : public KivLookAndFeelBase
{
public:
    KivLookAndFeel();
    ~KivLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getLabelFont (juce::Label& label) override;

    juce::Colour getActualTextColour (juce::Component&) override;
    juce::Colour getActualBackgroundColour (juce::Component&) override;

private:
    juce::SharedResourcePointer<KivEmbeddedFonts> fonts;
};
