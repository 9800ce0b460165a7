#pragma once

/** What the arpeggiator needs of the voice manager. */
template <typename VoiceType>
class ArpVoiceManagerInterface
{
public:
    virtual ~ArpVoiceManagerInterface() = default;

    /** Requests a release of every voice (done by safeResetByAudioThread). */
    virtual void allNotesOff() = 0;
    virtual void safeResetByAudioThread() = 0;
    /** Starts `note` for `key`; returns the voice chosen, or null. */
    virtual VoiceType* setNoteOn (int channel, int note, int key, float velocity, bool restart) = 0;
    virtual void setNoteOff (int note) = 0;
};

/** Carries the expression of the previous arpeggio step's voice over to the
    next one (channel pressure and the filter's cutoff smoother), so filter
    movements continue across steps. Defined next to the voice type. */
template <typename VoiceType>
void arpTakeOverStep (VoiceType& next, const VoiceType& previous);
