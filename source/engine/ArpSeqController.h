#pragma once

#include "engine/Arpeggiator.h"
#include "engine/ArpeggiatorPhase.h"
#include "engine/shared/KivSharedText.h"

#include <juce_core/juce_core.h>

/** The arpeggiator's front end: clock, key handling, requests from the
    parameter listener and the per-sample step. */
template <typename VoiceType>
class ArpSeqController
{
public:
    static constexpr int numSyncDivisions = ArpeggiatorPhase::numSyncDivisions;

    explicit ArpSeqController (ArpVoiceManagerInterface<VoiceType>& voiceManager)
        : arpeggiator (voiceManager)
    {
    }

    void setNoteOn (int channel, int note, float velocity)
    {
        // A reset requested by the listener (the arpeggiator just switched on,
        // say by a preset load) belongs before this key, not after it.
        applyResetRequest();

        if (arpeggiator.sequenceLength <= 0)
        {
            clock.phase = 1.0;
            firstStepPending = true;
        }
        arpeggiator.addKey (channel, note, velocity);
    }

    void setNoteOff (int note) { arpeggiator.setNoteOff (note); }

    /** Hold pedal. Releasing it makes the next sample rebuild the play list
        from the keys physically held. */
    void setHold (bool shouldHold)
    {
        arpeggiator.hold = shouldHold;
        if (! shouldHold)
            resortRequest = true;
    }

    /** Sets the step rate from the "arprate" value, free or synced to `tempo`.
        Audio thread (the parameter rows and tempo changes). */
    void setTempo (float v)
    {
        if (! std::isfinite (v))
            v = 0.5f;

        char text[24];
        if (syncOn)
        {
            const double safeTempo = std::isfinite (tempo) && tempo > 0.0f ? (double) tempo : 120.0;
            clock.tempo = safeTempo;
            const int i = juce::jlimit (0, numSyncDivisions - 1, (int) std::floor (17.0f * v + 0.5f));
            clock.factor = syncFactor (i);
            std::snprintf (text, sizeof (text), "%s", syncName (i));
            clock.increment = clock.factor * 4.0 * safeTempo / (60.0 * clock.sampleRate);
        }
        else
        {
            clock.setRate (juce::jlimit (0.0f, 1.0f, v));
            std::snprintf (text, sizeof (text), "%s", clock.rateText);
        }
        rateText.set (text);
    }

    void setSampleRate (float rate)
    {
        clock.sampleRate = rate > 0.0f ? rate : 44100.0f;
        setTempo (rateValue);
    }

    /** The per-sample step, while the arpeggiator is on. */
    void process()
    {
        applyResetRequest();
        if (resortRequest)
        {
            resortRequest = false;
            if (! arpeggiator.hold)
                arpeggiator.copyPressedToPlayList();
            arpeggiator.sortAndCalcOctaveAndOutput();
        }

        if (clock.advance() || firstStepPending)
        {
            arpeggiator.step();
            firstStepPending = false;
        }
    }

    juce::String getRateText() const { return rateText.get(); }
    /** The same text into a buffer, without allocating (the audio thread's way). */
    void readRateText (char* out, size_t size) const noexcept { rateText.read (out, size); }

    static const char* syncName (int i) { return ArpeggiatorPhase::syncName (i); }
    static double syncFactor (int i) { return ArpeggiatorPhase::syncFactor (i); }

    ArpeggiatorPhase clock;
    Arpeggiator<VoiceType> arpeggiator;
    bool syncOn = false;
    float tempo = 20.0f;       // the processor sets it on tempo changes
    int syncMode = 0;
    bool resortRequest = false; // parameter rows raise, the step clears (audio thread)
    bool resetRequest = false;  // parameter rows and resets raise, the step clears
    float rateValue = 0.5f;
    bool on = false;
    bool firstStepPending = false;

private:
    void applyResetRequest()
    {
        if (resetRequest)
        {
            resetRequest = false;
            arpeggiator.reset();
        }
    }

    KivSharedText<24> rateText { juce::String ("-") };
};
