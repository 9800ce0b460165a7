/*
 * Binds a button's toggle state to a tree parameter through a KivParameterAttachment. Parameter
 * changes arrive in setValue and button clicks go out in buttonClicked. ignoreCallbacks stops each
 * direction from echoing into the other.
 */
#include "ui/kit/KivButtonAttachment.h"

KivButtonAttachment::KivButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                          juce::Button& buttonToUse)
    : button (buttonToUse)
{
    auto* parameter = tree.getParameter (parameterId);
    jassert (parameter != nullptr);
    // In release builds an unknown parameter leaves no attachment and no button listener.
    if (parameter == nullptr)
        return;

    attachment = std::make_unique<KivParameterAttachment> (*parameter, [this] (float f) { setValue (f); }, tree.undoManager, button);
    attachment->sendInitialUpdate();
    button.addListener (this);
}

KivButtonAttachment::~KivButtonAttachment()
{
    button.removeListener (this);
}

void KivButtonAttachment::setValue (float newValue)
{
    // Setting the toggle with a synchronous notification calls buttonClicked at once; the guard
    // keeps that call from being sent back to the parameter.
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    button.setToggleState (newValue >= 0.5f, juce::sendNotificationSync);
}

void KivButtonAttachment::buttonClicked (juce::Button*)
{
    if (ignoreCallbacks || attachment == nullptr)
        return;
    // The toggle state is sent as 1 or 0 in a single complete gesture.
    attachment->setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
