// .syx files: any number of messages, with junk between them.
#include "SysexFuzzFixture.h"

KIV_FUZZ_INITIALISE()

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SysexFuzzFixture::get().handler.readSysex (data, size, "fuzz");
    return 0;
}
