#pragma once

#include "ui/eq/CustomItemComboBox.h"
#include "ui/eq/EqButton.h"
#include "engine/EqSetting.h"
#include "ui/eq/FilterTypeSlider.h"
#include "ui/eq/IParamChangedCallback.h"
#include "ui/eq/KivEqComboBoxComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The floating band editor of the EQ graph: type, frequency, Q, gain and
    slope of one band, with invert, enable and remove buttons. Edits the
    band record in place and reports every edit to the graph; nothing typed
    reaches the band until a field loses the focus or Return is pressed.
    Message thread only. */
class KivGraphicEqSetting : public juce::Component,
                            public juce::TextEditor::Listener
{
public:
    /** Look and feel of the slope and type boxes and their popups. */
    class CustomLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        CustomLookAndFeel();
        juce::Font getPopupMenuFont() override;
        int getPopupMenuBorderSize() override { return 0; }
        int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override { return 0; }

        float popupFontSize = 17.0f;
    };

    KivGraphicEqSetting (IParamChangedCallback& callbackToUse, float unit);
    ~KivGraphicEqSetting() override;

    /** Hands a band over. Text being typed for the same band stays (the
        fields not typed into follow the band); text typed for another band
        is first written to that band. */
    void setBand (EqSetting* bandToEdit);
    void updateValues();
    void updateVisibility();
    void setLabelText();
    /** Whether a value field holds text typed since the last refresh or commit. */
    bool isTyping() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    CustomLookAndFeel customLookAndFeel;
    IParamChangedCallback& callback;
    juce::TextEditor frequencyEditor, gainEditor, qEditor;
    KivEqComboBoxComponent slopeBox;
    std::unique_ptr<EqButton> enableButton, removeButton, invertButton;
    std::unique_ptr<FilterTypeSlider> typeStrip;
    juce::TextEditor frequencyLabel, gainLabel, qLabel;
    juce::Colour backgroundColour { 0x88323232 };
    EqSetting* band = nullptr;
    float sizeUnit;
    std::unique_ptr<CustomItemComboBox> typeBox;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    /** Commits the fields the user typed into. */
    void textEditorFocusLost (juce::TextEditor&) override;

private:

    /** Writes the fields whose text the user changed to `target`. */
    void commit (EqSetting& target);

    void enableChanged();
    void removePressed();
    void invertPressed();
    void typeChosenOnStrip();
    void typeBoxChanged();
    void slopeChanged();

    // The band the fields were last filled from: a commit of text typed for
    // it goes there even when the graph has handed over another band since.
    EqSetting* fieldsBand = nullptr;
    juce::String shownFrequency, shownQ, shownGain; // the texts the last refresh wrote
};
