/*
 * A panel that edits the colour scheme as text: each of the 17 entries is one hex ARGB line beside
 * a read-only column of their names. Edits that parse into a whole scheme go at once to the
 * IColourChanged target. The preset buttons load the built-in schemes, and LOAD and SAVE exchange
 * schemes with files through an asynchronous chooser. The scheme is read from the settings at
 * construction and by applyStoredScheme, and is written back only when the dialog closes. The
 * text, the files and the settings all share one form: hex values, each followed by ";".
 */
#include "ui/browser/KivColourDialog.h"

#include "ui/browser/KivChooserFocus.h"
#include "core/KivDurableFile.h"
#include "core/KivPropertiesBase.h"
#include "core/PresetFileReader.h"
#include "ui/browser/IColourChanged.h"
#include "ui/kit/KivButton.h"
#include "ui/kit/KivLookAndFeelBase.h"
#include "ui/kit/KivNotice.h"

namespace
{
    // The built-in schemes, one row per scheme entry, in scheme order.
    struct SchemeRow
    {
        const char* name;
        juce::uint32 defaultArgb, darkArgb, lightGrayArgb, contrastArgb;
    };

    // Each column is one built-in scheme and each row one entry. The static_assert keeps the row
    // count equal to numColours, which parseColours demands of every scheme.
    constexpr SchemeRow schemeTable[] = {
        { "BACKGROUND", 0xff191919, 0xff151515, 0xff888888, 0xff121212 },
        { "TEXT",       0xffcccccc, 0xffbbbbbb, 0xff121212, 0xffffffff },
        { "DCO",        0xffb18100, 0xffb18100, 0xffa17100, 0xffff0000 },
        { "MIXER",      0xff772815, 0xff00795f, 0xff00795f, 0xffffff00 },
        { "LFO",        0xff772815, 0xff1e6985, 0xff1e6985, 0xffffff00 },
        { "ENV1",       0xff1e6985, 0xff1e6985, 0xff1e6985, 0xffffff00 },
        { "ENV2",       0xff00795f, 0xff00795f, 0xff00795f, 0xffff0000 },
        { "VCF",        0xffb18100, 0xffb18100, 0xffa17100, 0xffff0000 },
        { "VCA",        0xff772815, 0xff772815, 0xff772815, 0xffff0000 },
        { "CONTROL",    0xff772815, 0xff772815, 0xff772815, 0xffffff00 },
        { "MASTER",     0xff1e6985, 0xff1e6985, 0xff1e6985, 0xffff0000 },
        { "MODES",      0xffb18100, 0xffb18100, 0xffa17100, 0xffffff00 },
        { "AT",         0xff00795f, 0xff00795f, 0xff00795f, 0xffff0000 },
        { "CHORUS",     0xff1e6985, 0xff1e6985, 0xff1e6985, 0xffffff00 },
        { "INFO",       0x01454545, 0x01454545, 0x01454545, 0x00000000 },
        { "LCD BACK",   0xff181818, 0xff181818, 0xff181818, 0xff111111 },
        { "LCD TEXT",   0xffaaffff, 0xff33ffff, 0xff33ffff, 0xffffff00 },
    };
    static_assert (std::size (schemeTable) == KivColourDialog::numColours);

    // The pointer to member picks one column, giving that scheme's colours in row order.
    juce::Array<juce::Colour> schemeColumn (juce::uint32 SchemeRow::* column)
    {
        juce::Array<juce::Colour> result;
        for (const auto& row : schemeTable)
            result.add (juce::Colour (row.*column));
        return result;
    }

    // One entry: whitespace anywhere, an optional "0x" or "#" prefix, 1 to 8 hex digits.
    bool parseEntry (const juce::String& token, juce::uint32& argb)
    {
        // Whitespace is dropped before the prefix check, so " 0x ff12" reads as FF12. More than 8
        // digits would not fit 32 bits and is refused. Fewer digits are filled with zeros on the
        // left, so "FF" gives 0x000000FF, a transparent blue.
        auto digits = token.removeCharacters (" \t\r\n");
        if (digits.startsWithIgnoreCase ("0x"))
            digits = digits.substring (2);
        else if (digits.startsWithChar ('#'))
            digits = digits.substring (1);

        if (digits.isEmpty() || digits.length() > 8)
            return false;

        argb = 0;
        for (auto c : digits)
        {
            const int value = juce::CharacterFunctions::getHexDigitValue (c);
            if (value < 0)
                return false;
            // Each digit shifts in 4 bits; with at most 8 digits nothing is shifted out.
            argb = (argb << 4) | (juce::uint32) value;
        }
        return true;
    }
}

// schemeTable is constexpr, so it is ready before these arrays are built during static
// initialisation.
const juce::Array<juce::Colour> KivColourDialog::DefaultColours = schemeColumn (&SchemeRow::defaultArgb);
const juce::Array<juce::Colour> KivColourDialog::DarkColours = schemeColumn (&SchemeRow::darkArgb);
const juce::Array<juce::Colour> KivColourDialog::LightGrayColours = schemeColumn (&SchemeRow::lightGrayArgb);
const juce::Array<juce::Colour> KivColourDialog::ContrastColours = schemeColumn (&SchemeRow::contrastArgb);

KivColourDialog::KivColourDialog (KivPropertiesBase& settingsObject, juce::Component& surface, IColourChanged& target)
    : settings (settingsObject), parent (surface), colourTarget (target)
{
    setComponentID ("colourDialog");

    tellUser = [this] (const juce::String& message)
    {
        KivNotice::show (KivNotice::Kind::warning, "Colors", message, &parent);
    };
    confirmReplace = [this] (const juce::File& file, std::function<void (bool)> answer)
    {
        KivNotice::ask ("Save colors", "\"" + file.getFileName() + "\" exists already. Replace it?", "Replace", "Cancel",
                        &parent, std::move (answer));
    };

    const auto makeButton = [this] (std::unique_ptr<KivButton>& button, const juce::String& text, const juce::String& id,
                                    std::function<void()> handler)
    {
        button = std::make_unique<KivButton> (text, true);
        button->setComponentID (id);
        button->onClick = std::move (handler);
        addAndMakeVisible (*button);
    };

    const auto loadScheme = [this] (const juce::Array<juce::Colour>& scheme)
    {
        // The scheme is captured by reference; each argument is one of the static scheme arrays,
        // so it lives as long as the buttons' handlers.
        return [this, &scheme]
        {
            // The scheme reaches the editor through the text's change notification.
            colours = scheme;
            setActualColourAsText();
        };
    };

    makeButton (closeButton, "X", "colourClose", [this] { close(); });
    makeButton (defaultButton, "DEFAULT", "colourDefault", loadScheme (DefaultColours));
    makeButton (darkButton, "DARK", "colourDark", loadScheme (DarkColours));
    makeButton (lightButton, "LIGHT", "colourLight", loadScheme (LightGrayColours));
    makeButton (saveButton, "SAVE", "colourSave", [this]
    {
        if (saveButton->getToggleState()) // once per press, not again at the release
            chooseFile (true);
    });
    makeButton (loadButton, "LOAD", "colourLoad", [this]
    {
        if (loadButton->getToggleState())
            chooseFile (false);
    });
    makeButton (contrastButton, "CONTRAST", "colourContrast", loadScheme (ContrastColours));

    const auto font = KivLookAndFeelBase::getFont (15.0f, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName);

    // The names are joined with CRLF so that each one lines up with the matching line of
    // colourText.
    for (const auto& row : schemeTable)
        rowNames.add (row.name);

    rowLabels.setComponentID ("colourRowLabels");
    rowLabels.setMultiLine (true, true);
    rowLabels.setReadOnly (true);
    rowLabels.setFont (font);
    rowLabels.setText (rowNames.joinIntoString ("\r\n"), false);
    addAndMakeVisible (rowLabels);

    colourText.setComponentID ("colourText");
    colourText.setMultiLine (true, true);
    // Typing is limited to the same length that parseColours accepts.
    colourText.setInputRestrictions (maxSchemeChars);
    colourText.setReturnKeyStartsNewLine (true);
    colourText.setFont (font);
    colourText.setColour (juce::TextEditor::textColourId, juce::Colour (0xff121212));
    colourText.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff121212));
    colourText.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff898989));
    colourText.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff8989ff));
    colourText.addListener (this);
    addAndMakeVisible (colourText);

    // A missing or damaged stored scheme leaves the default one.
    textToActualColours (settings.getProperty (settingsKey, {}));
    setActualColourAsText();
    // Applied directly, so the target has the scheme by the end of construction and not only
    // through the text's change notification.
    applyColours();
}

void KivColourDialog::applyStoredScheme()
{
    // Open, the dialog holds what the user is making.
    if (isShowing())
        return;

    // Starting from the defaults means a missing or unparsable stored value yields the default
    // scheme; the comparison spares the target an update when nothing changed.
    auto stored = DefaultColours;
    parseColours (settings.getProperty (settingsKey, {}), stored);
    if (stored == colours)
        return;

    colours = stored;
    setActualColourAsText();
    applyColours();
}

KivColourDialog::~KivColourDialog()
{
    colourText.removeListener (this);
}

//==============================================================================
juce::String KivColourDialog::getActualColoursAsString() const
{
    juce::String text;
    // Each value is written in lowercase hex without leading zeros: 0x01454545 gives "1454545;"
    // and 0x00000000 gives "0;". Both parse back the same, because short entries are filled with
    // zeros on the left.
    for (const auto& colour : colours)
        text << juce::String::toHexString ((juce::int64) colour.getARGB()) << ";";
    return text;
}

bool KivColourDialog::parseColours (const juce::String& text, juce::Array<juce::Colour>& result)
{
    if (text.length() > maxSchemeChars)
        return false;

    juce::StringArray tokens;
    bool quoted = false;
    auto start = text.getCharPointer();

    // Splits at each ';' outside a pair of '/' marks, each '/' flipping the quoted state; the
    // terminating null closes the last token.
    for (auto p = start;; ++p)
    {
        const auto c = *p;
        if (c == '/')
            quoted = ! quoted;

        if (c == 0 || (c == ';' && ! quoted))
        {
            tokens.add (juce::String (start, p));
            if (c == 0)
                break;
            start = p + 1;
        }
    }
    // With true, tokens of only whitespace are dropped too, so a trailing ';', blank lines and
    // newlines turned into ';' do not count as entries.
    tokens.removeEmptyStrings (true);

    // Exactly numColours entries are needed; 16 or 18 fail. The result is assigned only after
    // every entry parses, so a failure leaves it untouched.
    if (tokens.size() != numColours)
        return false;

    juce::Array<juce::Colour> parsed;
    for (const auto& t : tokens)
    {
        juce::uint32 argb = 0;
        if (! parseEntry (t, argb))
            return false;
        parsed.add (juce::Colour (argb));
    }

    result = std::move (parsed);
    return true;
}

bool KivColourDialog::textToActualColours (const juce::String& text)
{
    return parseColours (text, colours);
}

void KivColourDialog::setActualColourAsText()
{
    // Each ';' becomes CRLF, so every entry is one line. Uppercase is only for display, since
    // parseEntry reads either case.
    colourText.setText (getActualColoursAsString().replace (";", "\r\n").toUpperCase(), true);
}

void KivColourDialog::applyColours()
{
    colourTarget.updateColours (colours);
}

void KivColourDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    // While the text is not a whole scheme (a line being typed) the editor keeps the last valid one.
    if (textToActualColours (editor.getText().replace ("\n", ";")))
        applyColours();
}

//==============================================================================
void KivColourDialog::show()
{
    // toFront(false) raises the dialog above its siblings without taking the keyboard focus.
    setVisible (true);
    parent.addAndMakeVisible (*this);
    toFront (false);
}

void KivColourDialog::close()
{
    // Closing is the one place where the scheme is written to the settings.
    parent.removeChildComponent (this);
    setVisible (false);
    settings.setProperty (settingsKey, getActualColoursAsString());
}

juce::File KivColourDialog::documentsFolder()
{
    // JUCE reads XDG_DOCUMENTS_DIR from the user-directories file, else "~/Documents".
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (documents.isDirectory())
        return documents;

    // A fresh home has none yet. A chooser given a missing folder opens its parent
    // and proposes the folder's name as the file's: make "~/Documents" as a
    // desktop's first login does, else start in the home folder.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The folder is created only when it sits directly inside a home that is an existing directory
    // and not the filesystem root.
    if (home.isDirectory() && documents.getParentDirectory() == home && home != home.getParentDirectory()
        && documents.createDirectory().wasOk() && documents.isDirectory())
        return documents;
    return home;
}

void KivColourDialog::chooseFile (bool save)
{
    // The chooser is kept in a member because launchAsync needs it alive until the callback; a new
    // choice replaces the previous chooser.
    fileChooser = std::make_unique<juce::FileChooser> (save ? "Save colors" : "Load colors", documentsFolder(),
                                                       "*" + fileExtension, true, false, &parent);

    const int mode = (save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                           : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;

    fileChooser->launchAsync (mode, [this, save] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        // A cancelled chooser returns a default File, so nothing happens.
        if (file == juce::File())
            return;

        if (save)
            saveChosenFile (file);
        else
            loadChosenFile (file);
    });
    // Called right after launching, while the chooser is the modal component that KivChooserFocus
    // looks for.
    KivChooserFocus::focusNameBox();
}

void KivColourDialog::saveChosenFile (const juce::File& chosen)
{
    // The SafePointer lets write run later from the replace question and do nothing if the dialog
    // has been deleted meanwhile.
    const auto write = [safeThis = juce::Component::SafePointer<KivColourDialog> (this)] (const juce::File& file)
    {
        if (safeThis == nullptr)
            return;
        if (const auto result = safeThis->saveToFile (file); result.failed())
            safeThis->tellUser (result.getErrorMessage());
    };

    // LOAD lists only scheme files, so a scheme is always saved as one.
    if (chosen.hasFileExtension (fileExtension))
        return write (chosen);

    // For example, choosing "night" saves to "night" plus fileExtension; if that file exists, the
    // user is asked before it is replaced.
    const juce::File withExtension (chosen.getFullPathName() + fileExtension);
    if (! withExtension.exists())
        return write (withExtension);

    // The chooser's overwrite warning spoke of the name without the extension.
    confirmReplace (withExtension, [write, withExtension] (bool replace)
    {
        if (replace)
            write (withExtension);
    });
}

void KivColourDialog::loadChosenFile (const juce::File& file)
{
    if (! loadFromFile (file))
        tellUser ("\"" + file.getFullPathName() + "\" is no colour scheme: it must hold " + juce::String (numColours)
                  + " colours as hex ARGB values, each followed by \";\".");
}

juce::Result KivColourDialog::saveToFile (const juce::File& file) const
{
    // Writes the same text that parseColours reads back.
    return KivDurableFile::writeText (file, getActualColoursAsString(), "\r\n");
}

bool KivColourDialog::loadFromFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! PresetFileReader::readBytes (file, bytes, maxFileBytes))
        return false;

    // A failed parse leaves the colours, the text and the editor as they were.
    if (! textToActualColours (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize())))
        return false;

    setActualColourAsText();
    applyColours();
    return true;
}

//==============================================================================
void KivColourDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff121212));
}

void KivColourDialog::resized()
{
    // All parts sit at fixed pixel offsets: the close button in the top-right corner, and the
    // labels and the text side by side below it.
    closeButton->setBounds (getWidth() - 32, 2, 30, 30);
    rowLabels.setBounds (40, closeButton->getBottom() + 20, 120, 350);
    colourText.setBounds (rowLabels.getRight() + 10, rowLabels.getY(), rowLabels.getWidth(), rowLabels.getHeight());

    const int step = 30 + 4;
    defaultButton->setBounds (colourText.getRight() + 20, rowLabels.getY(), 120, 30);
    contrastButton->setBounds (defaultButton->getBounds().translated (0, step));
    darkButton->setBounds (contrastButton->getBounds().translated (0, step));
    lightButton->setBounds (darkButton->getBounds().translated (0, step));
    // LOAD and SAVE sit 20 pixels further down than the 4-pixel gaps between the scheme buttons,
    // which sets them apart as a group.
    loadButton->setBounds (lightButton->getBounds().translated (0, 30 + 24));
    saveButton->setBounds (loadButton->getBounds().translated (0, step));
}
