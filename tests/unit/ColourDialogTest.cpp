// The colour-scheme dialog on its own: the scheme text, the built-in schemes,
// what reaches the editor (a recording colour target), the "Colors" setting
// and colour-scheme files, including text and files that must change nothing.

#include "ScopedHome.h"
#include "ui/browser/KivColourDialog.h"
#include "core/KivPropertiesBase.h"
#include "ui/browser/IColourChanged.h"
#include "ui/kit/KivButton.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    // Keeps every colour array passed to `updateColours`, so tests can count deliveries and
    // compare each one.
    struct RecordingColourTarget : public IColourChanged
    {
        void updateColours (juce::Array<juce::Colour> colours) override { received.add (colours); }
        juce::Array<juce::Array<juce::Colour>> received;
    };

    // The 17-entry form that `getActualColoursAsString` gives for the default scheme: lower-case
    // hex, each entry ending in ";", and entry 14 with no leading zeros.
    const juce::String defaultText = "ff191919;ffcccccc;ffb18100;ff772815;ff772815;ff1e6985;ff00795f;ffb18100;ff772815;"
                                     "ff772815;ff1e6985;ffb18100;ff00795f;ff1e6985;1454545;ff181818;ffaaffff;";

    struct ColourDialogFixture
    {
        // A non-empty `stored` value is written under "Colors" through a throwaway settings object
        // before the one the dialog reads is made, so the dialog finds it as a saved setting.
        explicit ColourDialogFixture (const juce::String& stored = {})
        {
            home.keepFactoryBankOut();
            if (stored.isNotEmpty())
                KivPropertiesBase().setProperty ("Colors", stored);
            settings = std::make_unique<KivPropertiesBase>();
            parent.setSize (1610, 898);
            dialog = std::make_unique<KivColourDialog> (*settings, parent, target);
            dialog->setBounds (585, 219, 440, 460);
            // Delivers the text notification from construction before any test looks at the
            // target.
            settle();
        }

        // The text's change notification arrives through the message queue.
        void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

        // Finds a child by its component ID and throws if none has it. The cast assumes the child
        // is a KivButton.
        KivButton& button (const juce::String& id)
        {
            for (auto* c : dialog->getChildren())
                if (c->getComponentID() == id)
                    return *dynamic_cast<KivButton*> (c);
            throw std::runtime_error ("no button " + id.toStdString());
        }

        // A momentary button's press and release, as its mouse handlers do them.
        void press (const juce::String& id)
        {
            // Switching the toggle on and then off, each with a notification, plays the part of
            // one click.
            button (id).setToggleState (true, juce::sendNotification);
            button (id).setToggleState (false, juce::sendNotification);
            settle();
        }

        void type (const juce::String& text)
        {
            // `true` makes the editor send its change notification, and `settle` then delivers it.
            dialog->getColourText().setText (text, true);
            settle();
        }

        juce::String stored() { return settings->getProperty ("Colors", "<none>"); }

        // Members are destroyed in reverse order, so the dialog, which holds references to the
        // settings, the parent and the target, goes before them, and `home` goes last.
        ScopedHome home;
        std::unique_ptr<KivPropertiesBase> settings;
        juce::Component parent;
        RecordingColourTarget target;
        std::unique_ptr<KivColourDialog> dialog;
    };
}

TEST (ColourDialog, FirstRunAppliesTheDefaultSchemeAndShowsItAsUpperCaseLines)
{
    ColourDialogFixture f;
    EXPECT_EQ (f.dialog->getColours(), KivColourDialog::DefaultColours);
    EXPECT_EQ (f.dialog->getActualColoursAsString(), defaultText);

    // At construction and again from the text's notification.
    ASSERT_GE (f.target.received.size(), 2);
    for (const auto& scheme : f.target.received)
        EXPECT_EQ (scheme, KivColourDialog::DefaultColours);

    juce::StringArray lines;
    lines.addLines (f.dialog->getColourText().getText());
    lines.removeEmptyStrings();
    // One upper-case line per entry. Entry 14 stays "1454545", with no zeros padded in.
    ASSERT_EQ (lines.size(), 17);
    EXPECT_EQ (lines[0], "FF191919");
    EXPECT_EQ (lines[14], "1454545");
    // Each line ends in a line break (JUCE's editor keeps "\r\n" as "\n").
    EXPECT_TRUE (f.dialog->getColourText().getText().endsWith ("FFAAFFFF\n"));
}

TEST (ColourDialog, BuiltInSchemesReachTheEditorThroughTheText)
{
    ColourDialogFixture f;
    const std::pair<const char*, const juce::Array<juce::Colour>*> schemes[] = {
        { "colourDark", &KivColourDialog::DarkColours },         { "colourLight", &KivColourDialog::LightGrayColours },
        { "colourContrast", &KivColourDialog::ContrastColours }, { "colourDefault", &KivColourDialog::DefaultColours },
    };
    for (const auto& [id, scheme] : schemes)
    {
        SCOPED_TRACE (id);
        f.target.received.clear();
        // Each built-in button must reach the target only through the text, and every delivery
        // must equal the chosen table.
        f.press (id);
        EXPECT_EQ (f.dialog->getColours(), *scheme);
        ASSERT_FALSE (f.target.received.isEmpty());
        for (const auto& received : f.target.received)
            EXPECT_EQ (received, *scheme);
    }

    // Spot checks of the tables against their text form.
    EXPECT_EQ (KivColourDialog::LightGrayColours[0], juce::Colour (0xff888888));
    EXPECT_EQ (KivColourDialog::ContrastColours[14], juce::Colour (0x00000000));
    EXPECT_EQ (KivColourDialog::DarkColours[16], juce::Colour (0xff33ffff));
}

TEST (ColourDialog, TextFormsThatReadAsTheScheme)
{
    juce::StringArray upperLines;
    upperLines.addTokens (defaultText.toUpperCase(), ";", {});
    upperLines.removeEmptyStrings();

    const juce::String cases[] = {
        defaultText,
        defaultText.toUpperCase(),
        defaultText.replace (";", ";\r\n"),                         // a file with one entry per line
        upperLines.joinIntoString ("\r\n") + "\r\n",                // the dialog's own text, lines as entries
        "0x" + defaultText.replace (";", ";0x").dropLastCharacters (2),
        defaultText.replace ("ff", "ff ").replace (";", " ; "),     // spaces anywhere
        "#" + defaultText.replace (";", ";#").dropLastCharacters (1),
        defaultText.replace ("1454545", "01454545") + ";;",        // leading zero, blank entries
    };
    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.toStdString());
        juce::Array<juce::Colour> parsed;
        // Forms without ";" are taken one line per entry, so each "\n" becomes ";" and the "\r"
        // before it must be skipped by the parser.
        const auto toParse = text.contains (";") ? text : text.replace ("\n", ";");
        ASSERT_TRUE (KivColourDialog::parseColours (toParse, parsed));
        EXPECT_EQ (parsed, KivColourDialog::DefaultColours);
    }
}

TEST (ColourDialog, TextThatDoesNotParseLeavesTheCurrentSchemeUnchanged)
{
    juce::StringArray entries;
    entries.addTokens (defaultText, ";", {});
    entries.removeEmptyStrings();
    const auto withEntry = [&] (int index, const juce::String& entry)
    {
        auto copy = entries;
        copy.set (index, entry);
        return copy.joinIntoString (";") + ";";
    };

    // Every text here must fail to parse: empty or blank text, 16 or 18 entries, a bad digit, nine
    // digits, a bare prefix, a word, a minus sign, non-ASCII, and the "/" cases.
    const juce::String badTexts[] = {
        {},
        "   \r\n  ",
        defaultText.fromFirstOccurrenceOf (";", false, false),          // 16 entries
        defaultText + "ff000000;",                                      // 18 entries
        withEntry (3, "ff77281g"),                                      // not a hex digit
        withEntry (3, "fff772815"),                                     // nine digits
        withEntry (3, "0x"),                                            // prefix only
        withEntry (3, "red"),
        withEntry (3, "ff-772815"),
        withEntry (3, "/ff772815"),                                     // an unclosed quote swallows the rest
        withEntry (3, juce::String::fromUTF8 ("ff77\xc3\xa9" "2815")),   // a non-ASCII letter
        "/" + defaultText.replaceFirstOccurrenceOf ("ffcccccc;", "ffcccccc/;"), // a quoted ";" joins two entries
    };

    ColourDialogFixture f;
    f.press ("colourContrast");
    ASSERT_EQ (f.dialog->getColours(), KivColourDialog::ContrastColours);

    for (const auto& text : badTexts)
    {
        SCOPED_TRACE (text.toStdString());
        // The output array starts with one entry, and a failed parse must leave it at size 1.
        juce::Array<juce::Colour> parsed { juce::Colour (0xff123456) };
        EXPECT_FALSE (KivColourDialog::parseColours (text, parsed));
        EXPECT_EQ (parsed.size(), 1);

        EXPECT_FALSE (f.dialog->textToActualColours (text));
        EXPECT_EQ (f.dialog->getColours(), KivColourDialog::ContrastColours);

        // Typed into the dialog: the editor keeps the last valid scheme and
        // the text stays as typed.
        f.target.received.clear();
        f.type (text);
        EXPECT_TRUE (f.target.received.isEmpty());
        EXPECT_EQ (f.dialog->getColours(), KivColourDialog::ContrastColours);
        // The text stays as typed, apart from the editor storing "\r\n" as "\n".
        EXPECT_EQ (f.dialog->getColourText().getText(), text.replace ("\r\n", "\n"));
    }

    // Deleting one line and typing it again: applied once the 17th entry is back.
    f.press ("colourDark");
    const auto text = f.dialog->getColourText().getText();
    // The second line of the dark scheme, with its line break.
    const auto line = text.fromFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("\n", true, false);
    ASSERT_EQ (line, "FFBBBBBB\n");
    f.target.received.clear();
    // Without that line only 16 entries remain, so nothing is applied. Typing a new line brings
    // back 17 entries, and only entry 1 changes.
    f.type (text.replaceFirstOccurrenceOf (line, {}));
    EXPECT_EQ (f.dialog->getColours(), KivColourDialog::DarkColours);
    EXPECT_TRUE (f.target.received.isEmpty());
    f.type (text.replaceFirstOccurrenceOf (line, "ff123456\n"));
    ASSERT_FALSE (f.target.received.isEmpty());
    EXPECT_EQ (f.target.received.getLast()[1], juce::Colour (0xff123456));
    EXPECT_EQ (f.target.received.getLast()[2], KivColourDialog::DarkColours[2]);
}

TEST (ColourDialog, LongTextIsCutAtTheBoxAndRefusedByTheParser)
{
    // A stored value of 900 kB is no scheme: the default one stands.
    ColourDialogFixture f (juce::String::repeatedString ("ff123456;", 100000));
    EXPECT_EQ (f.dialog->getColours(), KivColourDialog::DefaultColours);

    // 10 kB pasted over the text (a paste goes through insertTextAtCaret): cut
    // at the box's bound, which is no scheme, so the editor keeps its colours.
    auto& box = f.dialog->getColourText();
    box.selectAll();
    f.target.received.clear();
    box.insertTextAtCaret (juce::String::repeatedString ("f", 10000));
    f.settle();
    // The text box keeps only `maxSchemeChars` of the 10000 pasted characters, and all of them are
    // "f", so no scheme results.
    EXPECT_EQ (box.getText().length(), KivColourDialog::maxSchemeChars);
    EXPECT_TRUE (f.target.received.isEmpty());
    EXPECT_EQ (f.dialog->getColours(), KivColourDialog::DefaultColours);

    // The parser's own bound: a scheme padded past it is refused, within it read.
    juce::Array<juce::Colour> parsed;
    // The padding brings the text to exactly `maxSchemeChars`, which is accepted. One more space
    // is refused.
    const auto padding = juce::String::repeatedString (" ", KivColourDialog::maxSchemeChars - defaultText.length());
    EXPECT_TRUE (KivColourDialog::parseColours (defaultText + padding, parsed));
    EXPECT_FALSE (KivColourDialog::parseColours (defaultText + padding + " ", parsed));
}

TEST (ColourDialog, StoredSchemeIsReadAtConstructionAndWrittenByClose)
{
    const juce::String contrast = "ff121212;ffffffff;ffff0000;ffffff00;ffffff00;ffffff00;ffff0000;ffff0000;ffff0000;"
                                  "ffffff00;ffff0000;ffffff00;ffff0000;ffffff00;0;ff111111;ffffff00;";
    {
        ColourDialogFixture f (contrast);
        EXPECT_EQ (f.dialog->getColours(), KivColourDialog::ContrastColours);
        EXPECT_EQ (f.target.received[0], KivColourDialog::ContrastColours);
        EXPECT_EQ (f.dialog->getActualColoursAsString(), contrast);
    }
    // Too few entries, non-hex text and only blank entries must each leave the default scheme in
    // place.
    for (const auto* damaged : { "ff121212;ffffffff;", "garbage", ";;;;" })
    {
        SCOPED_TRACE (damaged);
        ColourDialogFixture f (damaged);
        EXPECT_EQ (f.dialog->getColours(), KivColourDialog::DefaultColours);
        EXPECT_EQ (f.target.received[0], KivColourDialog::DefaultColours);
    }

    ColourDialogFixture f;
    EXPECT_EQ (f.stored(), "<none>");
    f.dialog->show();
    EXPECT_EQ (f.dialog->getParentComponent(), &f.parent);
    EXPECT_TRUE (f.dialog->isVisible());
    f.press ("colourLight");
    // Choosing a scheme does not write the setting. Only the close button does, and it stores the
    // light-gray scheme chosen above.
    EXPECT_EQ (f.stored(), "<none>"); // only X stores

    f.press ("colourClose");
    EXPECT_EQ (f.dialog->getParentComponent(), nullptr);
    EXPECT_FALSE (f.dialog->isVisible());
    EXPECT_EQ (f.stored(), "ff888888;ff121212;ffa17100;ff00795f;ff1e6985;ff1e6985;ff00795f;ffa17100;ff772815;"
                           "ff772815;ff1e6985;ffa17100;ff00795f;ff1e6985;1454545;ff181818;ff33ffff;");
    // A second close on an already hidden dialog must leave it hidden.
    f.press ("colourClose");
    EXPECT_FALSE (f.dialog->isVisible());

    // What X stored is what the next editor reads (through the settings file).
    f.settings.reset();
    f.settings = std::make_unique<KivPropertiesBase>();
    RecordingColourTarget next;
    KivColourDialog reopened (*f.settings, f.parent, next);
    EXPECT_EQ (next.received[0], KivColourDialog::LightGrayColours);
}

TEST (ColourDialog, SchemeFilesRoundTripAndBadFilesChangeNothing)
{
    ColourDialogFixture f;
    const auto folder = f.home.folder.getChildFile ("schemes");
    folder.createDirectory();

    f.press ("colourDark");
    const auto saved = folder.getChildFile ("dark.kivq5color");
    // A saved file holds the same lower-case, ";"-ended form as the stored setting.
    ASSERT_TRUE (f.dialog->saveToFile (saved));
    EXPECT_EQ (saved.loadFileAsString(), "ff151515;ffbbbbbb;ffb18100;ff00795f;ff1e6985;ff1e6985;ff00795f;ffb18100;"
                                         "ff772815;ff772815;ff1e6985;ffb18100;ff00795f;ff1e6985;1454545;ff181818;ff33ffff;");

    f.press ("colourDefault");
    f.target.received.clear();
    ASSERT_TRUE (f.dialog->loadFromFile (saved));
    EXPECT_EQ (f.dialog->getColours(), KivColourDialog::DarkColours);
    ASSERT_FALSE (f.target.received.isEmpty());
    EXPECT_EQ (f.target.received[0], KivColourDialog::DarkColours);
    // Loading puts the scheme back into the text as upper-case lines.
    EXPECT_TRUE (f.dialog->getColourText().getText().startsWith ("FF151515\nFFBBBBBB\n"));

    // One entry per line with its ";", as a hand-written file may hold it.
    const auto lines = folder.getChildFile ("lines.kivq5color");
    lines.replaceWithText (defaultText.replace (";", ";\n"));
    EXPECT_TRUE (f.dialog->loadFromFile (lines));
    EXPECT_EQ (f.dialog->getColours(), KivColourDialog::DefaultColours);

    f.press ("colourContrast");
    const auto fifo = folder.getChildFile ("fifo.kivq5color");
    // A named pipe is not a regular file, and `loadFromFile` must refuse it.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto big = folder.getChildFile ("big.kivq5color");
    // `maxFileBytes` spaces after a valid scheme push the file past the size bound.
    big.replaceWithText (defaultText + juce::String::repeatedString (" ", (int) KivColourDialog::maxFileBytes));
    const auto broken = folder.getChildFile ("broken.kivq5color");
    broken.replaceWithText (defaultText.replace (";", "\n"));
    const auto binary = folder.getChildFile ("binary.kivq5color");
    binary.replaceWithData ("\xff\xfe\x00\x01\x02", 5);

    const std::pair<const char*, juce::File> badFiles[] = {
        { "missing", folder.getChildFile ("missing.kivq5color") },
        { "folder", folder },
        { "fifo", fifo },
        { "over the size bound", big },
        { "lines without ;", broken },
        { "binary", binary },
    };
    for (const auto& [what, file] : badFiles)
    {
        SCOPED_TRACE (what);
        f.target.received.clear();
        EXPECT_FALSE (f.dialog->loadFromFile (file));
        // Lets any notification arrive before checking that the contrast scheme is still in place
        // and nothing was delivered.
        f.settle();
        EXPECT_EQ (f.dialog->getColours(), KivColourDialog::ContrastColours);
        EXPECT_TRUE (f.target.received.isEmpty());
    }
}

TEST (ColourDialog, SaveAddsTheExtensionLoadListsAndBadFilesAreReported)
{
    ColourDialogFixture f;
    const auto folder = f.home.folder.getChildFile ("schemes");
    folder.createDirectory();
    juce::StringArray told, asked;
    bool replace = false;
    // The prompts are replaced by lambdas: messages are collected in `told`, and each replace
    // question is answered at once with `replace`.
    f.dialog->tellUser = [&] (const juce::String& message) { told.add (message); };
    f.dialog->confirmReplace = [&] (const juce::File& file, std::function<void (bool)> answer) { asked.add (file.getFileName()); answer (replace); };

    // A name typed without the extension gets it, so LOAD's "*.kivq5color" lists it.
    f.press ("colourDark");
    // A name typed without the extension is saved with ".kivq5color" added, and the bare name is
    // never created.
    f.dialog->saveChosenFile (folder.getChildFile ("mine"));
    EXPECT_FALSE (folder.getChildFile ("mine").exists());
    const auto saved = folder.getChildFile ("mine.kivq5color");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (saved.getFileName().matchesWildcard ("*" + KivColourDialog::fileExtension, false));
    f.press ("colourDefault");
    f.dialog->loadChosenFile (saved);
    EXPECT_EQ (f.dialog->getColours(), KivColourDialog::DarkColours);
    EXPECT_TRUE (told.isEmpty());

    // The name with the extension added exists: replaced only when the user says so.
    const auto before = saved.loadFileAsString();
    f.press ("colourLight");
    // The target already exists, so the user is asked. With `replace` false, the file keeps its
    // old contents.
    f.dialog->saveChosenFile (folder.getChildFile ("mine"));
    EXPECT_EQ (asked, juce::StringArray ({ "mine.kivq5color" }));
    EXPECT_EQ (saved.loadFileAsString(), before);
    replace = true;
    f.dialog->saveChosenFile (folder.getChildFile ("mine"));
    EXPECT_NE (saved.loadFileAsString(), before);

    // A file that holds no scheme, or cannot be written, is reported.
    const auto notes = folder.getChildFile ("notes.kivq5color");
    notes.replaceWithText ("shopping list");
    f.dialog->loadChosenFile (notes);
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].contains (notes.getFullPathName()) && told[0].contains ("no colour scheme")) << told[0];
    // The folder "missing" does not exist, so the write fails and a second message is reported.
    f.dialog->saveChosenFile (folder.getChildFile ("missing/x.kivq5color"));
    ASSERT_EQ (told.size(), 2);
    EXPECT_TRUE (told[1].contains ("could not be written")) << told[1];
}

TEST (ColourDialog, LayoutAt440x460)
{
    ColourDialogFixture f;
    // Expected child bounds for the 440×460 dialog size set in the fixture, in the dialog's own
    // coordinates.
    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "colourClose", { 408, 2, 30, 30 } },       { "colourRowLabels", { 40, 52, 120, 350 } },
        { "colourText", { 170, 52, 120, 350 } },     { "colourDefault", { 310, 52, 120, 30 } },
        { "colourContrast", { 310, 86, 120, 30 } },  { "colourDark", { 310, 120, 120, 30 } },
        { "colourLight", { 310, 154, 120, 30 } },    { "colourLoad", { 310, 208, 120, 30 } },
        { "colourSave", { 310, 242, 120, 30 } },
    };
    for (const auto& [id, bounds] : expected)
    {
        juce::Component* found = nullptr;
        for (auto* c : f.dialog->getChildren())
            if (c->getComponentID() == id)
                found = c;
        ASSERT_NE (found, nullptr) << id;
        EXPECT_EQ (found->getBounds(), bounds) << id;
    }
}
