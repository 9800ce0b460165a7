#pragma once

// Parameter writes as a host makes them, shared by the tests (and the benches
// that render their scenes) that hold a processor.

#include "core/Params.h"

#include <stdexcept>

namespace kivtest
{
    /** Sets the parameter `id` to its real `value` through the host's path
        (notifying its listeners). An ID the store does not know throws, which
        fails the test (or stops the bench) where it would otherwise go on
        with the default and pass for the wrong reason. */
    inline void setReal (Params& params, const juce::String& id, float value)
    {
        auto* p = params.getParameter (id);
        if (p == nullptr)
            throw std::invalid_argument ("no parameter \"" + id.toStdString() + "\"");
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
}
