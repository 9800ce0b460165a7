#pragma once

#include "core/IKivProcessorInterface.h"
#include "engine/shared/KivSharedText.h"
#include "core/KivMidiProcessorBase.h"
#include "core/KivProperties.h"
#include "core/LockFreeQueue.h"
#include "core/Params.h"
#include "core/SysexValueConverter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>

/** The vendor SysEx dialect (manufacturer 0x41): receives whole-tone dumps and
    single-parameter messages from MIDI and from .syx files, saves imported tones
    as preset files, and owns the outgoing SysEx that the audio thread adds to
    each block's MIDI output.

    A tone dump received from MIDI (audio thread) sets its parameters at once,
    once, without allocating, locking or posting; its name and the values it
    produced are left in fixed records that the message thread picks up
    (applyReceivedDumps, from the processor's timer): it names the program,
    empties the preset record and, when importing to preset files, writes the
    file from that capture, so the file holds that tone even when several dumps
    arrive in one block, and nothing is applied twice. */
class SysexHandler
{
public:
    static constexpr juce::uint8 manufacturer = 0x41;
    static constexpr juce::uint8 formatSent = 0x21, formatAlternative = 0x24;
    static constexpr juce::uint8 operationParameters = 0x36, operationToneDump = 0x35, operationToneDumpLong = 0x37;
    static constexpr juce::uint8 levelTone = 0x20, levelPatch = 0x30;
    static constexpr juce::uint8 group = 0x01;

    SysexHandler (Params& params, KivMidiProcessorBase& midiProcessorBase,
                  IKivProcessorInterface& processor, KivProperties& properties);
    ~SysexHandler();

    // Receiving --------------------------------------------------------------
    /** One complete SysEx message; others are ignored. On the message thread
        (file import) the whole of a tone dump is applied at once; elsewhere
        this is receiveSysexFromMidi. */
    void receiveSysex (juce::MidiMessage message, bool saveToPresetFile, juce::String importName);

    /** One complete SysEx message of a block's MIDI, read where it lies.
        Allocates nothing, takes no lock and posts nothing. Audio thread. */
    void receiveSysexFromMidi (const juce::uint8* bytes, int size, bool saveToPresetFile);

    /** The message thread's share of the tone dumps received from MIDI since
        the last call: the program name, the preset record and the files.
        Message thread (the processor's timer calls it). */
    void applyReceivedDumps();

    /** Called by a load that applies a document: the name and record that the
        dumps received so far left for applyReceivedDumps are dropped (the load
        comes after them and wins), and their files are written without making
        them the current program. Any thread but the audio thread. */
    void supersedeReceivedDumps();

    /** A .syx file's bytes as an import reads them: each message begins at an
        0xF0, which empties the collection; each 0xF7 after it hands on 0xF0,
        what was collected since and 0xF7 (an 0xF7 does not empty the
        collection). Bytes before a file's first 0xF0 belong to no message, so
        an 0xF7 without an 0xF0 before it makes none. The count of tones and
        bytes is taken from these very messages, so the bounds below hold for
        what is imported. */
    struct FileMessages
    {
        std::vector<juce::uint8> bytes; // the messages kept, one after another
        std::vector<size_t> ends;       // where each kept message ends in `bytes`
        int tones = 0;                  // tone dumps among all messages read, kept or not
        juce::int64 messageBytes = 0;   // the bytes of all messages read, kept or not

        /** False once the messages read pass an import's bounds; messages
            past them are counted, not kept. */
        bool withinBounds() const noexcept;
        size_t size() const noexcept { return ends.size(); }
    };

    /** Reads a file's bytes into `messages` (after those of earlier files). */
    static void splitFile (const juce::uint8* bytes, size_t size, FileMessages& messages);

    /** True for a message that receiveSysex applies as a tone dump. */
    static bool isToneDump (const juce::uint8* message, size_t size) noexcept;

    /** Imports messages `from` ... of `messages`, at most `maxMessages` of
        them, each with saving on; returns the index of the next one.
        Message thread. */
    size_t importMessages (const FileMessages& messages, size_t from, int maxMessages, const juce::String& importName);

    /** Splits a .syx file's bytes into messages and imports each with saving
        on, unless they pass an import's bounds: then nothing is imported and
        the result is false. `importName` names the sub-folder of the preset
        folder. Message thread. */
    bool readSysex (const juce::uint8* bytes, size_t size, juce::String importName);

    /** The sub-folder of the preset folder that an import named `importName`
        writes into: the name made safe, or the dated "... sysex import" folder
        when nothing of it is left. */
    juce::String importFolderName (const juce::String& importName) const;

    /** Starts an import from files: returns the folder name to pass as
        `importName`, which is `importFolderName (name)` when no such folder
        exists yet, else the first free "name (2)", "name (3)" ..., so that an
        import never writes among files it did not write. Message thread. */
    juce::String beginFileImport (const juce::String& name);

    /** Ends an import from files: waits once for the disk to hold what it wrote. */
    void finishFileImport (const juce::String& importName);

    /** Starts saving tone dumps from MIDI afresh (the bound below counts again). Message thread. */
    void beginMidiImport();

    /** An import saves at most this many tones (a bank holds 128): an import
        from files beyond it is refused, dumps from MIDI beyond it are applied
        but not saved. */
    static constexpr int maxTonesPerImport = 1024;

    /** An import hands on at most this many bytes of messages (the messages
        of a file grow with the square of its size when many 0xF7 follow one
        0xF0). */
    static constexpr juce::int64 maxImportMessageBytes = 16 << 20;

    /** File names that tones of a file import were saved under because their
        own was taken (a preset file never replaces another); cleared by
        beginFileImport. Message thread. */
    juce::StringArray renamedImportFiles;

    /** Resets the preset record and every parameter but "sysexEnabled". */
    void loadDefaultValues();

    /** Applies tone data (name bytes 0 ... 9, parameters 11 ... 58). */
    void singlePresetImport (const juce::uint8* data, int length, bool saveToPresetFile, juce::String importName);

    /** Converts a data byte for `parameterId` and sets it at once or queues it
        for the message thread. Unknown IDs do nothing. */
    void setValue (const juce::String& parameterId, juce::uint8 value, bool immediate);

    // Sending ----------------------------------------------------------------
    /** One outgoing SysEx message held by value (F0 ... F7), so that queuing
        and sending it from the audio thread allocates nothing. A message longer
        than the record (none the plug-in makes) is left empty. */
    struct OutgoingSysex
    {
        OutgoingSysex() = default;
        OutgoingSysex (const juce::uint8* data, int numBytes) noexcept;
        OutgoingSysex (const juce::MidiMessage& message) noexcept; // NOLINT: converts on purpose

        juce::MidiMessage toMidiMessage() const { return juce::MidiMessage (bytes.data(), size); }

        std::array<juce::uint8, 256> bytes {};
        int size = 0;
    };

    /** The single-parameter message for `id` (numbers 11 ... 58 of the tone
        table, 0 ... 8 of the patch table); none for any other parameter. */
    std::optional<juce::MidiMessage> createParameterMessage (const juce::String& id);

    /** Queues the single-parameter message for `id` when it has one; true when
        it has. A parameter already waiting is not queued again: it goes out
        once, with its latest value. Called by the engine's parameter listener
        on any thread. */
    bool sendParameterChange (const juce::String& id);

    /** The whole current program as a tone dump (name and tone parameters). */
    juce::MidiMessage createProgramDump();

    /** The editor's send action: queues the program dump unless one is still
        waiting, which then stands for this request too. Message thread only. */
    void sendProgram();

    /** Adds what is waiting to `midi` at position 0: a waiting dump, then each
        waiting parameter once. However fast parameters change, a block takes
        at most one dump and one message per parameter. Audio thread. */
    void takeOutgoing (juce::MidiBuffer& midi);

    /** True while anything waits to be sent. Any thread. */
    bool hasOutgoing() const;

    /** What applying a tone dump produced: the host parameters' real values in
        host order and the program name. */
    struct AppliedTone
    {
        std::array<float, numHostParameters> values {};
        juce::String name;
        bool becomesCurrent = true; // false once a later load has taken over
    };

    /** Writes a preset file holding the current program with an applied tone's
        values and name. Installed by the processor; when empty, the processor's
        savePreset writes the current program as it stands. Message thread. */
    std::function<bool (const juce::String& fullPath, const AppliedTone& tone)> saveAppliedTone;

    /** Writes a preset file of the current program for a file import without
        waiting for the disk (the import syncs once at its end). Installed by
        the processor; when empty, its savePreset is used. Message thread. */
    std::function<bool (const juce::String& fullPath)> saveImportedTone;

    /** Preset files an import could not write, oldest first; whoever started
        the import reads and clears it. Message thread only. */
    juce::StringArray unwrittenFiles;

private:
    // A tone's name bytes 0 ... 9 as UTF-8 (each byte one character of up to
    // two bytes), terminated.
    using ToneName = std::array<char, 24>;

    /** A dump from MIDI to be saved as a preset file: plain values only, so that
        queuing it allocates nothing while the queue's spare nodes last. */
    struct ReceivedDump
    {
        std::array<float, numHostParameters> values {};
        ToneName name {};
        bool named = false;
        uint32_t number = 0; // receivedDumpCount as this dump counted itself
    };

    static ToneName toneNameOf (const juce::uint8* data, int length) noexcept;
    std::optional<float> normalisedValueOf (const juce::String& parameterId, juce::uint8 value);
    void applyToneParameters (const juce::uint8* data, int length);
    void receive (const juce::uint8* bytes, int size, bool saveToPresetFile, const juce::String& importName, bool fromMidi);

    /** The bytes of createParameterMessage, without allocating. */
    std::optional<OutgoingSysex> createParameterSysex (const juce::String& id);

    void resetParametersToDefaults();
    void savePresetFile (bool named, const juce::String& importName, const AppliedTone* tone = nullptr);

    Params& params;
    KivMidiProcessorBase& midiProcessorBase;
    IKivProcessorInterface& processor;
    KivProperties& properties;
    int importCounter = 0; // message thread only
    std::map<juce::String, int> nextFreeNumber; // per folder and name, the next number to try; message thread only
    int midiTonesSaved = 0; // since beginMidiImport; message thread only

    // Tone numbers 11 ... 58, then patch numbers 0 ... 8.
    static constexpr int numToneSlots = 48, numOutgoingSlots = numToneSlots + 9;

    // Parameters waiting to be sent, each at most once, in the order they began
    // to wait. Producers on any thread store the value (channel << 8 | value
    // byte), then, when the slot was not waiting, its place in line from
    // outgoingStamp, then set it waiting; the audio thread clears the flag
    // before it reads the value, so no change is missed. Neither side locks.
    std::array<std::atomic<int>, numOutgoingSlots> outgoingValues {};
    std::array<std::atomic<uint32_t>, numOutgoingSlots> outgoingOrder {};
    std::array<std::atomic<bool>, numOutgoingSlots> outgoingWaiting {};
    std::atomic<uint32_t> outgoingStamp { 0 };
    // Dumps from the send action (message thread only), one waiting at a time:
    // `dumpWaiting` is set as one is queued, cleared by the audio thread as it takes it.
    LockFreeQueue<OutgoingSysex> outgoingDumps { 4 };
    std::atomic<bool> dumpWaiting { false };
    // Dumps from MIDI, audio thread writes, applyReceivedDumps reads: the count
    // of dumps (each empties the preset record) and of named ones, each raised
    // after its dump's name is stored in receivedName (a sequence lock the
    // message thread reads without stopping the audio thread).
    std::atomic<uint32_t> receivedDumpCount { 0 }, receivedNamedCount { 0 };
    KivSharedText<sizeof (ToneName)> receivedName;
    // Under params.recordLock: what applyReceivedDumps or a later load has
    // taken of the counts, and the last dump a load superseded.
    uint32_t appliedDumpCount = 0, appliedNamedCount = 0, supersededDumpCount = 0;
    // Dumps to be saved: audio thread produces, applyReceivedDumps consumes.
    // Nodes for a burst are made ahead and the queue never grows: a longer
    // burst is applied, counted and told, not saved.
    LockFreeQueue<ReceivedDump> savedDumps { 16 };
    std::atomic<int> unsavedDumps { 0 }; // dumps the queue had no room for; audio thread adds, message thread takes

    JUCE_DECLARE_NON_COPYABLE (SysexHandler)
};
