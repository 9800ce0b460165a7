#pragma once

#include "ui/browser/FilterComponent.h"

/** The chips of one kind, flowed into rows `layoutWidth` wide. */
class KivFilterViewList : public juce::Component
{
public:
    KivFilterViewList (juce::ChangeListener& listener, float scale);
    ~KivFilterViewList() override;

    /** Replaces the chips; `names` gives their texts index for index. Chips
        whose filter string (exactly) survives keep their on/off state. */
    void initializeAllComponents (const juce::StringArray& filterStrings, const juce::StringArray& names);

    /** The filter strings of the selected chips, in chip order. */
    juce::StringArray getFilterStrings();

    void showComponents();
    void resized() override;

    void setScale (float newScale);

    juce::ChangeListener& listener;
    juce::OwnedArray<FilterComponent> chips;
    float scale;
    int layoutWidth = 100;

private:
    void detachChips();
};
