#pragma once

/** The chord memory as the MASTER panel works it, on the message thread.
    Every call is a load or store of the memory's atomics, which the audio
    thread reads and the block processing records into without waiting. */
class IKivChordMemory
{
public:
    virtual ~IKivChordMemory() = default;

    /** LOCK: while set, loading a state keeps the chord. */
    virtual bool isChordLocked() const = 0;
    virtual void setChordLocked (bool locked) = 0;

    /** REC lit: the chord is emptied and every note played from now on is
        recorded into it, up to six. */
    virtual void startChordRecording() = 0;
    /** REC off: nothing more is recorded and the chord plays. */
    virtual void stopChordRecording() = 0;
    /** The panel going away: nothing more is recorded; the chord is left as it is. */
    virtual void disarmChordRecording() = 0;
    /** RESET: the chord is emptied; a recording under way goes on from the
        first slot and plays what it takes. */
    virtual void clearChord() = 0;

    /** A chord is stored and no recording runs. */
    virtual bool isChordActive() const = 0;
};
