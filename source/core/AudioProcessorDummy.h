/*
 * A processor with stereo buses that does nothing: it processes no audio, has no editor, programs
 * or state, and reports no MIDI and no tail.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A silent processor that never reaches a host. The internal parameter tree is
    attached to it so that its controls stay out of the host's parameter list. */
class AudioProcessorDummy : public juce::AudioProcessor
{
public:
    /* Both stereo buses are declared but start disabled, since the false argument leaves them
       inactive. */
    AudioProcessorDummy()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), false))
    {
    }

    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    /* Nothing is saved or restored, so any state sent to it is ignored. */
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
