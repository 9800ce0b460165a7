/*
 * Builds the plug-in processor and wires its parts together: the parameter store, the settings
 * properties, the MIDI hand-over, the sysex handler, the MPE processor, the synth engine, the EQ,
 * the reverb and the delay. The constructor makes the engine a listener of every parameter and
 * pushes each current value into it, so the engine starts in step with the store. The audio block
 * is only cleared here. Saved state, for the whole plug-in and for the current program alike, is
 * the host tree written as XML. The destructor tears the parts down in a fixed order.
 */
#include "KivCore.h"

#include "KivMidiProcessorBase.h"
#include "KivMpeProcessor.h"
#include "KivProperties.h"
#include "SysexHandler.h"
#include "../engine/DelayEngine.h"
#include "../engine/EqFilterAdvanced.h"
#include "../engine/KivParametricEq.h"
#include "../engine/ReverbEngine.h"
#include "../engine/SynthEngine.h"
#include "../ui/editor/KivComponent.h"

KivCore::KivCore()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    params = std::make_unique<Params> (*this);

    properties = std::make_unique<KivProperties>();
    currentSampleRate = -1.0f;

    midiProcessorBase = std::make_unique<KivMidiProcessorBase> (*params);
    sysexHandler = std::make_unique<SysexHandler>();
    mpeProcessor = std::make_unique<KivMpeProcessor>();

    auto engine = std::make_unique<SynthEngine> (*params, *this, *sysexHandler);

    for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (params->parameterMap); it.next();)
    {
        const auto& id = it.getKey();
        // Internal parameters live in the tree the host never sees, so the listener must be added
        // to the tree that actually holds the ID. Calling parameterChanged right away hands the
        // engine every stored value before any change arrives.
        auto& tree = Params::isInternalParameter (id) ? *params->treeStateNoHost : *params->treeState;
        tree.addParameterListener (id, engine.get());
        engine->parameterChanged (id, params->getValue (id));
    }

    // The engine moves only after the loop. The object keeps its address through the move, so the
    // listener pointers registered above stay valid.
    synthEngine = std::move (engine);
    midiProcessorBase->programSelector = synthEngine.get();

    // MPE is switched through the parameter, not directly, so the host is notified and the value
    // lands in the saved state. The flag maps to 1 or 0.
    mpeProcessor->mpeSwitchCallback = [this] (bool on)
    {
        if (auto* parameter = params->getParameter (paramMpeEnabled))
            parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    };
    mpeProcessor->noteInterface = synthEngine.get();
    // The MPE processor follows two host parameters, the MPE switch and the bend range.
    params->treeState->addParameterListener (paramMpeEnabled, mpeProcessor.get());
    params->treeState->addParameterListener (paramBendRange, mpeProcessor.get());

    parametricEq = std::make_unique<KivParametricEq<EqFilterAdvanced>>();
    reverbEngine = std::make_unique<ReverbEngine> (*params);
    delayEngine = std::make_unique<DelayEngine> (*params);

    currentTempo = -1.0f;
}

KivCore::~KivCore()
{
    // Params is reset last because the delay, reverb, MIDI hand-over and engine were all built
    // with a reference to it. The MPE listener is taken off before the MPE processor itself is
    // destroyed.
    delayEngine.reset();
    reverbEngine.reset();
    parametricEq.reset();
    properties.reset();
    midiProcessorBase.reset();
    if (params != nullptr && mpeProcessor != nullptr)
        params->removeListeners (mpeProcessor.get());
    synthEngine.reset();
    mpeProcessor.reset();
    sysexHandler.reset();
    params.reset();
}

void KivCore::prepareToPlay (double, int)
{
    synthEngine->paramHelper.pitchWheel = 0.0f;
}

void KivCore::releaseResources()
{
    synthEngine->releaseAllVoices();
}

void KivCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

juce::AudioProcessorEditor* KivCore::createEditor()
{
    return new KivComponent (*this);
}

void KivCore::changeProgramName (int, const juce::String& name)
{
    params->setProgramName (name);
}

bool KivCore::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout is accepted only when it has at least one output bus and its main output has
    // exactly two channels.
    return ! layouts.outputBuses.isEmpty() && layouts.getMainOutputChannels() == 2;
}

// State: a plain copy of the host tree until the preset document lands.
void KivCore::getStateInformation (juce::MemoryBlock& destData)
{
    // If createXml yields nothing, destData is left untouched.
    if (auto xml = params->treeState->copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void KivCore::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // Data whose root tag differs from the tree's type is ignored, and the current state stays as
    // it was.
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (params->treeState->state.getType()))
            params->treeState->replaceState (juce::ValueTree::fromXml (*xml));
}

void KivCore::getCurrentProgramStateInformation (juce::MemoryBlock& destData)
{
    getStateInformation (destData);
}

void KivCore::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    setStateInformation (data, sizeInBytes);
}

void KivCore::loadPreset (const juce::String&) {}
bool KivCore::savePreset (const juce::String&) { return false; }
juce::String KivCore::getProgramFullPath() { return params->getProgramFullPath(); }
juce::String KivCore::getProgramNameInternal() { return params->getProgramName(); }
void KivCore::setProgramFullPath (const juce::String& path) { params->setProgramFullPath (path); }
void KivCore::setProgramNameInternal (const juce::String& name) { params->setProgramName (name); }
juce::File KivCore::getDefaultPresetDirectory() { return properties->getDefaultPresetDirectory(); }
bool KivCore::undo() { return params->undoManager.undo(); }
bool KivCore::redo() { return params->undoManager.redo(); }

bool KivCore::supportsDirectEvent (uint16_t space, uint16_t type)
{
    // Only the single pair space 0, type 4 is accepted, and handleDirectEvent ignores each event
    // it is given.
    return space == 0 && type == 4;
}

void KivCore::handleDirectEvent (const clap_event_header*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KivCore();
}
