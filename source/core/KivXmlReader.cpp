/*
 * Turns XML text from outside into a juce::XmlElement tree using expat. parse() checks the size
 * and refuses empty text. It then makes a same-length copy in which each control-character
 * reference is rewritten so that expat accepts it, and hands that copy to a TreeBuilder.
 * TreeBuilder's static handlers get expat's events in document order: they gather text and keep a
 * stack of open elements, whose children wait in vectors until the element closes. Attribute
 * values and character references are read again from the original bytes at expat's current byte
 * index, which works because the copy keeps every byte offset of the original. The first limit
 * passed, or any document type or entity declaration, stops expat and fixes the problem message.
 */
#include "core/KivXmlReader.h"

#include <expat.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
    // Only XML's four whitespace bytes, used to walk a start tag as written.
    bool isXmlSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    /** A character reference "&#N;" or "&#xN;" at `p`: its code (capped past
        the last code point, so that no number overflows) and where its digits
        and the reference end. False when `p` starts none. */
    bool readCharacterReference (const char* p, const char* end, juce::int64& code, const char*& digits, const char*& after) noexcept
    {
        // Four bytes is the shortest reference, such as "&#9;".
        if (end - p < 4 || p[0] != '&' || p[1] != '#')
            return false;
        // Only a lowercase 'x' marks hex: in "&#X41;" the 'X' fails as a decimal digit, so that
        // text is no reference here.
        const bool hex = p[2] == 'x';
        digits = p + (hex ? 3 : 2);
        code = 0;
        const char* q = digits;
        for (; q < end && *q != ';'; ++q)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *q)
                                   : (*q >= '0' && *q <= '9' ? *q - '0' : -1);
            if (value < 0)
                return false;
            // Once the code reaches 0x110000, each further digit leaves it there. For "&#65;" the
            // code goes 6, then 65.
            code = juce::jmin ((juce::int64) 0x110000, code * (hex ? 16 : 10) + value);
        }
        // A reference with no ';' before end, or one with no digits such as "&#;", is not taken.
        if (q == end || q == digits)
            return false;
        // after points just past the ';'.
        after = q + 1;
        return true;
    }

    // Characters JUCE's writer escapes as references and XML 1.0 forbids.
    bool isForbiddenControl (juce::int64 code) noexcept
    {
        // Tab, line feed and carriage return are XML characters and pass as they are; code 0 is
        // not counted.
        return code >= 1 && code < 32 && code != '\t' && code != '\n' && code != '\r';
    }

    void appendUtf8 (std::string& out, juce::int64 code)
    {
        // Zero-filled, so the bytes the writer puts here end in a terminator for the += below.
        char bytes[8] {};
        juce::CharPointer_UTF8 writer (bytes);
        writer.write ((juce::juce_wchar) code);
        out += bytes;
    }

    /** Decodes text as written (an attribute value, a reference in content)
        that expat has found well-formed, the way JUCE's reader decodes it:
        nothing folded, references to control characters taken as they are. */
    void appendDecoded (std::string& out, const char* p, const char* end)
    {
        while (p < end)
        {
            // Each run of bytes without '&' is copied in one append.
            const auto* amp = static_cast<const char*> (std::memchr (p, '&', (size_t) (end - p)));
            if (amp == nullptr)
            {
                out.append (p, end);
                return;
            }
            out.append (p, amp);

            juce::int64 code = 0;
            const char* digits = nullptr;
            const char* after = nullptr;
            // A numeric reference becomes its code point in UTF-8, control characters included:
            // "&#7;" gives the byte 7.
            if (readCharacterReference (amp, end, code, digits, after))
            {
                appendUtf8 (out, code);
                p = after;
                continue;
            }

            // A named reference's name runs from after '&' to the ';'.
            const auto* semicolon = static_cast<const char*> (std::memchr (amp, ';', (size_t) (end - amp)));
            if (semicolon == nullptr)
                semicolon = end;
            const std::string_view name (amp + 1, (size_t) (semicolon - amp - 1));
            // Without a document type only these five exist; expat refuses any other.
            out += name == "lt" ? '<' : name == "gt" ? '>' : name == "quot" ? '"' : name == "apos" ? '\'' : '&';
            p = semicolon + 1;
        }
    }

    // Serves one read: the parser is created in the constructor and freed in the destructor, and
    // read() runs it over the whole input in one call.
    class TreeBuilder
    {
    public:
        TreeBuilder (const char* textToRead, const KivXmlReader::Limits& limitsToKeep)
            : original (textToRead), limits (limitsToKeep), parser (XML_ParserCreate ("UTF-8"))
        {
            // The encoding given here overrides the document's declaration: outside
            // text is UTF-8 to every other reader of ours too.
            if (parser == nullptr)
                return;
            // Each static handler finds this object again through this pointer, via self().
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetCharacterDataHandler (parser, characters);
            XML_SetCdataSectionHandler (parser, startCdata, endCdata);
            // No document type: its entities are the only way text can grow as it is read.
            XML_SetStartDoctypeDeclHandler (parser, startDoctype);
            XML_SetEntityDeclHandler (parser, entityDeclaration);
            // startElement refuses before the stack can grow past maxDepth, so this single
            // reservation covers every push.
            open.reserve ((size_t) juce::jmax (0, limits.maxDepth));
        }

        ~TreeBuilder()
        {
            if (parser != nullptr)
                XML_ParserFree (parser);
        }

        // input is either the original or parse()'s same-length copy; the handlers still read the
        // written bytes from original.
        std::unique_ptr<juce::XmlElement> read (const char* input, size_t length)
        {
            if (parser == nullptr)
            {
                problem = "no memory to read it";
                return {};
            }
            // Once refuse() has stopped expat the parse cannot succeed, and the refusal's own
            // message is kept instead of expat's error string.
            if (XML_Parse (parser, input, (int) length, XML_TRUE) != XML_STATUS_OK || refused || ! open.empty())
            {
                if (! refused)
                    problem = place() + XML_ErrorString (XML_GetErrorCode (parser));
                return {};
            }
            // root was set by endElement when the outermost element closed.
            return std::move (root);
        }

        juce::String problem; // why read() gave no tree

    private:
        // An element still open: its children wait here and are attached only at its end tag.
        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        // The text the byte indexes point into; eventStart() and endCdata read it, so it must
        // outlive read().
        const char* original;
        const KivXmlReader::Limits limits;
        XML_Parser parser;
        std::vector<OpenElement> open;
        std::unique_ptr<juce::XmlElement> root;
        // One Identifier per distinct attribute name, so a repeated name is built only once; its
        // size is what maxAttributeNames caps.
        std::unordered_map<std::string, juce::Identifier> names;
        // text gathers character data since the last tag or CDATA section; value is scratch space
        // for one decoded attribute.
        std::string text, value;
        bool inCdata = false;
        // Byte offset of the current CDATA section's first content byte.
        XML_Index cdataStart = 0;
        bool refused = false;

        static TreeBuilder& self (void* data) { return *static_cast<TreeBuilder*> (data); }

        // Only the first reason is kept; XML_FALSE makes the stop final, so no further events
        // arrive.
        void refuse (const juce::String& why)
        {
            if (! refused)
                problem = place() + why;
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        // Lines and columns as an editor counts them, from 1.
        juce::String place() const
        {
            return "line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser)) + ", column "
                 + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser) + 1) + ": ";
        }

        // The start tag as written.
        const char* eventStart() const { return original + XML_GetCurrentByteIndex (parser); }
        int eventLength() const { return XML_GetCurrentByteCount (parser); }

        // Text between two tags is one text element, comments inside it left
        // out, and none when it is only whitespace.
        void endText()
        {
            // Called before every tag and CDATA section, so text lands before the sibling that
            // follows it.
            if (text.empty())
                return;
            auto content = juce::String::fromUTF8 (text.data(), (int) text.size());
            text.clear();
            // For example, "\n  " between two tags gives no child.
            if (content.containsNonWhitespaceChars())
                addChild (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (content)));
        }

        void addChild (std::unique_ptr<juce::XmlElement> child)
        {
            if (open.empty())
                return; // text outside the root: only whitespace, or expat refuses it
            open.back().children.push_back (std::move (child));
        }

        const juce::Identifier* attributeName (const char* start, const char* end)
        {
            std::string name (start, end);
            if (const auto known = names.find (name); known != names.end())
                return &known->second;
            // A name already seen always succeeds; only a new name past the cap gives null.
            if ((int) names.size() >= limits.maxAttributeNames)
                return nullptr;
            const auto identifier = juce::Identifier (juce::String::fromUTF8 (start, (int) (end - start)));
            return &names.emplace (std::move (name), identifier).first->second;
        }

        // Reads the start tag's bytes instead of expat's values, because expat folds tabs and line
        // breaks in attribute values to spaces. expat has already checked the tag, so names, '='
        // and quotes lie where this scan expects them.
        bool readAttributes (juce::XmlElement& element, int count)
        {
            const auto length = eventLength();
            // With no bytes of the tag available, this succeeds only when there is nothing to
            // read.
            if (length <= 0)
                return count == 0;
            // Skips the '<'; the loop below then skips the tag name.
            const char* p = eventStart() + 1;
            const char* const end = eventStart() + length;

            while (p < end && ! isXmlSpace (*p) && *p != '/' && *p != '>')
                ++p;
            for (int i = 0; i < count; ++i)
            {
                while (p < end && isXmlSpace (*p))
                    ++p;
                const char* nameStart = p;
                while (p < end && ! isXmlSpace (*p) && *p != '=')
                    ++p;
                const char* nameEnd = p;
                while (p < end && (isXmlSpace (*p) || *p == '='))
                    ++p;
                if (p >= end)
                    return false;
                // Either ' or " opens the value, and only the same character closes it, so in
                // title='a "b"' the value ends at the second '.
                const char quote = *p++;
                const auto* close = static_cast<const char*> (std::memchr (p, quote, (size_t) (end - p)));
                // The limit applies to the value as written, before its references are decoded.
                if (close == nullptr || (size_t) (close - p) > limits.maxAttributeBytes)
                    return false;

                const auto* name = attributeName (nameStart, nameEnd);
                if (name == nullptr)
                    return false;
                value.clear();
                appendDecoded (value, p, close);
                // Attributes are set in the order they are written.
                element.setAttribute (*name, juce::String::fromUTF8 (value.data(), (int) value.size()));
                p = close + 1;
            }
            return true;
        }

        static void XMLCALL startElement (void* data, const XML_Char* name, const XML_Char** attributes)
        {
            auto& b = self (data);
            if (b.refused)
                return;
            b.endText();

            int count = 0;
            // expat passes name/value pairs ending in a null name, so count is half the entries.
            while (attributes[2 * count] != nullptr)
                ++count;
            // With maxDepth 64 and 64 elements open, the 65th start tag is refused.
            if ((int) b.open.size() >= b.limits.maxDepth)
                return b.refuse ("elements nest more than " + juce::String (b.limits.maxDepth) + " deep");
            if (count > b.limits.maxAttributes)
                return b.refuse ("an element has more than " + juce::String (b.limits.maxAttributes) + " attributes");

            auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
            // One message covers both ways readAttributes can fail.
            if (! b.readAttributes (*element, count))
                return b.refuse ("an attribute is longer than " + juce::String ((juce::int64) b.limits.maxAttributeBytes)
                                 + " bytes, or the document uses more than " + juce::String (b.limits.maxAttributeNames)
                                 + " attribute names");
            b.open.push_back ({ std::move (element), {} });
        }

        static void XMLCALL endElement (void* data, const XML_Char*)
        {
            auto& b = self (data);
            if (b.refused || b.open.empty())
                return;
            b.endText();

            // Moved out before pop_back, so the element and its children outlive their slot in the
            // vector.
            auto done = std::move (b.open.back());
            b.open.pop_back();
            // Prepending from the last keeps the order and never walks the list.
            for (auto child = done.children.rbegin(); child != done.children.rend(); ++child)
                done.element->prependChildElement (child->release());

            // An end tag that empties the stack closes the outermost element.
            if (b.open.empty())
                b.root = std::move (done.element);
            else
                b.open.back().children.push_back (std::move (done.element));
        }

        static void XMLCALL characters (void* data, const XML_Char* s, int length)
        {
            auto& b = self (data);
            // A CDATA section's content is taken whole from the original at its end instead.
            if (b.refused || b.inCdata)
                return;

            // A character reference is read from the text as written: expat was
            // handed one to a character it allows in its place (see parse()).
            const auto* written = b.eventStart();
            const auto writtenLength = b.eventLength();
            // The copy may hold "&#09;" where the original holds "&#27;"; at the same offset the
            // original decodes to 27.
            if (writtenLength > 2 && written[0] == '&' && written[1] == '#')
                appendDecoded (b.text, written, written + writtenLength);
            else
                b.text.append (s, (size_t) length);
        }

        static void XMLCALL startCdata (void* data)
        {
            auto& b = self (data);
            if (b.refused)
                return;
            b.endText();
            b.inCdata = true;
            b.cdataStart = XML_GetCurrentByteIndex (b.parser) + 9; // past "<![CDATA["
        }

        static void XMLCALL endCdata (void* data)
        {
            auto& b = self (data);
            if (b.refused)
                return;
            b.inCdata = false;
            // As written: JUCE keeps the section's line ends.
            const auto end = XML_GetCurrentByteIndex (b.parser);
            // The section's text runs from after "<![CDATA[" to the current event's byte index;
            // jmax keeps a negative span at zero.
            const auto* start = b.original + b.cdataStart;
            b.addChild (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (
                juce::String::fromUTF8 (start, (int) juce::jmax ((XML_Index) 0, end - b.cdataStart)))));
        }

        static void XMLCALL startDoctype (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            // Any document type is refused, even one that declares no entities.
            self (data).refuse ("a document type is declared, which no document of ours has");
        }

        static void XMLCALL entityDeclaration (void* data, const XML_Char*, int, const XML_Char*, int,
                                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            self (data).refuse ("an entity is declared, which no document of ours has");
        }
    };
}

std::unique_ptr<juce::XmlElement> KivXmlReader::parse (const char* text, size_t length, const Limits& limits)
{
    // For callers that do not want the reason.
    juce::String ignored;
    return parse (text, length, limits, ignored);
}

std::unique_ptr<juce::XmlElement> KivXmlReader::parse (const char* text, size_t length, const Limits& limits,
                                                       juce::String& problem)
{
    problem.clear();
    // Checked against the length as given, before any cut at a zero byte.
    if (length > limits.maxBytes)
    {
        problem = "it is larger than " + juce::String ((juce::int64) limits.maxBytes) + " bytes";
        return {};
    }
    if (text != nullptr)
        if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
            length = (size_t) (zero - text);
    if (text == nullptr || length == 0)
    {
        problem = "it is empty";
        return {};
    }

    // JUCE's writer escapes control characters as references, which XML 1.0
    // forbids. Expat gets a copy where each names a tab instead, written in
    // as many digits; the tree takes the reference from the original.
    std::string allowed;
    const char* const end = text + length;
    for (const char* p = text; (p = static_cast<const char*> (std::memchr (p, '&', (size_t) (end - p)))) != nullptr;)
    {
        juce::int64 code = 0;
        const char* digits = nullptr;
        const char* after = nullptr;
        if (! readCharacterReference (p, end, code, digits, after))
        {
            ++p;
            continue;
        }
        if (isForbiddenControl (code))
        {
            // Copied only on first need; text with no such reference reaches expat as it is.
            if (allowed.empty())
                allowed.assign (text, length);
            // At the same offset in the copy, since the copy keeps every byte position.
            auto* copy = allowed.data() + (digits - text);
            // For "&#27;" the two digits become "09", giving "&#09;"; "&#x1B;" becomes "&#x09;", a
            // tab in either base.
            std::memset (copy, '0', (size_t) (after - 1 - digits));
            copy[after - 2 - digits] = '9';
        }
        p = after;
    }

    // Given the original, so the handlers see the references as written whichever text expat
    // reads.
    TreeBuilder builder (text, limits);
    auto root = builder.read (allowed.empty() ? text : allowed.data(), length);
    if (root == nullptr)
        problem = builder.problem;
    return root;
}

std::unique_ptr<juce::XmlElement> KivXmlReader::parse (const char* text, size_t length)
{
    return parse (text, length, Limits());
}

std::unique_ptr<juce::XmlElement> KivXmlReader::parse (const juce::String& text)
{
    // Its bytes up to the terminator.
    const auto* raw = text.toRawUTF8();
    return parse (raw, std::strlen (raw));
}
