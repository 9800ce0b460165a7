#pragma once

/** What the engine tells the processor that runs it: the rate texts the host
    shows for "lforate" and "arprate". Called on the audio thread (and at
    construction), so an implementation neither allocates nor locks. */
class IKivEngineHost
{
public:
    virtual ~IKivEngineHost() = default;

    virtual void lfoRateTextChanged (const char* utf8) noexcept = 0;
    virtual void arpRateTextChanged (const char* utf8) noexcept = 0;
};
