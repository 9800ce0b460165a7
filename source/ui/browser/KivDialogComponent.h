#pragma once

#include "ui/kit/KivButton.h"

#include <functional>

/** A confirmation box or notice over the whole browser: a dimmed cover, a centred box
    with the question and one momentary button per answer along its bottom edge.
    It reports the pressed answer's index at the press and removes itself from
    the parent it covers; its creator keeps owning it. */
class KivDialogComponent : public juce::Component,
                           private juce::Button::Listener
{
public:
    KivDialogComponent (juce::Component& parent, const juce::String& message, const juce::StringArray& answers,
                        int boxWidth, int boxHeight, float fontHeight);
    ~KivDialogComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Rectangle<int> getBoxBounds() const noexcept { return boxBounds; }
    KivButton* getButton (int index) const noexcept { return buttons[index]; }
    const juce::String& getMessage() const noexcept { return message; }

    /** Marks the box as telling of a refusal or failure: a warning sign stands beside the message. */
    void setWarning (bool isWarning) { warning = isWarning; repaint(); }
    bool isWarning() const noexcept { return warning; }

    /** Receives the index of the pressed answer; set right after creation. */
    std::function<void (int)> onResult;

private:
    void buttonClicked (juce::Button*) override;

    juce::Component& parentComponent;
    juce::String message;
    int boxWidth, boxHeight;
    juce::OwnedArray<KivButton> buttons;
    juce::Rectangle<int> boxBounds;
    float dialogFontHeight;
    int buttonHeight;
    bool warning = false;
};
