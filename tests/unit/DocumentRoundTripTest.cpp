// What the plug-in writes its own reader reads: any text a user types, a file
// name or a host hands in comes back from the state, a preset and the
// settings, as written or with what XML cannot carry replaced; a document
// that would be too large to read back is not written at all. A document
// that is refused changes nothing, and says why and where.

#include "processor/KivCore.h"
#include "core/ChangePresetUtil.h"
#include "core/KivProperties.h"
#include "core/KivXmlReader.h"
#include "core/KivXmlWriter.h"
#include "core/PresetFileReader.h"
#include "processor/KivOptionsMenuActions.h"
#include "ScopedHome.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    juce::String fromCodes (const std::vector<juce::juce_wchar>& codes)
    {
        std::vector<juce::juce_wchar> terminated (codes);
        terminated.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (terminated.data()));
    }

    // Texts drawn from every kind of code point a name or a typed text can
    // hold, XML's forbidden ones included.
    juce::String randomText (std::mt19937& random, size_t length)
    {
        const std::vector<std::pair<juce::juce_wchar, juce::juce_wchar>> ranges = {
            { 0x20, 0x7e },        // ASCII
            { '&', '&' }, { '<', '<' }, { '>', '>' }, { '"', '"' }, { '\'', '\'' },
            { 1, 0x1f },           // controls, tab and line ends
            { 0x7f, 0x9f },
            { 0xa0, 0xd7ff },
            { 0xd800, 0xdfff },    // surrogates: no character at all
            { 0xe000, 0xfffd },
            { 0xfdd0, 0xfdef },    // noncharacters XML allows
            { 0xfffe, 0xffff },    // noncharacters XML forbids
            { 0x10000, 0x10ffff },
        };
        std::vector<juce::juce_wchar> codes;
        for (size_t i = 0; i < length; ++i)
        {
            const auto& [low, high] = ranges[random() % ranges.size()];
            codes.push_back (low + (juce::juce_wchar) (random() % (juce::uint32) (high - low + 1)));
        }
        return fromCodes (codes);
    }

    std::unique_ptr<juce::XmlElement> readBack (const std::string& bytes)
    {
        return KivXmlReader::parse (bytes.data(), bytes.size());
    }

    juce::String repeated (const juce::String& unit, int times)
    {
        std::string bytes;
        const std::string one (unit.toRawUTF8());
        bytes.reserve (one.size() * (size_t) times);
        for (int i = 0; i < times; ++i)
            bytes += one;
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    struct Document : testing::Test
    {
        ScopedHome home;
        bool startsFromDefaults = home.keepFactoryBankOut();
        KivCore core;
        Params& params = core.getParams();
        const juce::File presets { core.getDefaultPresetDirectory() };

        juce::MemoryBlock state()
        {
            juce::MemoryBlock block;
            core.getStateInformation (block);
            return block;
        }

        void setDescription (const juce::String& text)
        {
            const juce::ScopedLock lock (params.recordLock);
            params.presetData.description = text;
        }

        juce::String description (KivCore& of)
        {
            const juce::ScopedLock lock (of.getParams().recordLock);
            return of.getParams().presetData.description;
        }
    };
}

TEST (XmlWriter, AnyTextComesBackAsWrittenOrWithWhatXmlCannotCarryReplaced)
{
    std::mt19937 random (20261216);
    const KivXmlWriter::Format formats[] = { {}, { true, nullptr, 60 }, { false, "\n", 10 } };
    for (int round = 0; round < 400; ++round)
    {
        const auto text = randomText (random, 1 + random() % 80);
        const auto name = randomText (random, 1 + random() % 12);

        juce::XmlElement root ("kiv");
        root.setAttribute ("description", text);
        auto* program = root.createNewChildElement ("programs")->createNewChildElement ("program");
        program->setAttribute ("programname", name);
        auto* value = root.createNewChildElement ("VALUE");
        value->addTextElement (text);
        value->createNewChildElement ("x");

        for (const auto& format : formats)
        {
            const auto bytes = KivXmlWriter::write (root, format);
            const auto back = readBack (bytes);
            ASSERT_NE (back, nullptr) << "round " << round << ": " << bytes;
            EXPECT_EQ (back->getStringAttribute ("description"), KivXmlWriter::clean (text)) << round;
            EXPECT_EQ (back->getChildByName ("programs")->getChildByName ("program")->getStringAttribute ("programname"),
                       KivXmlWriter::clean (name)) << round;
            // Text made of blanks alone is no text to the reader.
            if (text.containsNonWhitespaceChars())
            {
                EXPECT_EQ (back->getChildByName ("VALUE")->getFirstChildElement()->getText(), KivXmlWriter::clean (text)) << round;
            }
        }
    }

    // What XML cannot carry, and nothing else, is replaced.
    const auto forbidden = fromCodes ({ 'a', 0xfffe, 'b', 0xffff, 0xd800, 0xdfff, 0x110000, 'c' });
    EXPECT_EQ (KivXmlWriter::clean (forbidden), fromCodes ({ 'a', 0xfffd, 'b', 0xfffd, 0xfffd, 0xfffd, 0xfffd, 'c' }));
    const auto carried = fromCodes ({ 1, '\t', 0x1f, 0xe9, 0xfdd0, 0xfffd, 0x1fffe, 0x10fffd });
    EXPECT_EQ (KivXmlWriter::clean (carried), carried);
}

TEST (XmlWriter, TextPastAsciiTakesItsOwnBytesNotReferences)
{
    juce::XmlElement root ("kiv");
    const auto text = repeated (juce::String::charToString (0xe9), 1000);
    root.setAttribute ("description", text);
    const auto bytes = KivXmlWriter::write (root);
    EXPECT_LT (bytes.size(), (size_t) text.getNumBytesAsUTF8() + 100);
    EXPECT_EQ (bytes.find ("&#"), std::string::npos);
}

// A preset file whose name holds U+FFFF (valid UTF-8, no XML character)
// loaded by program change: its name becomes the program name, and the
// state the host then stores must reopen with the sound.
TEST_F (Document, FileNamesXmlCannotCarryStillGiveAStateThatReopens)
{
    for (const auto code : { (juce::juce_wchar) 0xffff, (juce::juce_wchar) 0xfffe, (juce::juce_wchar) 0x1 })
    {
        const auto name = "Lead " + juce::String::charToString (code) + " Pad";
        const auto file = presets.getChildFile ("Tests").getChildFile (name + ".kivq5r");
        ASSERT_TRUE (file.replaceWithText ("<kiv><programs><program Volume=\"0.25\"/></programs></kiv>"));
        ChangePresetUtil::selectPresetByNumber (0, 0, core);
        ASSERT_EQ (params.getProgramFullPath(), file.getFullPathName());

        KivCore reopened;
        const auto saved = state();
        ASSERT_TRUE (reopened.applyStateInformation (saved.getData(), (int) saved.getSize())) << (int) code;
        EXPECT_EQ (reopened.getParams().getValue (paramVolume), 0.25f);
        EXPECT_EQ (reopened.getParams().getProgramName(), KivXmlWriter::clean (name));

        // And saved as a preset under that name, it loads again.
        const auto copy = presets.getChildFile ("Copy " + name + ".kivq5r");
        ASSERT_TRUE (core.savePreset (copy.getFullPathName()));
        reopened.loadPreset (copy.getFullPathName());
        EXPECT_EQ (reopened.getParams().getProgramFullPath(), copy.getFullPathName());
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (copy.deleteFile());
    }
}

// 203,000 é are 406 KB of UTF-8; as references they were 1.2 MB, past the
// reader's 1 MB, and the state was refused on reload.
TEST_F (Document, LongTextsBeyondAsciiKeepTheirSize)
{
    const auto text = repeated (juce::String::charToString (0xe9), 203000);
    setDescription (text);
    const auto saved = state();
    EXPECT_LT (saved.getSize(), (size_t) 450000);

    KivCore reopened;
    ASSERT_TRUE (reopened.applyStateInformation (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (description (reopened), text);

    const auto file = presets.getChildFile ("Long.kivq5r");
    ASSERT_TRUE (core.savePreset (file.getFullPathName()));
    EXPECT_LT (file.getSize(), (juce::int64) 450000);
    reopened.loadPreset (file.getFullPathName());
    EXPECT_EQ (reopened.getParams().getProgramFullPath(), file.getFullPathName());
    EXPECT_EQ (description (reopened), text);
}

// A quote is six bytes written: 400,000 of them would make a document the
// reader refuses. Nothing such is handed out; the old file stays, and the
// user is told.
TEST_F (Document, ADocumentTooLargeToReadBackIsNotWritten)
{
    const auto file = presets.getChildFile ("Kept.kivq5r");
    ASSERT_TRUE (core.savePreset (file.getFullPathName()));
    const auto before = file.loadFileAsString();
    while (core.getProperties().takeProblem().isNotEmpty()) {}

    setDescription (repeated ("\"", 400000));
    EXPECT_TRUE (state().isEmpty());
    EXPECT_TRUE (core.getProperties().takeProblem().contains ("MB"));

    EXPECT_FALSE (core.savePreset (file.getFullPathName()));
    EXPECT_TRUE (core.getLastSaveError().contains ("MB")) << core.getLastSaveError();
    EXPECT_EQ (file.loadFileAsString(), before);

    KivOptionsMenuActions actions (core);
    EXPECT_TRUE (actions.setAsDefaultPreset().failed());
    EXPECT_FALSE (presets.getChildFile ("default.kivq5r").exists());

    // Just below the limit it is written and reads back.
    setDescription (repeated ("\"", 170000));
    const auto saved = state();
    ASSERT_FALSE (saved.isEmpty());
    KivCore reopened;
    EXPECT_TRUE (reopened.applyStateInformation (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (description (reopened).length(), 170000);
}

// A remembered folder whose name XML cannot carry: the settings file stays
// one the next start reads, with every other setting in it.
TEST (SettingsDocument, ValuesXmlCannotCarryLeaveTheFileReadable)
{
    ScopedHome home;
    home.keepFactoryBankOut();
    const auto odd = "/no such folder " + juce::String::charToString (0xffff) + " & \"<x>\" " + juce::String::charToString (0xe9);
    {
        KivProperties properties;
        properties.setProperty ("Colors", "kept");
        properties.setProperty ("PreviousSampleSavePathKey", odd);
    }
    {
        KivProperties properties;
        EXPECT_EQ (properties.getProperty ("Colors", {}), "kept");
        EXPECT_EQ (properties.getProperty ("PreviousSampleSavePathKey", {}), KivXmlWriter::clean (odd));
    }
    EXPECT_FALSE (home.settingsFile().getSiblingFile ("KIV-Q5R.invalid").exists());
}

// The number of values is bounded as the bytes are: a file with more than
// the plug-in ever keeps is set aside whole, as an oversized one is; one
// within the bound is read whole and merged on save.
TEST (SettingsDocument, ValuesAreBoundedAndReadWhole)
{
    const auto writeValues = [] (const juce::File& file, int count)
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");
        text.preallocateBytes ((size_t) count * 40);
        for (int i = 0; i < count; ++i)
            text << "  <VALUE name=\"key" << i << "\" val=\"" << i << "\"/>\n";
        text << "  <VALUE name=\"specialPresetsDirectory\" val=\"~\"/>\n</PROPERTIES>\n";
        file.getParentDirectory().createDirectory();
        return file.replaceWithText (text);
    };

    {
        ScopedHome home;
        home.keepFactoryBankOut();
        ASSERT_TRUE (writeValues (home.settingsFile(), 1000));
        KivProperties properties;
        EXPECT_EQ (properties.getProperty ("KEY999", {}), "999");
        properties.setProperty ("key0", "changed");
        KivProperties next;
        EXPECT_EQ (next.getProperty ("key0", {}), "changed");
        EXPECT_EQ (next.getProperty ("key998", {}), "998");
    }
    {
        ScopedHome home;
        home.keepFactoryBankOut();
        ASSERT_TRUE (writeValues (home.settingsFile(), 10000));
        KivProperties properties;
        EXPECT_EQ (properties.getProperty ("key5", "none"), "none");
        EXPECT_TRUE (home.settingsFile().getSiblingFile ("KIV-Q5R.invalid").existsAsFile());
    }
}

// False means unchanged: a document without a program (no "programs", or an
// empty one) is refused before anything of the instance moves, whether a
// host hands it over or a preset file holds it.
TEST_F (Document, ADocumentWithoutAProgramChangesNothing)
{
    {
        const juce::ScopedLock lock (params.recordLock);
        params.presetData.author = "Before";
    }
    params.setProgramName ("Current");
    params.setProgramFullPath ("/p/current.kivq5r");
    params.treeState->state.setProperty ("undoable", 1, &params.undoManager);
    const auto before = state();

    const char* const documents[] = {
        "<kiv author=\"Thief\" description=\"d\"/>",
        "<kiv author=\"Thief\" description=\"d\"><programs/></kiv>",
        "<kiv author=\"Thief\"><programs>  text  </programs></kiv>",
        "<notkiv author=\"Thief\"><programs><program Volume=\"0.1\"/></programs></notkiv>",
        "<kiv author=\"Thief\"><programs>",
    };
    for (const auto* text : documents)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) std::strlen (text));
        out.write (text, std::strlen (text));
        out.writeByte (0);
        out.flush();
        EXPECT_FALSE (core.applyStateInformation (block.getData(), (int) block.getSize())) << text;

        const auto file = presets.getChildFile ("Tests/Shape.kivq5r");
        ASSERT_TRUE (file.replaceWithText (text));
        core.loadPreset (file.getFullPathName());
        ChangePresetUtil::selectPresetByNumber (0, 0, core);
        ChangePresetUtil::nextPreset (core, true, 1);

        EXPECT_TRUE (state() == before) << text;
        EXPECT_EQ (params.getProgramFullPath(), "/p/current.kivq5r") << text;
        EXPECT_EQ (core.getProgramRecord().author, "Before") << text;
        EXPECT_TRUE (params.undoManager.canUndo()) << text;
        EXPECT_TRUE (PresetFileReader::describeUnreadable (file).isNotEmpty()) << text;
    }
}

// A refused preset says what the reader found and where, so that a file
// edited by hand can be mended.
TEST (RefusedPreset, TheNoticeGivesTheReadersReasonAndPlace)
{
    ScopedHome home;
    const auto folder = home.folder;
    const std::string whole = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<kiv curprogram=\"0\" version=\"9\"\r\n"
                              "     description=\"Salt & pepper\">\r\n  <programs>\r\n    <program Volume=\"0.5\"/>\r\n"
                              "  </programs>\r\n</kiv>\r\n";
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<a>";
    struct Case { const char* what; std::string text; const char* expected; };
    const Case cases[] = {
        { "a bare ampersand", whole, "line 4, column 25" },
        { "cut in half", "<kiv><programs><program Volume=\"0.5\"/>", "line 1, column 39" },
        { "text after the root", "<kiv><programs><program/></programs></kiv>\nmore", "line 2, column 1" },
        { "plain text", "just some words", "line 1, column 1" },
        { "nested too deep", deep, "nest more than 64" },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("Hand made.kivq5r");
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
        const auto notice = PresetFileReader::describeUnreadable (file);
        EXPECT_TRUE (notice.startsWith ("\"Hand made.kivq5r\" is no preset this plug-in can read (")) << c.what << ": " << notice;
        EXPECT_TRUE (notice.contains (c.expected)) << c.what << ": " << notice;
    }

    juce::String problem;
    EXPECT_EQ (KivXmlReader::parse (whole.data(), whole.size(), {}, problem), nullptr);
    EXPECT_EQ (problem, "line 4, column 25: not well-formed (invalid token)");
}
