#pragma once

#include "engine/VoiceTuning.h"
#include "ui/kit/KivKnobComponent.h"
#include "ui/kit/KivShowOnDisplayCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** One row of the voice calibration dialog: seven knobs over one calibration
    record (the two voices n and n + 6 use it), with the derived values shown
    under the knobs. Message thread only; the record is written whole. */
class ServiceControlEntry : public juce::Component,
                           public KivShowOnDisplayCallback
{
public:
    enum Knob { cutoff, detune1, detune2, attack, decay, release, pan, knobCount };

    ServiceControlEntry (int voiceNumber, VoiceTuning& record);
    ~ServiceControlEntry() override;

    /** Knobs from the record without notification, and the record's gate flag. */
    void refresh();

    /** The record's knob value for `k` in `values`. */
    static float& knobValue (VoiceTuning::Values& values, Knob k) noexcept;

    /** The text under knob `k` for these values. */
    static juce::String derivedText (const VoiceTuning::Values& values, Knob k);

    void showSliderValue (juce::Slider*) override {}
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void knobChanged (Knob k);

    const int voiceNumber;
    VoiceTuning& record;
    std::array<std::unique_ptr<KivKnobComponent>, knobCount> knobs;
    bool gate = false; // the record's gate flag at the last refresh

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServiceControlEntry)
};
