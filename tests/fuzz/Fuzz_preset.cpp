// Preset files: the text of a preset document as read from disk.
#include "FuzzSupport.h"
#include "processor/KivCore.h"
#include "processor/KivPresetDocument.h"
#include "core/KivXmlReader.h"
#include "core/KivXmlWriter.h"

KIV_FUZZ_INITIALISE()

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& core = *new KivCore();
    KivFuzz::inLinearTime (size, [&]
    {
        KivFuzz::onSmallStack ([&] { core.loadPresetByString (juce::String::fromUTF8 ((const char*) data, (int) size), {}, "fuzz"); });
    });

    // A loaded preset must write back out as file text that our reader takes
    // again, unless it is too large to be read back (and then is not written).
    const auto document = core.getCurrentProgramStateInformationAsXml ({});
    const auto text = KivPresetDocument::toFileText (document);
    if (text.getNumBytesAsUTF8() <= KivXmlWriter::readableBytes() && KivXmlReader::parse (text) == nullptr)
        __builtin_trap();
    KivFuzz::renderMustStayFinite (core);
    return 0;
}
