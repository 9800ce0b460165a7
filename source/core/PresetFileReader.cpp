#include "PresetFileReader.h"

#include "KivXmlGuard.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PresetFileReader::readBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    return readBytes (file, bytes, maxBytes);
}

bool PresetFileReader::readBytes (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 limit)
{
    limit = juce::jlimit ((juce::int64) 0, maxBytes, limit);
    bytes.reset();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    bool ok = false;
    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= limit)
    {
        // Read up to one byte past the limit: a file that grows meanwhile is refused too.
        juce::MemoryOutputStream out (bytes, false);
        char buffer[16384];
        for (;;)
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));
            if (got == 0)
            {
                ok = true;
                break;
            }
            if (got < 0 || (juce::int64) out.getDataSize() + got > limit)
                break;
            out.write (buffer, (size_t) got);
        }
        out.flush();
    }

    ::close (fd);
    if (! ok)
        bytes.reset();
    return ok;
}

bool PresetFileReader::isSafeDocumentText (const char* text, size_t length)
{
    if (length > (size_t) maxBytes || ! KivXmlGuard::isSafeToParse (text, (int) length))
        return false;

    const auto startsWith = [&] (size_t at, const char* prefix)
    {
        const auto n = std::strlen (prefix);
        return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
    };
    const auto skipPast = [&] (size_t from, const char* terminator) -> size_t
    {
        const auto n = std::strlen (terminator);
        for (auto i = from; i + n <= length; ++i)
            if (std::memcmp (text + i, terminator, n) == 0)
                return i + n;
        return length;
    };

    // Counts as the parser recurses: every start tag that is not closed by "/>"
    // opens a level, every "</" ends one. Anything doubtful counts as a level,
    // so the estimate errs high.
    int depth = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != '<')
            continue;

        if (startsWith (i, "<!--"))
            i = skipPast (i + 4, "-->") - 1;
        else if (startsWith (i, "<![CDATA["))
            i = skipPast (i + 9, "]]>") - 1;
        else if (startsWith (i, "<!"))
            return false; // a document type: its entities expand recursively
        else if (startsWith (i, "<?"))
            i = skipPast (i + 2, "?>") - 1;
        else if (startsWith (i, "</"))
        {
            depth = juce::jmax (0, depth - 1);
            i = skipPast (i + 2, ">") - 1;
        }
        else
        {
            char quote = 0;
            size_t end = i + 1;
            for (; end < length; ++end)
            {
                const char c = text[end];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            const bool selfClosed = end < length && text[end - 1] == '/';
            if (! selfClosed && ++depth > maxDepth)
                return false;
            i = end;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> PresetFileReader::parse (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readBytes (file, bytes))
        return {};

    const auto* text = static_cast<const char*> (bytes.getData());
    const auto length = bytes.getSize();
    if (text == nullptr || ! isSafeDocumentText (text, length))
        return {};

    // From text, not from the file: the reader then has no source to fetch
    // external entities from.
    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}
