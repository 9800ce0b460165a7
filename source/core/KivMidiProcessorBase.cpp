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
    if (latestProgram.load (std::memory_order_acquire) < 0 && programChanges.tryProduce (program))
        return;

    latestProgram.store (juce::jmax (0, program), std::memory_order_release);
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

    applyParameterChanges();

    // The audio thread may still be queueing while this runs: each program
    // loads after every parameter change queued before it, so that none of
    // those comes after it, whichever tick takes which part of a burst.
    int program = 0;
    while (programChanges.consume (program))
        selectProgram (program);

    // Kept while the queue was full, the last program is newer than all the
    // queue held then, and nothing is queued while it is kept: what the queue
    // holds now loads first.
    if (latestProgram.load (std::memory_order_acquire) >= 0)
    {
        while (programChanges.consume (program))
            selectProgram (program);
        if (const int last = latestProgram.exchange (-1, std::memory_order_acq_rel); last >= 0)
            selectProgram (last);
    }
}

void KivMidiProcessorBase::selectProgram (int program)
{
    applyParameterChanges();
    if (programSelector != nullptr)
        programSelector->selectPresetByNumber (program);
}

void KivMidiProcessorBase::applyParameterChanges()
{
    // As with programs, a kept value is newer than all its queue held when it
    // was kept, and nothing of that parameter is queued while it is kept: the
    // queues, which may have filled again since the first drain, are drained
    // once more before the values kept by then are applied.
    pendingSlots.clear();
    drainParameterChanges();
    for (int i = 0; i < numSlots; ++i)
        if (latest[(size_t) i].pending.load (std::memory_order_acquire))
            pendingSlots.push_back (i);
    if (pendingSlots.empty())
        return;

    drainParameterChanges();
    for (const int i : pendingSlots)
    {
        auto& slot = latest[(size_t) i];
        if (slot.pending.exchange (false, std::memory_order_acquire))
            slot.parameter->setValueNotifyingHost (slot.value.load (std::memory_order_relaxed));
    }
}

void KivMidiProcessorBase::drainParameterChanges()
{
    ParameterChange change;
    for (auto* queue : { &parameterChanges, &importedChanges })
        while (queue->consume (change))
            if (auto* parameter = params->getParameter (change.id))
                parameter->setValueNotifyingHost (change.value);
}
