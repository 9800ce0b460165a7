#pragma once

/** The note interface between MIDI/MPE dispatch and the sound engine. */
class KivMpeInterface
{
public:
    virtual ~KivMpeInterface() = default;

    /** channel 1 to 16, note 0 to 127, velocity 0 to 1 */
    virtual void setNoteOn (int channel, int note, float velocity) = 0;
    virtual void setNoteOff (int note) = 0;
    virtual bool isMono() = 0;
};
