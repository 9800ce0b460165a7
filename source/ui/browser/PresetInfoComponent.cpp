/*
 * Shows one preset's sound bank, tags, author and description in four text editors and records
 * which of them the user changed. showRecord or updateData fills the fields and clears the flags.
 * textEditorTextChanged sets a field's flag and brightens the save button, but only while the
 * shown record points at an existing file. getEdit then hands over just the flagged texts.
 * setScale and resized lay out captions and fields from one scale factor, and paintOverChildren
 * covers the clipped tail of an unfocused one-line field with an ellipsis.
 */
#include "ui/browser/PresetInfoComponent.h"
#include "ui/kit/KivLookAndFeelBase.h"

#include "ui/browser/KivPresetListBox.h"

PresetInfoComponent::PresetInfoComponent (KivPresetListBox& table, const juce::Font& initialFont, float initialScale,
                                          juce::Button& save, juce::Component&)
    : listBox (table), font (initialFont), scale (initialScale), saveButton (save)
{
    font.setStyleFlags (juce::Font::plain);

    const std::pair<juce::Label*, const char*> labels[] = {
        { &authorLabel, "Author:" }, { &soundbankLabel, "Soundbank:" }, { &tagsLabel, "Tags:" }, { &descriptionLabel, "Description:" }
    };
    for (auto& [label, text] : labels)
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*label);
    }

    // All four editors report to this listener, so any change can set its field's flag. Only the
    // description keeps its default border, and below it is the one set to wrap over several
    // lines.
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
    {
        editor->setJustification (juce::Justification::topLeft);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x66121212));
        editor->addListener (this);
        if (editor != &descriptionEditor)
            editor->setBorder (juce::BorderSize<int> (0));
        addAndMakeVisible (*editor);
    }
    descriptionEditor.setMultiLine (true, true);
    authorEditor.setComponentID ("browserAuthor");
    soundbankEditor.setComponentID ("browserSoundbank");
    tagsEditor.setComponentID ("browserTags");
    descriptionEditor.setComponentID ("browserDescription");
    // These limits cap typed input; text coming from a file is cut to the same lengths in
    // showRecord.
    authorEditor.setInputRestrictions (maxNameChars);
    soundbankEditor.setInputRestrictions (maxNameChars);
    tagsEditor.setInputRestrictions (maxTagsChars);
    descriptionEditor.setInputRestrictions (maxDescriptionChars);

    // Applies the initial font to captions and fields; setScale swaps the font and calls this
    // again.
    applyFont();

    // Runs after the browser's own click handling (its listener), so a save
    // leaves the button dimmed.
    saveButton.onClick = [this]
    {
        if (saveButton.getToggleState())
            saveButton.setAlpha (0.5f);
    };
}

PresetInfoComponent::~PresetInfoComponent()
{
    // The lambda captures this, so it is cleared before the component goes; the editor listeners
    // are removed for the same reason.
    saveButton.onClick = nullptr;
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
        editor->removeListener (this);
}

void PresetInfoComponent::applyFont()
{
    for (auto* label : { &authorLabel, &soundbankLabel, &tagsLabel, &descriptionLabel })
        label->setFont (font);
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
        editor->applyFontToAllText (font);
}

void PresetInfoComponent::setScale (float newScale)
{
    scale = newScale;
    // The point height is 19 times the scale, so scale 1.5 gives 28.5 points. resized then
    // recomputes every bound from the new scale.
    font = KivLookAndFeelBase::withPointHeight (font, 19.0f * scale);
    applyFont();
    resized();
}

void PresetInfoComponent::clearEditedFlags()
{
    authorEdited = soundbankEdited = tagsEdited = descriptionEdited = false;
}

KivPresetCatalogue::MetadataEdit PresetInfoComponent::getEdit() const
{
    // Only flagged fields are filled; the rest keep what a default-constructed MetadataEdit holds.
    KivPresetCatalogue::MetadataEdit edit;
    if (authorEdited)
        edit.author = authorEditor.getText();
    if (soundbankEdited)
        edit.soundbank = soundbankEditor.getText();
    if (tagsEdited)
        edit.tags = tagsEditor.getText();
    if (descriptionEdited)
        edit.description = descriptionEditor.getText();
    return edit;
}

void PresetInfoComponent::clearFields()
{
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
        editor->setText ({}, false);
    clearEditedFlags();
    shownRecord = {};
}

void PresetInfoComponent::updateData()
{
    // Fills the fields from whatever record the list box reports as selected.
    showRecord (listBox.getSelectedPreset());
}

void PresetInfoComponent::showRecord (const PresetData& record)
{
    // A freshly shown record has no edits, so the save button drops back to half opacity along
    // with the cleared flags.
    saveButton.setAlpha (0.5f);
    clearEditedFlags();
    shownRecord = record;

    // A file may hold more than a field takes; only an edited field is written back.
    authorEditor.setText (record.author.substring (0, maxNameChars), false);
    soundbankEditor.setText (record.bankPath.substring (0, maxNameChars), false);
    // Tags are joined with single spaces before the cut, so {"bass", "warm"} shows as "bass warm".
    tagsEditor.setText (record.tags.joinIntoString (" ").substring (0, maxTagsChars), false);
    descriptionEditor.setText (record.description.substring (0, maxDescriptionChars), false);

    // Long texts show from their start.
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
        editor->moveCaretToTop (false);
}

void PresetInfoComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    const auto& record = shownRecord;
    // An edit counts only for a record backed by an existing file on an absolute path. Otherwise
    // the text still changes, but no flag is set and the save button stays dimmed.
    if (record.filePath.isEmpty() || ! juce::File::isAbsolutePath (record.filePath)
        || ! juce::File (record.filePath).existsAsFile())
        return;

    // The editor that changed is recognised by its address, and each one has its own flag.
    if (&editor == &authorEditor)
        authorEdited = true;
    else if (&editor == &soundbankEditor)
        soundbankEdited = true;
    else if (&editor == &tagsEditor)
        tagsEdited = true;
    else if (&editor == &descriptionEditor)
        descriptionEdited = true;

    saveButton.setAlpha (1.0f);
}

void PresetInfoComponent::resized()
{
    const float s = scale;
    const int width = getWidth();
    // All sizes scale from one factor. At scale 1, captions are 130 wide and rows are 32 high with
    // 2 between. An 800-wide panel gives each half-width field 400 - 130 - 12 = 258.
    const int labelWidth = (int) (130.0f * s);
    const int rowHeight = (int) (32.0f * s);
    const int gap = (int) (2.0f * s);
    const int editorWidth = width > 350 ? (int) ((float) width / 2.0f - (float) labelWidth - 12.0f * s)
                                        : width - labelWidth;

    const auto place = [&] (juce::Label& label, juce::TextEditor& editor, int x, int row, int fieldWidth, int rows = 1)
    {
        // Row n starts at n times (row + gap). A field spanning rows also takes the gaps between
        // them, so 3 rows at scale 1 are 3 x 32 + 2 x 2 = 100 high.
        const int y = row * (rowHeight + gap);
        label.setBounds (x, y, labelWidth, rowHeight);
        editor.setBounds (x + labelWidth, y, fieldWidth, rows * rowHeight + (rows - 1) * gap);
    };

    // A description is sentences: it takes the panel's whole width and
    // several lines, where one short field showed three or four words of it.
    const int wideField = juce::jmax (0, width - labelWidth);
    // A wide panel puts sound bank and author side by side on the first row, with tags and
    // description below at full width. At 800 wide the bank field ends at 388 and the author
    // caption starts at 404.
    if (width > 350)
    {
        place (soundbankLabel, soundbankEditor, 0, 0, editorWidth);
        // A clear gap, so a long bank name never seems to run on into "Author:".
        const int right = soundbankEditor.getRight() + (int) (16.0f * s);
        // Nothing below lines up with "Author:": its caption keeps only the room
        // its word needs, so the field holds a name such as the factory bank's whole.
        const int authorCaption = juce::jmin (labelWidth, (int) std::ceil (font.getStringWidthFloat (authorLabel.getText()))
                                                              + authorLabel.getBorderSize().getLeftAndRight() + (int) (8.0f * s));
        // The caption is as wide as its word plus borders and 8 scaled pixels, but never wider
        // than a normal caption; the field then runs to the panel's right edge.
        authorLabel.setBounds (right, 0, authorCaption, rowHeight);
        authorEditor.setBounds (right + authorCaption, 0, juce::jmax (0, width - right - authorCaption), rowHeight);
        place (tagsLabel, tagsEditor, 0, 1, wideField);
        place (descriptionLabel, descriptionEditor, 0, 2, wideField, descriptionRows);
    }
    else
    {
        // A narrow panel stacks all four, each field taking what its caption leaves: 300 - 130 =
        // 170 at scale 1.
        place (soundbankLabel, soundbankEditor, 0, 0, wideField);
        place (tagsLabel, tagsEditor, 0, 1, wideField);
        place (authorLabel, authorEditor, 0, 2, wideField);
        place (descriptionLabel, descriptionEditor, 0, 3, wideField, descriptionRows);
    }
}

void PresetInfoComponent::paintOverChildren (juce::Graphics& g)
{
    // A one-line field whose text is cut ends in an ellipsis while nobody edits it.
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const float ellipsisWidth = font.getStringWidthFloat (ellipsis) + 4.0f * scale;

    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor })
    {
        // A focused field shows its real text for editing, and a hidden one needs no cover.
        if (editor->hasKeyboardFocus (true) || ! editor->isVisible())
            continue;

        const auto area = editor->getBounds().toFloat();
        const auto text = editor->getText();
        const auto indent = (float) editor->getLeftIndent();
        // A text that fits, counting the left indent, is left alone.
        if (font.getStringWidthFloat (text) + indent <= area.getWidth())
            continue;

        // The longest start that leaves room for the ellipsis; the cover hides
        // the rest, so no glyph shows cut in half.
        const float room = area.getWidth() - indent - ellipsisWidth;
        // Binary search that keeps the prefix of length fits within room and the one of length
        // over beyond it, stopping when they differ by one. A 20-character text measures about
        // five prefixes (10, then 5 or 15, and so on) instead of twenty.
        int fits = 0, over = text.length();
        while (over - fits > 1)
        {
            const int middle = (fits + over) / 2;
            (font.getStringWidthFloat (text.substring (0, middle)) <= room ? fits : over) = middle;
        }

        // The info band is painted by the browser in 0xff202020, under the field's own background.
        const auto cover = area.withLeft (area.getX() + indent + font.getStringWidthFloat (text.substring (0, fits)));
        g.setColour (juce::Colour (0xff202020).overlaidWith (editor->findColour (juce::TextEditor::backgroundColourId)));
        g.fillRect (cover);
        g.setColour (editor->findColour (juce::TextEditor::textColourId));
        g.setFont (font);
        // The ellipsis starts where the kept prefix ends, at the editor's top indent, in the
        // field's text colour and the panel font, so it lines up with the text before it.
        g.drawText (ellipsis, cover.withTrimmedTop ((float) editor->getTopIndent()), juce::Justification::topLeft, false);
    }
}
