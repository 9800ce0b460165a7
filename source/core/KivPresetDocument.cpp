/*
 * Turns the synth's state into a "kiv" XML preset document and applies such a document back. write
 * puts metadata on the root, and in one program element under programs it stores the MIDI channel,
 * the program name and each ranged parameter's real value keyed by its ID, followed by tuning
 * table, MIDI map and MPE sections. apply reads the same shape, matching tags without regard to
 * case. It notes the locks once at the start, so locked parameters and sections keep their current
 * values, and it clamps every parameter into its range with defaults for anything missing. A
 * completed load ends by clearing the undo history.
 */
#include "KivPresetDocument.h"

#include "KivCore.h"
#include "KivMpeProcessor.h"
#include "KivPresetNames.h"
#include "../browser/KivPresetListBox.h"
#include "../engine/SynthEngine.h"

#include <cmath>

namespace
{
    // Returns the first child whose tag matches ignoring case, or nullptr, which callers treat as
    // a missing section.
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
        const auto value = element.getDoubleAttribute (attribute, fallback);
        // getDoubleAttribute gets the fallback too; the isfinite check then drops a value that
        // parsed to NaN or infinity.
        return std::isfinite (value) ? value : fallback;
    }

    juce::RangedAudioParameter* asRanged (juce::AudioProcessorParameter* parameter)
    {
        // Gives nullptr for a parameter that is not ranged, and both write and apply skip those.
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
        // With the FX lock on, any ID that begins with eqOn, reverb or delay in any case keeps its
        // value. The SysEx ID is matched ignoring case, while the tuning and MPE IDs must match
        // exactly.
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

    void writeMetadata (juce::XmlElement& root, PresetData& record)
    {
        // Empty fields get no attribute at all.
        if (record.author.isNotEmpty())
            root.setAttribute (AuthorXmlName, record.author);
        if (record.description.isNotEmpty())
            root.setAttribute (DescriptionXmlName, record.description);
        if (record.bankPath.isNotEmpty())
            root.setAttribute (SoundbankXmlName, record.bankPath);

        if (! record.tags.isEmpty())
        {
            // The record itself is cleaned, so the browser sees what was saved.
            record.tags.removeDuplicates (true);
            // removeDuplicates(true) drops later repeats that differ only in case, and
            // removeEmptyStrings(true) also drops tags that are only whitespace. The tags are then
            // joined with single spaces.
            record.tags.removeEmptyStrings (true);
            root.setAttribute (TagsXmlName, record.tags.joinIntoString (" "));
        }
    }

    void writeMidiMap (juce::XmlElement& program, const KivMidiMap& map)
    {
        auto* section = program.createNewChildElement ("midimap");
        for (int controller = 0; controller < KivMidiMap::numControllers; ++controller)
        {
            const auto& id = map.parameterIds[controller];
            // Only mapped controllers get an entry, and the array index is the controller number.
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
            const int controller = entry->getIntAttribute ("controllernumber", 0);
            // An entry with no param, or with a controller outside 0..numControllers-1, is
            // skipped; a missing controllernumber reads as 0. The map is not cleared first, so
            // controllers the file does not list keep their mapping.
            if (id.isNotEmpty() && controller >= 0 && controller < KivMidiMap::numControllers)
                map.parameterIds[controller] = id;
        }
    }

    void writeTuningTable (juce::XmlElement& program, const KivMicrotuning& tuning)
    {
        auto* section = program.createNewChildElement ("tuningtable");
        section->setAttribute ("name", tuning.tuningName.get());
        for (const auto& note : tuning.noteTable)
            section->createNewChildElement ("entry")->setAttribute ("tuning", (double) note.load());
    }

    void readTuningTable (const juce::XmlElement& program, KivMicrotuning& tuning)
    {
        // Reset first, so a preset with no table, or a shorter one, leaves equal temperament for
        // every note it does not give.
        tuning.resetToEqualTemperament();
        tuning.tuningName.set ({});

        auto* section = childIgnoringCase (program, "tuningtable");
        if (section == nullptr)
            return;

        tuning.tuningName.set (section->getStringAttribute ("name"));
        int note = 0;
        for (auto* entry : section->getChildIterator())
        {
            // Entries past the table's end are ignored.
            if (note >= KivMicrotuning::numNotes)
                break;
            // A missing or non-finite entry falls back to its own index, so the sixth entry
            // becomes 5.
            tuning.noteTable[(size_t) note].store ((float) readReal (*entry, "tuning", note));
            ++note;
        }
    }

    void writeMpeSettings (juce::XmlElement& program, const MpeSettings& mpe)
    {
        auto* section = program.createNewChildElement ("MpeSettings");
        section->setAttribute ("crossfade1", (double) mpe.crossfade1);
        section->setAttribute ("crossfade2", (double) mpe.crossfade2);
        section->setAttribute ("rise", (double) mpe.rise);
        section->setAttribute ("fall", (double) mpe.fall);
        // Stored as 1 or 0 and read back with getBoolAttribute.
        section->setAttribute ("bipolarTimbre", mpe.bipolarTimbre ? 1 : 0);
        section->setAttribute ("pressureScale", (double) mpe.pressureScale);
    }

    void readMpeSettings (const juce::XmlElement& program, KivMpeProcessor& processor)
    {
        auto& mpe = processor.settings;
        // Defaults first, so an attribute missing from the section, or a missing section, ends at
        // its default.
        mpe.resetToDefaults();

        if (auto* section = childIgnoringCase (program, "MpeSettings"))
        {
            mpe.crossfade1 = (float) readReal (*section, "crossfade1", mpe.crossfade1);
            mpe.crossfade2 = (float) readReal (*section, "crossfade2", mpe.crossfade2);
            mpe.rise = (float) readReal (*section, "rise", mpe.rise);
            mpe.fall = (float) readReal (*section, "fall", mpe.fall);
            mpe.bipolarTimbre = section->getBoolAttribute ("bipolarTimbre", mpe.bipolarTimbre);
            mpe.pressureScale = (float) readReal (*section, "pressureScale", mpe.pressureScale);
        }

        // Sent whether or not the section was found, so listeners hear of every MPE read.
        processor.sendActionMessage ("StateChanged");
    }

    void closeLoad (Params& params)
    {
        // The load's parameter changes cannot be undone, and the empty transaction keeps later
        // edits apart from the load.
        params.undoManager.clearUndoHistory();
        params.undoManager.beginNewTransaction ({});
    }
}

juce::XmlElement KivPresetDocument::write (KivCore& core, const juce::String& name)
{
    auto& params = *core.params;

    juce::XmlElement root ("kiv");
    // A single program at index 0 is written.
    root.setAttribute ("curprogram", "0");
    root.setAttribute ("version", "9");

    // An empty name keeps the current program name.
    if (name.isNotEmpty())
        core.changeProgramName (0, name);

    auto programs = std::make_unique<juce::XmlElement> ("programs");
    auto program = std::make_unique<juce::XmlElement> ("program");

    writeMetadata (root, params.presetData);

    program->setAttribute ("sysexMidiChannel", params.getMidiChannel());
    program->setAttribute ("programname", params.getProgramName());
    for (auto* parameter : core.getParameters())
        if (auto* ranged = asRanged (parameter))
            program->setAttribute (ranged->getParameterID(), (double) ranged->convertFrom0to1 (ranged->getValue()));

    // apply looks each section up by tag, so the order written here is not relied on when reading.
    writeTuningTable (*program, core.synthEngine->paramHelper.microtuning);
    // TODO(side records): Chord
    writeMidiMap (*program, params.midiMap);
    // TODO(side records): voicetunings
    writeMpeSettings (*program, core.mpeProcessor->settings);
    // TODO(side records): parametriceq

    programs->addChildElement (program.release());
    // Ownership passes from programs to root, and root is returned by value.
    root.addChildElement (programs.release());
    return root;
}

void KivPresetDocument::apply (KivCore& core, juce::XmlElement* document, const juce::String& name)
{
    auto& params = *core.params;

    // A document not rooted at kiv (compared ignoring case) changes nothing except the undo
    // history.
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase ("kiv"))
        return closeLoad (params);

    // Metadata is reset first, so fields this document lacks do not carry over from the last
    // preset.
    params.presetData.reset();
    KivPresetListBox::loadXmlData (document, params.presetData);

    auto* programs = childIgnoringCase (*document, "programs");
    if (programs == nullptr)
        return closeLoad (params);

    juce::XmlElement* program = nullptr;
    // The first element child is taken whatever its tag, and text nodes are skipped.
    for (auto* child : programs->getChildIterator())
        if (! child->isTextElement())
        {
            program = child;
            break;
        }
    if (program == nullptr)
        return;

    // TODO(side records): arm the fade when loading on the message thread while a voice sounds.

    const Locks locks {
        params.getValue (paramFxLock) >= 0.5f,
        false, // TODO(side records): the engine's SysEx lock
        core.synthEngine->paramHelper.microtuning.tuningLock.load(),
        core.mpeProcessor->lockSettings,
    };

    // The channel defaults to 1 and is masked to 0..255, so 260 becomes 4.
    if (! locks.sysex)
        params.setMidiChannel (program->getIntAttribute ("sysexMidiChannel", 1) & 0xff);

    // Parameters and the program name are read only from a program element, but the sections below
    // are read from the chosen child either way.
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

            const auto defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());
            // A missing or non-finite attribute gives the parameter's default, converted to its
            // real range.
            const auto value = (float) readReal (*program, id, defaultValue);
            const auto& range = ranged->getNormalisableRange();
            // Clamped before conversion, so 150 in a 0..100 range loads as 100.
            // setValueNotifyingHost reports each change to the host.
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (juce::jlimit (range.start, range.end, value)));
        }
    }

    // A name passed in wins over the one stored in the file.
    if (name.isNotEmpty())
        params.setProgramName (name);

    if (! locks.tuning)
        readTuningTable (*program, core.synthEngine->paramHelper.microtuning);

    // TODO(side records): chord memory

    if (! params.midiMap.locked)
        readMidiMap (*program, params.midiMap);

    // TODO(side records): voice calibrations

    if (! locks.mpe)
        readMpeSettings (*program, *core.mpeProcessor);

    // TODO(side records): EQ bands

    core.voiceResetPending.store (true);
    // Runs last, after every parameter change, so none of the load's steps remain on the undo
    // stack.
    closeLoad (params);
}

juce::String KivPresetDocument::toFileText (const juce::XmlElement& document)
{
    // Uses juce's default text format, which includes the XML declaration.
    return document.toString();
}
