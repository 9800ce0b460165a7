/*
 * Turns a control's gestures into parameter writes and turns parameter changes into calls of the
 * control's callback. A change on the message thread calls back at once. Any other thread only
 * stores the value and raises the flag, which the timer clears. The callback always gets the last
 * stored value in the parameter's own range.
 */
#include "ui/kit/KivParameterAttachment.h"

KivParameterAttachment::KivParameterAttachment (juce::RangedAudioParameter& parameterToUse,
                                                std::function<void (float)> parameterChangedCallback,
                                                juce::UndoManager* undoManagerToUse, juce::Component& control)
    : parameter (parameterToUse),
      undoManager (undoManagerToUse),
      setValue (std::move (parameterChangedCallback)),
      ticking (control, *this, 1000 / 30)
{
    parameter.addListener (this);
}

KivParameterAttachment::~KivParameterAttachment()
{
    stopTimer();
    parameter.removeListener (this);
}

void KivParameterAttachment::sendInitialUpdate()
{
    lastValue.store (parameter.getValue());
    pending.store (false);
    update();
}

void KivParameterAttachment::setValueAsCompleteGesture (float newDenormalisedValue)
{
    const auto value = parameter.convertTo0to1 (newDenormalisedValue);
    // No gesture, undo transaction or host notice is opened when the value would not change.
    if (parameter.getValue() == value)
        return;
    beginGesture();
    parameter.setValueNotifyingHost (value);
    endGesture();
}

void KivParameterAttachment::beginGesture()
{
    // Each gesture starts an undo transaction of its own.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    parameter.beginChangeGesture();
}

void KivParameterAttachment::setValueAsPartOfGesture (float newDenormalisedValue)
{
    const auto value = parameter.convertTo0to1 (newDenormalisedValue);
    if (parameter.getValue() != value)
        parameter.setValueNotifyingHost (value);
}

void KivParameterAttachment::endGesture()
{
    parameter.endChangeGesture();
}

// Any thread: the audio thread only stores.
void KivParameterAttachment::parameterValueChanged (int, float newValue)
{
    lastValue.store (newValue);
    // A setValueNotifyingHost call from the control lands here on the message thread, so the
    // control follows its own change at once.
    if (std::this_thread::get_id() == messageThread)
    {
        pending.store (false);
        update();
    }
    else
    {
        pending.store (true, std::memory_order_release);
    }
}

void KivParameterAttachment::timerCallback()
{
    // The relaxed load is the cheap check on most ticks. The acquire exchange clears the flag and
    // pairs with the release store, so several raises between ticks give one update with the
    // newest value.
    if (pending.load (std::memory_order_relaxed) && pending.exchange (false, std::memory_order_acquire))
        update();
}

void KivParameterAttachment::update()
{
    if (setValue != nullptr)
        setValue (parameter.convertFrom0to1 (lastValue.load()));
}
