/*
 * Reads a whole file into memory through POSIX calls, refusing anything that is not a regular file
 * within a byte limit. readFile does the work and reports an Outcome together with the errno.
 * readBytes and parse build on it, and describeUnreadable repeats the read and a parse to put the
 * reason into words for the user. findProgram picks the element a load applies out of a parsed
 * document.
 */
#include "core/PresetFileReader.h"

#include "core/KivXmlReader.h"

#include <cerrno>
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
    return readFile (file, bytes, limit) == Outcome::read;
}

PresetFileReader::Outcome PresetFileReader::readFile (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 limit, int* error)
{
    // A limit is clamped into 0 to maxBytes, so a caller can only shrink it; with 0, only an empty
    // file reads.
    limit = juce::jlimit ((juce::int64) 0, maxBytes, limit);
    bytes.reset();
    int ignored = 0;
    // reason is always written, into the caller's int or a local one, so later steps need no null
    // checks.
    auto& reason = error != nullptr ? *error : ignored;
    reason = 0;

    const auto path = file.getFullPathName();
    int fd = -1;
    do
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
    {
        reason = errno;
        struct stat own {};
        // ENOENT while lstat still finds the path means a link whose target is missing.
        if (reason == ENOENT)
            return ::lstat (path.toRawUTF8(), &own) == 0 ? Outcome::unusable : Outcome::absent; // a dangling link
        // A link loop, or a device without its driver: nothing to read there, ever.
        return reason == ELOOP || reason == ENXIO || reason == ENODEV ? Outcome::unusable : Outcome::failed;
    }

    auto outcome = Outcome::failed;
    struct stat info {};
    // fstat looks at the file that was actually opened, whatever the path names by now.
    if (::fstat (fd, &info) != 0)
        reason = errno;
    else if (! S_ISREG (info.st_mode) || info.st_size > limit)
        outcome = Outcome::unusable;
    else
    {
        // Read up to one byte past the limit: a file that grows meanwhile is refused too.
        juce::MemoryOutputStream out (bytes, false);
        char buffer[16384];
        for (;;)
        {
            // Example: with a 1 MB limit and a file that has grown to 1 MB plus 10 bytes, the
            // chunk that crosses the limit makes the sum exceed it and the file counts as
            // unusable.
            const auto got = ::read (fd, buffer, sizeof (buffer));
            if (got == 0)
            {
                outcome = Outcome::read;
                break;
            }
            // A read that a signal interrupted is retried.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                reason = errno;
                break;
            }
            if ((juce::int64) out.getDataSize() + got > limit)
            {
                outcome = Outcome::unusable;
                break;
            }
            out.write (buffer, (size_t) got);
        }
        // flush trims `bytes` to the data actually written.
        out.flush();
    }

    ::close (fd);
    // Every outcome but read leaves `bytes` empty, even after a partial read.
    if (outcome != Outcome::read)
        bytes.reset();
    return outcome;
}

juce::String PresetFileReader::describeUnreadable (const juce::File& file)
{
    juce::MemoryBlock bytes;
    int error = 0;
    const auto name = "\"" + file.getFileName() + "\"";
    switch (readFile (file, bytes, maxBytes, &error))
    {
        case Outcome::read:
        {
            // The reader's own words and place, so a file edited by hand can be mended.
            juce::String problem;
            // Parsed with a problem string, so the message can quote KivXmlReader's own reason.
            const auto document = KivXmlReader::parse (static_cast<const char*> (bytes.getData()), bytes.getSize(),
                                                       KivXmlReader::Limits(), problem);
            if (document == nullptr)
                return name + " is no preset this plug-in can read (" + problem + ").";
            if (findProgram (document.get()) == nullptr)
                return name + " is no preset this plug-in can read: it holds no program (a \"kiv\" root element "
                              "with a \"programs\" element that holds one).";
            return {};
        }
        case Outcome::absent: return name + " is gone.";
        case Outcome::unusable:
            // unusable covers both a non-regular file and one past the limit; existsAsFile tells
            // them apart afterwards. maxBytes divided by 1 << 20 gives the size in MB.
            return file.existsAsFile() ? name + " is larger than a preset can be (" + juce::String (maxBytes / (1 << 20)) + " MB), so it is not loaded."
                                       : name + " is no regular file, so it is not loaded.";
        case Outcome::failed: break;
    }
    // The errno of the failing open, fstat or read, put into words by strerror.
    return name + " could not be read: " + juce::String (std::strerror (error)) + ".";
}

std::unique_ptr<juce::XmlElement> PresetFileReader::parse (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readBytes (file, bytes))
        return {};
    return KivXmlReader::parse (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

juce::XmlElement* PresetFileReader::findProgram (juce::XmlElement* document)
{
    // Tag names compare without case, so "KIV" and "Programs" count too.
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase ("kiv"))
        return nullptr;

    for (auto* programs : document->getChildIterator())
        if (programs->getTagName().equalsIgnoreCase ("programs"))
        {
            // Only the first "programs" element is searched; text nodes such as whitespace are
            // skipped, and an element without one gives null.
            for (auto* child : programs->getChildIterator())
                if (! child->isTextElement())
                    return child;
            return nullptr;
        }
    return nullptr;
}
