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
#include "engine/SynthEngine.h"

KivCore::KivCore()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    params = std::make_unique<Params> (*this);
    keyboardLink = std::make_unique<OnScreenKeyboardLink> (keyboardState);
    directMidiOutput = std::make_unique<KivDirectMidiOutput>();
    scopeFifo = std::make_unique<ScopeFifo>();
    mtsClient = std::make_unique<MtsEspClient>();

    properties = std::make_unique<KivProperties>();
    currentSampleRate = -1.0f;

    midiProcessorBase = std::make_unique<KivMidiProcessorBase> (*params);
    sysexHandler = std::make_unique<SysexHandler> (*params, *midiProcessorBase, *this, *properties);
    mpeProcessor = std::make_unique<KivMpeProcessor>();

    auto engine = std::make_unique<SynthEngine> (static_cast<IKivEngineHost&> (*this));
    engine->connect (mtsClient.get(), mpeProcessor->noteStates.data(), &mpeProcessor->settings);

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

    // The host's order first, as a state load sets them, then the internal controls.
    for (auto* processor : { static_cast<juce::AudioProcessor*> (this), static_cast<juce::AudioProcessor*> (params->dummyProcessor.get()) })
        for (auto* parameter : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (auto* value = params->getRawValue (ranged->getParameterID()))
                    engine->bindParameter (ranged->getParameterID(), *value);

    for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (params->parameterMap); it.next();)
    {
        const auto& id = it.getKey();
        auto& tree = Params::isInternalParameter (id) ? *params->treeStateNoHost : *params->treeState;
        tree.addParameterListener (id, this);
    }
    synthEngine = std::move (engine);
    for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (params->parameterMap); it.next();)
        parameterChanged (it.getKey(), params->getValue (it.getKey()));
    synthEngine->applyParameterChanges();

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

    currentTempo = -1.0f;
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
    synthEngine.reset();
    mpeProcessor.reset();
    sysexHandler.reset();
    keyboardLink.reset();
    params.reset();
}

namespace
{
    // Rates outside this range would leave the effects without storage or ask
    // for absurd amounts of it: such a host rate is treated as unchanged.
    bool isUsableSampleRate (float rate)
    {
        return rate >= 1.0f && rate <= 1536000.0f;
    }
}

void KivCore::applySampleRate (float rate)
{
    if (! isUsableSampleRate (rate) || rate == currentSampleRate)
        return;

    currentSampleRate = rate;
    synthEngine->setSampleRate (rate);
    mpeProcessor->setSampleRate (rate);
    for (auto& filter : parametricEq->filters)
        filter->setSampleRate (rate);
    reverbEngine->initialize (rate);
    delayEngine->setSampleRate (rate);
}

void KivCore::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    synthEngine->setPitchWheel (0.5f);

    // The rate is applied here, off the audio thread, so that the first block
    // finds everything set up. The lock holds the audio callback off.
    const juce::ScopedLock lock (getCallbackLock());
    reverbEngine->prepare ((float) sampleRate);
    delayEngine->prepare ((float) sampleRate);
    parametricEq->setMaximumBlockSize (samplesPerBlock);
    applySampleRate ((float) sampleRate);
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
    std::optional<float> usableTempo (const juce::Optional<double>& bpm)
    {
        if (bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
            return (float) *bpm;
        return std::nullopt;
    }

    // While REC is lit every note-on of the block (the on-screen keyboard's
    // included) goes into the chord memory before any of them plays.
    void recordChordNotes (ChordMemory& chord, const juce::MidiBuffer& midi) noexcept
    {
        if (! chord.recordArmed.load (std::memory_order_relaxed))
            return;
        for (const auto event : midi)
            if (event.numBytes == 3 && (event.data[0] & 0xf0) == 0x90 && event.data[1] < 0x80 && event.data[2] > 0 && event.data[2] < 0x80)
                chord.recordNote (event.data[1]);
    }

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

void KivCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Left set on purpose: the whole audio thread runs without denormals.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    for (auto channel = getTotalNumInputChannels(); channel < juce::jmin (getTotalNumOutputChannels(), numChannels); ++channel)
        buffer.clear (channel, 0, numSamples);

    // What the host, the editor or a state load changed since the last block.
    synthEngine->applyParameterChanges();

    // A host may change the rate without preparing again.
    applySampleRate ((float) getSampleRate());

    keyboardLink->processBlock (midi, numSamples);
    recordChordNotes (synthEngine->getChordMemory(), midi);

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            applyHostPosition (*position);

    KivMidiProcessorBase::EventIterator events { midi.cbegin(), midi.cend() };
    midiProcessorBase->beginBlock (events);

    if (voiceResetPending.exchange (false))
        synthEngine->wakeVoices();

    synthEngine->resetVoicesIfRequested();

    // What the on-screen MPE keyboard played since the last block.
    mpeProcessor->takePendingEvents();

    if (getBusCount (false) > 0 && getChannelCountOfBus (false, 0) == 2 && numChannels >= 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        // The block's MIDI, dispatched as the engine reaches it.
        struct Events
        {
            KivCore& core;
            int nextEventAt() const noexcept
            {
                const auto& pending = *core.midiProcessorBase;
                return pending.hasPendingEvent ? pending.pendingPosition : std::numeric_limits<int>::max();
            }
            void dispatchUpTo (int sample) { core.processMidiPerSample (sample); }
        } dispatcher { *this };
        synthEngine->renderBlock (left, right, numSamples, dispatcher);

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

void KivCore::applyHostPosition (const juce::AudioPlayHead::PositionInfo& position)
{
    const auto hostTempo = usableTempo (position.getBpm());
    auto quarterNotes = position.getPpqPosition().orFallback (0.0);
    if (! std::isfinite (quarterNotes))
        quarterNotes = 0.0;

    if (! position.getIsPlaying())
    {
        if (! hostTempo.has_value())
            applyStoppedTempo (120.0f);
        else if (*hostTempo != currentTempo)
            applyStoppedTempo (*hostTempo);
        return;
    }

    const auto tempo = hostTempo.value_or (120.0f);
    currentTempo = tempo;

    const auto signature = position.getTimeSignature();
    synthEngine->followPlayingHost (tempo, quarterNotes,
                                    signature.hasValue() && signature->numerator > 0 && signature->denominator > 0);
}

void KivCore::applyStoppedTempo (float tempo)
{
    currentTempo = tempo;
    synthEngine->followStoppedHost (tempo);
    delayEngine->setTempo (tempo);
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
    auto& base = *midiProcessorBase;

    while (base.hasPendingEvent && base.pendingPosition <= sampleIndex)
    {
        const auto event = base.pendingEvent; // its bytes stay in the block's buffer
        base.advance();
        dispatchMidiEvent (event.data, event.numBytes);
        // An offline render sets parameters from MIDI at once: they hold from
        // here, and a preset load's MPE switch ends the notes here, before a
        // note at the same sample starts in the new zone.
        synthEngine->applyParameterChanges();
        mpeProcessor->takeZoneRequests();
    }
}

namespace
{
    // What a broken sender or a raw VST2 event can carry: running-status data,
    // truncated channel messages, data bytes with the top bit set, SysEx
    // without its end byte. Such messages are not played (they still pass
    // through to the MIDI output).
    bool isWellFormed (const juce::uint8* data, int size)
    {
        if (data == nullptr || size < 1 || data[0] < 0x80)
            return false;

        if (data[0] < 0xf0)
        {
            if (size < juce::MidiMessage::getMessageLengthFromFirstByte (data[0]))
                return false;

            for (int i = 1; i < size; ++i)
                if (data[i] >= 0x80)
                    return false;

            return true;
        }

        if (data[0] == 0xf0)
            return size >= 2 && data[size - 1] == 0xf7;

        return true;
    }
}

void KivCore::handOver (const juce::String& id, float normalisedValue)
{
    midiProcessorBase->notifyHostAboutParameterChange (id, normalisedValue, ! isNonRealtime());
}

void KivCore::dispatchMidiEvent (const juce::uint8* data, int size)
{
    if (! isWellFormed (data, size))
        return;

    // A SysEx is read where it lies (a MidiMessage would copy it to the heap);
    // nothing else in the dispatch concerns it.
    if (data[0] == 0xf0)
    {
        const bool toFiles = importSysexToPresetFiles;
        if (synthEngine->isSysexEnabled() || toFiles)
            sysexHandler->receiveSysexFromMidi (data, size, toFiles);
        return;
    }

    // Whatever follows a channel or system message's own bytes means nothing
    // to it, and up to eight bytes a MidiMessage holds without allocating.
    dispatchMidiMessage (juce::MidiMessage (data, juce::jmin (size, 8)));
}

void KivCore::dispatchMidiMessage (const juce::MidiMessage& m)
{
    auto& mpe = *mpeProcessor;

    // Outside MPE the instrument keeps what it is sent but its notes (those
    // would be ignored): bends and pressure hold for the zone once MPE is on.
    if (! m.isNoteOnOrOff() || mpe.isMpeOnForAudio())
        mpe.processNextMidiEvent (m);
    const auto mpeOn = mpe.isMpeOnForAudio();

    if (mpeOn && m.isNoteOn())
    {
        synthEngine->setPitchWheel (mpe.masterBendNormalised);
        handOver (paramPitchWheel, mpe.masterBendNormalised);
    }

    const auto isController = m.isController();
    const auto controller = isController ? m.getControllerNumber() : -1;
    const auto value7 = isController ? m.getControllerValue() : 0;

    if (controller == 123)
    {
        resetAllVoices();
    }
    else if (m.isMidiStart() || m.isMidiContinue() || m.isMidiClock())
    {
    }
    else if (controller == 64)
    {
        handOver (paramHold, value7 > 63 ? 1.0f : 0.0f);
    }
    else if (m.isNoteOn())
    {
        if (! mpeOn)
            synthEngine->setNoteOn (m.getChannel(), m.getNoteNumber(), (float) m.getVelocity() / 127.0f);
    }
    else if (m.isNoteOff())
    {
        if (! mpeOn)
            synthEngine->setNoteOff (m.getNoteNumber());
    }
    else if (m.isPitchWheel())
    {
        handOver (paramPitchWheel, mpeOn ? mpe.masterBendNormalised : (float) m.getPitchWheelValue() / 16383.0f);
    }
    else if (m.isProgramChange())
    {
        if (isNonRealtime())
        {
            if (auto* selector = midiProcessorBase->programSelector)
                selector->selectPresetByNumber (m.getProgramChangeNumber());
        }
        else
        {
            midiProcessorBase->queueProgramChange (m.getProgramChangeNumber());
        }
    }
    else if (m.isChannelPressure())
    {
        if (! mpeOn)
            synthEngine->setChannelPressure (m.getChannel(), (float) m.getChannelPressureValue() / 127.0f);
    }
    else if (m.isAftertouch())
    {
        if (! mpeOn)
        {
            synthEngine->setKeyPressure (m.getNoteNumber(), (float) m.getAfterTouchValue() / 127.0f);
        }
    }

    if (isController && (! mpeOn || m.getChannel() == 1))
    {
        auto& map = params->midiMap;

        if (map.learning && map.learnTarget.isNotEmpty())
            map.parameterIds[controller] = map.learnTarget;

        const auto& id = map.parameterIds[controller];
        if (id.isNotEmpty() && params->getParameter (id) != nullptr)
            handOver (id, value7 == 64 ? 0.5f : (float) value7 / 127.0f);
    }

    if (controller == 1)
        handOver (paramModulationWheel, (float) value7 / 127.0f);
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
