#include "processor/KivCore.h"
#include "core/KivDurableFile.h"
#include "processor/KivEngineViews.h"
#include "core/KivXmlReader.h"
#include "core/KivXmlWriter.h"
#include "core/PresetFileReader.h"
#include <cstring>

#include <cmath>
#include <limits>
#include <optional>

#include "core/KivMidiProcessorBase.h"
#include "core/KivMpeProcessor.h"
#include "processor/KivOptionsMenuActions.h"
#include "processor/KivPresetDocument.h"
#include "core/KivPresetNames.h"
#include "core/KivProperties.h"
#include "core/ChangePresetUtil.h"
#include "core/KivDirectMidiOutput.h"
#include "core/OnScreenKeyboardLink.h"
#include "core/PresetFolderWalker.h"
#include "core/ScopeFifo.h"
#include "platform/mts/MtsEspClient.h"
#include "core/SysexHandler.h"
#include "effects/DelayEngine.h"
#include "engine/EqFilterAdvanced.h"
#include "effects/KivParametricEq.h"
#include "effects/ReverbEngine.h"
#include "engine/EngineBinding.h"
#include "engine/SynthEngine.h"

// The processor's side of the engine's wiring: its parameter values in both
// trees, the trees' listeners, the MTS-ESP client and the MPE records.
struct KivCore::Wiring
{
    KivCore& core;

    const MtsEspClient* mtsClient() const { return core.mtsClient.get(); }
    MpeNoteState* mpeNotes() const { return core.mpeProcessor->noteStates.data(); }
    const MpeSettings* mpeSettings() const { return &core.mpeProcessor->settings; }

    template <typename F>
    void forEachValue (F&& f)
    {
        auto& store = *core.params;
        for (auto* processor : { static_cast<juce::AudioProcessor*> (&core), static_cast<juce::AudioProcessor*> (store.dummyProcessor.get()) })
            for (auto* parameter : processor->getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    if (auto* value = store.getRawValue (ranged->getParameterID()))
                        f (ranged->getParameterID(), *value);
    }

    void listen()
    {
        auto& store = *core.params;
        for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (store.parameterMap); it.next();)
        {
            const auto& id = it.getKey();
            auto& tree = Params::isInternalParameter (id) ? *store.treeStateNoHost : *store.treeState;
            tree.addParameterListener (id, &core);
        }
    }

    template <typename F>
    void forEachListened (F&& f)
    {
        auto& store = *core.params;
        for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (store.parameterMap); it.next();)
            f (it.getKey(), store.getValue (it.getKey()));
    }

    void parameterChanged (const juce::String& id, float value) { core.parameterChanged (id, value); }
};

KivCore::KivCore()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    params = std::make_unique<Params> (*this);
    keyboardLink = std::make_unique<OnScreenKeyboardLink> (keyboardState);
    directMidiOutput = std::make_unique<KivDirectMidiOutput>();
    scopeFifo = std::make_unique<ScopeFifo>();
    mtsClient = std::make_unique<MtsEspClient>();

    properties = std::make_unique<KivProperties>();

    midiProcessorBase = std::make_unique<KivMidiProcessorBase> (*params);
    sysexHandler = std::make_unique<SysexHandler> (*params, *midiProcessorBase, *this, *properties);
    mpeProcessor = std::make_unique<KivMpeProcessor>();

    synthEngine = std::make_unique<SynthEngine> (static_cast<IKivEngineHost&> (*this));
    engineBinding = std::make_unique<EngineBinding> (*synthEngine);

    // The processor's own rows: the MIDI map, the preset arrows and the direct
    // output's switch, run at once on the thread that changes the parameter.
    processorRows = {
        { paramPresetUp, [] (KivCore& c, float v) { c.requestPresetStep (c.lastPresetUp, v, 1); } },
        { paramPresetDown, [] (KivCore& c, float v) { c.requestPresetStep (c.lastPresetDown, v, -1); } },
        { paramMidiLearn, [] (KivCore& c, float v) { c.params->midiMap.learning = v >= 0.5f; } },
        { paramMidiClear, [] (KivCore& c, float)
          {
              c.params->midiMap.clear();
              // Back to 0 through the tree state, which would otherwise keep 1 and
              // take the next CLEAR for no change; the nested call finds 0 and stops.
              if (auto* parameter = c.params->getParameter (paramMidiClear); parameter != nullptr && parameter->getValue() != 0.0f)
                  parameter->setValueNotifyingHost (0.0f);
          } },
        { paramMidiLock, [] (KivCore& c, float v) { c.params->midiMap.locked = v >= 0.5f; } },
        { paramSysexEnabled, [] (KivCore& c, float v) { c.directMidiOutput->sendEnabled = v >= 0.5f; } },
    };
    sysexEnabledValue = params->getRawValue (paramSysexEnabled);

    Wiring wiring { *this };
    engineBinding->wire (wiring);

    engineViews = std::make_unique<KivEngineViews> (*synthEngine, *scopeFifo, *mtsClient);
    midiProcessorBase->programSelector = this;

    mpeProcessor->mpeSwitchCallback = [this] (bool on)
    {
        if (auto* parameter = params->getParameter (paramMpeEnabled))
            parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    };
    mpeProcessor->noteInterface = synthEngine.get();
    sysexHandler->saveAppliedTone = [this] (const juce::String& path, const SysexHandler::AppliedTone& tone)
    {
        return writePresetFile (path, &tone.values, KivDurableFile::Sync::leaveToSystem, tone.becomesCurrent);
    };
    sysexHandler->saveImportedTone = [this] (const juce::String& path)
    {
        return writePresetFile (path, nullptr, KivDurableFile::Sync::leaveToSystem);
    };
    // One at a time with loads: a load either comes before the dumps' work or supersedes it.
    midiProcessorBase->messageThreadWork = [this]
    {
        stepPresetIfRequested();
        const juce::ScopedLock lock (documentLock);
        sysexHandler->applyReceivedDumps();
    };
    params->treeState->addParameterListener (paramMpeEnabled, mpeProcessor.get());
    params->treeState->addParameterListener (paramBendRange, mpeProcessor.get());

    auto storedPort = properties->getProperty (midiDeviceNameProperty, {});
    directMidiOutput->selectDevice (storedPort);

    parametricEq = std::make_unique<KivParametricEq<EqFilterAdvanced>> (synthEngine->getEqBands());
    reverbEngine = std::make_unique<ReverbEngine> (*params);
    delayEngine = std::make_unique<DelayEngine> (*params);

    loadDefaultPreset();
    synthEngine->applyParameterChanges(); // no audio thread yet

    midiProcessorBase->start();
}

KivCore::~KivCore()
{
    // Its tick retries a kept settings save: stopped before the settings go.
    if (midiProcessorBase != nullptr)
        midiProcessorBase->stopTimer();

    if (properties != nullptr && synthEngine != nullptr)
    {
        properties->setProperty (midiDeviceNameProperty, directMidiOutput->getNameForSettings());
        properties->saveSettings();
    }

    delayEngine.reset();
    reverbEngine.reset();
    parametricEq.reset();
    properties.reset();
    midiProcessorBase.reset();
    if (params != nullptr && mpeProcessor != nullptr)
        params->removeListeners (mpeProcessor.get());
    if (params != nullptr)
        params->removeListeners (this);
    engineViews.reset();
    engineBinding.reset();
    synthEngine.reset();
    mpeProcessor.reset();
    sysexHandler.reset();
    keyboardLink.reset();
    params.reset();
}

// The stages after the engine: they follow the rate with it.
struct KivCore::Stages
{
    KivCore& core;
    int samplesPerBlock = 0;

    void prepare (float rate)
    {
        core.reverbEngine->prepare (rate);
        core.delayEngine->prepare (rate);
        core.parametricEq->setMaximumBlockSize (samplesPerBlock);
    }

    void rateChanged (float rate)
    {
        for (auto& filter : core.parametricEq->filters)
            filter->setSampleRate (rate);
        core.reverbEngine->initialize (rate);
        core.delayEngine->setSampleRate (rate);
    }
};

void KivCore::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The rate is applied here, off the audio thread, so that the first block
    // finds everything set up. The lock holds the audio callback off, which
    // reads the pitch wheel too.
    const juce::ScopedLock lock (getCallbackLock());
    Stages stages { *this, samplesPerBlock };
    engineBinding->prepare (stages, (float) sampleRate);
}

void KivCore::wakeVoicesAtNextBlock() noexcept
{
    engineBinding->wakeVoicesAtNextBlock();
}

void KivCore::releaseResources()
{
    resetAllVoices();
}

void KivCore::resetAllVoices()
{
    synthEngine->resetAllVoices();
}

namespace
{
    // Anything can sit in the preset folder: a fifo or a huge file must not
    // hold or flood the thread that loads it.
    juce::String readPresetText (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (! PresetFileReader::readBytes (file, bytes))
            return {};
        return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    }
}

// The block's MIDI as the hand-over base holds it, played by the engine's binding.
struct KivCore::Events
{
    KivCore& core;

    int nextEventAt() const noexcept
    {
        const auto& pending = *core.midiProcessorBase;
        return pending.hasPendingEvent ? pending.pendingPosition : std::numeric_limits<int>::max();
    }

    juce::MidiMessageMetadata takeNext() noexcept
    {
        auto& base = *core.midiProcessorBase;
        const auto event = base.pendingEvent; // its bytes stay in the block's buffer
        base.advance();
        return event;
    }

    // What the engine's MIDI translation leaves to the processor: SysEx, the
    // MPE instrument, parameters set from MIDI, program changes and the MIDI map.
    void sysex (const juce::uint8* data, int size)
    {
        const bool toFiles = core.importSysexToPresetFiles;
        if (core.synthEngine->isSysexEnabled() || toFiles)
            core.sysexHandler->receiveSysexFromMidi (data, size, toFiles);
    }

    bool isMpeOn() const noexcept { return core.mpeProcessor->isMpeOnForAudio(); }
    void toMpe (const juce::MidiMessage& m) { core.mpeProcessor->processNextMidiEvent (m); }
    float mpeMasterBend() const noexcept { return core.mpeProcessor->masterBendNormalised; }
    void handOver (const juce::String& id, float normalisedValue) { core.handOver (id, normalisedValue); }

    // Offline the preset loads at once; in real time the hand-over's tick loads it.
    void programChange (int number)
    {
        auto& base = *core.midiProcessorBase;
        if (! core.isNonRealtime())
            base.queueProgramChange (number);
        else if (auto* selector = base.programSelector)
            selector->selectPresetByNumber (number);
    }

    // While learning, every controller that arrives is bound to the learn target.
    const juce::String* mappedParameter (int controller)
    {
        auto& map = core.params->midiMap;

        if (map.learning && map.learnTarget.isNotEmpty())
            map.parameterIds[controller] = map.learnTarget;

        const juce::String& id = map.parameterIds[controller];
        return id.isNotEmpty() && core.params->getParameter (id) != nullptr ? &id : nullptr;
    }

    // A preset load's MPE switch ends the notes here, before a note at the
    // same sample starts in the new zone.
    void afterEvent() { core.mpeProcessor->takeZoneRequests(); }
};

// What the processor supplies to the engine's steps each block: its stages,
// the on-screen keyboards, the host's transport and the block's MIDI.
struct KivCore::Block : Events
{
    juce::MidiBuffer& midi;
    int numSamples;
    KivMidiProcessorBase::EventIterator events { midi.cend(), midi.cend() }; // set once the keyboard's notes are in

    void rateChanged (float rate) { Stages { core }.rateChanged (rate); }
    void addOwnEvents() { core.keyboardLink->processBlock (midi, numSamples); }

    std::optional<juce::AudioPlayHead::PositionInfo> position() const
    {
        if (auto* hostPlayHead = core.getPlayHead())
            if (auto now = hostPlayHead->getPosition())
                return *now;
        return std::nullopt;
    }

    void stoppedTempoChanged (float tempo) { core.delayEngine->setTempo (tempo); }
    void beginEvents()
    {
        events = { midi.cbegin(), midi.cend() };
        core.midiProcessorBase->beginBlock (events);
    }
    // What the on-screen MPE keyboard played since the last block.
    void takePendingEvents() { core.mpeProcessor->takePendingEvents(); }
};

void KivCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    for (auto channel = getTotalNumInputChannels(); channel < juce::jmin (getTotalNumOutputChannels(), numChannels); ++channel)
        buffer.clear (channel, 0, numSamples);

    const bool stereo = getBusCount (false) > 0 && getChannelCountOfBus (false, 0) == 2 && numChannels >= 2;
    auto* left = stereo ? buffer.getWritePointer (0) : nullptr;
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;

    Block block { { *this }, midi, numSamples };
    engineBinding->processBlock (block, left, right, numSamples, midi, (float) getSampleRate());

    if (stereo)
    {
        if (synthEngine->isEqOn())
            parametricEq->processBuffer (left, right, numSamples);
        delayEngine->processBlock (left, right, numSamples);
        reverbEngine->processBlock (left, right, numSamples);
        scopeFifo->write (left, numSamples);
    }

    midiProcessorBase->endBlock();

    sysexHandler->takeOutgoing (midi);

    directMidiOutput->queueBlock (midi, params->getMidiChannel());
}

void KivCore::parameterChanged (const juce::String& id, float v)
{
    if (const auto row = processorRows.find (id); row != processorRows.end())
        row->second (*this, v);
    synthEngine->parameterChanged (id, v);

    // The switch's own value: the engine's copy follows on the audio thread.
    if (sysexEnabledValue != nullptr && sysexEnabledValue->load (std::memory_order_relaxed) >= 0.5f)
        sysexHandler->sendParameterChange (id);

    if (id != paramMidiLearn)
        params->midiMap.learnTarget = id;
}

void KivCore::requestPresetStep (float& last, float v, int step)
{
    const bool on = v >= 0.5f;
    if (on && last < 0.5f)
    {
        last = v;
        presetStepRequest.store (step, std::memory_order_release);
    }
    else if (! on)
        last = 0.0f;
}

void KivCore::stepPresetIfRequested()
{
    if (const int step = presetStepRequest.exchange (0, std::memory_order_acq_rel); step != 0)
        ChangePresetUtil::nextPreset (*this, true, step);
}

void KivCore::selectPresetByNumber (int number)
{
    ChangePresetUtil::selectPresetByNumber (number, 0, *this);
}

juce::StringArray KivCore::getProgramChangeNames()
{
    juce::StringArray names;

    for (const auto& file : ChangePresetUtil::getAllPresets (*this, true))
    {
        if (names.size() == Vst3ProgramChange::count)
            break;

        names.add (file.getFileNameWithoutExtension());
    }

    return names;
}

void KivCore::processMidiPerSample (int sampleIndex)
{
    Events events { *this };
    engineBinding->dispatchUpTo (events, sampleIndex);
}

void KivCore::handOver (const juce::String& id, float normalisedValue)
{
    midiProcessorBase->notifyHostAboutParameterChange (id, normalisedValue, ! isNonRealtime());
}

void KivCore::changeProgramName (int, const juce::String& name)
{
    params->setProgramName (name);
}

bool KivCore::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ! layouts.outputBuses.isEmpty() && layouts.getMainOutputChannels() == 2;
}

// Host state is the preset document in JUCE's binary XML container: a magic
// number, the text's length, the text on one line and a zero byte. A document
// our reader would refuse is not handed out: the host gets nothing, and is
// told so where it can be (CLAP, VST3), rather than a state that reopens
// without its sound.
void KivCore::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
    auto document = getCurrentProgramStateInformationAsXml ({});
    // Where the sound came from, so that a restore finds its place in the
    // preset list again; readers that do not know the attribute pass it by.
    if (const auto path = params->getProgramFullPath(); path.isNotEmpty())
        document.setAttribute (presetPathXmlName, path);
    const auto text = KivXmlWriter::write (document, { true, nullptr, KivXmlWriter::Format().lineWrapLength });
    if (text.size() > KivXmlWriter::readableBytes())
    {
        properties->reportProblem (KivXmlWriter::tooLargeMessage ("The plug-in's state for the host", text.size()));
        return;
    }

    destData.setSize (8 + text.size() + 1, true);
    auto* bytes = static_cast<char*> (destData.getData());
    const auto magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    std::memcpy (bytes, &magic, 4);
    std::memcpy (bytes + 4, &length, 4);
    std::memcpy (bytes + 8, text.data(), text.size());
}

void KivCore::setStateInformation (const void* data, int sizeInBytes)
{
    applyStateInformation (data, sizeInBytes);
}

bool KivCore::applyStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (documentLock);
    std::unique_ptr<juce::XmlElement> document;
    // JUCE's binary XML container, read as getXmlFromBinary() reads it, but
    // with our own reader: the text is from outside.
    const auto* bytes = static_cast<const char*> (data);
    if (bytes != nullptr && sizeInBytes > 8 && juce::ByteOrder::littleEndianInt (bytes) == 0x21324356)
        if (const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4); declared > 0)
            document = KivXmlReader::parse (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, declared));

    // Refused means unchanged: the current preset stays current too.
    const auto applied = setStateInformationFromXml (document.get(), {});
    // The restored sound takes its place in the list as a loaded file does,
    // when its file still holds it; otherwise it is a sound of no file.
    if (applied)
        params->setProgramFullPath (ChangePresetUtil::findPresetOfState (*this, *document, params->getProgramName(),
                                                                         document->getStringAttribute (presetPathXmlName)));
    return applied;
}

void KivCore::getCurrentProgramStateInformation (juce::MemoryBlock& destData)
{
    getStateInformation (destData);
}

void KivCore::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    setStateInformation (data, sizeInBytes);
}

juce::XmlElement KivCore::getCurrentProgramStateInformationAsXml (const juce::String& name)
{
    const juce::ScopedLock lock (documentLock);
    return KivPresetDocument::write (*this, name);
}

bool KivCore::setStateInformationFromXml (juce::XmlElement* document, const juce::String& name)
{
    const juce::ScopedLock lock (documentLock);
    return KivPresetDocument::apply (*this, document, name);
}

void KivCore::loadPresetByString (const juce::String& xmlText, juce::String fullPath, juce::String name)
{
    const juce::ScopedLock lock (documentLock);
    // Learning binds the next controller; a preset load would move its target.
    if (params->midiMap.learning)
        return;

    // A file that is no preset does not become the current one: stepping
    // goes on from the last preset that loaded.
    auto document = KivXmlReader::parse (xmlText);
    if (document != nullptr && setStateInformationFromXml (document.get(), KivXmlWriter::clean (name)))
        params->setProgramFullPath (fullPath);
}

void KivCore::loadPreset (const juce::String& fullPath)
{
    if (! juce::File::isAbsolutePath (fullPath))
        return;

    const juce::File file (fullPath);
    if (auto text = readPresetText (file); text.isNotEmpty())
        loadPresetByString (text, fullPath, file.getFileNameWithoutExtension());
}

bool KivCore::savePreset (const juce::String& fullPath)
{
    return writePresetFile (fullPath, nullptr);
}

bool KivCore::writePresetFile (const juce::String& fullPath, const std::array<float, numHostParameters>* values,
                               KivDurableFile::Sync sync, bool becomesCurrent)
{
    const juce::ScopedLock lock (documentLock);
    if (! juce::File::isAbsolutePath (fullPath))
        return false;

    const juce::File file (fullPath);
    const auto previousName = params->getProgramName();

    // A factory sound saved under a new name is the user's own copy: it does
    // not go on naming the factory bank's team as its author.
    bool dropFactoryAuthor = false;
    if (becomesCurrent && file.getFullPathName() != params->getProgramFullPath())
    {
        const juce::ScopedLock record (params->recordLock);
        dropFactoryAuthor = params->presetData.author == factoryAuthor;
    }

    auto document = getCurrentProgramStateInformationAsXml (becomesCurrent ? file.getFileNameWithoutExtension() : juce::String());
    if (dropFactoryAuthor)
        document.removeAttribute (AuthorXmlName);

    // A tone that a later load took over from: its own file, named after
    // itself, without the loaded preset's metadata; the current program stays.
    if (! becomesCurrent)
    {
        for (const auto& attribute : { AuthorXmlName, DescriptionXmlName, SoundbankXmlName, TagsXmlName })
            document.removeAttribute (attribute);
        if (auto* programs = document.getChildByName ("programs"))
            if (auto* program = programs->getChildByName ("program"))
                program->setAttribute ("programname", file.getFileNameWithoutExtension());
    }

    // A tone applied earlier: its own values, whatever moved since.
    if (values != nullptr)
        if (auto* programs = document.getChildByName ("programs"))
            if (auto* program = programs->getChildByName ("program"))
            {
                size_t index = 0;
                for (auto* parameter : getParameters())
                    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && index < values->size())
                        program->setAttribute (ranged->getParameterID(), (double) (*values)[index++]);
            }

    if (const auto written = KivXmlWriter::writeFile (file, document, {}, sync == KivDurableFile::Sync::waitForDisk); written.failed())
    {
        lastSaveError = written.getErrorMessage();
        // A failed write leaves the current preset as it was.
        params->setProgramName (previousName);
        return false;
    }

    if (becomesCurrent)
    {
        if (dropFactoryAuthor)
        {
            const juce::ScopedLock record (params->recordLock);
            params->presetData.author.clear();
        }
        params->setProgramFullPath (file.getFullPathName());
    }
    ++presetFilesWritten;
    return true;
}

void KivCore::loadDefaultPreset()
{
    const auto file = PresetFolderWalker::findFirst (juce::File (properties->getDefaultPresetDirectory()),
                                                     "default." + presetFileNameExtension);
    if (auto text = readPresetText (file); text.isNotEmpty())
        loadPresetByString (text, file.getFullPathName(), file.getFileNameWithoutExtension());
}

juce::String KivCore::getProgramFullPath() { return params->getProgramFullPath(); }
juce::String KivCore::getProgramNameInternal() { return params->getProgramName(); }
void KivCore::setProgramFullPath (const juce::String& path) { params->setProgramFullPath (path); }
void KivCore::setProgramNameInternal (const juce::String& name) { params->setProgramName (name); }
juce::File KivCore::getDefaultPresetDirectory() { return juce::File (properties->getDefaultPresetDirectory()); }

PresetData KivCore::getProgramRecord()
{
    PresetData record;
    {
        const juce::ScopedLock lock (params->recordLock);
        record = params->presetData;
    }
    record.name = params->getProgramName();
    record.filePath = params->getProgramFullPath();
    return record;
}
IKivChordMemory& KivCore::getChordMemory() { return *engineViews; }
IKivVoiceCalibration& KivCore::getVoiceCalibration() { return *engineViews; }
IKivEditorPages& KivCore::getEditorPages() { return *engineViews; }
IKivOutputMonitor& KivCore::getOutputMonitor() { return *engineViews; }
IKivTuningStatus& KivCore::getTuningStatus() { return *engineViews; }
IKivEqBands& KivCore::getEqBands() { return *engineViews; }
KivDirectMidiOutput& KivCore::getDirectMidiOutput() { return *directMidiOutput; }

void KivCore::startNewProgram (const juce::String& name)
{
    // A host saving its state meanwhile writes the old metadata or none, never half of it.
    const juce::ScopedLock lock (documentLock);
    {
        const juce::ScopedLock record (params->recordLock);
        params->presetData.reset();
        params->presetData.tags.clear(); // no tags at all: an empty one would save as tags="" and hide the folder's tag
    }
    params->setProgramName (name);
    params->setProgramFullPath ({});
}

std::unique_ptr<IKivOptionsMenuActions> KivCore::createOptionsMenuActions()
{
    return std::make_unique<KivOptionsMenuActions> (*this);
}

bool KivCore::undo() { return params->undoManager.undo(); }
bool KivCore::redo() { return params->undoManager.redo(); }

bool KivCore::supportsDirectEvent (uint16_t space, uint16_t type)
{
    return space == CLAP_CORE_EVENT_SPACE_ID && type == CLAP_EVENT_NOTE_EXPRESSION;
}

// CLAP note expressions go straight to the MPE note records; the value holds
// for the whole block, whatever the event's offset.
void KivCore::handleDirectEvent (const clap_event_header* event, int)
{
    if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID || event->type != CLAP_EVENT_NOTE_EXPRESSION
        || event->size < sizeof (clap_event_note_expression))
        return;

    const auto& expression = *reinterpret_cast<const clap_event_note_expression*> (event);
    const int key = expression.key;
    const auto value = (float) expression.value;

    // The note records are indexed by key: wildcards and stray keys have none,
    // and a NaN would stick in the voice's smoothers.
    if (key < 0 || key > 127 || ! std::isfinite (value))
        return;

    switch (expression.expression_id)
    {
        case CLAP_NOTE_EXPRESSION_PRESSURE:   mpeProcessor->setMpePressure (key, value); break;
        case CLAP_NOTE_EXPRESSION_TUNING:     mpeProcessor->setMpeNotePitchbend (key, value); break;
        case CLAP_NOTE_EXPRESSION_BRIGHTNESS: mpeProcessor->setMpeTimbre (key, value - 0.5f); break;
        default: break;
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KivCore();
}

void KivCore::setImportingSysexToPresetFiles (bool on)
{
    importSysexToPresetFiles = on;
    if (on)
        sysexHandler->beginMidiImport();
}
