#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KivPropertiesBase;
class IColourChanged;
class KivButton;

/** The colour-scheme dialog: the editor's 17-colour scheme as text, one colour
    per line, four built-in schemes, and colour-scheme files (".kivq5color").
    Every valid edit is pushed at once into the colour target (the editor
    surface); the scheme is stored under "Colors" when the dialog is closed and
    read back when the editor opens.

    It lives as long as the editor, owned by the options menu, and is a child of
    the surface only while shown. Message thread only. */
class KivColourDialog : public juce::Component,
                        public juce::TextEditor::Listener
{
public:
    KivColourDialog (KivPropertiesBase& settings, juce::Component& parent, IColourChanged& target);
    ~KivColourDialog() override;

    static constexpr int numColours = 17;
    static const juce::Array<juce::Colour> DefaultColours, DarkColours, LightGrayColours, ContrastColours;

    /** Colour-scheme files larger than this are not read. */
    static constexpr juce::int64 maxFileBytes = 64 * 1024;

    /** Scheme text longer than this is no scheme (one is under 200 characters
        as written); it bounds the text box too, whose word wrap costs
        quadratic time on a long word. */
    static constexpr int maxSchemeChars = 1024;

    /** The current colours as scheme text: lower-case hex ARGB, each followed by ";". */
    juce::String getActualColoursAsString() const;

    /** Parses scheme text into the current colours. Text that is not exactly 17
        valid entries leaves the current colours as they are and returns false. */
    bool textToActualColours (const juce::String& text);

    /** Puts the current colours into the colour text, one upper-case line each. */
    void setActualColourAsText();

    /** Scheme text into 17 colours: ";" separates entries ("/" quotes a ";"),
        blank entries are skipped, each entry is up to 8 hex digits with an
        optional "0x" or "#" prefix and any whitespace. False for anything else,
        and for text over maxSchemeChars. */
    static bool parseColours (const juce::String& text, juce::Array<juce::Colour>& result);

    /** Applies the scheme stored under "Colors" (another instance may have
        stored one), unless the dialog is open. */
    void applyStoredScheme();

    /** Adds the dialog to its parent, in front. */
    void show();

    /** What X does: hides the dialog and stores the scheme under "Colors". */
    void close();

    /** SAVE's and LOAD's completions: write the scheme text / read a file (a
        regular file within maxFileBytes) and apply it. False on failure, which
        leaves the scheme unchanged. */
    juce::Result saveToFile (const juce::File& file) const;
    bool loadFromFile (const juce::File& file);

    /** What SAVE does with the chosen file: adds ".kivq5color" when missing
        (asking first when that name exists) and tells the user of a failed write. */
    void saveChosenFile (const juce::File& chosen);

    /** What LOAD does with the chosen file: tells the user when it holds no scheme. */
    void loadChosenFile (const juce::File& file);

    /** Tells the user what SAVE or LOAD could not do. A message box; tests put their own in. */
    std::function<void (const juce::String&)> tellUser;

    /** Asks whether `file` may be replaced; the answer goes to the callback.
        A message box; tests put their own answer in. */
    std::function<void (const juce::File&, std::function<void (bool)>)> confirmReplace;

    static inline const juce::String fileExtension { ".kivq5color" };

    /** Where the file dialogs start: the desktop's documents folder. */
    static juce::File documentsFolder();

    const juce::Array<juce::Colour>& getColours() const noexcept { return colours; }
    juce::TextEditor& getColourText() noexcept { return colourText; }

    void textEditorTextChanged (juce::TextEditor& editor) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void applyColours();
    void chooseFile (bool save);

    const juce::String settingsKey { "Colors" };
    std::unique_ptr<KivButton> closeButton, defaultButton, contrastButton, lightButton, darkButton, saveButton, loadButton;
    KivPropertiesBase& settings;
    juce::Component& parent;
    IColourChanged& colourTarget;
    juce::TextEditor colourText, rowLabels;
    juce::StringArray rowNames;
    juce::Array<juce::Colour> colours = DefaultColours;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivColourDialog)
};
