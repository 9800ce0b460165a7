#pragma once

#include "engine/ArpVoiceManagerInterface.h"
#include "engine/ParamHelper.h"
#include "engine/voice/SynthVoice.h"
#include "engine/voice/VoiceLanes.h"
#include "engine/shared/KivMpeInterface.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** Turns notes into work for the twelve voices: allocation (poly, round
    robin, mono, chord memory), held keys, hold pedal, pressure and resets.
    Audio thread, except the reset request, the voice count and the hold flag,
    which any thread may write (atomics). */
class VoiceManager : public KivMpeInterface,
                     public ArpVoiceManagerInterface<SynthVoice>
{
public:
    static constexpr int numVoices = 12;

    explicit VoiceManager (ParamHelper& p);
    ~VoiceManager() override;

    void setNoteOn (int channel, int note, float velocity) override;
    void setNoteOff (int note) override;
    bool isMono() override;
    SynthVoice* setNoteOn (int channel, int note, int key, float velocity, bool restart) override;
    void safeResetByAudioThread() override;
    void allNotesOff() override;

    void setChannelPressureValue (int channel, float value) noexcept;
    void setSampleRate (float rate);
    /** Hold pedal: sets the flag and every voice's sustained flag. */
    void setSustain (bool on) noexcept;
    void setVoiceCount (int count) noexcept;
    int getVoiceCount() const noexcept { return voiceCount.load (std::memory_order_relaxed); }

    std::array<std::unique_ptr<SynthVoice>, numVoices> voices;
    std::unique_ptr<VoiceLanes> lanes;          // the voices' sound, four at a time
    bool useLanes = true;                       // false runs the scalar voices (the reference for tests)
    std::atomic<int> voiceCount { 6 };          // listener writes, audio thread reads
    std::vector<SynthVoice*> recentVoices;      // audio thread only; at most one entry per voice
    std::vector<int> heldKeys;                  // audio thread only; capacity fixed at construction
    std::atomic<bool> sustain { false };        // listener writes, audio thread reads
    std::atomic<bool> resetRequested { false }; // any thread requests, audio thread takes by exchange
    ParamHelper& paramHelper;
    int roundRobinIndex = 0;                    // audio thread only
    bool anyVoiceActive = false;                // audio thread writes; the state loader polls it

private:
    static constexpr size_t maxHeldKeys = 256;

    SynthVoice* roundRobinVoice() noexcept;
    SynthVoice* getNewVoice (int note) noexcept;
    int chordNote (int key, int slot) const noexcept;
    void moveToFront (SynthVoice* v) noexcept;
    void removeFromRecent (SynthVoice* v) noexcept;
    void pushHeldKey (int note) noexcept;
    void release (SynthVoice& v) noexcept;
};
