#pragma once

#include "engine/EqFilterBase.h"
#include "engine/EqParameterSmoother.h"
#include "engine/EqSetting.h"
#include "engine/IEqSvfGainLUT.h"
#include "engine/StateVariableFilterMultiChannelHalden.h"
#include "engine/SvfSideBySide.h"

#include <complex>
#include <memory>

/** One EQ band as a cascade of one to eight state-variable stages. Follows
    band edits without clicks: the sample-by-sample path glides frequency,
    gain and Q; the block path interpolates the coefficients across the block
    that follows an edit. Runs on the audio thread; the editor's display copies
    run on the message thread on their own objects. */
class EqFilterSimple : public EqFilterBase
{
public:
    using Stage = StateVariableFilterMultiChannelHalden<2>;
    static constexpr int maxStages = 8;

    explicit EqFilterSimple (EqSetting& bandToFilter);

    void process (float& left, float& right) override;
    void process (float& sample) override;
    /** process (xa) on a and process (xb) on b, with the stages of the two
        ticked side by side when they match. */
    static void processSideBySide (EqFilterSimple& a, EqFilterSimple& b, float& xa, float& xb);
    void processBuffer (float* left, float* right, int numSamples) override;
    void processBuffer (float* samples, int numSamples) override;
    /** dynamicSign scales the dynamic gain offsets (-1 for an inverted shelf). */
    void processBufferSub (float* left, float* right, int numSamples, float dynamicSign);

    void setGainBuffer (float* gainOffsets) override;
    void reset() override;
    void setSampleRate (float rate) override;
    float getMagnitudeInDecibel (float frequency) override;
    void updateSettingsDirectViewEq (float gainDb) override;

    /** Whether the sample-by-sample path, given a zero on `channel`, would
        change nothing and put out a zero: settled on the band's settings,
        nothing to glide, fade or redesign, and the stages' states below
        anything a float output can show (see isBelowFloat). A zero in and out
        is then all there is to do. */
    bool isSteadyAndSilent (int channel) const noexcept;

    /** Whether the sample-by-sample path's smoothing has nothing to do until
        the band is edited: settled on the band's settings, no glide, fade,
        redesign or structural change pending. Then `processSettled` stands in
        for `process`; the band's owner asks once per block (edits from other
        threads are taken up at the next block). Marks the settings as applied,
        as the next smoothing step would. */
    bool settle() noexcept;
    void processSettled (float& left, float& right) noexcept { runStages (left, right); }
    static void processSideBySideSettled (EqFilterSimple& a, EqFilterSimple& b, float& xa, float& xb) noexcept
    {
        runStagesSideBySide (a, b, xa, xb);
    }

    /** Designs every stage at once; a q below 0.025 (or NaN) means the band's own Q. */
    void updateSettings (float gainDb, float frequency, float q);
    std::complex<double> calcMagnitudeWithCurrentSettingsComplex (float frequency) const;

    /** Installs a gain table for one stage (the flat-top bell uses its own kind). */
    void setGainTable (int stage, std::unique_ptr<IEqSvfGainLUT> table);

    static void calculateQValuesForSetting (const EqSetting& setting, float* stageQ, float q);
    // Inline: the tone filters of the delay and the reverb ask at every sample.
    static int getNumStages (int dbOctave) noexcept
    {
        constexpr int stageCounts[] = { 1, 2, 3, 4, 6, 8 };
        return dbOctave >= 0 && dbOctave <= 5 ? stageCounts[dbOctave] : 1;
    }
    static FLT_TYPE getStageType (int bandType);

    EqSetting& band;
    // Audio thread only: the last whole band the block path copied, and room for the next copy.
    EqSetting wholeBand, copyingBand;
    EqParameterSmoother frequencySmoother { 0.1f };
    EqParameterSmoother gainSmoother { 0.001f };
    EqParameterSmoother qSmoother { 0.001f };
    Stage stages[maxStages];
    Stage scratchStage;
    bool initialised = false;
    int32_t lastDbOctave = 0, lastType = 0, lastMode = 0;
    float fade = 1.0f;
    float fadeStep = 1.0f;
    bool settingsUpdated = false;
    bool directGain = false;
    float stageQ[maxStages] {};
    float sampleRate = 44100.0f;
    float* gainBuffer = nullptr; // not owned; holds at least one block of offsets
    std::unique_ptr<IEqSvfGainLUT> gainTables[maxStages];
    int blockStages = 0; // audio thread only: stages the block path ran last time

private:
    void smoothAndUpdateFilter();
    void runStages (float& left, float& right) noexcept;
    static void runStagesSideBySide (EqFilterSimple& a, EqFilterSimple& b, float& xa, float& xb) noexcept;
    void clearStages();
    bool bypassesCut() const noexcept
    {
        return band.cutBypass && (band.type == EqSetting::LowPass || band.type == EqSetting::HighPass || band.type == EqSetting::Notch);
    }
    static void applyCoefficients (Stage& stage, const EqSvfCoefficients& coefficients);
    void processStageBlock (Stage& stage, float* left, float* right, int numSamples);
    void processStageInterpolated (Stage& stage, const EqSvfCoefficients& target, float* left, float* right, int numSamples);
    void processStageDynamic (Stage& stage, IEqSvfGainLUT& table, float stageGain, float offsetScale,
                              float* left, float* right, int numSamples);
};
