#include "KivMidiProcessorBase.h"

KivMidiProcessorBase::KivMidiProcessorBase (Params& p)
    : params (&p)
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
        parameterChanges.produce ({ std::move (id), normalisedValue });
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
    programChanges.produce (program);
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

    int program = 0;
    while (programChanges.consume (program))
        if (programSelector != nullptr)
            programSelector->selectPresetByNumber (program);
}
