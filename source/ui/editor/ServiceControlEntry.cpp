/*
 * Shows one calibration record as a row of seven knobs, each titled above and showing its derived
 * value below. A knob change writes the whole record through update() and recomputes its derived
 * values. refresh() copies the record back into the knobs silently and samples the record's gate
 * flag, which brightens the row's background.
 */
#include "ui/editor/ServiceControlEntry.h"

#include "ui/kit/GraphicHelper.h"

namespace
{
    // Both tables are indexed by the Knob enum, so their order must match cutoff…pan.
    const char* const knobTitles[] = { "CUTOFF", "DETUNE", "DETUNE", "ATTACK", "DECAY", "RELEASE", "PAN" };
    const char* const knobIds[] = { "cutoff", "detune1", "detune2", "attack", "decay", "release", "pan" };
}

ServiceControlEntry::ServiceControlEntry (int number, VoiceTuning& r)
    : voiceNumber (number), record (r)
{
    for (int i = 0; i < knobCount; ++i)
    {
        auto& knob = knobs[(size_t) i];
        knob = std::make_unique<KivKnobComponent> (false);
        // This gives IDs such as "calibration3.detune1".
        knob->setComponentID ("calibration" + juce::String (voiceNumber) + "." + knobIds[i]);
        knob->onValueChange = [this, i] { knobChanged ((Knob) i); };
        knob->setDefaultRange();
        // A double-click returns the knob to the centre, 0.5.
        knob->setDoubleClickReturnValue (true, 0.5);
        addAndMakeVisible (*knob);
        // The row is the knob's display callback. Its showSliderValue does nothing, so knob values
        // go to no shared display.
        knob->setOnDisplay (this);
    }
    refresh();
}

ServiceControlEntry::~ServiceControlEntry() = default;

float& ServiceControlEntry::knobValue (VoiceTuning::Values& v, Knob k) noexcept
{
    switch (k)
    {
        case cutoff: return v.cutoff;
        case detune1: return v.detune1;
        case detune2: return v.detune2;
        case attack: return v.attack;
        case decay: return v.decay;
        case release: return v.release;
        case pan:
        // knobCount is not a real knob. Like pan, it falls through to the pan value.
        case knobCount: break;
    }
    return v.pan;
}

juce::String ServiceControlEntry::derivedText (const VoiceTuning::Values& v, Knob k)
{
    switch (k)
    {
        case cutoff: return juce::String (v.cutoffOffset, 4);
        case detune1: return juce::String (v.dco1Offset, 4);
        case detune2: return juce::String (v.dco2Offset, 4);
        // Scales are shown as percentages, e.g. 1.05 becomes "105.00 %".
        case attack: return juce::String (v.attackScale * 100.0f, 2) + " %";
        case decay: return juce::String (v.decayScale * 100.0f, 2) + " %";
        case release: return juce::String (v.releaseScale * 100.0f, 2) + " %";
        case pan:
        case knobCount: break;
    }
    // Maps pan from 0..1 to -1..1, e.g. 0.75 becomes "0.50".
    return juce::String (2.0f * v.pan - 1.0f, 2);
}

void ServiceControlEntry::refresh()
{
    auto values = record.load();
    for (int i = 0; i < knobCount; ++i)
        knobs[(size_t) i]->setValue ((double) knobValue (values, (Knob) i), juce::dontSendNotification);
    gate = record.flag.load (std::memory_order_relaxed);
    repaint();
}

void ServiceControlEntry::knobChanged (Knob k)
{
    const auto p = (float) knobs[(size_t) k]->getValue();
    record.update ([k, p] (VoiceTuning::Values& values)
    {
        knobValue (values, k) = p;
        values.updateDerived();
    });
    // Repaints so that the derived text under the knobs shows the new record.
    repaint();
}

void ServiceControlEntry::resized()
{
    const int h = getHeight();
    if (h == 0)
        return;
    for (int i = 0; i < knobCount; ++i)
        knobs[(size_t) i]->setBounds (200 + i * (h + 80), (h - h / 2) / 2, h, h / 2);
}

void ServiceControlEntry::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (gate ? 0xff323232 : 0xff212121));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    g.setColour (juce::Colour (0xff989898));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 50.0f, juce::Font::bold));
    // Row n serves voices n and n + 6, e.g. "1 / 7".
    g.drawText (juce::String (voiceNumber) + " / " + juce::String (voiceNumber + 6),
                juce::Rectangle<int> (40, 0, getWidth(), getHeight()), juce::Justification::centredLeft, true);

    const juce::Colour titleColour (0xffcccccc);
    for (int i = 0; i < knobCount; ++i)
        GraphicHelper::drawTitleTop (g, *knobs[(size_t) i], knobTitles[i], titleColour, 5);

    // Reloads the record, so the text follows every write, including those from RANDOM.
    const auto values = record.load();
    for (int i = 0; i < knobCount; ++i)
        GraphicHelper::drawTitleTop (g, *knobs[(size_t) i], derivedText (values, (Knob) i),
                                     titleColour.withAlpha ((juce::uint8) 0x80), -65);
}
