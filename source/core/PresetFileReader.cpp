#include "PresetFileReader.h"

#include "KivXmlGuard.h"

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

    // The string the reader will get: JUCE decodes the bytes into it (an
    // overlong form of '<' becomes one), so it is what is checked.
    return KivXmlGuard::readsSafely (juce::String::fromUTF8 (text, (int) length), maxDepth);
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
