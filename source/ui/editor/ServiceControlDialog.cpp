/*
 * Shows the voice-calibration dialog: one ServiceControlEntry row per calibration record (up to
 * 12), plus a RANDOM button with an amount knob and an OK button. A 60 ms timer refreshes the rows
 * from their records while the dialog shows. RANDOM writes new values straight into the records
 * and then refreshes. Visibility and parent changes keep the editor pages' "calibration open" flag
 * equal to "visible and parented".
 */
#include "ui/editor/ServiceControlDialog.h"

#include "ui/editor/IKivEditorPages.h"
#include "ui/editor/IKivEditorProcessor.h"
#include "ui/editor/IKivVoiceCalibration.h"
#include "ui/kit/KivLookAndFeelBase.h"

ServiceControlDialog::ServiceControlDialog (juce::Component& owner, IKivEditorProcessor& c)
    : parent (owner), calibration (c.getVoiceCalibration()), pages (c.getEditorPages()),
      randomSource ((std::uint32_t) juce::Random::getSystemRandom().nextInt())
{
    label.setText ("Voice Calibration\nPlay a chord to tune it by ear.", juce::dontSendNotification);
    label.setComponentID ("calibrationLabel");
    addAndMakeVisible (label);

    const juce::Colour buttonText (0xffcccccc);
    randomButton.setComponentID ("calibrationRandom");
    randomButton.setColour (KivLookAndFeelBase::textColourId, buttonText);
    randomButton.onClick = [this]
    {
        // Momentary: runs at the press (on) and the release (off).
        if (randomButton.getToggleState())
            randomise();
    };
    addAndMakeVisible (randomButton);

    amountKnob.setComponentID ("calibrationAmount");
    amountKnob.setDefaultRange();
    amountKnob.setValue (0.2, juce::dontSendNotification);
    addAndMakeVisible (amountKnob);

    okButton.setComponentID ("calibrationOk");
    okButton.setColour (KivLookAndFeelBase::textColourId, buttonText);
    okButton.onClick = [this]
    {
        // The button is momentary, so only the press closes the dialog.
        if (okButton.getToggleState())
        {
            // Removing the dialog from its parent fires parentHierarchyChanged, which clears the
            // open flag before onClosed runs.
            parent.removeChildComponent (this);
            setVisible (false);
            if (onClosed != nullptr)
                onClosed();
        }
    };
    addAndMakeVisible (okButton);

    // Rows are capped at the 12 slots of the array. Extra records get no row, and every loop over
    // rows stops at entryCount.
    entryCount = juce::jmin ((int) entries.size(), calibration.getCalibrationRecordCount());
    for (int i = 0; i < entryCount; ++i)
    {
        auto& entry = entries[(size_t) i];
        // Rows are numbered from 1; row i edits record i.
        entry = std::make_unique<ServiceControlEntry> (i + 1, calibration.getCalibrationRecord (i));
        entry->setComponentID ("calibrationRow" + juce::String (i + 1));
        entry->refresh();
        addAndMakeVisible (*entry);
    }

    startTimer (60);
    setOpaque (true);
}

ServiceControlDialog::~ServiceControlDialog()
{
    stopTimer();
    // Clears the flag even if the dialog is destroyed while still shown.
    writeOpenFlag (false);
}

void ServiceControlDialog::visibilityChanged()
{
    // True only when the dialog is both visible and attached to a parent.
    writeOpenFlag (isVisible() && getParentComponent() != nullptr);
}

void ServiceControlDialog::parentHierarchyChanged()
{
    writeOpenFlag (isVisible() && getParentComponent() != nullptr);
}

void ServiceControlDialog::writeOpenFlag (bool open)
{
    pages.setCalibrationOpen (open);
}

void ServiceControlDialog::refreshEntries()
{
    for (int i = 0; i < entryCount; ++i)
        entries[(size_t) i]->refresh();
}

void ServiceControlDialog::setRandomSeed (std::uint32_t seed)
{
    randomSource.seed (seed);
}

void ServiceControlDialog::timerCallback()
{
    // Follows preset loads that replace the records, and the voices' gate flags.
    if (isShowing())
        refreshEntries();
}

void ServiceControlDialog::randomise()
{
    const auto amount = (float) amountKnob.getValue();
    // Each record is rewritten whole through update(), together with its derived values.
    for (int i = 0; i < entryCount; ++i)
        calibration.getCalibrationRecord (i).update ([this, amount] (VoiceTuning::Values& values)
        {
            // Pan keeps its place: scattering it would move voices across the stereo field.
            for (int k = ServiceControlEntry::cutoff; k < ServiceControlEntry::pan; ++k)
            {
                const auto r = (float) (randomSource() >> 1); // 0 ... 2^31 - 1
                // The factor is 2^-31, which turns r into a value in [0, 1). The result lies in
                // 0.5 ± amount/2. With amount 0.2, r = 0 gives 0.4 and the top of the range gives
                // about 0.6.
                float v = (r * 4.656612873e-10f - 0.5f) * amount + 0.5f;
                // The clamps keep v in 0..1 whenever amount exceeds 1.
                v = juce::jmin (v, 1.0f);
                v = juce::jmax (v, 0.0f);
                ServiceControlEntry::knobValue (values, (ServiceControlEntry::Knob) k) = v;
            }
            values.updateDerived();
        });
    // Pushes the new values back into the knobs without notification.
    refreshEntries();
}

void ServiceControlDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff161616));
}

void ServiceControlDialog::resized()
{
    const int w = getWidth();

    // OK at the top left: the corner of the editor that stays on screen at every scale.
    okButton.setBounds (40, 8, 80, 50);
    label.setBounds (okButton.getRight() + 20, 8, 500, 50);
    randomButton.setBounds (w - 104, 8, 80, 50);
    amountKnob.setBounds (randomButton.getX() - 60, 8, 50, 50);

    // Avoids dividing by zero when no records exist.
    if (entryCount == 0)
        return;
    // With a height of 857 and 6 rows, rowHeight is 131, and the rows start at y 66, 198 and 330,
    // each followed by a 1 px gap.
    const int rowHeight = (getHeight() - 68) / entryCount;
    for (int i = 0; i < entryCount; ++i)
    {
        auto& entry = *entries[(size_t) i];
        entry.setBounds (0, 66 + i * (rowHeight + 1), w, rowHeight);
        addAndMakeVisible (entry);
    }
}
