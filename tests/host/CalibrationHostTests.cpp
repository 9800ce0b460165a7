// Voice calibration seen from a host: a preset whose records detune both
// oscillators makes the note sound higher, and the host state carries the
// records to a fresh instance, which plays the same pitch.

#include "PluginHost.h"
#include "SignalMeasure.h"

#include <cmath>
#include <iostream>

using namespace kivtest;

namespace
{
    juce::File defaultPreset() { return juce::File ("~/.wembrook/KIV-Q5R/presets/Tests/default.kivq5r"); }

    double notePitch (juce::AudioPluginInstance& p)
    {
        const double rate = 48000.0;
        const int block = 256;
        p.prepareToPlay (rate, block);
        const auto out = render (p, (int) (1.5 * rate / block), block, [] (int b, juce::MidiBuffer& midi)
        {
            if (b == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
        });
        const auto* left = out.getReadPointer (0);
        const auto half = (size_t) out.getNumSamples() / 2;
        return frequencyOf (left + half, half, rate);
    }

    class HostCalibration : public BothFormats
    {
    protected:
        void TearDown() override { defaultPreset().deleteFile(); }
    };
}

TEST_P (HostCalibration, DetunedRecordsRaiseThePitchAndTravelInTheState)
{
    auto centred = load (GetParam());
    ASSERT_NE (centred, nullptr);
    const double f0 = notePitch (*centred);
    ASSERT_GT (f0, 50.0);

    // The default preset detunes both oscillators of every record to the end: +0.5 semitone.
    juce::String records;
    for (int i = 0; i < 6; ++i)
        records << "<voicetuning cutoff=\"0.5\" detune1=\"1\" detune2=\"1\" attack=\"0.5\" decay=\"0.5\" release=\"0.5\" pan=\"0.5\"/>";
    ASSERT_TRUE (defaultPreset().getParentDirectory().createDirectory());
    ASSERT_TRUE (defaultPreset().replaceWithText ("<kiv><programs><program><voicetunings>" + records
                                                  + "</voicetunings></program></programs></kiv>"));
    auto detuned = load (GetParam());
    ASSERT_NE (detuned, nullptr);
    const double f1 = notePitch (*detuned);
    EXPECT_NEAR (1200.0 * std::log2 (f1 / f0), 50.0, 3.0) << f0 << " -> " << f1;
    std::cout << formatName (GetParam()) << ": centred " << f0 << " Hz, detuned " << f1 << " Hz ("
              << 1200.0 * std::log2 (f1 / f0) << " cents)\n";

    // A fresh instance without that preset takes the records from the host state.
    juce::MemoryBlock state;
    detuned->getStateInformation (state);
    ASSERT_TRUE (defaultPreset().deleteFile());
    auto restored = load (GetParam());
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    const double f2 = notePitch (*restored);
    EXPECT_NEAR (1200.0 * std::log2 (f2 / f1), 0.0, 3.0) << f1 << " vs " << f2;
}

KIV_BOTH_FORMATS (HostCalibration);
