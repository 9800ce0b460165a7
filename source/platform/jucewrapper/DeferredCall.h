#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** A call made on the message loop's next turn after trigger(), never after
    this is gone. The patched VST3 controller tells the host of new parameter
    values this way: a host may hold a lock of its own around the call that
    brought them and take it again in restartComponent. */
class DeferredCall : private juce::AsyncUpdater
{
public:
    explicit DeferredCall (std::function<void()> callToMake) : call (std::move (callToMake)) {}
    ~DeferredCall() override { cancelPendingUpdate(); }

    void trigger() { triggerAsyncUpdate(); }
    void cancel()  { cancelPendingUpdate(); }

private:
    void handleAsyncUpdate() override { call(); }

    std::function<void()> call;
};
