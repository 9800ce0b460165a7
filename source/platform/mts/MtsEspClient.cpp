/*
 * Loads an optional tuning library at run time, looks up its calls by name and keeps the client
 * registered with it for the object's lifetime. The constructor fills an equal-tempered frequency
 * table first, so it exists even when no library loads. Each query checks its own call pointer and
 * returns a neutral answer when that call is missing. The free functions forward to the members
 * and give the same neutral answers for a null client.
 */
#include "platform/mts/MtsEspClient.h"

#include <cmath>
#include <dlfcn.h>

namespace
{
    template <typename Fn>
    Fn resolve (void* library, const char* name)
    {
        return reinterpret_cast<Fn> (dlsym (library, name));
    }
}

MtsEspClient::MtsEspClient (const std::string& libraryPath)
{
    // For example, n = 69 gives 440 Hz and n = 81 gives 880 Hz; retuningInSemitones compares the
    // master's table against these values.
    for (int n = 0; n < 128; ++n)
        equalTemperedHz[n] = 440.0 * std::exp2 ((n - 69) / 12.0);

    if (libraryPath.empty())
        return;

    // Only an existing library at the fixed path is opened; nothing is searched.
    library = dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        return;

    auto registerClient = resolve<VoidCall> (library, "MTS_RegisterClient");
    deregisterClient = resolve<VoidCall> (library, "MTS_DeregisterClient");
    hasMasterCall = resolve<BoolCall> (library, "MTS_HasMaster");
    tuningTableCall = resolve<TableCall> (library, "MTS_GetTuningTable");
    scaleNameCall = resolve<NameCall> (library, "MTS_GetScaleName");

    // A library without the registration pair is not one we can talk to.
    if (registerClient == nullptr || deregisterClient == nullptr)
    {
        // Every pointer is cleared, so queries take their fallbacks and the destructor skips
        // deregistering with a closed library.
        dlclose (library);
        library = nullptr;
        hasMasterCall = nullptr;
        tuningTableCall = nullptr;
        scaleNameCall = nullptr;
        deregisterClient = nullptr;
        return;
    }

    registerClient();
}

MtsEspClient::~MtsEspClient()
{
    if (library == nullptr)
        return;

    // A non-null library here means the constructor found deregisterClient, so this call has a
    // target.
    deregisterClient();
    dlclose (library);
}

bool MtsEspClient::hasMaster() const noexcept
{
    return hasMasterCall != nullptr && hasMasterCall();
}

double MtsEspClient::retuningInSemitones (int note) const noexcept
{
    if (tuningTableCall == nullptr || note < 0 || note > 127)
        return 0.0;

    const auto* table = tuningTableCall();

    if (table == nullptr)
        return 0.0;

    const auto hz = table[note];

    // Written as a negation so that NaN fails as well, together with zero, negative and infinite
    // entries, before log2 sees them.
    if (! (hz > 0.0) || ! std::isfinite (hz))
        return 0.0;

    // For example, a table entry of 466.16 Hz for note 69 gives 12 × log2(466.16 / 440) ≈ +1.0
    // semitone.
    return 12.0 * std::log2 (hz / equalTemperedHz[note]);
}

const char* MtsEspClient::scaleName() const noexcept
{
    if (scaleNameCall == nullptr)
        return "";

    const auto* name = scaleNameCall();
    return name != nullptr ? name : "";
}

bool MTS_HasMaster (const MtsEspClient* client)
{
    return client != nullptr && client->hasMaster();
}

double MTS_RetuningInSemitones (const MtsEspClient* client, int midiNote)
{
    return client != nullptr ? client->retuningInSemitones (midiNote) : 0.0;
}

const char* MTS_GetScaleName (const MtsEspClient* client)
{
    return client != nullptr ? client->scaleName() : "";
}
