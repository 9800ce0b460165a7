#pragma once

#include "engine/shared/KivSharedText.h"
#include "engine/shared/TempoDivisions.h"

#include <juce_core/juce_core.h>

/** The global LFO: triangle, square or sample-and-hold, free or tempo-synced,
    with delay and fade-in after the first note and 40 Hz output smoothing.
    Audio thread only: the parameter rows set its controls there too. */
class LfoHandler
{
public:
    enum Wave { triangle = 0, square = 3, sampleAndHold = 4 };

    LfoHandler();
    virtual ~LfoHandler() = default;

    void setRate (float value);
    void setSampleRate (float rate);
    void restart();
    void restartDelay();

    /** One sample; returns the smoothed output (-1..1 times the sign). */
    float tick();

    /** `n` samples of the LFO (tick() is one), with the state in registers over them. */
    void tickMany (int n) noexcept;

    /** tickMany (n), keeping what each step leaves in `output` and `delayGain`
        (those of step i in outputs[i] and gains[i]). */
    void tickInto (int n, float* outputs, float* gains) noexcept;

    /** What a step moves (the settings aside), to run ahead and come back. */
    struct Motion
    {
        double phase, phase4, value, fraction;
        float gain, held, output, state;
        int counter, index;
        uint32_t seed;
    };
    Motion motion() const noexcept;
    void setMotion (const Motion& m) noexcept;

    /** Text of the current rate ("2.00 Hz" or a division such as "1/4"). */
    juce::String getRateText() const { return rateText.get(); }
    /** The same text into a buffer, without allocating (the audio thread's way). */
    void readRateText (char* out, size_t size) const noexcept { rateText.read (out, size); }

    /** Synced divisions; TempoDivisions holds their names and factors (rate at tempo t = t / 15 * factor Hz). */
    static constexpr int numSyncDivisions = TempoDivisions::numLfo;

    float rateHz = 0.0f;
    float rateValue = 0.0f;
    float output = 0.0f;
    int wave = triangle;
    float delayGain = 0.0f;
    int delayCounter = 0;
    float fadeBias = 0.21f / 44100.0f;
    float sampleRate = 44100.0f;
    float sign = 1.0f;
    bool trigger = false;
    float delayValue = 0.0f;
    float delayFactor = 0.0f;
    bool sync = false;
    float tempo = 1.0f;
    float smoothSampleRate = 44100.0f;
    float smoothCutoff = 40.0f;
    float smoothG = 0.0f;
    float smoothState = 0.0f;

    /** The table oscillator: 255 table steps per cycle, linear interpolation. */
    struct Oscillator
    {
        Oscillator();

        double phase = 0.0, phase4 = 0.0, value = 0.0, increment = 0.0;
        float sampleRate = 44100.0f;
        float heldValue = 0.0f;
        uint32_t seed = 12;
        int index = 0;
        double fraction = 0.0;
        float triangleTable[257];
        float squareTable[257];

        /** Next value of the 16807 generator, read as a signed 32-bit number. */
        int32_t nextRandom()
        {
            seed *= 16807u; // unsigned: the wrap-around is intended
            return (int32_t) seed;
        }
    } oscillator;

    void setDelayValue (float value);

private:
    template <bool keep>
    void run (int n, float* outputs, float* gains) noexcept;

    // Written by setRate (audio thread), copied out there into the
    // parameter store.
    KivSharedText<24> rateText { juce::String ("-") };
};
