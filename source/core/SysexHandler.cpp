/*
 * Takes in the vendor's SysEx from two sources and sends it the other way. Messages from MIDI
 * (audio thread) and from .syx files (message thread) both pass through receive, which either
 * applies a whole tone dump or turns single-parameter messages into parameter changes. A tone dump
 * from MIDI is applied at once, and its name, counts and captured values are left in atomics and
 * in savedDumps for applyReceivedDumps to turn into a program name, a reset preset record and
 * files. A file import goes splitFile, then importMessages or readSysex, then savePresetFile, with
 * names kept free per folder through nextFreeNumber. On the sending side, sendParameterChange and
 * sendProgram fill slots and a queue, and takeOutgoing on the audio thread empties them into the
 * block's MIDI.
 */
#include "core/SysexHandler.h"

#include "core/FileSystemName.h"
#include "core/KivDurableFile.h"
#include "core/KivPresetNames.h"

#include "core/SysexValueConverter.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <sys/stat.h>

namespace
{
    bool isMessageThread()
    {
        // Without a MessageManager there is no message thread, so callers then treat the message
        // as coming from MIDI.
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        return manager != nullptr && manager->isThisTheMessageThread();
    }

    bool isTaken (const juce::File& file)
    {
        struct stat info {};
        // lstat does not follow links, so a dangling link counts as taken; any error but ENOENT
        // (such as no permission) also counts as taken, so only a name reported missing is free.
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 || errno != ENOENT; // a link counts even when it leads nowhere
    }

    /** `stem` + `suffix` in `folder`, or the first free one of "stem (2)",
        "stem (3)" ..., trying from number `next` on, which then names the one
        after the name returned: an import numbering many tones of one name
        tries each number once, not all of them again for every tone. */
    juce::File firstFreeChild (const juce::File& folder, const juce::String& stem, const juce::String& suffix, int& next)
    {
        // Example: with next at 0 the search starts at 1; if "Bass" and "Bass (2)" are taken,
        // "Bass (3)" is returned and next becomes 4, so the next tone named Bass starts its search
        // at 4.
        for (int n = juce::jmax (1, next); n <= 100000; ++n)
        {
            const auto child = FileSystemName::child (folder, n == 1 ? stem + suffix : stem + " (" + juce::String (n) + ")" + suffix);
            // An empty File from FileSystemName::child ends the search with an empty result
            // instead of trying further numbers.
            if (child == juce::File())
                return {};
            if (! isTaken (child))
            {
                next = n + 1;
                return child;
            }
        }
        return {};
    }

    // Keeps the top bit clear, as every SysEx data byte needs: -1 becomes 0 and 200 becomes 127.
    juce::uint8 dataByte (int value) { return (juce::uint8) juce::jlimit (0, 127, value); }
}

SysexHandler::SysexHandler (Params& p, KivMidiProcessorBase& base, IKivProcessorInterface& processorInterface,
                            KivProperties& settings)
    : params (p), midiProcessorBase (base), processor (processorInterface), properties (settings)
{
}

SysexHandler::~SysexHandler() = default;

// Receiving ------------------------------------------------------------------

void SysexHandler::receiveSysex (juce::MidiMessage message, bool saveToPresetFile, juce::String importName)
{
    // Any call that is not on the message thread is handled as if it came from MIDI.
    receive (message.getRawData(), message.getRawDataSize(), saveToPresetFile, importName, ! isMessageThread());
}

void SysexHandler::receiveSysexFromMidi (const juce::uint8* bytes, int size, bool saveToPresetFile)
{
    receive (bytes, size, saveToPresetFile, {}, true);
}

void SysexHandler::receive (const juce::uint8* bytes, int size, bool saveToPresetFile, const juce::String& importName, bool fromMidi)
{
    // Eight bytes cover every header index read below (1, 2, 4 and 5). The channel byte at index 3
    // is never compared, so messages for any channel are taken.
    if (bytes == nullptr || size < 8 || bytes[0] != 0xf0)
        return;

    if (bytes[1] != manufacturer || (bytes[4] != formatSent && bytes[4] != formatAlternative))
        return;

    const bool patchLevel = bytes[5] == levelPatch;
    const auto operation = bytes[2];

    // The same test that counts a file's tones against an import's bound.
    if (isToneDump (bytes, (size_t) size))
    {
        // The short form's data starts after a 7-byte header and the long form's after 9; the
        // trailing F7 is left out. Example: a 60-byte short dump gives length 52, or indices 0 ...
        // 51. An 8-byte long dump gives -2, which every loop below treats as no data.
        const int offset = operation == operationToneDump ? 7 : 9;
        const auto* data = bytes + offset;
        const int length = size - offset - 1;

        if (! fromMidi)
        {
            // The file path also empties the preset record under its lock before applying, which
            // the MIDI path leaves to applyReceivedDumps.
            loadDefaultValues();
            singlePresetImport (data, length, saveToPresetFile, importName);
            return;
        }

        // From MIDI the tone sounds at once, applied this once; its name, the
        // preset record and any file are the message thread's, from what this
        // application produced.
        resetParametersToDefaults();
        // The preset record is not touched here: it is guarded by params.recordLock, and this path
        // must not lock.
        applyToneParameters (data, length);

        const bool named = length > 0;
        const auto name = toneNameOf (data, length);
        if (named)
        {
            // The name is stored before the count is raised with release, so a reader that
            // acquires the new count also finds this name.
            receivedName.set (name.data());
            receivedNamedCount.fetch_add (1, std::memory_order_release);
        }
        // The dump's 1-based count, later compared with supersededDumpCount to tell whether a load
        // came after it.
        const auto number = receivedDumpCount.fetch_add (1, std::memory_order_release) + 1;

        if (saveToPresetFile)
        {
            // Never more than the nodes made ahead: a flood is counted and told, not queued.
            ReceivedDump dump;
            dump.name = name;
            dump.named = named;
            dump.number = number;
            int index = 0;
            // Captures the real values of the first numHostParameters ranged parameters in host
            // order, as this dump left them, so that a later dump in the same block cannot change
            // what this one's file holds.
            for (auto* parameter : params.processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && index < numHostParameters)
                    dump.values[(size_t) index++] = ranged->convertFrom0to1 (ranged->getValue());
            if (! savedDumps.tryProduce (dump))
                unsavedDumps.fetch_add (1, std::memory_order_relaxed);
        }
        return;
    }

    if (operation == operationParameters)
    {
        if (size < 9)
            return;

        auto& table = patchLevel ? params.sysexToId2 : params.sysexToId1;

        // Pairs of (number, value) start at index 7 and stop before the F7. Example: 12 bytes give
        // j = 0 and 2, so the pairs are (7, 8) and (9, 10).
        for (int j = 0; j < size - 8; j += 2)
        {
            const int number = bytes[7 + j];

            // A number is used only when it lies in 11 ... 58 and the chosen table maps it.
            if (number < 11 || number > 58 || ! table.contains (number))
                continue;

            const auto& id = table[number];
            if (const auto value = normalisedValueOf (id, bytes[8 + j]))
            {
                // Queued for the message thread, in the queue of the thread that receives.
                if (fromMidi)
                    midiProcessorBase.notifyHostAboutParameterChange (id, *value, true);
                else
                    midiProcessorBase.queueFromMessageThread (id, *value);
            }
        }
    }
}

void SysexHandler::applyReceivedDumps()
{
    {
        // The same lock that supersedeReceivedDumps takes, so a load taken between two calls makes
        // these counts look already applied.
        const juce::ScopedLock lock (params.recordLock);

        // However many dumps came in since the last call, the preset record is reset once.
        if (const auto dumps = receivedDumpCount.load (std::memory_order_acquire); dumps != appliedDumpCount)
        {
            appliedDumpCount = dumps;
            params.presetData.reset();
        }

        if (const auto named = receivedNamedCount.load (std::memory_order_acquire); named != appliedNamedCount)
        {
            appliedNamedCount = named;
            // Only the name of the latest named dump is left in receivedName, so that is the one
            // that names the program.
            params.setProgramName (receivedName.get().trim());
        }
    }

    ReceivedDump dump;
    int saved = 0, refused = 0;
    while (savedDumps.consume (dump))
    {
        // Dumps past the bound are still consumed, so the queue empties and its nodes are free for
        // the next burst.
        if (midiTonesSaved >= maxTonesPerImport)
        {
            ++refused;
            continue;
        }
        AppliedTone tone;
        tone.values = dump.values;
        // An unnamed dump takes whatever the program is called at the time it is saved.
        tone.name = dump.named ? juce::String::fromUTF8 (dump.name.data()).trim() : params.getProgramName();
        {
            const juce::ScopedLock lock (params.recordLock);
            // A signed difference survives wrap-around. Example: number 6 with 5 superseded gives
            // 1, so it becomes current; number 5 gives 0, so it does not.
            tone.becomesCurrent = (int32_t) (dump.number - supersededDumpCount) > 0;
        }
        savePresetFile (dump.named, {}, &tone);
        ++midiTonesSaved;
        ++saved;
    }

    // One sync for all the files saved in this call, of the folder that savePresetFile wrote to
    // when given no import name.
    if (saved > 0)
        KivDurableFile::syncWrittenFiles (juce::File (properties.getDefaultPresetDirectory()).getChildFile (importFolderName ({})));

    // The exchange takes the count and zeroes it together, so each drop is reported once.
    const auto dropped = unsavedDumps.exchange (0, std::memory_order_relaxed);
    if (dropped > 0)
        properties.reportProblem ("Tone dumps came in by MIDI faster than they could be saved as preset files: some were "
                                  "applied but not saved.");
    if (refused > 0)
        properties.reportProblem ("MIDI tone dumps beyond " + juce::String (maxTonesPerImport) + " were applied but not saved "
                                  "as preset files. Switch \"MIDI sysex to preset files\" off and on again to save more.");
}

void SysexHandler::beginMidiImport()
{
    midiTonesSaved = 0;
    // Emptying the numbers makes the next search for each name start again from 1.
    nextFreeNumber.clear();
}

void SysexHandler::supersedeReceivedDumps()
{
    const juce::ScopedLock lock (params.recordLock);
    // With the applied counts caught up, applyReceivedDumps neither resets the record nor renames
    // the program for dumps received so far; dumps numbered up to supersededDumpCount are saved as
    // not current.
    appliedDumpCount = receivedDumpCount.load (std::memory_order_acquire);
    appliedNamedCount = receivedNamedCount.load (std::memory_order_acquire);
    supersededDumpCount = appliedDumpCount;
}

bool SysexHandler::isToneDump (const juce::uint8* message, size_t size) noexcept
{
    // Any level byte but the patch level counts, so a tone dump is told apart by its operation
    // (0x35 or 0x37) and format.
    return message != nullptr && size >= 8 && message[0] == 0xf0 && message[1] == manufacturer
        && (message[4] == formatSent || message[4] == formatAlternative) && message[5] != levelPatch
        && (message[2] == operationToneDump || message[2] == operationToneDumpLong);
}

bool SysexHandler::FileMessages::withinBounds() const noexcept
{
    // Both bounds are inclusive: exactly 1024 tones are allowed, and 1025 are not.
    return tones <= maxTonesPerImport && messageBytes <= maxImportMessageBytes;
}

void SysexHandler::splitFile (const juce::uint8* bytes, size_t size, FileMessages& messages)
{
    if (bytes == nullptr)
        return;

    std::vector<juce::uint8> collected;
    bool started = false;
    for (size_t i = 0; i < size; ++i)
    {
        const auto b = bytes[i];
        // A new F0 starts over even in the middle of a message, dropping what was collected.
        if (b == 0xf0)
        {
            collected.clear();
            started = true;
        }
        else if (b == 0xf7)
        {
            // An F7 is never added to `collected`, and it does not empty it. Example: F0 a b F7 c
            // F7 gives the messages F0 a b F7 and F0 a b c F7.
            if (! started)
                continue;

            // Counted from the message's head before it is kept, so that past
            // the bounds nothing more is copied while the count goes on.
            const auto messageSize = collected.size() + 2;
            // isToneDump reads at most index 5, so the first 8 bytes are enough, while the real
            // size is what it checks against its minimum.
            std::array<juce::uint8, 8> head {};
            head[0] = 0xf0;
            std::copy_n (collected.begin(), std::min (collected.size(), head.size() - 1), head.begin() + 1);
            if (isToneDump (head.data(), messageSize))
                ++messages.tones;
            messages.messageBytes += (juce::int64) messageSize;

            // Both counters only grow, so once the bounds are passed no later message is kept,
            // while counting goes on so that the caller sees the failure.
            if (messages.withinBounds())
            {
                messages.bytes.push_back (0xf0);
                messages.bytes.insert (messages.bytes.end(), collected.begin(), collected.end());
                messages.bytes.push_back (0xf7);
                // Message i spans from ends[i - 1] (or 0 for the first) up to ends[i].
                messages.ends.push_back (messages.bytes.size());
            }
        }
        else if (started)
        {
            collected.push_back (b);
        }
    }
}

size_t SysexHandler::importMessages (const FileMessages& messages, size_t from, int maxMessages, const juce::String& importName)
{
    // Found once for the whole batch, because each message is passed through with the same source.
    const bool fromMidi = ! isMessageThread();
    auto i = from;
    for (int handed = 0; i < messages.size() && handed < maxMessages; ++i, ++handed)
    {
        const auto start = i == 0 ? size_t (0) : messages.ends[i - 1];
        receive (messages.bytes.data() + start, (int) (messages.ends[i] - start), true, importName, fromMidi);
    }
    // The index of the next message, so a caller can import in batches by passing it back as
    // `from`.
    return i;
}

bool SysexHandler::readSysex (const juce::uint8* bytes, size_t size, juce::String importName)
{
    FileMessages messages;
    splitFile (bytes, size, messages);
    // Checked before anything is applied, so a file past the bounds changes nothing.
    if (! messages.withinBounds())
        return false;
    importMessages (messages, 0, std::numeric_limits<int>::max(), importName);
    return true;
}

namespace
{
    // Of the internal controls a tone resets only the learn and lock switches:
    // "midiclear" would empty the user's MIDI-learn map, and the wheels, hold
    // and preset steps are the player's, not the tone's.
    bool isResetByTone (const juce::String& id)
    {
        // Compared ignoring case; sysexEnabled is never reset by a tone.
        if (id.equalsIgnoreCase (paramSysexEnabled))
            return false;
        // Every parameter that is not internal is reset; of the internal ones, only learn, MIDI
        // lock and FX lock are.
        return ! Params::isInternalParameter (id) || id == paramMidiLearn || id == paramMidiLock || id == paramFxLock;
    }
}

void SysexHandler::resetParametersToDefaults()
{
    // setValueNotifyingHost informs the host of each reset.
    for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (params.parameterMap); it.next();)
        if (isResetByTone (it.getKey()) && it.getValue() != nullptr)
            it.getValue()->setValueNotifyingHost (it.getValue()->getDefaultValue());
}

void SysexHandler::loadDefaultValues()
{
    {
        const juce::ScopedLock lock (params.recordLock);
        // Reset under recordLock, the lock applyReceivedDumps and supersedeReceivedDumps also
        // take.
        params.presetData.reset();
    }
    resetParametersToDefaults();
}

SysexHandler::ToneName SysexHandler::toneNameOf (const juce::uint8* data, int length) noexcept
{
    ToneName name {};
    size_t at = 0;

    for (int i = 0; i < juce::jmin (length, 10); ++i)
    {
        const auto b = data[i];
        // Bytes 0 ... 9 become the digits '0' ... '9' and larger bytes are taken as character
        // codes: 3 gives '3', 65 gives 'A'.
        const auto c = b > 9 ? (juce::juce_wchar) b : (juce::juce_wchar) ('0' + b);
        if (c < 0x80)
        {
            name[at++] = (char) c;
        }
        else
        {
            // Codes from 0x80 to 0xFF become two UTF-8 bytes. Ten such characters take 20 bytes
            // plus the terminator, which fits the 24.
            name[at++] = (char) (0xc0 | (c >> 6));
            name[at++] = (char) (0x80 | (c & 0x3f));
        }
    }

    name[at] = 0;
    return name;
}

void SysexHandler::applyToneParameters (const juce::uint8* data, int length)
{
    // Bounded by the data: nothing past index 58 carries meaning.
    for (int i = 11; i < juce::jmin (length, 59); ++i)
        if (params.sysexToId1.contains (i))
            setValue (params.sysexToId1[i], data[i], true);
}

void SysexHandler::singlePresetImport (const juce::uint8* data, int length, bool saveToPresetFile, juce::String importName)
{
    applyToneParameters (data, length);

    const bool named = length > 0;

    // A zero-length dump leaves the program name as it was.
    if (named)
        params.setProgramName (juce::String::fromUTF8 (toneNameOf (data, length).data()).trim());

    if (saveToPresetFile)
        savePresetFile (named, importName);
}

juce::String SysexHandler::importFolderName (const juce::String& importName) const
{
    auto folderName = FileSystemName::safeFileName (importName);
    if (folderName.isEmpty())
        folderName = juce::Time::getCurrentTime().formatted ("%Y-%m-%d") + " sysex import";
    return folderName;
}

juce::String SysexHandler::beginFileImport (const juce::String& name)
{
    // The renamed files and the numbering both belong to one import, so they start empty for each
    // one.
    renamedImportFiles.clear();
    nextFreeNumber.clear();
    const juce::File presetFolder { properties.getDefaultPresetDirectory() };
    int first = 1;
    return firstFreeChild (presetFolder, importFolderName (name), {}, first).getFileName();
}

void SysexHandler::finishFileImport (const juce::String& importName)
{
    const auto presetPath = properties.getDefaultPresetDirectory();
    // Without an absolute preset path nothing was written, so there is nothing to sync.
    if (juce::File::isAbsolutePath (presetPath))
        KivDurableFile::syncWrittenFiles (juce::File (presetPath).getChildFile (importFolderName (importName)));
}

void SysexHandler::savePresetFile (bool named, const juce::String& importName, const AppliedTone* tone)
{
    const auto presetPath = properties.getDefaultPresetDirectory();
    if (! juce::File::isAbsolutePath (presetPath))
        return; // no preset folder: nothing is written

    const juce::File presetFolder { presetPath };
    const auto importFolder = FileSystemName::child (presetFolder, importFolderName (importName));
    // The import folder must lie inside the preset folder and be created; otherwise the tone is
    // not saved.
    if (! importFolder.isAChildOf (presetFolder) || KivDurableFile::createFolder (importFolder).failed())
        return;

    auto stem = named ? FileSystemName::safeFileName (tone != nullptr ? tone->name : params.getProgramName()) : juce::String();

    if (stem.isEmpty())
        stem = "Preset " + juce::String (importCounter++).paddedLeft ('0', 3);

    // A "default" anywhere under the preset folder could be taken for the start-up preset.
    if (stem.equalsIgnoreCase ("default"))
        stem << "_sysex";

    // Never over another file, the user's own or an earlier tone's: the first free name.
    // Numbers are counted per name for the whole import.
    if (nextFreeNumber.size() > 4096)
        nextFreeNumber.clear();
    // The key joins folder and stem; a new key starts at 0, which firstFreeChild raises to 1.
    const auto file = firstFreeChild (importFolder, stem, "." + presetFileNameExtension,
                                      nextFreeNumber[importFolder.getFullPathName() + "/" + stem]);
    // An empty result, or a name outside the folder, writes nothing.
    if (file.getParentDirectory() != importFolder)
        return;

    // Recorded only for imports with a name, whose files came out with a number because the plain
    // name was taken.
    if (importName.isNotEmpty() && file.getFileNameWithoutExtension() != stem)
        renamedImportFiles.add (file.getFileName());

    // Written without waiting for the disk; the import syncs once at its end.
    const bool written = tone != nullptr && saveAppliedTone ? saveAppliedTone (file.getFullPathName(), *tone)
                       : saveImportedTone                   ? saveImportedTone (file.getFullPathName())
                                                            : processor.savePreset (file.getFullPathName());
    if (! written)
        unwrittenFiles.add (file.getFullPathName());
}

std::optional<float> SysexHandler::normalisedValueOf (const juce::String& parameterId, juce::uint8 value)
{
    auto* parameter = params.getParameter (parameterId);

    if (parameter == nullptr)
        return std::nullopt;

    const auto& range = parameter->getNormalisableRange();
    // The converted value is clamped to the parameter's range before it is normalised, so an
    // out-of-range byte sets an end of the range.
    const auto real = juce::jlimit (range.start, range.end, SysexValueConverter::toRealValue (parameterId, value));
    return parameter->convertTo0to1 (real);
}

void SysexHandler::setValue (const juce::String& parameterId, juce::uint8 value, bool immediate)
{
    if (const auto normalised = normalisedValueOf (parameterId, value))
        midiProcessorBase.notifyHostAboutParameterChange (parameterId, *normalised, ! immediate);
}

// Sending --------------------------------------------------------------------

SysexHandler::OutgoingSysex::OutgoingSysex (const juce::uint8* data, int numBytes) noexcept
{
    // A null, empty or too-long message stays at size 0, which takeOutgoing then skips.
    if (data != nullptr && numBytes > 0 && numBytes <= (int) bytes.size())
    {
        std::copy (data, data + numBytes, bytes.begin());
        size = numBytes;
    }
}

SysexHandler::OutgoingSysex::OutgoingSysex (const juce::MidiMessage& message) noexcept
    : OutgoingSysex (message.getRawData(), message.getRawDataSize())
{
}

std::optional<juce::MidiMessage> SysexHandler::createParameterMessage (const juce::String& id)
{
    if (const auto sysex = createParameterSysex (id))
        return sysex->toMidiMessage();
    return std::nullopt;
}

std::optional<SysexHandler::OutgoingSysex> SysexHandler::createParameterSysex (const juce::String& id)
{
    bool patchLevel = false;
    int number = -1;

    // The tone table is checked first, so an ID in both tables is always sent as a tone parameter.
    if (params.idToSysex1.contains (id))
    {
        number = params.idToSysex1[id];
        if (number < 11 || number > 58)
            return std::nullopt;
    }
    else if (params.idToSysex2.contains (id))
    {
        patchLevel = true;
        number = params.idToSysex2[id];
        if (number < 0 || number > 8)
            return std::nullopt;
    }
    else
    {
        return std::nullopt;
    }

    auto* parameter = params.getParameter (id);
    if (parameter == nullptr)
        return std::nullopt;

    // F0 41 36, the channel (MIDI channel 1 gives 0), the format, the level, the group, the
    // number, the value and F7: ten bytes.
    const juce::uint8 message[] = { 0xf0, manufacturer, operationParameters, dataByte (params.getMidiChannel() - 1), formatSent,
                                    patchLevel ? levelPatch : levelTone, group, dataByte (number),
                                    dataByte (SysexValueConverter::getCcValue (*parameter)), 0xf7 };
    return OutgoingSysex (message, (int) sizeof (message));
}

bool SysexHandler::sendParameterChange (const juce::String& id)
{
    const auto message = createParameterSysex (id);

    if (! message.has_value())
        return false;

    const auto& bytes = message->bytes; // F0 41 36 channel 21 level 01 number value F7
    // Tone numbers 11 ... 58 map to slots 0 ... 47, and patch numbers 0 ... 8 to slots 48 ... 56.
    const int slot = bytes[5] == levelTone ? bytes[7] - 11 : numToneSlots + bytes[7];
    jassert (slot >= 0 && slot < numOutgoingSlots);

    const auto index = (size_t) slot;
    // The channel and the value byte are packed into one atomic, so a reader never pairs the value
    // of one message with the channel of another.
    outgoingValues[index].store (bytes[3] << 8 | bytes[8]);
    // A waiting parameter keeps its place in line and goes out with this value.
    if (! outgoingWaiting[index].load())
        outgoingOrder[index].store (outgoingStamp.fetch_add (1));
    outgoingWaiting[index].store (true);
    return true;
}

juce::MidiMessage SysexHandler::createProgramDump()
{
    std::vector<juce::uint8> body { manufacturer, operationParameters, dataByte (params.getMidiChannel() - 1),
                                    formatSent, levelTone, group };

    // The name is uppercased and padded with spaces to at least ten characters.
    auto name = params.getProgramName().toUpperCase();
    while (name.length() < 10)
        name << " ";

    // Pairs of (index, character) for the name, then (number, value) for each mapped tone
    // parameter in the hash map's order.
    for (int i = 0; i <= 10; ++i)
    {
        body.push_back ((juce::uint8) i);
        body.push_back (dataByte ((int) (name[i] & 0xff)));
    }

    for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (params.parameterMap); it.next();)
    {
        if (! params.idToSysex1.contains (it.getKey()) || it.getValue() == nullptr)
            continue;

        body.push_back (dataByte (params.idToSysex1[it.getKey()]));
        body.push_back (dataByte (SysexValueConverter::getCcValue (*it.getValue())));
    }

    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

void SysexHandler::sendProgram()
{
    // Built before the check, on the message thread, where allocating is allowed.
    const OutgoingSysex dump (createProgramDump());

    // When a dump is already waiting, this one is dropped and the waiting dump is sent instead.
    if (! dumpWaiting.exchange (true))
        outgoingDumps.produce (dump);
}

void SysexHandler::takeOutgoing (juce::MidiBuffer& midi)
{
    // Most blocks have no dump to send: look before building one to take it into.
    if (! outgoingDumps.isEmpty())
    {
        OutgoingSysex dump;
        if (outgoingDumps.consume (dump))
        {
            // Cleared only once the dump is taken, so sendProgram may queue the next one.
            dumpWaiting = false;
            if (dump.size > 0)
                midi.addEvent (dump.bytes.data(), dump.size, 0);
        }
    }

    // One pass over the slots: a parameter that starts waiting again while
    // this block takes it goes out with the next.
    std::array<std::pair<uint32_t, int>, numOutgoingSlots> waiting;
    // Every slot that is waiting is collected in a single pass, with its place in line, before
    // anything is sent.
    size_t count = 0;
    for (int slot = 0; slot < numOutgoingSlots; ++slot)
        // A plain read first: an exchange is a locked operation, and most blocks find no slot waiting.
        if (outgoingWaiting[(size_t) slot].load (std::memory_order_relaxed) && outgoingWaiting[(size_t) slot].exchange (false))
            waiting[count++] = { outgoingOrder[(size_t) slot].load(), slot };

    // In the order they began to wait (the stamps may wrap around).
    std::sort (waiting.begin(), waiting.begin() + (std::ptrdiff_t) count,
               [] (const auto& a, const auto& b) { return (int32_t) (a.first - b.first) < 0; });

    for (size_t i = 0; i < count; ++i)
    {
        const int slot = waiting[i].second;
        // The slot turns back into its number (slot + 11 for a tone, slot - 48 for a patch), and
        // the packed value back into channel and value byte.
        const int packed = outgoingValues[(size_t) slot].load();
        const bool tone = slot < numToneSlots;
        const juce::uint8 message[] = { 0xf0, manufacturer, operationParameters, (juce::uint8) (packed >> 8), formatSent,
                                        tone ? levelTone : levelPatch, group,
                                        (juce::uint8) (tone ? slot + 11 : slot - numToneSlots), (juce::uint8) (packed & 0x7f), 0xf7 };
        midi.addEvent (message, (int) sizeof (message), 0);
    }
}

bool SysexHandler::hasOutgoing() const
{
    // Reads the queue and the flags without taking anything, so it is a snapshot that may be stale
    // as soon as it returns.
    if (! outgoingDumps.isEmpty())
        return true;
    for (const auto& slot : outgoingWaiting)
        if (slot.load())
            return true;
    return false;
}
