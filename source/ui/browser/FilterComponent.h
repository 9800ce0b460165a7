#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One filter chip (a sound bank or a tag): a toggle that paints its name and
    tells its listener, the browser, at every click. */
class FilterComponent : public juce::Component,
                        public juce::ChangeBroadcaster
{
public:
    /** Names of 29 characters or more are shown as "..." and their last 28. */
    FilterComponent (const juce::String& filterString, const juce::String& name, float scale);

    static juce::String shortenName (const juce::String& name);

    /** Font of 19 x scale points and the size that fits the name. */
    void setScale (float scale);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::String filterString;
    juce::String displayName;
    bool selected = false;
    juce::Font font;
};
