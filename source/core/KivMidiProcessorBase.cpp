#include "core/KivMidiProcessorBase.h"

KivMidiProcessorBase::KivMidiProcessorBase (Params& p)
    : params (&p)
{
    latest = std::make_unique<Latest[]> ((size_t) juce::jmax (1, p.parameterMap.size()));
    for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (p.parameterMap); it.next();)
        if (it.getValue() != nullptr && slots.emplace (it.getValue(), numSlots).second)
            latest[(size_t) numSlots++].parameter = it.getValue();
}

void KivMidiProcessorBase::start()
{
    startTimer (20);
}

KivMidiProcessorBase::~KivMidiProcessorBase()
{
    stopTimer();
}

void KivMidiProcessorBase::notifyHostAboutParameterChange (juce::String id, float normalisedValue, bool async)
{
    if (async)
    {
        const auto found = slots.find (params->getParameter (id));
        auto* slot = found != slots.end() ? &latest[(size_t) found->second] : nullptr;
        if (slot == nullptr)
            return;

        if (! slot->pending.load (std::memory_order_acquire) && parameterChanges.tryProduce ({ std::move (id), normalisedValue }))
            return;

        slot->value.store (normalisedValue, std::memory_order_relaxed);
        slot->pending.store (true, std::memory_order_release);
        return;
    }

    if (auto* parameter = params->getParameter (id))
        parameter->setValueNotifyingHost (normalisedValue);
}

void KivMidiProcessorBase::queueFromMessageThread (juce::String id, float normalisedValue)
{
    importedChanges.produce ({ std::move (id), normalisedValue });
}

void KivMidiProcessorBase::queueProgramChange (int program)
{
    if (! programPending.load (std::memory_order_acquire) && programChanges.tryProduce (program))
        return;

    latestProgram.store (program, std::memory_order_relaxed);
    programPending.store (true, std::memory_order_release);
}

void KivMidiProcessorBase::beginBlock (EventIterator& iterator) noexcept
{
    eventIterator = &iterator;
    advance();
}

void KivMidiProcessorBase::advance() noexcept
{
    if (eventIterator == nullptr || eventIterator->position == eventIterator->end)
    {
        hasPendingEvent = false;
        return;
    }

    pendingEvent = *eventIterator->position;
    ++eventIterator->position;

    pendingPosition = pendingEvent.samplePosition;
    hasPendingEvent = true;
}

void KivMidiProcessorBase::endBlock() noexcept
{
    eventIterator = nullptr;
    hasPendingEvent = false;
}

void KivMidiProcessorBase::timerCallback()
{
    if (messageThreadWork)
        messageThreadWork();

    ParameterChange change;
    for (auto* queue : { &parameterChanges, &importedChanges })
        while (queue->consume (change))
            if (auto* parameter = params->getParameter (change.id))
                parameter->setValueNotifyingHost (change.value);
    applyLatest();

    int program = 0;
    while (programChanges.consume (program))
        if (programSelector != nullptr)
            programSelector->selectPresetByNumber (program);
    if (programPending.exchange (false, std::memory_order_acquire) && programSelector != nullptr)
        programSelector->selectPresetByNumber (latestProgram.load (std::memory_order_relaxed));
}

void KivMidiProcessorBase::applyLatest()
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = latest[(size_t) i];
        if (slot.pending.exchange (false, std::memory_order_acquire))
            slot.parameter->setValueNotifyingHost (slot.value.load (std::memory_order_relaxed));
    }
}
