// Cost of a .syx import through the options menu's action, as the user starts
// it: banks of one name (each repeated name numbered), from one bank up to the
// largest import taken, and a 4000-tone file, which is refused. Not a test:
// figures only.

#include "processor/KivCore.h"
#include "processor/KivOptionsMenuActions.h"
#include "core/SysexHandler.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
    using Clock = std::chrono::steady_clock;

    juce::File writeSyx (const juce::File& file, int tones)
    {
        juce::MemoryOutputStream bytes;
        for (int t = 0; t < tones; ++t)
        {
            for (int b : { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 })
                bytes.writeByte ((char) b);
            for (int i = 0; i < 59; ++i)
                bytes.writeByte (i < 10 ? "Same Name "[i] : (char) 0);
            bytes.writeByte ((char) 0xf7);
        }
        file.replaceWithData (bytes.getData(), bytes.getDataSize());
        return file;
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto home = juce::File::createTempFile ("sysex-import-bench");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    home.getChildFile (".wembrook/KIV-Q5R/presets/Bank").createDirectory(); // a sub-folder: no factory bank

    KivCore core;
    KivOptionsMenuActions actions (core);
    std::printf ("tones   import ms   per tone ms   files\n");
    for (const int tones : { 128, 512, SysexHandler::maxTonesPerImport, 4000 })
    {
        const auto syx = writeSyx (home.getChildFile ("bank" + juce::String (tones) + ".syx"), tones);
        const auto start = Clock::now();
        actions.importSysexFile (syx);
        const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        const auto files = juce::File (core.getProperties().getDefaultPresetDirectory())
                               .getChildFile (syx.getFileNameWithoutExtension())
                               .findChildFiles (juce::File::findFiles, false, "*.kivq5r").size();
        std::printf ("%5d %11.1f %13.3f %7d\n", tones, ms, ms / tones, files);
        if (files == 0)
            std::printf ("      refused: %s\n", actions.getImportNotice().toRawUTF8());
    }

    home.deleteRecursively (false);
    return 0;
}
