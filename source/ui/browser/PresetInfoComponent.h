#pragma once

#include "catalogue/KivPresetCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KivPresetListBox;

/** A preset's metadata (sound bank, tags, author, description) in four
    editable fields: the selected row's, or the loaded sound's when no row is
    selected. It marks which fields were edited, so that the browser's save
    writes only those, and shows unsaved edits through the save button's
    opacity. */
class PresetInfoComponent : public juce::Component,
                            public juce::TextEditor::Listener
{
public:
    PresetInfoComponent (KivPresetListBox& listBox, const juce::Font& font, float scale,
                         juce::Button& saveButton, juce::Component& browser);
    ~PresetInfoComponent() override;

    /** Fills the fields from the selected row and clears the edited flags. */
    void updateData();

    /** Fills the fields from `record` and clears the edited flags; edits are
        marked only while the record's file exists. */
    void showRecord (const PresetData& record);

    /** The record the fields were last filled from. */
    const PresetData& getShownRecord() const noexcept { return shownRecord; }

    /** Clears the fields (without notifications) and the edited flags. */
    void clearFields();

    void clearEditedFlags();

    /** The edited fields' texts, for the catalogue to write. */
    KivPresetCatalogue::MetadataEdit getEdit() const;

    /** The browser's zoom: font of 19 x scale points on captions and fields. */
    void setScale (float newScale);

    void textEditorTextChanged (juce::TextEditor&) override;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;
    void textEditorFocusLost (juce::TextEditor&) override { repaint(); }

    /** The most each field takes from the keyboard or shows from a file: a
        word-wrapped field lays a long word out in quadratic time, and a
        single-line one pays for its whole text on every paint. */
    static constexpr int maxNameChars = 256, maxTagsChars = 1024, maxDescriptionChars = 2000;

    /** Rows of text the description field shows at once (it scrolls past them). */
    static constexpr int descriptionRows = 3;

    KivPresetListBox& listBox;
    juce::Label authorLabel, soundbankLabel, tagsLabel, descriptionLabel;
    juce::TextEditor authorEditor, soundbankEditor, tagsEditor, descriptionEditor;
    juce::Font font;
    float scale;
    juce::Button& saveButton;
    bool authorEdited = false;
    bool soundbankEdited = false;
    bool tagsEdited = false;
    bool descriptionEdited = false;

private:
    void applyFont();

    PresetData shownRecord;
};
