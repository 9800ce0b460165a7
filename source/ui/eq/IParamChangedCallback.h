#pragma once

/** How the band editor tells the EQ graph about an edit it made. */
class IParamChangedCallback
{
public:
    virtual ~IParamChangedCallback() = default;
    virtual void parameterChanged (bool bandRemoved, bool typeChanged) = 0;
};
