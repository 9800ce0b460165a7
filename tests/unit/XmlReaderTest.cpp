// The one reader of XML from outside: from every well-formed document the tree
// JUCE's reader built from it (so stored files load as before), from text that
// is not well-formed, declares a document type or passes a limit nothing, and
// no recursion on a host thread's small stack however deep the text nests.

#include "core/KivXmlReader.h"
#include "processor/KivCore.h"
#include "processor/KivPresetDocument.h"
#include "core/ChangePresetUtil.h"
#include "ScopedHome.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace
{
    // Default limits, from which the cases at and just past each limit are built; the one-argument
    // parse is expected to apply these same values.
    const KivXmlReader::Limits limits;

    std::unique_ptr<juce::XmlElement> read (const std::string& text)
    {
        return KivXmlReader::parse (text.data(), text.size());
    }

    // What JUCE 7's reader made of the same text, as the modules read it before.
    std::unique_ptr<juce::XmlElement> readAsJuceDid (const std::string& text)
    {
        return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    }

    std::string repeated (const std::string& unit, int times)
    {
        std::string text;
        // One reservation up front, since the deep-nesting cases repeat a unit 50000 times.
        text.reserve (unit.size() * (size_t) times);
        for (int i = 0; i < times; ++i)
            text += unit;
        return text;
    }

    // Runs `work` on a thread with a host worker's small stack.
    template <typename Work>
    void onSmallStack (Work&& work)
    {
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        // A 256 KiB stack: a reader that recursed once per level would overflow it and crash the
        // test binary rather than fail an expectation.
        pthread_attr_setstacksize (&attributes, 256 * 1024);
        pthread_t thread;
        // A captureless lambda converts to the plain function pointer pthread_create takes; work
        // is passed by address and stays alive because join waits for the thread.
        auto run = [] (void* w) -> void* { (*static_cast<Work*> (w))(); return nullptr; };
        ASSERT_EQ (pthread_create (&thread, &attributes, run, &work), 0);
        pthread_join (thread, nullptr);
        pthread_attr_destroy (&attributes);
    }
}

TEST (XmlReader, BuildsTheTreeJucesReaderBuiltFromWellFormedText)
{
    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        { "declaration, CRLF and indentation", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<kiv curprogram=\"0\" version=\"9\">\r\n"
                                              "  <programs>\r\n    <program Volume=\"0.25\"\r\n             Tune=\"0.5\"/>\r\n  </programs>\r\n</kiv>\r\n" },
        { "attributes in their order, either quote", "<kiv b=\"2\" a='1' c = \"x'y\" d='x\"y' e=\"a > b\"/>" },
        { "whitespace in values as written", "<kiv a=\"one\ttwo\r\nthree\nfour\rfive  six\"/>" },
        { "references in values", "<kiv a=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x4a;&#10;&#13;&#9;&#128512;\"/>" },
        { "control characters as JUCE writes them", "<kiv programname=\"&#1;&#2;&#27;&#31;&#x1f;&#0011;\"><a>&#1;x&#31;</a></kiv>" },
        { "text, comments in it, whitespace-only text", "<kiv>\r\n  <a/>\n  one<!-- c -->two &amp; &#1;three\r\n  <b/>  \n\t<!-- only -->\n</kiv>" },
        { "CDATA sections as text of their own", "<kiv>x<![CDATA[ <raw> &amp;\r\n ]]>y<![CDATA[]]><![CDATA[  ]]></kiv>" },
        { "characters beyond ASCII", "<kiv a=\"\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80\">\xc3\xa9t\xc3\xa9</kiv>" },
        { "another encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><kiv a=\"\xc3\xbc\"/>" },
        { "comments and instructions around the root", "<?xml version=\"1.0\"?>\n<!-- a --><?app x?>\n<kiv/>\n<!-- b -->\n" },
        { "a zero byte ends the text", std::string ("<kiv a=\"1\"/>\0<junk", 19) },
        { "settings as JUCE writes them", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"scale\" val=\"0.7\"/>\n"
                                         "  <VALUE name=\"Colors\">\n    <COLOURS a=\"ff000000\"/>\n  </VALUE>\n</PROPERTIES>\n" },
    };
    // Both readers must accept each case and build equivalent trees; isEquivalentTo with false
    // makes attribute order count, and on failure both trees are printed.
    for (const auto& c : cases)
    {
        const auto before = readAsJuceDid (c.text);
        const auto now = read (c.text);
        ASSERT_NE (before, nullptr) << c.what;
        ASSERT_NE (now, nullptr) << c.what;
        EXPECT_TRUE (now->isEquivalentTo (before.get(), false)) << c.what << "\n" << now->toString() << "\n" << before->toString();
    }
}

TEST (XmlReader, ReadsBackWhatOurWriterWrites)
{
    // Every ASCII character from 1 to 127, control characters included, then three beyond ASCII,
    // so each kind the writer escapes must come back decoded.
    juce::String every;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        every += juce::String::charToString (c);
    every += juce::String (juce::CharPointer_UTF8 ("\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80"));

    juce::XmlElement document ("kiv");
    document.setAttribute ("description", every);
    document.setAttribute ("tags", " one\ttwo\r\n ");
    auto* program = document.createNewChildElement ("programs")->createNewChildElement ("program");
    program->setAttribute ("programname", "\x01 Name \x1f");
    // Text keeps no carriage return: JUCE writes it as it is, and every reader takes it for a line end.
    program->addTextElement ("text " + every.removeCharacters ("\r"));

    // Written twice: in JUCE's default format, with header and line breaks, and as a single line
    // without header.
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine().withoutHeader() })
    {
        const auto text = document.toString (format).toStdString();
        const auto back = read (text);
        ASSERT_NE (back, nullptr) << text;
        // Compared with the document itself, attribute order included.
        EXPECT_TRUE (back->isEquivalentTo (&document, false)) << text;
    }
}

TEST (XmlReader, RefusesTextThatIsNotWellFormedOrPassesALimit)
{
    // Each attribute name appears once, so count is the number of different names in the document.
    const auto names = [] (int count)
    {
        std::string text = "<kiv>";
        for (int i = 0; i < count; ++i)
            text += "<a n" + std::to_string (i) + "=\"\"/>";
        return text + "</kiv>";
    };
    // One element with count distinct attributes, to test the per-element attribute limit.
    const auto attributes = [] (int count)
    {
        std::string text = "<kiv";
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"1\"";
        return text + "/>";
    };
    // "<kiv>" and "</kiv>" take 11 bytes, so bytes - 11 spaces make the text exactly bytes long;
    // bytes must be at least 11.
    const auto sized = [] (size_t bytes) { return "<kiv>" + std::string (bytes - 11, ' ') + "</kiv>"; };

    struct Case { const char* what; std::string text; bool read; };
    const Case cases[] = {
        // JUCE's reader took each of these.
        { "text after the root", "<kiv/>junk", false },
        { "a second root", "<kiv/><kiv/>", false },
        { "an attribute twice", "<kiv a=\"1\" a=\"2\"/>", false },
        { "'&' alone in text", "<kiv>a & b</kiv>", false },
        { "'&' alone in a value", "<kiv a=\"a & b\"/>", false },
        { "an entity in capitals", "<kiv a=\"&AMP;\"/>", false },
        { "'<' in a value", "<kiv a=\"<\"/>", false },
        { "the declaration after whitespace", "  <?xml version=\"1.0\"?><kiv/>", false },
        { "a reference to no character", "<kiv a=\"&#0;\"/>", false },
        { "a reference to a surrogate", "<kiv a=\"&#xD800;\"/>", false },
        { "a reference past the last character", "<kiv a=\"&#x110000;\"/>", false },
        { "an overlong '<'", "<kiv>\xc0\xbc" "a></kiv>", false },
        { "a lead byte without its continuation", "<kiv a=\"\xc3\"/>", false },
        { "unclosed elements", "<kiv><programs>", false },
        { "a document type", "<!DOCTYPE kiv><kiv/>", false },
        { "entity definitions", "<!DOCTYPE kiv [<!ENTITY a \"&#38;a;&#38;a;\"><!ENTITY b \"&a;&a;\">]><kiv x=\"&b;\"/>", false },
        { "an external entity", "<!DOCTYPE kiv [<!ENTITY e SYSTEM \"/etc/passwd\">]><kiv>&e;</kiv>", false },
        // The limits, and what stays within them.
        { "nested to the limit", repeated ("<a>", limits.maxDepth) + repeated ("</a>", limits.maxDepth), true },
        { "nested past the limit", repeated ("<a>", limits.maxDepth + 1) + repeated ("</a>", limits.maxDepth + 1), false },
        { "attributes up to the limit", attributes (limits.maxAttributes), true },
        { "attributes past the limit", attributes (limits.maxAttributes + 1), false },
        { "a value filling the document", "<kiv a=\"" + std::string (limits.maxBytes - 11, 'x') + "\"/>", true },
        { "names up to the limit", names (limits.maxAttributeNames), true },
        { "names past the limit", names (limits.maxAttributeNames + 1), false },
        { "a document at the limit", sized (limits.maxBytes), true },
        { "a document past the limit", sized (limits.maxBytes + 1), false },
        { "empty text", "", false },
    };
    // read yields null for refused text; each case states whether a tree must come back.
    for (const auto& c : cases)
        EXPECT_EQ (read (c.text) != nullptr, c.read) << c.what;

    // The limits are the caller's to set: the factory bank is larger than a file may be.
    KivXmlReader::Limits other;
    // 2 << 20 is 2097152 bytes, enough to take the text one byte past the default limit, while
    // values are held to 100 bytes.
    other.maxBytes = 2 << 20;
    other.maxAttributeBytes = 100;
    const auto large = sized (limits.maxBytes + 1);
    // The same text is refused under the default limits and accepted under the caller's own.
    EXPECT_EQ (KivXmlReader::parse (large.data(), large.size()), nullptr);
    EXPECT_NE (KivXmlReader::parse (large.data(), large.size(), other), nullptr);
    // 100 and 101 straddle the 100-byte value limit: the first parses, the second does not.
    for (const size_t bytes : { (size_t) 100, (size_t) 101 })
    {
        const auto value = "<kiv a=\"" + std::string (bytes, 'x') + "\"/>";
        EXPECT_EQ (KivXmlReader::parse (value.data(), value.size(), other) != nullptr, bytes <= other.maxAttributeBytes) << bytes;
    }
}

TEST (XmlReader, DeepOrHiddenNestingIsRefusedOnASmallStack)
{
    struct Form
    {
        const char* what;
        std::string head, level;
    };
    // Each level opens one element in JUCE's reader, whether a scan of tags sees it or not.
    const Form forms[] = {
        { "plain", "<kiv>", "<a>" },
        { "stray double quote", "<kiv><programs><program Volume=\"0.9\" \"", "<a>" },
        { "stray single quote", "<kiv><programs><program '", "<a x='1'>" },
        { "comment inside a start tag", "<kiv>", "<a <!--\"-->>" },
        { "gap and comment before the name", "<kiv>", "< <!--'-->a>" },
        { "overlong '<'", "<kiv>", "\xc0\xbc" "a>" },
        { "elements in an entity", "<kiv>&", "<a>" },
        { "quote skipped by a character reference", "<kiv><b x=\"&#x\" y=\"", "<a>" },
    };

    // Every parse here runs on the small stack, so per-level recursion in the reader would crash
    // the thread.
    onSmallStack ([&]
    {
        for (const auto& form : forms)
            for (const int levels : { limits.maxDepth + 1, 50000 })
            {
                // Every level is closed again; maxDepth + 1 is just past the limit, and 50000
                // levels go far enough to exhaust the small stack by recursion.
                const auto text = form.head + repeated (form.level, levels) + repeated ("</a>", levels) + "</kiv>";
                EXPECT_EQ (read (text), nullptr) << form.what << ", " << levels;
            }

        // At the limit, with comments between the tags, the whole tree is built.
        const auto deepest = "<kiv>" + repeated ("<a><!-- c -->", limits.maxDepth - 1) + repeated ("</a>", limits.maxDepth - 1) + "</kiv>";
        int depth = 0;
        const auto document = read (deepest);
        // kiv plus maxDepth - 1 levels of a give maxDepth elements along the first-child chain;
        // the comments are not elements and so are not counted.
        for (auto* e = document.get(); e != nullptr; e = e->getFirstChildElement())
            ++depth;
        EXPECT_EQ (depth, limits.maxDepth);
    });
}

// Every factory preset and test fixture loads through the processor to the
// same state as the same document read by JUCE's reader.
TEST (XmlReader, FactoryBankAndFixturesLoadAsBefore)
{
    ScopedHome home;
    KivCore core; // the first start installs the bank
    KivCore before;
    // The count pins the installed bank, so a bank that installed fewer files fails here instead
    // of quietly checking less.
    auto files = ChangePresetUtil::getAllPresets (core, true);
    ASSERT_EQ (files.size(), 710);
    for (const auto& name : { "golden.kivq5r", "roundtrip.kivq5r" })
        files.add (juce::File (KIV_TEST_DATA_DIR).getChildFile (name));

    for (const auto& file : files)
    {
        const auto text = file.loadFileAsString();
        // JUCE's reader must accept each file, the new reader must accept it too, and both trees
        // must match.
        const auto asJuceRead = juce::parseXML (text);
        ASSERT_NE (asJuceRead, nullptr) << file.getFullPathName();
        const auto now = read (text.toStdString());
        ASSERT_NE (now, nullptr) << file.getFullPathName();
        EXPECT_TRUE (now->isEquivalentTo (asJuceRead.get(), false)) << file.getFullPathName();

        // core loads the file by path, while before takes the tree JUCE built; both
        // current-program states must then serialize to the same text.
        core.loadPreset (file.getFullPathName());
        before.setStateInformationFromXml (asJuceRead.get(), file.getFileNameWithoutExtension());
        EXPECT_EQ (core.getCurrentProgramStateInformationAsXml ({}).toString(),
                   before.getCurrentProgramStateInformationAsXml ({}).toString()) << file.getFullPathName();
    }
}
