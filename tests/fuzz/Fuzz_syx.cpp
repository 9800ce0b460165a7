// .syx files: any number of messages, with junk between them.
#include "SysexFuzzFixture.h"

KIV_FUZZ_INITIALISE()

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& fixture = SysexFuzzFixture::get();
    KivFuzz::inLinearTime (size, [&] { fixture.handler.readSysex (data, size, "fuzz"); });
    return 0;
}
