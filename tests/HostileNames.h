#pragma once

// File names as a careless copy from another system leaves them: bytes that
// are no UTF-8 at the start, middle and end of short and long names, and the
// names a shell slip makes. Written with POSIX calls, as juce::File cannot
// name them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kivtest
{
    inline std::vector<std::string> invalidUtf8Names()
    {
        const std::string longRun (180, 'a');
        return {
            "\x80",                                   // the CP1252 euro sign alone
            "\x80Lead.kivq5r",                        // at the start
            "Lead \x80 Pad.kivq5r",                   // in the middle
            "Lead\x80",                               // at the end, no extension
            "Pad.kivq5r\x80",                         // after the extension
            "\x80" + longRun + ".kivq5r",             // long name after the byte
            longRun + "\x80" + longRun.substr (0, 60) + ".kivq5r",
            "Bass\xe2",                               // a three-byte lead cut off by the end
            "Bass\xf0\x9f.kivq5r",                    // a four-byte lead cut short
            "\xc0\xaf.kivq5r",                        // overlong '/'
            "\xed\xa0\x80.kivq5r",                    // a UTF-16 surrogate
            "\xf4\x90\x80\x80.kivq5r",                // above U+10FFFF
            "\xff\xfe" + longRun,                     // bytes UTF-8 never uses
        };
    }

    /** Writes `text` to `folder`/`name` byte for byte; false when it could not. */
    inline bool writeRaw (const std::string& folder, const std::string& name, const std::string& text)
    {
        const auto path = folder + "/" + name;
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const bool ok = ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
        ::close (fd);
        return ok;
    }

    /** Reads `folder`/`name` back whole; empty when it is gone. */
    inline std::string readRaw (const std::string& folder, const std::string& name)
    {
        const auto path = folder + "/" + name;
        std::string text;
        const int fd = ::open (path.c_str(), O_RDONLY);
        if (fd < 0)
            return text;
        char buffer[4096];
        for (ssize_t n; (n = ::read (fd, buffer, sizeof buffer)) > 0;)
            text.append (buffer, (size_t) n);
        ::close (fd);
        return text;
    }

    /** Fills the preset folder `presets` (absolute) with files, folders and a
        folder's preset under every invalid name; returns what was written,
        relative to `presets`, or nothing when the file system refused. */
    inline std::vector<std::string> plantInvalidNames (const std::string& presets, const std::string& presetText)
    {
        std::vector<std::string> written;
        ::mkdir (presets.c_str(), 0755);
        for (const auto& name : invalidUtf8Names())
        {
            if (! writeRaw (presets, name, presetText))
                return {};
            written.push_back (name);

            const auto folder = "F" + name;
            if (::mkdir ((presets + "/" + folder).c_str(), 0755) != 0 || ! writeRaw (presets + "/" + folder, "Inside.kivq5r", presetText))
                return {};
            written.push_back (folder + "/Inside.kivq5r");
        }
        return written;
    }
}
