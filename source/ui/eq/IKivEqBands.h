#pragma once

#include "engine/EqSetting.h"

/** The EQ's bands as its editor reaches them: a fixed number of band records,
    each edited on the message thread and rendered on the audio thread (see
    EqSetting for how the two share a record). No band is added or removed.

    Beside them, the graph's visible dB range: the editor's own setting, which
    the instance keeps (every editor of it shows the same range, and it
    outlives them) and which presets and states store. Any thread may read or
    write it (a host may restore a state on its own thread): it is one whole
    value. It is stored as written; the graph limits what it shows. */
class IKivEqBands
{
public:
    static constexpr float initialVisibleRange = 34.0f;

    virtual ~IKivEqBands() = default;

    virtual int size() const = 0;
    virtual EqSetting& getReference (int index) = 0;
    virtual const EqSetting& getReference (int index) const = 0;

    virtual float getVisibleRange() const = 0;
    virtual void setVisibleRange (float decibels) = 0;

    bool isEmpty() const { return size() == 0; }
};
