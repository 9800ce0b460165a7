#pragma once

#include "KivCoreInternals.h"
#include "FuzzSupport.h"
#include "processor/KivCore.h"
#include "core/SysexHandler.h"

/** A processor with its own SysEx handler whose preset saves go nowhere, so a
    fuzz run does not fill the disk with imported presets. */
struct SysexFuzzFixture
{
    struct DiscardingProcessor : IKivProcessorInterface
    {
        void loadPreset (const juce::String&) override {}
        bool savePreset (const juce::String&) override { return true; }
        juce::String getProgramFullPath() override { return {}; }
        juce::String getProgramNameInternal() override { return {}; }
        void setProgramFullPath (const juce::String&) override {}
        void setProgramNameInternal (const juce::String&) override {}
        juce::File getDefaultPresetDirectory() override { return {}; }
        bool undo() override { return false; }
        bool redo() override { return false; }
    };

    KivCore core;
    DiscardingProcessor processor;
    SysexHandler handler { core.getParams(), KivCoreInternals::midiProcessorBase (core), processor, core.getProperties() };

    static SysexFuzzFixture& get()
    {
        static auto& fixture = *new SysexFuzzFixture();
        return fixture;
    }
};
