/*
 * Shows one of three recoloured copies of the same SVG as child drawables and keeps the visible
 * copy in step with the toggle state and the pointer. The pointer handlers and buttonStateChanged
 * update the hover flag and call updateVisibility, while setTints recolours each copy in place,
 * starting from black. An optional flat background is painted beneath the icons.
 */
#include "ui/kit/KivIconButtonComponent.h"

#include "ui/kit/KivColourUtils.h"

KivIconButtonComponent::KivIconButtonComponent (const juce::String& svgText, juce::Colour onColour,
                                                juce::Colour offColour, bool isMomentary)
    : KivButton ({}, isMomentary)
{
    // A malformed icon leaves the button without images instead of failing.
    if (auto svg = juce::XmlDocument::parse (svgText))
    {
        offImage = juce::Drawable::createFromSVG (*svg);
        onImage = juce::Drawable::createFromSVG (*svg);
        hoverImage = juce::Drawable::createFromSVG (*svg);
    }

    // Either all three copies exist or none do, so hasIcon can test offImage alone.
    if (offImage == nullptr || onImage == nullptr || hoverImage == nullptr)
    {
        offImage.reset();
        onImage.reset();
        hoverImage.reset();
    }

    // Each tint records the colour its copy now holds; starting at black means the first setTints
    // replaces the icon's black.
    offTint = onTint = hoverTint = juce::Colours::black;
    for (auto* image : { offImage.get(), onImage.get(), hoverImage.get() })
    {
        if (image == nullptr)
            continue;
        // The icons pass clicks through to the button underneath.
        image->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*image);
    }
    setTints (onColour, offColour);

    // The base's own background is made transparent; this class paints its own background in
    // paintButton.
    KivButton::setBackgroundColour (juce::Colour (0x00ffffff));
    updateVisibility();
}

KivIconButtonComponent::~KivIconButtonComponent() = default;

void KivIconButtonComponent::setTints (juce::Colour onColour, juce::Colour offColour)
{
    const auto hoverColour = KivColourUtils::lightened (onColour, 0.4f);
    const std::tuple<juce::Drawable*, juce::Colour&, juce::Colour> tints[] = {
        { offImage.get(), offTint, offColour },
        { onImage.get(), onTint, onColour },
        { hoverImage.get(), hoverTint, hoverColour },
    };

    for (auto& [image, current, wanted] : tints)
    {
        // Replacing from the current tint lets a later scheme change recolour the copy again; an
        // unchanged tint is left alone.
        if (image != nullptr && current != wanted)
            image->replaceColour (current, wanted);
        current = wanted;
    }
    repaint();
}

void KivIconButtonComponent::setBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
}

void KivIconButtonComponent::updateVisibility()
{
    for (auto* image : { offImage.get(), onImage.get(), hoverImage.get() })
        if (image != nullptr)
            image->setVisible (false);

    const bool on = getToggleState();

    // The hover copy was added last, so it draws over the off copy while both are shown.
    if (hoverImage != nullptr && hovering && isEnabled() && ! on)
        hoverImage->setVisible (true);

    if (auto* image = on ? onImage.get() : offImage.get())
        image->setVisible (true);

    repaint();
}

int KivIconButtonComponent::getVisibleTint() const
{
    if (hoverImage != nullptr && hoverImage->isVisible())
        return 2;
    return onImage != nullptr && onImage->isVisible() ? 1 : 0;
}

void KivIconButtonComponent::mouseEnter (const juce::MouseEvent& e)
{
    KivButton::mouseEnter (e);
    hovering = true;
    updateVisibility();
}

void KivIconButtonComponent::mouseExit (const juce::MouseEvent& e)
{
    KivButton::mouseExit (e);
    hovering = false;
    updateVisibility();
}

void KivIconButtonComponent::mouseDown (const juce::MouseEvent& e)
{
    // The hover flag is cleared before the base handles the press, so pressing hides the hover
    // tint.
    hovering = false;
    updateVisibility();
    KivButton::mouseDown (e);
}

void KivIconButtonComponent::mouseUp (const juce::MouseEvent& e)
{
    updateVisibility();
    KivButton::mouseUp (e);
}

// This does nothing, so the images follow an enablement change only at the next pointer event or
// state change.
void KivIconButtonComponent::enablementChanged() {}

void KivIconButtonComponent::resized()
{
    for (auto* image : { offImage.get(), onImage.get(), hoverImage.get() })
    {
        if (image == nullptr)
            continue;

        // Fitting is skipped while the button has no area.
        if (getWidth() > 0 && getHeight() > 0)
            image->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
    }
}

void KivIconButtonComponent::paintButton (juce::Graphics& g, bool, bool)
{
    // A fully transparent background paints nothing, leaving only the icons.
    if (backgroundColour.getAlpha() == 0)
        return;

    const bool hot = isMouseOver() && isEnabled();
    g.setColour (hot ? KivColourUtils::lightened (backgroundColour, 0.1f) : backgroundColour);
    g.fillRect (getLocalBounds().toFloat());
}

void KivIconButtonComponent::buttonStateChanged()
{
    updateVisibility();
}
