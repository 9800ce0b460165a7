/*
 * Maps the processor's parameters to CLAP ids and info, and reads and converts values for the
 * host. It applies host value events and queues the plug-in's own changes so the audio thread can
 * send them to the host as events. Ids come from a hash of the parameter's string id, or its index
 * when it has none. byId and byIndex point into the entries vector, which the constructor sizes to
 * the parameter count. The processor's listener callbacks set per-entry pending bits and an
 * anyPending flag with release ordering, which sendPendingTo clears and reads with acquire. Two
 * thread-local flags mark a change the host applied, which is not queued, and the audio thread,
 * where onPendingChange is not called.
 */
#include "platform/clap/module/ClapParameterTable.h"

#include <cmath>
#include <cstring>

namespace
{
    // In the static TLS block (initial-exec): glibc would allocate a loaded
    // module's dynamic TLS on a thread's first use, the audio thread's first block.
    thread_local bool inHostChange __attribute__ ((tls_model ("initial-exec"))) = false;
    thread_local bool onAudioThread __attribute__ ((tls_model ("initial-exec"))) = false;

    // Copies at most capacity-1 bytes plus a terminator, and backs up over UTF-8 continuation
    // bytes (10xxxxxx) so that a multi-byte character is dropped whole. For "aéé" (61 C3 A9 C3 A9)
    // with capacity 3, length starts at 2, byte 2 is A9, so length drops to 1 and only "a" is
    // copied.
    void copyText (char* dest, size_t capacity, const juce::String& text)
    {
        if (capacity == 0)
            return;
        const auto utf8 = text.toUTF8();
        const auto* bytes = utf8.getAddress();
        const auto full = std::strlen (bytes);
        auto length = std::min (full, capacity - 1);
        // never cut a UTF-8 sequence in half
        while (length > 0 && length < full && (((uint8_t) bytes[length]) & 0xC0) == 0x80)
            --length;
        std::memcpy (dest, bytes, length);
        dest[length] = '\0';
    }
}

// Each scope saves the previous flag and restores it, so nested scopes unwind to the right state
// rather than to false.
ClapParameterTable::ScopedHostChange::ScopedHostChange() : previous (inHostChange) { inHostChange = true; }
ClapParameterTable::ScopedHostChange::~ScopedHostChange() { inHostChange = previous; }
ClapParameterTable::ScopedAudioThread::ScopedAudioThread() : previous (onAudioThread) { onAudioThread = true; }
ClapParameterTable::ScopedAudioThread::~ScopedAudioThread() { onAudioThread = previous; }

clap_id ClapParameterTable::idFor (const juce::AudioProcessorParameter& parameter)
{
    // The string id's hashCode is cast to 32 bits. Two parameters can hash alike or a hash can
    // land on CLAP_INVALID_ID, which is what the constructor's debug jassert checks.
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return (clap_id) withId->paramID.hashCode();
    return (clap_id) parameter.getParameterIndex();
}

ClapParameterTable::ClapParameterTable (juce::AudioProcessor& p)
    : processor (p), entries ((size_t) p.getParameters().size())
{
    const auto& parameters = processor.getParameters();
    int maxIndex = -1;
    for (auto* parameter : parameters)
        maxIndex = std::max (maxIndex, parameter->getParameterIndex());
    // byIndex spans 0 up to the largest parameter index, with nullptr in any gaps, so mark can
    // find an entry from the listener's index in constant time.
    byIndex.assign ((size_t) (maxIndex + 1), nullptr);

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& entry = entries[(size_t) i];
        entry.parameter = parameters[i];
        entry.id = idFor (*entry.parameter);

        // A clash would make one parameter unreachable; the loader test keeps
        // the ids unique and valid.
        jassert (entry.id != CLAP_INVALID_ID && byId.count (entry.id) == 0);
        byId.emplace (entry.id, &entry);

        if (const auto index = entry.parameter->getParameterIndex(); index >= 0)
            byIndex[(size_t) index] = &entry;
    }

    // The listener is added only after every entry and map is filled, so a change the processor
    // reports always finds complete tables.
    processor.addListener (this);
}

ClapParameterTable::~ClapParameterTable()
{
    processor.removeListener (this);
}

ClapParameterTable::Entry* ClapParameterTable::find (clap_id id) const
{
    const auto it = byId.find (id);
    return it != byId.end() ? it->second : nullptr;
}

bool ClapParameterTable::getInfo (uint32_t index, clap_param_info_t* info) const
{
    if (info == nullptr || index >= entries.size())
        return false;

    const auto& entry = entries[index];
    auto& parameter = *entry.parameter;

    // The struct is zeroed first, so unused fields, flag bits and the unused tails of the name and
    // module arrays are all zero.
    std::memset (info, 0, sizeof (*info));
    info->id = entry.id;
    info->flags = parameter.isAutomatable() ? CLAP_PARAM_IS_AUTOMATABLE : 0u;
    // The cookie is the entry itself; applyHostEvent still finds parameters by id and ignores the
    // cookie.
    info->cookie = const_cast<Entry*> (&entry);
    copyText (info->name, sizeof (info->name), parameter.getName ((int) sizeof (info->name) - 1));

    juce::StringArray groups;
    for (auto* group : processor.getParameterTree().getGroupsForParameter (&parameter))
        groups.add (group->getName());
    // Group names are joined outermost first, so a parameter in group "Osc" inside "Synth" gets
    // the module path "Synth/Osc" when getGroupsForParameter lists them in that order.
    copyText (info->module, sizeof (info->module), groups.joinIntoString ("/"));

    // Every parameter is reported on a normalised 0 to 1 scale; the units shown to users come from
    // valueToText and textToValue.
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = juce::jlimit (0.0, 1.0, (double) parameter.getDefaultValue());
    return true;
}

bool ClapParameterTable::getValue (clap_id id, double* value) const
{
    auto* entry = find (id);
    if (entry == nullptr || value == nullptr)
        return false;
    *value = (double) entry->parameter->getValue();
    return true;
}

bool ClapParameterTable::valueToText (clap_id id, double value, char* buffer, uint32_t capacity) const
{
    auto* entry = find (id);
    if (entry == nullptr || buffer == nullptr || capacity == 0 || ! std::isfinite (value))
        return false;
    // Values are clamped before conversion, so a host asking for the text of 1.7 gets the text for
    // 1.0. A non-finite value was already refused above.
    const auto normalised = (float) juce::jlimit (0.0, 1.0, value);
    copyText (buffer, capacity, entry->parameter->getText (normalised, (int) capacity - 1));
    return true;
}

bool ClapParameterTable::textToValue (clap_id id, const char* text, double* value) const
{
    auto* entry = find (id);
    if (entry == nullptr || text == nullptr || value == nullptr)
        return false;
    const auto parsed = (double) entry->parameter->getValueForText (juce::String::fromUTF8 (text));
    if (! std::isfinite (parsed))
        return false;
    *value = juce::jlimit (0.0, 1.0, parsed);
    return true;
}

void ClapParameterTable::applyHostEvent (const clap_event_param_value_t& event)
{
    // The cookie is only a hint: hosts may send null, so the id decides.
    auto* entry = find (event.param_id);
    if (entry == nullptr || ! std::isfinite (event.value))
        return;

    const auto value = (float) juce::jlimit (0.0, 1.0, event.value);
    // Marks this thread as applying a host change. The listener calls triggered by setValue and
    // sendValueChangedMessageToListeners then reach mark, which returns early, so the change is
    // not sent back to the host.
    const ScopedHostChange hostChange;
    entry->parameter->setValue (value);
    entry->parameter->sendValueChangedMessageToListeners (value);
}

void ClapParameterTable::mark (int index, uint32_t bits, float value)
{
    // Ignored during a host change, for a negative or out-of-range index, and for an index with no
    // entry.
    if (inHostChange || index < 0 || (size_t) index >= byIndex.size() || byIndex[(size_t) index] == nullptr)
        return;

    auto& entry = *byIndex[(size_t) index];
    // The value is stored before the pending bits are released, so a reader that acquires the bit
    // also sees the value. Several changes before one send leave only the latest value.
    if ((bits & valueChanged) != 0)
        entry.pendingValue.store (value, std::memory_order_relaxed);
    entry.pending.fetch_or (bits, std::memory_order_release);
    anyPending.store (true, std::memory_order_release);

    // Off the audio thread, onPendingChange is called so its owner can arrange a send; on the
    // audio thread the change waits for the next sendPendingTo.
    if (! onAudioThread && onPendingChange)
        onPendingChange();
}

void ClapParameterTable::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    mark (index, valueChanged, newValue);
}

void ClapParameterTable::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    mark (index, gestureBegin, 0.0f);
}

void ClapParameterTable::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    mark (index, gestureEnd, 0.0f);
}

void ClapParameterTable::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (onProcessorChanged)
        onProcessorChanged (details);
}

void ClapParameterTable::sendPendingTo (const clap_output_events_t* out, uint32_t time)
{
    // anyPending is consumed before the loop. A mark that happens during the loop sets it again,
    // so its bits go out on the next call if they were missed this time.
    if (out == nullptr || out->try_push == nullptr || ! anyPending.exchange (false, std::memory_order_acq_rel))
        return;

    for (auto& entry : entries)
    {
        // Each entry's bits are taken in one exchange, so its events always go out as begin, then
        // value, then end within one call, whatever order the callbacks came in.
        const auto bits = entry.pending.exchange (0, std::memory_order_acquire);
        if (bits == 0)
            continue;

        clap_event_param_gesture_t gesture {};
        gesture.header.size = sizeof (gesture);
        gesture.header.time = time;
        gesture.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        gesture.param_id = entry.id;

        if ((bits & gestureBegin) != 0)
        {
            gesture.header.type = CLAP_EVENT_PARAM_GESTURE_BEGIN;
            out->try_push (out, &gesture.header);
        }

        if ((bits & valueChanged) != 0)
        {
            clap_event_param_value_t event {};
            event.header.size = sizeof (event);
            event.header.time = time;
            event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            event.header.type = CLAP_EVENT_PARAM_VALUE;
            event.param_id = entry.id;
            event.cookie = &entry;
            // All four addressing fields are set to -1, so the value applies to the parameter as a
            // whole rather than to one note, port, channel or key.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = (double) entry.pendingValue.load (std::memory_order_relaxed);
            out->try_push (out, &event.header);
        }

        if ((bits & gestureEnd) != 0)
        {
            gesture.header.type = CLAP_EVENT_PARAM_GESTURE_END;
            // The same gesture struct is reused with only its type changed, because begin and end
            // share every other field.
            out->try_push (out, &gesture.header);
        }
    }
}
