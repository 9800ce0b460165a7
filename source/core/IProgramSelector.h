#pragma once

/** Loads the n-th preset of the preset list (MIDI program change). */
class IProgramSelector
{
public:
    virtual ~IProgramSelector() = default;
    virtual void selectPresetByNumber (int number) = 0;
};
