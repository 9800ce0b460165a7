#pragma once

// Placeholder: the EQ band filter arrives with the EQ processing.
class EqFilterAdvanced
{
public:
    void setSampleRate (float) {}
};
