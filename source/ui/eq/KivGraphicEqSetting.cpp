/*
 * Edits one EqSetting in place from a panel of type and slope boxes, frequency, Q and gain text
 * fields, and invert, enable and remove buttons, and reports every change through the
 * IParamChangedCallback. The boxes and buttons write to the band at once, but typed text is held
 * back. updateValues fills the fields and records the texts it wrote; isTyping compares the fields
 * against those texts; commit writes only the fields that differ, when a field loses the focus or
 * Return is pressed. fieldsBand remembers which band the fields were filled from, so setBand can
 * send pending text to that band before it shows another one.
 */
#include "ui/eq/KivGraphicEqSetting.h"

#include "engine/shared/KivNumberText.h"
#include "ui/kit/KivLookAndFeelBase.h"

#include <cmath>

namespace
{
    constexpr juce::uint32 textColour = 0x99ffffff;

    // Truncates toward zero, so a factor of 2.5 with a unit of 3 gives 7.
    int scaledUnit (float factor, float unit) { return (int) (factor * unit); }

    /** A decimal number from the start of the text (sign and one point allowed); 0 when there is none. */
    float readNumber (const juce::String& text) { return (float) KivNumberText::toDouble (text); }

    // Frequency is shown as a whole number by truncation, so 1234.7 Hz shows "1234"; Q gets three
    // decimals and gain gets two.
    juce::String frequencyText (const EqSetting& b) { return juce::String ((int) b.frequency); }
    juce::String qText (const EqSetting& b) { return juce::String (b.q, 3); }
    juce::String gainText (const EqSetting& b) { return juce::String (b.gain, 2); }
}

KivGraphicEqSetting::CustomLookAndFeel::CustomLookAndFeel()
{
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x44ffffff));
    setColour (juce::PopupMenu::textColourId, juce::Colour (textColour));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff323232));
}

juce::Font KivGraphicEqSetting::CustomLookAndFeel::getPopupMenuFont()
{
    juce::Font font (14.0f);
    return KivLookAndFeelBase::withPointHeight (font, popupFontSize);
}

KivGraphicEqSetting::KivGraphicEqSetting (IParamChangedCallback& callbackToUse, float unit)
    : callback (callbackToUse), sizeUnit (unit)
{
    customLookAndFeel.popupFontSize = sizeUnit;

    enableButton = std::make_unique<EqButton> (1, false);
    enableButton->setClickingTogglesState (true);
    // enableChanged reads the toggle state and copies it to the band.
    enableButton->onStateChange = [this] { enableChanged(); };
    removeButton = std::make_unique<EqButton> (0, true);
    removeButton->onClick = [this] { removePressed(); };
    invertButton = std::make_unique<EqButton> (3, true);
    invertButton->onClick = [this] { invertPressed(); };
    for (auto* button : { enableButton.get(), removeButton.get(), invertButton.get() })
        button->setName ("Button");

    typeStrip = std::make_unique<FilterTypeSlider> (8);
    typeStrip->onTypeChosen = [this] { typeChosenOnStrip(); };
    typeStrip->setVisible (false);

    typeBox = std::make_unique<CustomItemComboBox> ("Filter Type", typeStrip.get());
    typeBox->addTypeItems (scaledUnit (2.117647f, sizeUnit));

    // Item IDs run from 1 to 6, so the ID minus one is the band's dbOctave index, as updateValues
    // and slopeChanged expect.
    const char* slopes[] = { "12 dB", "24 dB", "36 dB", "48 dB", "72 dB", "96 dB" };
    for (int i = 0; i < 6; ++i)
        slopeBox.addItem (slopes[i], i + 1);

    slopeBox.setLookAndFeel (&customLookAndFeel);
    typeBox->setLookAndFeel (&customLookAndFeel);

    for (auto* field : { &frequencyEditor, &gainEditor, &qEditor })
        field->setPopupMenuEnabled (false);

    addAndMakeVisible (*enableButton);
    addAndMakeVisible (*removeButton);
    addAndMakeVisible (*invertButton);
    addAndMakeVisible (frequencyEditor);
    addAndMakeVisible (gainEditor);
    addAndMakeVisible (slopeBox);
    addAndMakeVisible (qEditor);
    addAndMakeVisible (*typeBox);
    addAndMakeVisible (frequencyLabel);
    addAndMakeVisible (gainLabel);
    addAndMakeVisible (qLabel);

    const auto font = KivLookAndFeelBase::getFont (sizeUnit, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName);
    // The unit labels are TextEditors styled like the value fields, so a value and its unit share
    // font, colour and right justification with no visible box.
    for (auto* text : { &frequencyEditor, &gainEditor, &qEditor, &frequencyLabel, &gainLabel, &qLabel })
    {
        text->setFont (font);
        text->setJustification (juce::Justification::centredRight);
        text->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        text->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        text->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        text->setColour (juce::TextEditor::textColourId, juce::Colour (textColour));
    }
    // The labels are inert: they are read only, never take the focus, and let clicks fall through
    // to what lies beneath.
    for (auto* label : { &frequencyLabel, &gainLabel, &qLabel })
    {
        label->setReadOnly (true);
        label->setWantsKeyboardFocus (false);
        label->setInterceptsMouseClicks (false, false);
    }
    for (auto* field : { &frequencyEditor, &gainEditor, &qEditor })
        field->setMouseClickGrabsKeyboardFocus (true);

    // These restrictions limit only length and characters; commit enforces the range later, so
    // "99999" Hz ends up at 30000.
    frequencyEditor.setInputRestrictions (5, "0123456789");
    qEditor.setInputRestrictions (5, "0123456789.");
    gainEditor.setInputRestrictions (6, "0123456789.-+");

    // Listening to the value fields is what lets Return and focus loss commit typed text.
    frequencyEditor.addListener (this);
    gainEditor.addListener (this);
    qEditor.addListener (this);

    typeBox->onChange = [this] { typeBoxChanged(); };
    slopeBox.onChange = [this] { slopeChanged(); };

    typeBox->setColour (juce::ComboBox::textColourId, juce::Colour (textColour));
    slopeBox.setColour (juce::ComboBox::textColourId, juce::Colour (textColour));
    for (auto* button : { enableButton.get(), removeButton.get(), invertButton.get() })
        button->setColour (juce::Label::textColourId, juce::Colour (textColour));
    typeStrip->setColour (juce::PopupMenu::textColourId, juce::Colour (textColour));
    // This colour must be set before the loop below copies the popup colours into each type item,
    // or the items would copy the earlier value.
    customLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (textColour));

    setLabelText();
    // Each item of the type box takes the same four popup colours as customLookAndFeel.
    for (auto* item : typeBox->items)
        for (auto id : { juce::PopupMenu::backgroundColourId, juce::PopupMenu::highlightedBackgroundColourId,
                         juce::PopupMenu::textColourId, juce::PopupMenu::highlightedTextColourId })
            item->setColour (id, customLookAndFeel.findColour (id));
    updateVisibility();
}

KivGraphicEqSetting::~KivGraphicEqSetting()
{
    // A field deleted while it has the focus reports a focus loss: nothing of
    // this editor may run then.
    for (auto* field : { &frequencyEditor, &gainEditor, &qEditor })
        field->removeListener (this);
    // Detaches both boxes from customLookAndFeel, which is a member of this component, so no box
    // still points at it while members are destroyed.
    typeBox->setLookAndFeel (nullptr);
    slopeBox.setLookAndFeel (nullptr);
}

void KivGraphicEqSetting::setBand (EqSetting* bandToEdit)
{
    band = bandToEdit;
    if (band != nullptr)
        enableButton->setToggleState (band->enabled, juce::dontSendNotification);

    // When no field differs from what was last shown, the new band is simply shown.
    if (! isTyping())
    {
        updateValues();
        return;
    }

    // Text typed for another band is written there first (as leaving the field
    // would), so the editor never shows one band while its controls act on another.
    if (band != fieldsBand)
    {
        // A focused field commits through textEditorFocusLost when it gives away the focus.
        // Without a focused field, the pending text goes straight to fieldsBand, and with no
        // fieldsBand the new band is just shown. Either commit ends in updateValues, which refills
        // the fields from the new band.
        bool hadFocus = false;
        for (auto* field : { &frequencyEditor, &qEditor, &gainEditor })
            if (field->hasKeyboardFocus (false))
            {
                hadFocus = true;
                field->giveAwayKeyboardFocus(); // its focus loss commits
            }
        if (! hadFocus && fieldsBand != nullptr)
            commit (*fieldsBand);
        else if (! hadFocus)
            updateValues();
        return;
    }

    // The same band, moved meanwhile: the fields not typed into follow it.
    if (band != nullptr)
    {
        // Only fields whose text still equals what was last shown follow the band. For example,
        // dragging a band from 1000 to 1200 Hz while Q is being typed updates the frequency field
        // and shownFrequency but leaves the typed Q alone.
        const auto follow = [] (juce::TextEditor& field, juce::String& shown, const juce::String& now)
        {
            if (field.getText() == shown)
            {
                field.setText (now, false);
                shown = now;
            }
        };
        follow (frequencyEditor, shownFrequency, frequencyText (*band));
        follow (qEditor, shownQ, qText (*band));
        follow (gainEditor, shownGain, gainText (*band));
    }
    updateVisibility();
}

bool KivGraphicEqSetting::isTyping() const
{
    // Typing is detected by text alone, so a field retyped to exactly the shown text counts as
    // untouched.
    return frequencyEditor.getText() != shownFrequency || qEditor.getText() != shownQ || gainEditor.getText() != shownGain;
}

void KivGraphicEqSetting::setLabelText()
{
    for (auto* label : { &frequencyLabel, &gainLabel, &qLabel })
        label->setText ({}, false);
    frequencyLabel.setText (" Hz", false);
    gainLabel.setText (" dB", false);
    qLabel.setText (" Q", false);
}

void KivGraphicEqSetting::updateValues()
{
    if (band == nullptr)
        return;

    invertButton->setVisible (band->type == EqSetting::Bell || band->type == EqSetting::LowShelf || band->type == EqSetting::HighShelf);
    // Combo IDs are the enum value plus one, because an ID of 0 means no selection in a
    // juce::ComboBox.
    typeBox->setSelectedId ((int) band->type + 1, juce::dontSendNotification);
    slopeBox.setSelectedId (band->dbOctave + 1, juce::dontSendNotification);
    frequencyEditor.setText (frequencyText (*band), false);
    qEditor.setText (qText (*band), false);
    gainEditor.setText (gainText (*band), false);
    // The shown texts are read back from the fields after setText, so isTyping compares against
    // exactly what is displayed, formatting included.
    fieldsBand = band;
    shownFrequency = frequencyEditor.getText();
    shownQ = qEditor.getText();
    shownGain = gainEditor.getText();
    updateVisibility();
}

void KivGraphicEqSetting::updateVisibility()
{
    if (band == nullptr)
        return;

    // The type box does not take the keyboard focus here: showing the editor
    // must not take it from the host, nor commit a field being typed into.
    const bool hasGain = EqSetting::isGainType (band->type);
    // Gain types show the gain field and hide the slope box, which sits over the same spot (see
    // resized); other types do the reverse. Alpha and enabled state are reset first, so a band
    // changing away from Notch gets a usable slope box again.
    slopeBox.setVisible (! hasGain);
    gainEditor.setVisible (hasGain);
    gainLabel.setVisible (hasGain);
    slopeBox.setAlpha (1.0f);
    slopeBox.setEnabled (true);
    if (band->type == EqSetting::Notch)
    {
        slopeBox.setAlpha (0.3f);
        slopeBox.setEnabled (false);
    }
}

void KivGraphicEqSetting::paint (juce::Graphics& g)
{
    // Moves each channel toward white, keeping about 91% of its distance: 50 becomes 255 − 205 ×
    // 0.909 ≈ 68.6, truncated to 68. Alpha is fixed at 0x99 whatever backgroundColour's own alpha
    // is.
    const auto lift = [] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * 0.9090909f); };
    g.setColour (juce::Colour (lift (backgroundColour.getRed()), lift (backgroundColour.getGreen()), lift (backgroundColour.getBlue()),
                               (juce::uint8) 0x99));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void KivGraphicEqSetting::resized()
{
    const float u = sizeUnit;
    // Every size scales with sizeUnit. r is the row and button size, m the margin, c the type box
    // height, gap the space between rows and s the step between buttons.
    const int r = scaledUnit (1.1764706f, u), m = scaledUnit (0.47058824f, u), c = scaledUnit (1.7647059f, u), gap = scaledUnit (0.23529412f, u);
    const int s = r + scaledUnit (0.1764706f, u);
    const int h = getHeight();

    // The type box is centred vertically. The frequency and Q row sits at the top margin, and the
    // gain row sits one row plus gap below it.
    typeBox->setBounds (m, (h - c) / 2, c + scaledUnit (0.5882353f, u), c);
    frequencyEditor.setBounds (typeBox->getRight() + m, m, scaledUnit (3.8235295f, u), r);
    frequencyLabel.setBounds (frequencyEditor.getRight() - 2, m, scaledUnit (1.6470588f, u), r);
    gainEditor.setBounds (frequencyEditor.getX(), frequencyEditor.getY() + r + gap, frequencyEditor.getWidth(), frequencyEditor.getHeight());
    // The slope box takes the gain field's place, 48 px wider and 10 px taller, since only one of
    // the two is visible at a time.
    slopeBox.setBounds (gainEditor.getX() - 6, gainEditor.getY() - 4, std::max (0, gainEditor.getWidth() + 48), std::max (0, gainEditor.getHeight() + 10));
    gainLabel.setBounds (frequencyLabel.getX(), frequencyLabel.getY() + r + gap, frequencyLabel.getWidth(), frequencyLabel.getHeight());
    // The Q column is a fixed 110 px to the right of the frequency column and does not scale with
    // sizeUnit.
    qEditor.setBounds (frequencyEditor.getX() + 110, frequencyEditor.getY(), frequencyEditor.getWidth(), frequencyEditor.getHeight());
    qLabel.setBounds (frequencyLabel.getX() + 110, frequencyLabel.getY(), frequencyLabel.getWidth(), frequencyLabel.getHeight());
    // Enable sits two steps right of invert, leaving one empty slot between them, and remove sits
    // one step further right.
    invertButton->setBounds (qLabel.getRight() - (int) ((float) r * 4.6f), gainEditor.getY(), r, r);
    enableButton->setBounds (invertButton->getX() + 2 * s, invertButton->getY(), r, r);
    removeButton->setBounds (enableButton->getX() + s, invertButton->getY(), r, r);
}

void KivGraphicEqSetting::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Every field gives away the focus, so Return commits through textEditorFocusLost and not by
    // itself.
    for (auto* field : { &frequencyEditor, &qEditor, &gainEditor })
        field->giveAwayKeyboardFocus();
}

void KivGraphicEqSetting::textEditorFocusLost (juce::TextEditor&)
{
    // fieldsBand comes first, so text typed for a band reaches that band even after the graph has
    // handed over another.
    auto* target = fieldsBand != nullptr ? fieldsBand : band;
    if (target == nullptr)
        return;
    commit (*target);
}

void KivGraphicEqSetting::commit (EqSetting& target)
{
    // Only what the user typed: a field left alone must not put back a value
    // the band has moved away from since (a drag or the wheel meanwhile).
    bool written = false;
    if (frequencyEditor.getText() != shownFrequency)
    {
        // Frequency is kept between 10 and 30000 Hz. Text with no number reads as 0 and so becomes
        // 10 Hz, and "45000" becomes 30000.
        const float clamped = std::min (readNumber (frequencyEditor.getText()), 30000.0f);
        target.frequency = clamped > 10.0f ? clamped : 10.0f;
        written = true;
    }

    if (qEditor.getText() != shownQ)
    {
        // Q is kept between 0.025 and 40 in the same way, so "0" or "." gives 0.025.
        const float clamped = std::min (readNumber (qEditor.getText()), 40.0f);
        target.q = clamped > 0.025f ? clamped : 0.025f;
        written = true;
    }

    // A gain left in the hidden field must not reach a band without gain.
    if (gainEditor.getText() != shownGain && EqSetting::isGainType (target.type))
    {
        // Gain is clamped to ±MaximalDbGain; the input restrictions let a sign through.
        target.gain = juce::jlimit (-EqSetting::MaximalDbGain, EqSetting::MaximalDbGain, readNumber (gainEditor.getText()));
        written = true;
    }

    // Only when something was written is the band marked dirty and the graph told.
    if (written)
    {
        target.markDirty();
        callback.parameterChanged (false, false);
    }
    // The refresh also resets the shown texts and fieldsBand, which ends the typing state.
    updateValues(); // shows the band the graph holds now
}

void KivGraphicEqSetting::enableChanged()
{
    if (band == nullptr)
        return;
    band->enabled = enableButton->getToggleState();
    band->markDirty();
    callback.parameterChanged (false, false);
}

void KivGraphicEqSetting::removePressed()
{
    // Acts only while the button reads as toggled on. Removal clears band->on and reports with the
    // first flag set, unlike the other edits.
    if (band == nullptr || ! removeButton->getToggleState())
        return;
    band->on = false;
    band->markDirty();
    callback.parameterChanged (true, false);
}

void KivGraphicEqSetting::invertPressed()
{
    if (band == nullptr || ! invertButton->getToggleState())
        return;
    // The negated gain is clamped like a typed one, so +6 dB becomes −6 dB. updateValues runs
    // before the report, so the gain field shows the new value and does not count as typed.
    band->gain = juce::jlimit (-EqSetting::MaximalDbGain, EqSetting::MaximalDbGain, -band->gain);
    band->markDirty();
    updateValues();
    callback.parameterChanged (false, false);
}

void KivGraphicEqSetting::typeChosenOnStrip()
{
    if (band == nullptr)
        return;
    // The strip's value is taken directly as the type enum. This path reports with the second flag
    // set and then refreshes everything, including the invert button.
    band->setType ((EqSetting::Type) (int) typeStrip->getValue());
    callback.parameterChanged (false, true);
    updateValues();
}

void KivGraphicEqSetting::typeBoxChanged()
{
    if (band == nullptr || typeBox->getSelectedId() < 1)
        return;
    const int type = typeBox->getSelectedId() - 1;
    band->setType ((EqSetting::Type) type);
    callback.parameterChanged (false, false);
    // For Notch and Tilt the slope box is reset to its first item without notification, so
    // slopeChanged does not run and band->dbOctave keeps its value.
    if (type == EqSetting::Notch || type == EqSetting::Tilt)
        slopeBox.setSelectedId (1, juce::dontSendNotification);
    // Only visibility is refreshed here, not the field texts or the invert button.
    updateVisibility();
}

void KivGraphicEqSetting::slopeChanged()
{
    if (band == nullptr || slopeBox.getSelectedId() < 1)
        return;
    // IDs 1 to 6 map to dbOctave 0 to 5, the index into the slope list built in the constructor.
    band->dbOctave = slopeBox.getSelectedId() - 1;
    band->markDirty();
    callback.parameterChanged (false, false);
}
