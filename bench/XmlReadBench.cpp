// Time to read a host state per megabyte of its text, through the processor as a
// host restores it: a large valid preset (the processor's own document with a
// long description) and the family of texts full of '&' that no ';' follows, which
// a reader that looks for the end of each reference scans to the end of the
// text once per '&'. Not a test: figures only.

#include "processor/KivCore.h"
#include "processor/KivPresetDocument.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // JUCE's binary XML container, as a host hands the state back.
    juce::MemoryBlock container (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // The processor's own document, as its preset files hold it, with a
    // description long enough to make it `bytes` long.
    std::string largePreset (KivCore& core, size_t bytes)
    {
        auto document = core.getCurrentProgramStateInformationAsXml ("Large");
        const auto plain = KivPresetDocument::toFileText (document).toStdString();
        std::string words;
        while (words.size() + plain.size() < bytes)
            words += "a long description & more words ";
        document.setAttribute ("description", juce::String (words));
        return KivPresetDocument::toFileText (document).toStdString();
    }

    struct Hostile
    {
        const char* what;
        const char* head;
        const char* unit;
        const char* tail;
    };

    const Hostile hostile[] = {
        { "'&' in element text", "<kiv curprogram=\"0\" version=\"9\"><programs>", "&", "</programs></kiv>" },
        { "'&' in a value", "<kiv curprogram=\"0\" version=\"9\" author=\"", "&", "\"/>" },
        { "'&x' in element text", "<kiv curprogram=\"0\" version=\"9\"><programs>", "&x", "</programs></kiv>" },
    };

    std::string repeated (const Hostile& h, size_t bytes)
    {
        std::string text = h.head;
        while (text.size() < bytes)
            text += h.unit;
        return text + h.tail;
    }

    double secondsToRestore (KivCore& core, const std::string& text, int runs)
    {
        const auto state = container (text);
        const auto start = Clock::now();
        for (int i = 0; i < runs; ++i)
            core.setStateInformation (state.getData(), (int) state.getSize());
        return std::chrono::duration<double> (Clock::now() - start).count() / runs;
    }

    void row (const char* what, size_t bytes, double seconds)
    {
        std::printf ("%-26s %8zu %12.3f %12.1f\n", what, bytes, seconds * 1000.0, seconds * 1000.0 * (1 << 20) / (double) bytes);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto home = juce::File::createTempFile ("xml-read-bench");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    home.getChildFile (".wembrook/KIV-Q5R/presets/Bank").createDirectory(); // a sub-folder: no factory bank

    // The hostile texts up to this size (the reader before took minutes past 100 KB).
    const size_t largest = argc > 1 ? (size_t) std::atol (argv[1]) : (size_t) 64 << 10;

    KivCore core;
    std::printf ("document                      bytes   restore ms     ms per MB\n");
    for (const size_t bytes : { (size_t) 8 << 10, (size_t) 900 << 10 })
    {
        const auto text = largePreset (core, bytes);
        row ("valid preset", text.size(), secondsToRestore (core, text, bytes < 100000 ? 200 : 10));
    }
    for (const auto& h : hostile)
        for (size_t bytes = 16 << 10; bytes <= largest; bytes *= 2)
        {
            const auto text = repeated (h, bytes);
            row (h.what, text.size(), secondsToRestore (core, text, 1));
        }

    home.deleteRecursively (false);
    return 0;
}
