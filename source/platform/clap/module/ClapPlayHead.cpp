/*
 * Converts the host's CLAP transport event into a JUCE position once per block and hands it to the
 * processor through getPosition. Each update rebuilds the whole position, so a field the host
 * stops flagging does not carry over from an earlier block. A null transport makes getPosition
 * return an empty Optional.
 */
#include "platform/clap/module/ClapPlayHead.h"

#include <cmath>

namespace
{
    // CLAP beat and second times are fixed-point integers, and dividing by the factor gives plain
    // beats or seconds: a song_pos_beats of 3 * CLAP_BEATTIME_FACTOR becomes 3.0.
    double beats (clap_beattime t) { return (double) t / (double) CLAP_BEATTIME_FACTOR; }
    double seconds (clap_sectime t) { return (double) t / (double) CLAP_SECTIME_FACTOR; }
}

void ClapPlayHead::update (const clap_event_transport_t* t, double sampleRate) noexcept
{
    valid = t != nullptr;
    if (! valid)
        return;

    // Cleared first so that only what this block's flags carry is set.
    info = {};
    const auto flags = t->flags;

    // A tempo that is flagged but zero, negative, NaN or infinite leaves the bpm unset rather than
    // passing it on.
    if ((flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 && std::isfinite (t->tempo) && t->tempo > 0.0)
        info.setBpm (t->tempo);

    if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && t->tsig_num > 0 && t->tsig_denom > 0)
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { (int) t->tsig_num, (int) t->tsig_denom });

    if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        info.setPpqPosition (beats (t->song_pos_beats));
        info.setPpqPositionOfLastBarStart (beats (t->bar_start));
        info.setBarCount (t->bar_number);

        if ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0)
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { beats (t->loop_start_beats), beats (t->loop_end_beats) });
    }

    if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        const auto time = seconds (t->song_pos_seconds);
        info.setTimeInSeconds (time);
        // The sample position comes from the seconds timeline, rounded: 1.5 s at 48000 Hz gives
        // 72000. Without that flag, neither time is set.
        info.setTimeInSamples ((int64_t) std::llround (time * sampleRate));
    }

    info.setIsPlaying ((flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    info.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    if (! valid)
        return {};
    return info;
}
