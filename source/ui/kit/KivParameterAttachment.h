#pragma once

#include "platform/screen/KivTimerWhileShowing.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <thread>

/** Binds a control to one parameter as juce::ParameterAttachment does, except
    that a change made on another thread (a host's automation, on the audio
    thread) posts nothing there: it stores the value and raises a flag, which
    a 30 Hz timer on the message thread takes, while the control shows (the
    last value reaches it when it shows again). A change on the message thread
    reaches the control at once. Everything else runs on the message thread. */
class KivParameterAttachment : private juce::AudioProcessorParameter::Listener,
                               private juce::Timer
{
public:
    KivParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> parameterChangedCallback,
                            juce::UndoManager* undoManager, juce::Component& control);
    ~KivParameterAttachment() override;

    /** Calls the callback with the parameter's current value. */
    void sendInitialUpdate();

    /** Values in the parameter's own (denormalised) range. */
    void setValueAsCompleteGesture (float newDenormalisedValue);
    void beginGesture();
    void setValueAsPartOfGesture (float newDenormalisedValue);
    void endGesture();

private:
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;
    void update();

    juce::RangedAudioParameter& parameter;
    std::atomic<float> lastValue { 0.0f };   // any thread stores, the message thread loads
    std::atomic<bool> pending { false };     // other threads raise, the timer takes by exchange
    juce::UndoManager* undoManager = nullptr;
    std::function<void (float)> setValue;
    // The thread that made the attachment (the message thread), compared
    // without JUCE's message-thread check, which takes a lock.
    const std::thread::id messageThread = std::this_thread::get_id();
    KivTimerWhileShowing ticking;

    JUCE_DECLARE_NON_COPYABLE (KivParameterAttachment)
};
