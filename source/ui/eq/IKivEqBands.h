#pragma once

#include "engine/EqSetting.h"

/** The EQ's bands as its editor reaches them: a fixed number of band records,
    each edited on the message thread and rendered on the audio thread (see
    EqSetting for how the two share a record). No band is added or removed. */
class IKivEqBands
{
public:
    virtual ~IKivEqBands() = default;

    virtual int size() const = 0;
    virtual EqSetting& getReference (int index) = 0;
    virtual const EqSetting& getReference (int index) const = 0;

    bool isEmpty() const { return size() == 0; }
};
