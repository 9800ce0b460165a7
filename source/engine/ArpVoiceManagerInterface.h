#pragma once

/** What the arpeggiator sees of the voice manager. */
template <typename Voice>
class ArpVoiceManagerInterface
{
public:
    virtual ~ArpVoiceManagerInterface() = default;
    virtual void allNotesOff() = 0;
    virtual void safeResetByAudioThread() = 0;
    virtual Voice* setNoteOn (int channel, int note, int key, float velocity, bool restart) = 0;
    virtual void setNoteOff (int note) = 0;
};
