#pragma once

#include "ui/kit/KivShowOnDisplayCallback.h"

/** Implemented by a control that can report itself to the value display; it
    keeps the one callback it is given (not owned). */
class KivSetOnDisplay
{
public:
    virtual ~KivSetOnDisplay() = default;
    virtual void setOnDisplay (KivShowOnDisplayCallback* callback) = 0;
};
