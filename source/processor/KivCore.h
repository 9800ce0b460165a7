#pragma once

#include "core/IProgramSelector.h"
#include "core/KivDurableFile.h"
#include "core/Params.h"
#include "engine/IKivEngineHost.h"
#include "ui/editor/IKivEditorProcessor.h"
#include "platform/clap_juce_extensions/clap_juce_audio_processor_capabilities.h"
#include "platform/jucewrapper/IKivStateApplier.h"
#include "platform/jucewrapper/Vst3ProgramChange.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <array>
#include <atomic>
#include <unordered_map>

class SysexHandler;
class KivDirectMidiOutput;
class ScopeFifo;
class MtsEspClient;
class KivMpeProcessor;
class OnScreenKeyboardLink;
class SynthEngine;
class EngineBinding;
class KivEngineViews;
class KivMidiProcessorBase;
class KivProperties;
class EqFilterAdvanced;
template <typename> class KivParametricEq;
class ReverbEngine;
class DelayEngine;

/** The plug-in processor that every format wrapper drives; owner of every
    audio-side object. */
class KivCore : public juce::AudioProcessor,
                public IKivEditorProcessor,
                public IKivEngineHost,
                public IProgramSelector,
                public clap_juce_extensions::clap_juce_audio_processor_capabilities,
                public IKivStateApplier,
                public IKivProgramChangeList,
                private juce::AudioProcessorValueTreeState::Listener
{
public:
    KivCore();
    ~KivCore() override;

    // Host faces -------------------------------------------------------------
    const juce::String getName() const override { return "KIV-Q5R"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool supportsMPE() const override { return true; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "default"; }
    void changeProgramName (int, const juce::String& name) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool applyStateInformation (const void* data, int sizeInBytes) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;
    juce::StringArray getProgramChangeNames() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    const juce::String getInputChannelName (int index) const override { return juce::String (index + 1); }
    const juce::String getOutputChannelName (int index) const override { return juce::String (index + 1); }
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    // Presets and state: the preset document in and out --------------------
    juce::XmlElement getCurrentProgramStateInformationAsXml (const juce::String& name);
    bool setStateInformationFromXml (juce::XmlElement* document, const juce::String& name);
    void loadPresetByString (const juce::String& xmlText, juce::String fullPath, juce::String name);

    // IKivProcessorInterface -------------------------------------------------
    void loadPreset (const juce::String& fullPath) override;
    bool savePreset (const juce::String& fullPath) override;
    juce::String getProgramFullPath() override;
    juce::String getProgramNameInternal() override;
    void setProgramFullPath (const juce::String& path) override;
    void setProgramNameInternal (const juce::String& name) override;
    juce::File getDefaultPresetDirectory() override;
    int getPresetFilesWritten() override { return presetFilesWritten.load(); }
    juce::String getLastSaveError() override { return lastSaveError; }
    PresetData getProgramRecord() override;
    bool undo() override;
    bool redo() override;

    // IKivEditorProcessor ----------------------------------------------------
    Params& getParams() override { return *params; }
    KivProperties& getProperties() override { return *properties; }
    bool isImportingSysexToPresetFiles() const override { return importSysexToPresetFiles.load(); }
    std::unique_ptr<IKivOptionsMenuActions> createOptionsMenuActions() override;
    void startNewProgram (const juce::String& name) override;
    juce::AudioProcessor& getAudioProcessor() override { return *this; }
    juce::MidiKeyboardState& getKeyboardState() override { return keyboardState; }
    KivMpeProcessor& getMpeProcessor() override { return *mpeProcessor; }
    IKivChordMemory& getChordMemory() override;
    IKivVoiceCalibration& getVoiceCalibration() override;
    IKivEditorPages& getEditorPages() override;
    IKivOutputMonitor& getOutputMonitor() override;
    IKivTuningStatus& getTuningStatus() override;
    IKivEqBands& getEqBands() override;
    KivDirectMidiOutput& getDirectMidiOutput() override;
    SysexHandler& getSysexHandler() override { return *sysexHandler; }

    // IKivEngineHost: the engine's rate texts into the host's parameter texts --
    void lfoRateTextChanged (const char* utf8) noexcept override { params->setLfoRateText (utf8); }
    void arpRateTextChanged (const char* utf8) noexcept override { params->setArpRateText (utf8); }

    // Program change and preset stepping -------------------------------------
    void selectPresetByNumber (int number) override;
    /** Message thread (the MIDI timer): takes the step that a rise of
        "presetup" or "presetdown" asked for, if any. The listener may run on
        the audio thread, where starting a timer would take a lock. */
    void stepPresetIfRequested();

    // CLAP direct events -----------------------------------------------------
    bool supportsDirectEvent (uint16_t space, uint16_t type) override;
    void handleDirectEvent (const clap_event_header* event, int sampleOffset) override;

    // What the preset document and the options menu reach --------------------
    SynthEngine& getEngine() noexcept { return *synthEngine; }
    /** Message thread (options menu): whether received SysEx tone dumps go to
        preset files; switched on, a MIDI import begins. */
    void setImportingSysexToPresetFiles (bool on);
    /** Any thread (a state load): the voices look at their settings again at the next block. */
    void wakeVoicesAtNextBlock() noexcept;

    /** Tests and benches look inside through this (tests/KivCoreInternals.h). */
    friend struct KivCoreInternals;

private:
    // Members, in the order they are declared and released --------------------
    std::unique_ptr<Params> params;
    juce::MidiKeyboardState keyboardState; // the on-screen keyboard's: message thread only, reached through keyboardLink
    std::unique_ptr<OnScreenKeyboardLink> keyboardLink;
    std::unique_ptr<KivDirectMidiOutput> directMidiOutput; // the direct MIDI output port, fed by the audio thread
    std::unique_ptr<ScopeFifo> scopeFifo;                  // the left output for the editor's scope
    // Registered for the processor's whole life; answers "no master" without the library.
    std::unique_ptr<MtsEspClient> mtsClient;
    std::atomic<bool> importSysexToPresetFiles { false }; // options menu writes, audio thread reads
    std::unique_ptr<SysexHandler> sysexHandler;
    std::unique_ptr<KivMpeProcessor> mpeProcessor;
    std::unique_ptr<SynthEngine> synthEngine;
    std::unique_ptr<EngineBinding> engineBinding; // the engine's wiring and its steps each block
    std::unique_ptr<KivEngineViews> engineViews; // what the editor sees of the engine
    std::unique_ptr<KivMidiProcessorBase> midiProcessorBase;
    std::unique_ptr<KivProperties> properties;
    std::unique_ptr<KivParametricEq<EqFilterAdvanced>> parametricEq;
    std::unique_ptr<ReverbEngine> reverbEngine;
    std::unique_ptr<DelayEngine> delayEngine;

    /** Audio thread: dispatches every event of the block due at or before
        `sampleIndex`, in order. */
    void processMidiPerSample (int sampleIndex);
    // What the processor supplies to the engine's binding (KivCore.cpp).
    struct Wiring;
    struct Stages;
    struct Events;
    struct Block;

    // A host may get or set the state on its own thread while a preset loads on
    // the message thread (a step, a program change, the browser): one at a time.
    // Never taken on the audio thread in real time.
    juce::CriticalSection documentLock;

    /** Any thread that changes a parameter: the processor's own rows (the
        MIDI map, the preset arrows, the direct output's switch) at once, the
        engine's row, the parameter's SysEx echo and the MIDI-learn target. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    using ProcessorRow = void (*) (KivCore&, float);
    std::unordered_map<juce::String, ProcessorRow> processorRows; // built once at construction
    const std::atomic<float>* sysexEnabledValue = nullptr;

    /** Listener thread: a rise of an arrow control to 0.5 or more asks for one
        step; `last` remembers the arrow's value until it falls below. */
    void requestPresetStep (float& last, float v, int step);
    std::atomic<int> presetStepRequest { 0 };         // listener writes +1 or -1, stepPresetIfRequested takes it
    float lastPresetDown = 0.0f, lastPresetUp = 0.0f; // listener thread only

    void handOver (const juce::String& id, float normalisedValue);
    void resetAllVoices();

    /** Loads the first "default" preset found under the preset folder. */
    void loadDefaultPreset();

    /** Writes the current program as a preset file; with `values`, those host
        parameter values (in host order) instead of the live ones. The file
        becomes the current program (its name and path) only when
        `becomesCurrent`; otherwise it carries no metadata. */
    bool writePresetFile (const juce::String& fullPath, const std::array<float, numHostParameters>* values,
                          KivDurableFile::Sync sync = KivDurableFile::Sync::waitForDisk, bool becomesCurrent = true);

    juce::String lastSaveError; // why writePresetFile last failed; message thread

    // Written by writePresetFile (message thread), read by the browser's timer.
    std::atomic<int> presetFilesWritten { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivCore)
};
