/*
 * Turns the processor's sound into one XML preset document and back. write builds a "kiv" root
 * with metadata attributes, holding a "programs" element with one "program". That program carries
 * every ranged parameter as a plain-value attribute, plus child sections for the tuning table,
 * chord, MIDI map, voice tunings, MPE settings and EQ bands. apply finds the program, refills the
 * preset record and samples the locks once; it then sets each unlocked parameter and reads each
 * unlocked section. The tuning, chord, voice-tuning, MPE and EQ readers reset their target first,
 * so a section missing from the file gives defaults instead of the previous preset's values.
 */
#include "processor/KivPresetDocument.h"

#include "processor/KivCore.h"
#include "core/KivMpeProcessor.h"
#include "engine/shared/KivNumberText.h"
#include "core/KivPresetNames.h"
#include "core/SysexHandler.h"
#include "core/KivXmlWriter.h"
#include "core/PresetFileReader.h"
#include "engine/SynthEngine.h"
#include "ui/eq/IKivEqBands.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // Tags are matched without regard to case, so "MidiMap" or "chord" still load; the first
    // matching child wins.
    juce::XmlElement* childIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
    {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                return child;
        return nullptr;
    }

    /** A real attribute, or `fallback` when absent or not a finite number. */
    double readReal (const juce::XmlElement& element, const juce::String& attribute, double fallback)
    {
        if (! element.hasAttribute (attribute))
            return fallback;
        const auto value = KivNumberText::toDouble (element.getStringAttribute (attribute));
        // A NaN or infinite result is treated like an absent attribute.
        return std::isfinite (value) ? value : fallback;
    }

    /** A real read as an integer, truncated toward zero, safely inside int's range. */
    int readTruncated (const juce::XmlElement& element, const juce::String& attribute, int fallback)
    {
        // Clamping before the cast keeps the conversion defined: a stored 5e12 becomes 1000000000,
        // and -3.9 truncates to -3.
        return (int) juce::jlimit (-1.0e9, 1.0e9, readReal (element, attribute, fallback));
    }

    /** A real kept as a float: finite once converted and within [low, high]
        (the float range unless the owner documents a narrower one). */
    float readFloat (const juce::XmlElement& element, const juce::String& attribute, float fallback,
                     float low = std::numeric_limits<float>::lowest(), float high = std::numeric_limits<float>::max())
    {
        // A double above float's largest value would become infinity when narrowed, so it is
        // clamped first; "1e39" reads as float's largest value unless a narrower high is given.
        return (float) juce::jlimit ((double) low, (double) high, readReal (element, attribute, fallback));
    }

    juce::RangedAudioParameter* asRanged (juce::AudioProcessorParameter* parameter)
    {
        // This is null for parameters that are not ranged; write and apply both skip those.
        return dynamic_cast<juce::RangedAudioParameter*> (parameter);
    }

    bool startsWithIgnoringCase (const juce::String& text, const char* prefix)
    {
        return text.startsWithIgnoreCase (prefix);
    }

    // Locks noted once at the start of a load, so a parameter that moves a lock
    // mid-load cannot change what the rest of the load keeps.
    struct Locks
    {
        bool fx = false;
        bool sysex = false;
        bool tuning = false;
        bool mpe = false;
    };

    bool keptByLock (const juce::String& id, const Locks& locks)
    {
        // The FX lock keeps the EQ-on switch and every id beginning with "reverb" or "delay",
        // matched by prefix without case. The SysEx id is also compared without case, while the
        // MTS and MPE ids must match exactly.
        if (locks.fx && (startsWithIgnoringCase (id, "eqOn") || startsWithIgnoringCase (id, "reverb")
                         || startsWithIgnoringCase (id, "delay")))
            return true;
        if (locks.sysex && id.equalsIgnoreCase (paramSysexEnabled))
            return true;
        if (locks.tuning && id == paramMtsEnabled)
            return true;
        return locks.mpe && id == paramMpeEnabled;
    }

    // Sections -------------------------------------------------------------

    void writeMetadata (juce::XmlElement& root, PresetData record)
    {
        // Empty fields write no attribute.
        if (record.author.isNotEmpty())
            root.setAttribute (AuthorXmlName, record.author);
        if (record.description.isNotEmpty())
            root.setAttribute (DescriptionXmlName, record.description);
        if (record.bankPath.isNotEmpty())
            root.setAttribute (SoundbankXmlName, record.bankPath);

        // A record of no tags (or only the empty first one a load leaves
        // without the attribute) writes none: tags="" would hide the folder's tag.
        record.tags.removeDuplicates (true);
        record.tags.removeEmptyStrings (true);
        if (! record.tags.isEmpty())
            root.setAttribute (TagsXmlName, record.tags.joinIntoString (" "));
    }

    void writeMidiMap (juce::XmlElement& program, const KivMidiMap& map)
    {
        auto* section = program.createNewChildElement ("midimap");
        // Only mapped controllers get an entry, so the section stays sparse.
        for (int controller = 0; controller < KivMidiMap::numControllers; ++controller)
        {
            const auto& id = map.parameterIds[controller];
            if (id.isEmpty())
                continue;
            auto* entry = section->createNewChildElement ("map");
            entry->setAttribute ("param", id);
            entry->setAttribute ("controllernumber", controller);
        }
    }

    void readMidiMap (const juce::XmlElement& program, KivMidiMap& map)
    {
        auto* section = childIgnoringCase (program, "midimap");
        if (section == nullptr)
            return;

        for (auto* entry : section->getChildIterator())
        {
            const auto id = entry->getStringAttribute ("param");
            const int controller = readTruncated (*entry, "controllernumber", 0);
            // A negative controller number, or one at or past numControllers, is dropped. The map
            // is not cleared first, so controllers missing from the file keep their parameter.
            if (id.isNotEmpty() && controller >= 0 && controller < KivMidiMap::numControllers)
                map.parameterIds[controller] = id;
        }
    }

    void writeTuningTable (juce::XmlElement& program, const KivMicrotuning& tuning)
    {
        auto* section = program.createNewChildElement ("tuningtable");
        section->setAttribute ("name", tuning.tuningName.get());
        // One entry per table note, in order; entries carry no note number, so the reader relies
        // on their position.
        for (const auto& note : tuning.noteTable)
            section->createNewChildElement ("entry")->setAttribute ("tuning", (double) note.load());
    }

    void readTuningTable (const juce::XmlElement& program, KivMicrotuning& tuning)
    {
        // The reset comes first, so a preset without a table leaves equal temperament and an empty
        // name.
        tuning.resetToEqualTemperament();
        tuning.setTuningName ({});

        auto* section = childIgnoringCase (program, "tuningtable");
        if (section == nullptr)
            return;

        tuning.setTuningName (section->getStringAttribute ("name"));
        int note = 0;
        for (auto* entry : section->getChildIterator())
        {
            // Entries past the table's end are ignored.
            if (note >= KivMicrotuning::numNotes)
                break;
            // A missing or unreadable entry falls back to its own index, so entry 60 stores 60,
            // clamped between lowestPitch and highestPitch.
            tuning.noteTable[(size_t) note].store (readFloat (*entry, "tuning", (float) note,
                                                              KivMicrotuning::lowestPitch, KivMicrotuning::highestPitch));
            ++note;
        }
    }

    void writeChord (juce::XmlElement& program, const ChordMemory& chord)
    {
        auto* section = program.createNewChildElement ("Chord");
        // All six slots, midiNote0 to midiNote5, are written even when empty.
        for (int i = 0; i < 6; ++i)
            section->setAttribute ("midiNote" + juce::String (i), chord.chordNotes[i].load());
    }

    void readChord (const juce::XmlElement& program, ChordMemory& chord)
    {
        // The chord is cleared first, so a preset without a Chord section leaves it cleared.
        chord.clearChord (false);

        if (auto* section = childIgnoringCase (program, "Chord"))
            for (int i = 0; i < 6; ++i)
            {
                // A stored MIDI note or -1 for an empty slot; anything else leaves the slot empty.
                const int note = readTruncated (*section, "midiNote" + juce::String (i), -1);
                // For example, "130" or "-5" gives -1.
                chord.chordNotes[i] = note >= 0 && note <= 127 ? note : -1;
            }
    }

    // The calibration knobs' raw values, in attribute order.
    constexpr std::pair<const char*, float VoiceTuning::Values::*> voiceTuningFields[] = {
        { "cutoff", &VoiceTuning::Values::cutoff }, { "detune1", &VoiceTuning::Values::detune1 },
        { "detune2", &VoiceTuning::Values::detune2 }, { "attack", &VoiceTuning::Values::attack },
        { "decay", &VoiceTuning::Values::decay }, { "release", &VoiceTuning::Values::release },
        { "pan", &VoiceTuning::Values::pan },
    };

    void writeVoiceTunings (juce::XmlElement& program, const VoiceTuningSet& set)
    {
        auto* section = program.createNewChildElement ("voicetunings");
        // Only the first set.count records are written, each with all seven attributes from the
        // field table.
        for (int i = 0; i < set.count; ++i)
        {
            auto* entry = section->createNewChildElement ("voicetuning");
            // Each record is loaded once into a local copy, so all of its attributes come from one
            // snapshot.
            const auto values = set.records[(size_t) i]->load();
            for (auto [attribute, field] : voiceTuningFields)
                entry->setAttribute (attribute, (double) (values.*field));
        }
    }

    void readVoiceTunings (const juce::XmlElement& program, VoiceTuningSet& set)
    {
        // Entries are gathered first so that they can be matched to records by position.
        std::vector<const juce::XmlElement*> entries;
        if (auto* section = childIgnoringCase (program, "voicetunings"))
            for (auto* entry : section->getChildIterator())
                entries.push_back (entry);

        // Each record is replaced whole: records without an entry return to the centre.
        for (size_t index = 0; index < set.records.size(); ++index)
        {
            VoiceTuning::Values values;
            // Only records below count with an entry at their index read the file, and each
            // missing attribute there gives 0.5.
            if (index < entries.size() && (int) index < set.count)
                // Knob values live in 0...1; outside it the cubed offsets would detune
                // and scale the voice without bound.
                for (auto [attribute, field] : voiceTuningFields)
                    values.*field = (float) juce::jlimit (0.0, 1.0, readReal (*entries[index], attribute, 0.5));
            // This is called before each store, so what updateDerived computes matches the knobs
            // just set.
            values.updateDerived();
            set.records[index]->store (values);
        }
    }

    void writeEqBands (juce::XmlElement& program, const juce::Array<EqSetting>& bands, const IKivEqBands& view)
    {
        // No bands writes no section; the reader then leaves the visible range as it is.
        if (bands.isEmpty())
            return;

        auto* section = program.createNewChildElement ("parametriceq");
        // parseEqBands also accepts the range on the first band entry, and that value is read
        // later, so it wins.
        section->setAttribute ("visibledecibelrange", (double) view.getVisibleRange());
        for (const auto& band : bands)
        {
            auto* entry = section->createNewChildElement ("eq");
            // A band that is off still writes an empty "eq" element so that later bands keep their
            // index; read back, it gets the defaults with on false.
            if (! band.on)
                continue;
            entry->setAttribute ("type", (int) band.type);
            entry->setAttribute ("q", (double) band.q);
            entry->setAttribute ("gain", (double) band.gain);
            entry->setAttribute ("frequency", (double) band.frequency);
            entry->setAttribute ("dboctave", (int) band.dbOctave);
            entry->setAttribute ("mode", (int) band.mode);
            entry->setAttribute ("on", 1);
            entry->setAttribute ("enabled", band.enabled ? 1 : 0);
        }
    }

    // `visibleRange` holds the current range and is left as it is when the document has none.
    void parseEqBands (const juce::XmlElement& program, std::vector<EqSetting>& bands, float& visibleRange)
    {
        // Every band is reset before parsing, so bands past the document's entries, or all bands
        // when the section is missing, stay reset.
        for (auto& band : bands)
            band.reset();

        auto* section = childIgnoringCase (program, "parametriceq");
        if (section == nullptr || bands.empty())
            return;

        visibleRange = readFloat (*section, "visibledecibelrange", visibleRange);

        const double maxGain = EqSetting::MaximalDbGain;
        size_t index = 0;
        for (auto* entry : section->getChildIterator())
        {
            if (index >= bands.size())
                break;
            auto& band = bands[index];

            band.setType ((EqSetting::Type) readTruncated (*entry, "type", 0));
            // Each field falls back when absent and is clamped: frequency="50000" becomes 30000,
            // and a missing q gives 0.707.
            band.setQ ((float) juce::jlimit (0.025, 40.0, readReal (*entry, "q", 0.707)));
            band.setGain ((float) juce::jlimit (-maxGain, maxGain, readReal (*entry, "gain", 0.0)));
            band.setFrequency ((float) juce::jlimit (10.0, 30000.0, readReal (*entry, "frequency", 1000.0)));
            band.setDbOctave (juce::jlimit (0, 5, readTruncated (*entry, "dboctave", 0)));
            band.setMode (juce::jlimit (0, 4, readTruncated (*entry, "mode", 0)));
            band.setOn (entry->getBoolAttribute ("on", false));
            band.setEnabled (entry->getBoolAttribute ("enabled", true));
            band.setDynamicEnabled (entry->getBoolAttribute ("DynamicEnabled", false));
            band.setDynamicAutoThreshold (entry->getBoolAttribute ("DynamicAutoThreshold", true));
            // DynamicSideChain is read as a number, any nonzero value meaning on, while the other
            // flags use getBoolAttribute.
            band.setDynamicSideChain (readTruncated (*entry, "DynamicSideChain", 0) != 0);
            band.setDynamicRange ((float) juce::jlimit (-maxGain, maxGain, readReal (*entry, "DynamicRange", 0.0)));
            band.setDynamicThreshold (readFloat (*entry, "DynamicThreshold", 0.5f));
            band.setDynamicAttack (readFloat (*entry, "DynamicAttack", 0.05f));
            band.setDynamicRelease (readFloat (*entry, "DynamicRelease", 0.3f));

            if (index == 0)
                visibleRange = readFloat (*entry, "visibledecibelrange", visibleRange);

            ++index;
        }
    }

    // The graph may be drawing the bands while a host restores a state on its
    // own thread: each band is built aside and then replaced whole.
    void readEqBands (const juce::XmlElement& program, juce::Array<EqSetting>& bands, IKivEqBands& view)
    {
        std::vector<EqSetting> loaded ((size_t) bands.size());
        for (int i = 0; i < bands.size(); ++i)
            bands.getReference (i).copyWhole (loaded[(size_t) i]);
        float visibleRange = view.getVisibleRange();
        parseEqBands (program, loaded, visibleRange);

        for (int i = 0; i < bands.size(); ++i)
        {
            auto& band = bands.getReference (i);
            // Each band is replaced with one storeWhole; then its dynamic gain offset is zeroed
            // and both dirty markers set, after the new values are in place.
            band.storeWhole (loaded[(size_t) i]);
            band.dynamicGainOffset.store (0.0f, std::memory_order_relaxed);
            band.dynamicDirty.exchange (true);
            band.markDirty();
        }
        // The range is written back either way; when the document had none, it holds the current
        // value.
        view.setVisibleRange (visibleRange);
    }

    void writeMpeSettings (juce::XmlElement& program, const MpeSettings& mpe)
    {
        auto* section = program.createNewChildElement ("MpeSettings");
        section->setAttribute ("crossfade1", (double) mpe.crossfade1);
        section->setAttribute ("crossfade2", (double) mpe.crossfade2);
        section->setAttribute ("rise", (double) mpe.rise);
        section->setAttribute ("fall", (double) mpe.fall);
        section->setAttribute ("bipolarTimbre", mpe.bipolarTimbre ? 1 : 0);
        section->setAttribute ("pressureScale", (double) mpe.pressureScale);
    }

    void readMpeSettings (const juce::XmlElement& program, KivMpeProcessor& processor)
    {
        auto& mpe = processor.settings;
        // Defaults come first, so a missing attribute, or a missing section, gives the default
        // value.
        mpe.resetToDefaults();

        if (auto* section = childIgnoringCase (program, "MpeSettings"))
        {
            // Each of them lives in 0 ... 1; "1e39" is a finite text but no float.
            mpe.crossfade1 = readFloat (*section, "crossfade1", mpe.crossfade1, 0.0f, 1.0f);
            mpe.crossfade2 = readFloat (*section, "crossfade2", mpe.crossfade2, 0.0f, 1.0f);
            mpe.rise = readFloat (*section, "rise", mpe.rise, 0.0f, 1.0f);
            mpe.fall = readFloat (*section, "fall", mpe.fall, 0.0f, 1.0f);
            mpe.bipolarTimbre = section->getBoolAttribute ("bipolarTimbre", mpe.bipolarTimbre);
            mpe.pressureScale = readFloat (*section, "pressureScale", mpe.pressureScale, 0.0f, 1.0f);
        }

        // The message is sent whether or not the section was found.
        processor.sendActionMessage ("StateChanged");
    }

    // Called last in apply, so the load's own parameter changes leave no undo history.
    void closeLoad (Params& params) { params.clearUndoHistory(); }
}

juce::XmlElement KivPresetDocument::write (KivCore& core, const juce::String& name)
{
    auto& params = core.getParams();

    juce::XmlElement root ("kiv");
    // The document always holds exactly one program, at index 0.
    root.setAttribute ("curprogram", "0");
    root.setAttribute ("version", "9");

    // The rename happens before the program name is read from params below.
    if (name.isNotEmpty())
        core.changeProgramName (0, name);

    auto programs = std::make_unique<juce::XmlElement> ("programs");
    auto program = std::make_unique<juce::XmlElement> ("program");

    PresetData metadata;
    {
        // The record is copied under recordLock and written from the copy, so the lock is not held
        // while the XML is built.
        const juce::ScopedLock lock (params.recordLock);
        metadata = params.presetData;
    }
    writeMetadata (root, metadata);

    program->setAttribute ("sysexMidiChannel", params.getMidiChannel());
    program->setAttribute ("programname", params.getProgramName());
    for (auto* parameter : core.getParameters())
        if (auto* ranged = asRanged (parameter))
            program->setAttribute (ranged->getParameterID(), (double) ranged->convertFrom0to1 (ranged->getValue()));

    auto& engine = core.getEngine();
    writeTuningTable (*program, engine.getMicrotuning());
    writeChord (*program, engine.getChordMemory());
    writeMidiMap (*program, params.midiMap);
    writeVoiceTunings (*program, engine.getVoiceTunings());
    writeMpeSettings (*program, core.getMpeProcessor().settings);
    writeEqBands (*program, engine.getEqBands(), core.getEqBands());

    // release hands ownership of each element to its parent.
    programs->addChildElement (program.release());
    root.addChildElement (programs.release());
    return root;
}

bool KivPresetDocument::apply (KivCore& core, juce::XmlElement* document, const juce::String& name)
{
    auto& params = core.getParams();

    // Refused means unchanged: nothing is touched before the program is found.
    auto* program = PresetFileReader::findProgram (document);
    if (program == nullptr)
        return false;

    {
        const juce::ScopedLock lock (params.recordLock);
        // The reset comes before applyAttributes, so metadata the document lacks is cleared.
        params.presetData.reset();
        params.presetData.applyAttributes (document);
    }

    // A load after a tone dump wins whole: the name and record that the
    // dump left for the message thread are dropped.
    core.getSysexHandler().supersedeReceivedDumps();

    auto& engine = core.getEngine();

    // Values jump below: mute what sounds and fade back in. Other threads
    // (a host restoring state) switch without it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        engine.fadeOverJumpIfSounding();

    // The FX lock is read from the parameter and the others from engine and MPE state, in the
    // order of Locks' fields.
    const Locks locks {
        params.getValue (paramFxLock) >= 0.5f, // the engine's copy follows on the audio thread
        engine.isSysexLocked(),
        engine.getMicrotuning().tuningLock.load(),
        core.getMpeProcessor().lockSettings,
    };

    if (! locks.sysex)
        params.setMidiChannel (readTruncated (*program, "sysexMidiChannel", 1) & 0xff);

    // For a program element tagged otherwise, the name and parameters are left unchanged and only
    // the sections below are read.
    if (program->getTagName().equalsIgnoreCase ("program"))
    {
        params.setProgramName (program->getStringAttribute ("programname", "Not Saved"));

        for (auto* parameter : core.getParameters())
        {
            auto* ranged = asRanged (parameter);
            if (ranged == nullptr)
                continue;

            const auto id = ranged->getParameterID();
            if (keptByLock (id, locks))
                continue;

            // A parameter missing from the file gets its default, not its current value. For
            // example, 150 stored for a 0 to 100 range is clamped to 100 before normalising.
            const auto defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());
            const auto value = (float) readReal (*program, id, defaultValue);
            const auto& range = ranged->getNormalisableRange();
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (juce::jlimit (range.start, range.end, value)));
        }
    }

    if (name.isNotEmpty())
        params.setProgramName (name);

    if (! locks.tuning)
        readTuningTable (*program, engine.getMicrotuning());

    // The chord, MIDI map and voice-tuning keeps are read live from their owners here, not from
    // the Locks snapshot.
    if (! engine.getChordMemory().chordSwitch)
        readChord (*program, engine.getChordMemory());

    if (! params.midiMap.locked)
        readMidiMap (*program, params.midiMap);

    if (! engine.getVoiceTunings().flag)
        readVoiceTunings (*program, engine.getVoiceTunings());

    if (! locks.mpe)
        readMpeSettings (*program, core.getMpeProcessor());

    if (! locks.fx)
        readEqBands (*program, engine.getEqBands(), core.getEqBands());

    // This is called once every section is in place.
    core.wakeVoicesAtNextBlock();
    closeLoad (params);
    return true;
}

juce::String KivPresetDocument::toFileText (const juce::XmlElement& document)
{
    const auto bytes = KivXmlWriter::write (document);
    // KivXmlWriter gives bytes, which are decoded as UTF-8.
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}
