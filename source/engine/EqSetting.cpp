/*
 * Holds an EQ band's copy rules, a sequence-counted whole-band write and read, and setters that
 * hand edits over through flags. storeWhole claims an even sequence by making it odd, writes the
 * fields, then makes it even again. copyWhole and tryCopyWhole copy the fields and accept the copy
 * only if the sequence is still the even value they saw before. Setters store the value first and
 * then raise dirty, or dynamicDirty for the dynamics, so whoever takes a flag finds the new value.
 */
#include "engine/EqSetting.h"

#include <algorithm>
#include <thread>

// The new object keeps its own defaults for cutBypass, dynamicDirty, dynamicGainOffset and a zero
// sequence.
EqSetting::EqSetting (const EqSetting& other)
{
    copyStoredFields (other);
}

// Assignment carries the same fields as a copy; the target's bypass stays.
EqSetting& EqSetting::operator= (const EqSetting& other)
{
    if (this != &other)
        copyStoredFields (other);

    return *this;
}

// dirty is copied as well. These fields must stay in step with forEachWholeField, or copies and
// whole writes would carry different fields.
void EqSetting::copyStoredFields (const EqSetting& other)
{
    dirty.store (other.dirty.load());
    on = other.on;
    enabled = other.enabled;
    gain = other.gain;
    dbOctave = other.dbOctave;
    mode = other.mode;
    frequency = other.frequency;
    q = other.q;
    type = other.type;
    dynamicEnabled = other.dynamicEnabled;
    dynamicAutoThreshold = other.dynamicAutoThreshold;
    dynamicRange = other.dynamicRange;
    dynamicSideChain = other.dynamicSideChain;
    dynamicThreshold = other.dynamicThreshold;
    dynamicAttack = other.dynamicAttack;
    dynamicRelease = other.dynamicRelease;
    crossoverFilter = other.crossoverFilter;
}

// The same 16 fields as copyStoredFields, without dirty.
template <typename Visit>
void EqSetting::forEachWholeField (Visit&& visit)
{
    visit (&EqSetting::on);
    visit (&EqSetting::enabled);
    visit (&EqSetting::gain);
    visit (&EqSetting::dbOctave);
    visit (&EqSetting::mode);
    visit (&EqSetting::frequency);
    visit (&EqSetting::q);
    visit (&EqSetting::type);
    visit (&EqSetting::dynamicEnabled);
    visit (&EqSetting::dynamicAutoThreshold);
    visit (&EqSetting::dynamicRange);
    visit (&EqSetting::dynamicSideChain);
    visit (&EqSetting::dynamicThreshold);
    visit (&EqSetting::dynamicAttack);
    visit (&EqSetting::dynamicRelease);
    visit (&EqSetting::crossoverFilter);
}

void EqSetting::storeWhole (const EqSetting& values) noexcept
{
    // compare_exchange_weak may fail spuriously and reloads turn on failure, hence the loop. An
    // odd value means another writer holds the turn. Example: 4 becomes 5 while writing, then 6.
    auto turn = sequence.load (std::memory_order_relaxed);
    for (;;)
    {
        if ((turn & 1u) == 0
            && sequence.compare_exchange_weak (turn, turn + 1, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        if ((turn & 1u) != 0)
        {
            std::this_thread::yield();
            turn = sequence.load (std::memory_order_relaxed);
        }
    }

    // Release stores: each field value carries the odd sequence written before it.
    forEachWholeField ([&] (auto member) {
        (this->*member).store ((values.*member).load(), std::memory_order_release);
    });
    // turn is still the even value claimed, so turn + 2 is the next even one.
    sequence.store (turn + 2, std::memory_order_release);
}

// Spins while a write is in progress and returns the even sequence the copy matched.
std::uint32_t EqSetting::copyWhole (EqSetting& into) const noexcept
{
    for (;;)
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
        {
            std::this_thread::yield();
            continue;
        }

        if (copyFieldsOnce (into, before))
            return before;
    }
}

bool EqSetting::tryCopyWhole (EqSetting& into) const noexcept
{
    const auto before = sequence.load (std::memory_order_acquire);
    // False both while a write is in progress and when one started during the copy.
    return (before & 1u) == 0 && copyFieldsOnce (into, before);
}

bool EqSetting::copyFieldsOnce (EqSetting& into, std::uint32_t before) const noexcept
{
    // Acquire loads: a value from a later write brings its odd sequence along.
    forEachWholeField ([&] (auto member) {
        (into.*member).store ((this->*member).load (std::memory_order_acquire));
    });
    // An unchanged sequence means no storeWhole began during the copy. A value from such a write
    // would have brought its odd sequence along.
    return sequence.load (std::memory_order_relaxed) == before;
}

void EqSetting::setOn (bool newOn)
{
    on = newOn;
    dirty.exchange (true);
}

void EqSetting::setEnabled (bool newEnabled)
{
    enabled = newEnabled;
    dirty.exchange (true);
}

void EqSetting::setGain (float newGain)
{
    gain = newGain;
    dirty.exchange (true);
}

void EqSetting::setQ (float newQ)
{
    q = newQ;
    dirty.exchange (true);
}

void EqSetting::setFrequency (float newFrequency)
{
    frequency = newFrequency;
    dirty.exchange (true);
}

void EqSetting::setDbOctave (int newDbOctave)
{
    dbOctave = newDbOctave;
    dirty.exchange (true);
}

void EqSetting::setMode (int newMode)
{
    mode = newMode;
    dirty.exchange (true);
}

// Raises only dynamicDirty, not dirty, and clears the drawn offset.
void EqSetting::setDynamicEnabled (bool newEnabled)
{
    dynamicEnabled = newEnabled;
    dynamicGainOffset.store (0.0f, std::memory_order_relaxed);
    dynamicDirty = true;
}

// The only dynamics setter that also raises dirty.
void EqSetting::setDynamicAutoThreshold (bool newAutoThreshold)
{
    dynamicAutoThreshold = newAutoThreshold;
    dirty.exchange (true);
    dynamicDirty = true;
}

void EqSetting::setDynamicRange (float newRange)
{
    dynamicRange = newRange;
    dynamicDirty = true;
}

void EqSetting::setDynamicThreshold (float newThreshold)
{
    dynamicThreshold = newThreshold;
    dynamicDirty = true;
}

void EqSetting::setDynamicAttack (float newAttack)
{
    dynamicAttack = newAttack;
    dynamicDirty = true;
}

void EqSetting::setDynamicRelease (float newRelease)
{
    dynamicRelease = newRelease;
    dynamicDirty = true;
}

void EqSetting::setDynamicSideChain (bool newSideChain)
{
    dynamicSideChain = newSideChain;
    dynamicDirty = true;
}

// Example: HighPass keeps its slope but loses gain and dynamics. Tilt keeps gain but gets slope 0
// and no dynamics. Values outside Bell..AllPass get slope 0.
void EqSetting::setType (Type newType)
{
    type = newType;
    const int t = static_cast<int> (newType);
    const bool known = t >= Bell && t <= AllPass;

    if (t == Notch || t == Tilt || ! known)
        setDbOctave (0);

    if (! isGainType (t))
        setGain (0.0f);

    if (! canHaveDynamics (t))
    {
        setDynamicEnabled (false);
        dirty.exchange (true);
    }

    dirty.exchange (true);
}

void EqSetting::reset()
{
    setOn (false);
    setEnabled (false);
    setGain (0.0f);
    setQ (0.70710677f);
    setFrequency (1000.0f);
    // Assigned directly, not through setType, so nothing is dropped. The values here differ from
    // the member initialisers, for example Q 0.70710677 rather than 0.5.
    type = Bell;
    dirty.exchange (true);
    setDbOctave (0);
    setMode (0);
    setDynamicEnabled (false);
    setDynamicAutoThreshold (true);
    setDynamicRange (-3.0f);
    setDynamicThreshold (-20.0f);
    setDynamicAttack (0.025f);
    setDynamicRelease (0.1f);
    setDynamicSideChain (false);
    crossoverFilter = false;
    dynamicGainOffset.store (0.0f, std::memory_order_relaxed);
    // Raised last, after the direct write to crossoverFilter.
    dirty.exchange (true);
}
