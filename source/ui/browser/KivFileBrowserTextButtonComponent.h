#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Flat text button of the browser's bottom bar. Each click holds the toggle
    on for 200 ms, so the click callbacks see it on and act once per click. */
class KivFileBrowserTextButtonComponent : public juce::Button,
                                          private juce::Timer
{
public:
    KivFileBrowserTextButtonComponent();
    ~KivFileBrowserTextButtonComponent() override;

    /** Gives the button its text and the browser's zoom; it is active from then on. */
    void setText (const juce::String& text, float zoom);

    /** The browser's zoom factor; repaints. */
    void setScale (float zoom);

    const juce::String& getText() const noexcept { return buttonText; }
    bool isActive() const noexcept { return active; }

protected:
    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void timerCallback() override;

    bool active = false;
    juce::String buttonText;
    float scale = 1.0f;
};
