#pragma once

#include "ui/kit/KivButton.h"

/** A KivButton showing an SVG icon in one of three tints: off, on, and a
    brighter hover tint shown while the pointer is over a button that is off.
    The icon's opaque black is what gets recoloured. */
class KivIconButtonComponent : public KivButton
{
public:
    KivIconButtonComponent (const juce::String& svgText, juce::Colour onColour, juce::Colour offColour, bool momentary);
    ~KivIconButtonComponent() override;

    void setBackgroundColour (juce::Colour colour) override;
    void updateVisibility();
    /** Recolours the icon (a colour scheme change). */
    void setTints (juce::Colour onColour, juce::Colour offColour);

    /** True when the SVG text could be turned into images. */
    bool hasIcon() const noexcept { return offImage != nullptr; }

    // The visible tint, for tests and the gallery: 0 off, 1 on, 2 hover over off.
    int getVisibleTint() const;

protected:
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void buttonStateChanged() override;

private:
    std::unique_ptr<juce::Drawable> offImage;
    std::unique_ptr<juce::Drawable> hoverImage;
    std::unique_ptr<juce::Drawable> onImage;
    juce::Colour offTint, onTint, hoverTint; // what the icon's black was replaced with
    bool hovering = false;
};
