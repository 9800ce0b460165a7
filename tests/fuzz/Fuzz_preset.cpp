// Preset files: the text of a preset document as read from disk.
#include "FuzzSupport.h"
#include "processor/KivCore.h"
#include "processor/KivPresetDocument.h"

KIV_FUZZ_INITIALISE()

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& core = *new KivCore();
    KivFuzz::inLinearTime (size, [&]
    {
        KivFuzz::onSmallStack ([&] { core.loadPresetByString (juce::String::fromUTF8 ((const char*) data, (int) size), {}, "fuzz"); });
    });

    // A loaded preset must write back out as a document and as file text.
    const auto document = core.getCurrentProgramStateInformationAsXml ({});
    juce::ignoreUnused (KivPresetDocument::toFileText (document));
    KivFuzz::renderMustStayFinite (core);
    return 0;
}
