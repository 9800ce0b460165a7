/*
 * Turns a juce::XmlElement tree into UTF-8 bytes laid out as JUCE lays them out, walking the tree
 * with an explicit stack, and writes them to a file through KivDurableFile. write() adds the
 * optional declaration and chooses single-line output (indent -1, no line breaks) or indented
 * output. appendElement then walks the tree, with appendEscaped and appendName turning each
 * character into what KivXmlReader reads back. writeFile refuses any result larger than the
 * reader's default maxBytes, so no file is written that the reader would turn away for its size.
 */
#include "core/KivXmlWriter.h"

#include "core/KivDurableFile.h"
#include "core/KivXmlReader.h"

// Named: these sit beside other files' helpers when sources compile in batches.
namespace KivXmlWriting
{
namespace
{
    // U+FFFD takes the place of any character XML cannot carry.
    constexpr juce::juce_wchar replacement = 0xfffd;

    // XML 1.0's characters, less the controls that go out as references.
    bool isCarried (juce::juce_wchar c) noexcept
    {
        // Leaves out 0, the surrogates and U+FFFE and U+FFFF.
        return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
            || (c >= 0x10000 && c <= 0x10ffff);
    }

    // Includes tab, line feed and carriage return; appendEscaped handles line feed on its own
    // first.
    bool isControl (juce::juce_wchar c) noexcept { return c >= 1 && c < 0x20; }

    void appendUtf8 (std::string& out, juce::juce_wchar c)
    {
        char bytes[8] {};
        juce::CharPointer_UTF8 writer (bytes);
        writer.write (c);
        out += bytes;
    }

    void appendReference (std::string& out, juce::juce_wchar c)
    {
        out += "&#";
        // In decimal: a tab becomes "&#9;".
        out += std::to_string ((int) c);
        out += ';';
    }

    // As JUCE escapes, less the references past ASCII: an attribute keeps its
    // line breaks and tabs as references, text its line feeds as written (a
    // carriage return as written would be read as a line feed).
    void appendEscaped (std::string& out, const juce::String& text, bool attribute)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            // For example, "a<b" followed by a line feed gives "a&lt;b&#10;" in an attribute; in
            // text the line feed stays as written.
            const auto c = p.getAndAdvance();
            switch (c)
            {
                case '&': out += "&amp;"; continue;
                case '"': out += "&quot;"; continue;
                case '<': out += "&lt;"; continue;
                case '>': out += "&gt;"; continue;
                case '\n':
                    if (attribute)
                        appendReference (out, c);
                    else
                        out += (char) c;
                    continue;
                default: break;
            }
            // Tab and carriage return reach this test in both attributes and text.
            if (isControl (c))
                appendReference (out, c);
            else
                appendUtf8 (out, isCarried (c) ? c : replacement);
        }
    }

    void appendName (std::string& out, const juce::String& name)
    {
        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // Names take no references, so controls and characters XML cannot carry both become
            // U+FFFD.
            appendUtf8 (out, isCarried (c) && ! isControl (c) ? c : replacement);
        }
    }

    void appendSpaces (std::string& out, int count)
    {
        if (count > 0)
            out.append ((size_t) count, ' ');
    }

    // JUCE's layout (XmlElement::writeElementAsText), with a stack in place of
    // its recursion: a document read from outside may nest deep.
    void appendElement (std::string& out, const juce::XmlElement& top, int topIndent, int wrap, const char* newLine)
    {
        struct Open
        {
            const juce::XmlElement* element;
            int indent;
            // Null once all children are written, when the end tag comes next.
            const juce::XmlElement* next; // the child to write next
            // After text, no line break or indent is added before the next sibling or the end tag,
            // so no whitespace is added to the text.
            bool lastWasText;
        };
        std::vector<Open> open;

        const auto start = [&] (const juce::XmlElement& element, int indent)
        {
            appendSpaces (out, indent);
            if (element.isTextElement())
            {
                appendEscaped (out, element.getText(), false);
                return;
            }

            out += '<';
            appendName (out, element.getTagName());
            // With indent 2 and tag "preset" this gives 9, the width of "  <preset", so each
            // wrapped attribute's leading space lines up under the first one's.
            const auto attributeIndent = indent + element.getTagName().length() + 1;
            int lineLength = 0;
            for (int i = 0; i < element.getNumAttributes(); ++i)
            {
                // Checked before each attribute and only when laying out; lineLength starts at 0,
                // so the first attribute is not moved to a new line when wrap is 0 or more.
                if (lineLength > wrap && indent >= 0)
                {
                    out += newLine;
                    appendSpaces (out, attributeIndent);
                    lineLength = 0;
                }
                const auto before = out.size();
                out += ' ';
                appendName (out, element.getAttributeName (i));
                out += "=\"";
                appendEscaped (out, element.getAttributeValue (i), true);
                out += '"';
                lineLength += (int) (out.size() - before);
            }

            // An element with no children closes itself with "/>".
            if (auto* child = element.getFirstChildElement())
            {
                out += '>';
                open.push_back ({ &element, indent, child, false });
            }
            else
                out += "/>";
        };

        start (top, topIndent);
        while (! open.empty())
        {
            // start() below can push and reallocate open, so every field of current is updated
            // before it is called and not touched after.
            auto& current = open.back();
            if (const auto* child = current.next)
            {
                current.next = child->getNextElement();
                if (child->isTextElement())
                {
                    appendEscaped (out, child->getText(), false);
                    current.lastWasText = true;
                    continue;
                }

                const auto indent = current.indent;
                const auto afterText = current.lastWasText;
                if (indent >= 0 && ! afterText)
                    out += newLine;
                current.lastWasText = false;
                // With indent 0, <a><b/></a> comes out as "<a>", then a line break, "  <b/>", a
                // line break, and "</a>".
                start (*child, afterText ? 0 : (indent + (indent >= 0 ? 2 : 0)));
                continue;
            }

            if (current.indent >= 0 && ! current.lastWasText)
            {
                out += newLine;
                appendSpaces (out, current.indent);
            }
            out += "</";
            appendName (out, current.element->getTagName());
            out += '>';
            open.pop_back();
        }
    }
}
}

std::string KivXmlWriter::write (const juce::XmlElement& document, const Format& format)
{
    std::string out;
    if (format.declaration)
    {
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        // On one line, a single space separates the declaration from the root.
        if (format.newLine == nullptr)
            out += ' ';
        else
            (out += format.newLine) += format.newLine;
    }
    // Indent -1 turns off line breaks and indentation throughout appendElement.
    KivXmlWriting::appendElement (out, document, format.newLine == nullptr ? -1 : 0, format.lineWrapLength,
                   format.newLine == nullptr ? "" : format.newLine);
    if (format.newLine != nullptr)
        out += format.newLine;
    return out;
}

std::string KivXmlWriter::write (const juce::XmlElement& document)
{
    return write (document, Format());
}

juce::String KivXmlWriter::clean (const juce::String& text)
{
    // When no character needs replacing, the string is returned as it is, without a copy.
    bool clear = true;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); ! KivXmlWriting::isCarried (c) && ! KivXmlWriting::isControl (c))
        {
            clear = false;
            break;
        }
    if (clear)
        return text;

    juce::String cleaned;
    cleaned.preallocateBytes (text.getNumBytesAsUTF8() + 4);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Control characters are kept, since the writer sends them out as references and the
        // reader turns them back into the same characters.
        cleaned += KivXmlWriting::isCarried (c) || KivXmlWriting::isControl (c) ? c : KivXmlWriting::replacement;
    }
    return cleaned;
}

size_t KivXmlWriter::readableBytes()
{
    return KivXmlReader::Limits().maxBytes;
}

juce::String KivXmlWriter::tooLargeMessage (const juce::String& what, size_t bytes)
{
    // For 1.5 MiB this reads "would take 1.5 MB, more than the 1 MB".
    return what + " would take " + juce::String ((double) bytes / (1 << 20), 1) + " MB, more than the "
         + juce::String ((double) readableBytes() / (1 << 20), 0)
         + " MB it can be read back from (a very long description or other text?), so it was not written.";
}

juce::Result KivXmlWriter::writeFile (const juce::File& target, const juce::XmlElement& document, const Format& format,
                                      bool waitForDisk)
{
    const auto bytes = write (document, format);
    // The limit is checked on the exact bytes before anything touches the disk.
    if (bytes.size() > readableBytes())
        return juce::Result::fail (tooLargeMessage ("\"" + target.getFileName() + "\"", bytes.size()));
    return KivDurableFile::write (target, bytes.data(), bytes.size(),
                                  waitForDisk ? KivDurableFile::Sync::waitForDisk : KivDurableFile::Sync::leaveToSystem);
}
