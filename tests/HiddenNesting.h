#pragma once

// Preset and settings documents whose nesting hides from a scan that reads start
// tags its own way, for the tests that hand them to the built modules (host and
// CLAP tests), and the small stack of a host's worker thread to hand them on.

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kivtest
{
    /** While alive, the calling thread, which must be the main thread (the
        kernel grows only its stack on demand, up to the limit as it is then),
        has no more stack than a host's worker thread: 256 KB. JUCE's XML
        reader runs off it after a few hundred levels. */
    class SmallStack
    {
    public:
        SmallStack()
        {
            getrlimit (RLIMIT_STACK, &saved);
            auto small = saved;
            small.rlim_cur = 256 * 1024;
            limited = setrlimit (RLIMIT_STACK, &small) == 0;
        }

        ~SmallStack() { setrlimit (RLIMIT_STACK, &saved); }

        bool isLimited() const { return limited; }

    private:
        rlimit saved {};
        bool limited = false;
    };

    /** One way of hiding nesting: after `open`, every `level` opens one more
        element in JUCE 7's reader, which a scan of quoted values would not see. */
    struct HiddenForm
    {
        const char* what;
        const char* open;  // ends the program's start tag the form's way
        const char* level;
        const char* close; // what `open` left open
    };

    inline const std::vector<HiddenForm>& hiddenForms()
    {
        static const std::vector<HiddenForm> forms {
            // The reader skips a comment between attributes; a scan sees its
            // quote and takes the rest for a value.
            { "comment in a start tag", "><b <!--\"-->>", "<a <!-- -->>", "</b>" },
            // The reader ends the tag at the stray quote; a scan takes the rest for a value.
            { "stray quote", " \"", "<a>", "" },
        };
        return forms;
    }

    /** Deep enough for any thread's stack, within the 1 MB a file may have. */
    constexpr int hiddenLevels = 80000;

    /** Levels of the value that nests when parsed again: past a small stack,
        and few enough entities for JUCE's reader, which appends each one to
        the value with a copy. */
    constexpr int escapedLevels = 10000;

    /** A preset document that would set Volume to `volume`, with `levels`
        levels of `form` inside its program; `closed` closes them all. */
    inline std::string presetDocument (const HiddenForm& form, int levels, const char* volume, bool closed = false)
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kiv version=\"9\" author=\"Someone\"><programs><program Volume=\"";
        text += volume;
        text += "\"";
        text += form.open;
        text.reserve (text.size() + (size_t) levels * 16);
        for (int i = 0; i < levels; ++i)
            text += form.level;
        if (closed)
        {
            for (int i = 0; i < levels; ++i)
                text += "</a>";
            text += form.close;
            text += "</program></programs></kiv>";
        }
        return text;
    }

    /** The deepest closed document JUCE's reader may parse: kiv, programs,
        program and the comment form's first element, then its levels up to
        the limit of 64. */
    inline std::string presetAtTheLimit (const char* volume)
    {
        return presetDocument (hiddenForms()[0], 64 - 4, volume, true);
    }

    /** Settings files: the two forms in a VALUE's start tag, and a value whose
        text (escaped, so the file itself is flat) nests when parsed again. */
    inline std::vector<std::pair<std::string, std::string>> hiddenSettingsFiles()
    {
        std::vector<std::pair<std::string, std::string>> files;
        const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"scale\" val=\"1.0\"/>\n  <VALUE name=\"x\" val=\"1\"";
        for (const auto& form : hiddenForms())
        {
            auto text = head + form.open;
            for (int i = 0; i < hiddenLevels; ++i)
                text += form.level;
            files.emplace_back (std::string ("settings, ") + form.what, text);
        }

        std::string escaped = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"x\" val=\"";
        for (int i = 0; i < escapedLevels; ++i)
            escaped += "&lt;a&gt;";
        escaped += "\"/>\n</PROPERTIES>\n";
        files.emplace_back ("settings, a value that nests", escaped);
        return files;
    }

    /** `text` in JUCE's binary XML container, as the processor's state holds it. */
    inline std::vector<uint8_t> stateContainer (const std::string& text)
    {
        std::vector<uint8_t> bytes { 'V', 'C', '2', '!' };
        const auto length = (uint32_t) text.size() + 1;
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back ((uint8_t) (length >> shift));
        bytes.insert (bytes.end(), text.begin(), text.end());
        bytes.push_back (0);
        return bytes;
    }
}
