#pragma once

#include <string>

/** Our own client layer for the optional MTS-ESP master library.

    Contract: the library "/usr/local/lib/libMTS.so" is opened with dlopen when it
    exists; a client registers with it at construction and deregisters at
    destruction. Without the library (or with a library that lacks a call) the
    client answers as "no master": no retuning, no scale name. Everything else in
    the plug-in behaves the same either way.

    The free functions below are what the engine and the editor call; each accepts
    a null client. */
class MtsEspClient
{
public:
    static constexpr const char* defaultLibraryPath = "/usr/local/lib/libMTS.so";

    /** Opens the library at `libraryPath` if present and registers. */
    explicit MtsEspClient (const std::string& libraryPath = defaultLibraryPath);
    ~MtsEspClient();

    bool isLibraryLoaded() const noexcept { return library != nullptr; }
    bool hasMaster() const noexcept;

    /** Semitones by which the master moves `note` away from equal temperament
        (A4 = 440 Hz); 0 without a master's table. Audio thread, every sample:
        no allocation, no locks. */
    double retuningInSemitones (int note) const noexcept;

    /** The master's scale name, or "" when it offers none. */
    const char* scaleName() const noexcept;

private:
    using VoidCall = void (*)();
    using BoolCall = bool (*)();
    using TableCall = const double* (*)();
    using NameCall = const char* (*)();

    void* library = nullptr;
    VoidCall deregisterClient = nullptr;
    BoolCall hasMasterCall = nullptr;
    TableCall tuningTableCall = nullptr;
    NameCall scaleNameCall = nullptr;
    double equalTemperedHz[128] {};

    MtsEspClient (const MtsEspClient&) = delete;
    MtsEspClient& operator= (const MtsEspClient&) = delete;
};

// The calls as the engine and editor spell them.
bool MTS_HasMaster (const MtsEspClient* client);
double MTS_RetuningInSemitones (const MtsEspClient* client, int midiNote);
const char* MTS_GetScaleName (const MtsEspClient* client);
