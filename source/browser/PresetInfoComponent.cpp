/*
 * Shows the selected preset's author, sound bank, tags and description in four editable fields and
 * tracks which fields were edited. updateData copies the table's selected record into the fields,
 * clears the edited flags and dims the save button. Typing into a field of a preset whose file
 * exists sets that field's flag and brightens the button. A save click dims the button again.
 * setScale rescales the font and the layout, and resized places the fields in two columns when the
 * component is wider than 350 pixels, otherwise in one.
 */
#include "PresetInfoComponent.h"
#include "ui/kit/KivLookAndFeelBase.h"

#include "KivPresetListBox.h"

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

    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
    {
        editor->setJustification (juce::Justification::topLeft);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x66121212));
        editor->addListener (this);
        // Only the description editor keeps its default border.
        if (editor != &descriptionEditor)
            editor->setBorder (juce::BorderSize<int> (0));
        addAndMakeVisible (*editor);
    }
    // This turns on word wrap so that long descriptions wrap instead of scrolling sideways.
    descriptionEditor.setMultiLine (true, true);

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
    // The lambda captures this, and the button is not owned here, so the lambda is cleared before
    // the component is destroyed.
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
    // The point height is 19 at scale 1, so scale 1.5 gives 28.5.
    font = KivLookAndFeelBase::withPointHeight (font, 19.0f * scale);
    applyFont();
    resized();
}

void PresetInfoComponent::clearEditedFlags()
{
    authorEdited = soundbankEdited = tagsEdited = descriptionEdited = false;
}

void PresetInfoComponent::clearFields()
{
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
        editor->setText ({}, false);
    clearEditedFlags();
}

void PresetInfoComponent::updateData()
{
    saveButton.setAlpha (0.5f);
    clearEditedFlags();

    const auto record = listBox.getSelectedPreset();
    authorEditor.setText (record.author, false);
    // The sound bank field shows the record's bank path, not its soundbank field.
    soundbankEditor.setText (record.bankPath, false);
    // Tags are joined with spaces; a record whose only tag is empty shows an empty field.
    tagsEditor.setText (record.tags.joinIntoString (" "), false);
    descriptionEditor.setText (record.description, false);

    // Long texts show from their start.
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
        editor->moveCaretToTop (false);
}

void PresetInfoComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    const auto record = listBox.getSelectedPreset();
    // Edits made when no preset is selected, or when the preset's file no longer exists, set no
    // flag and leave the button dimmed.
    if (record.filePath.isEmpty() || ! juce::File::isAbsolutePath (record.filePath)
        || ! juce::File (record.filePath).existsAsFile())
        return;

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
    const int labelWidth = (int) (130.0f * s);
    const int rowHeight = (int) (32.0f * s);
    const int gap = (int) (2.0f * s);
    // At scale 1 and width 800: labels are 130 wide, editors are 400 - 130 = 270 wide, and the
    // right column starts at 130 + 270 + 4 = 404. At width 300 the editors are 170 wide and the
    // four rows stack 34 pixels apart.
    const int editorWidth = width > 350 ? (int) ((float) width / 2.0f - (float) labelWidth)
                                        : width - labelWidth;

    const auto place = [&] (juce::Label& label, juce::TextEditor& editor, int x, int row)
    {
        const int y = row * (rowHeight + gap);
        label.setBounds (x, y, labelWidth, rowHeight);
        editor.setBounds (x + labelWidth, y, editorWidth, rowHeight);
    };

    if (width > 350)
    {
        place (soundbankLabel, soundbankEditor, 0, 0);
        place (tagsLabel, tagsEditor, 0, 1);
        const int right = soundbankEditor.getRight() + (int) (4.0f * s);
        place (authorLabel, authorEditor, right, 0);
        place (descriptionLabel, descriptionEditor, right, 1);
    }
    else
    {
        place (soundbankLabel, soundbankEditor, 0, 0);
        place (tagsLabel, tagsEditor, 0, 1);
        place (authorLabel, authorEditor, 0, 2);
        place (descriptionLabel, descriptionEditor, 0, 3);
    }
}
