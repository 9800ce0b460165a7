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
    };

    inline const std::vector<HiddenForm>& hiddenForms()
    {
        static const std::vector<HiddenForm> forms {
            // The reader skips a comment between attributes; a scan sees its
            // quote and takes the rest for a value.
            { "comment in a start tag", "><b <!--\"-->>", "<a <!-- -->>" },
            // The reader ends the tag at the stray quote; a scan takes the rest for a value.
            { "stray quote", " \"", "<a>" },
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
        levels of `form` inside its program, left open. */
    inline std::string presetDocument (const HiddenForm& form, int levels, const char* volume)
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kiv version=\"9\" author=\"Someone\"><programs><program Volume=\"";
        text += volume;
        text += "\"";
        text += form.open;
        text.reserve (text.size() + (size_t) levels * 16);
        for (int i = 0; i < levels; ++i)
            text += form.level;
        return text;
    }

    /** The deepest document the reader parses: kiv, programs and program,
        then levels of elements with a comment in each up to the limit of 64. */
    inline std::string presetAtTheLimit (const char* volume)
    {
        constexpr int levels = 64 - 3;
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kiv version=\"9\" author=\"Someone\"><programs><program Volume=\"";
        text += volume;
        text += "\">";
        for (int i = 0; i < levels; ++i)
            text += "<a><!--\"-->";
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text + "</program></programs></kiv>";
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

    /** Documents about `bytes` long full of '&' that no ';' follows: a reader
        that looks for the end of each reference scans on to the end of the
        text once per '&' (JUCE 7's did: 15 s for 100 KB of host state). As a
        preset that would set Volume to 0.9, in element text and in a value. */
    inline std::vector<std::pair<std::string, std::string>> ampersandPresets (size_t bytes = 100 << 10)
    {
        const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kiv version=\"9\"><programs><program Volume=\"0.9\"";
        const std::string ampersands (bytes, '&');
        return { { "'&' in element text", head + ">" + ampersands + "</program></programs></kiv>" },
                 { "'&' in a value", head + " programname=\"" + ampersands + "\"/></programs></kiv>" } };
    }

    /** The same as settings files. */
    inline std::vector<std::pair<std::string, std::string>> ampersandSettingsFiles (size_t bytes = 100 << 10)
    {
        const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"scale\" val=\"1.0\"/>\n  <VALUE name=\"x\"";
        const std::string ampersands (bytes, '&');
        return { { "settings, '&' in element text", head + ">" + ampersands + "</VALUE>\n</PROPERTIES>\n" },
                 { "settings, '&' in a value", head + " val=\"" + ampersands + "\"/>\n</PROPERTIES>\n" } };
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
