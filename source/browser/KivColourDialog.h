#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KivPropertiesBase;
class IColourChanged;

/** The colour-scheme dialog. At construction it reads the scheme stored under
    "Colors" (the default scheme when there is none or it is damaged) and pushes
    it into the colour target. For now only that part: no editing yet. */
class KivColourDialog : public juce::Component
{
public:
    KivColourDialog (KivPropertiesBase& settings, juce::Component& parent, IColourChanged& target);
    ~KivColourDialog() override;

    static const juce::Array<juce::Colour> DefaultColours;

    /** The current colours as scheme text: lower-case hex ARGB, each followed by ";". */
    juce::String getActualColoursAsString() const;

    /** Exactly 17 ";"-separated entries (non-hex characters ignored, "/" quotes
        a ";") become the current colours; any other text gives DefaultColours. */
    void textToActualColours (const juce::String& text);

    const juce::Array<juce::Colour>& getColours() const noexcept { return colours; }

private:
    const juce::String settingsKey { "Colors" };
    KivPropertiesBase& settings;
    juce::Component& parent;
    IColourChanged& colourTarget;
    juce::Array<juce::Colour> colours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivColourDialog)
};
