// SysEx messages from MIDI input. The first byte picks the thread: the audio
// thread's path defers the preset record to the message thread, which runs next.
#include "SysexFuzzFixture.h"

#include <thread>

KIV_FUZZ_INITIALISE()

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    auto& fixture = SysexFuzzFixture::get();
    const juce::MidiMessage message (data + 1, (int) size - 1);

    KivFuzz::inLinearTime (size, [&]
    {
        if ((data[0] & 1) != 0)
        {
            std::thread audio ([&] { fixture.handler.receiveSysex (message, (data[0] & 2) != 0, {}); });
            audio.join();
            fixture.handler.applyReceivedDumps();
        }
        else
        {
            fixture.handler.receiveSysex (message, (data[0] & 2) != 0, "fuzz");
        }
    });
    return 0;
}
