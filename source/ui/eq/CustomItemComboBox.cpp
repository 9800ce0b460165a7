/*
 * The band editor's filter-type box. addTypeItems fills the root menu with eight icon items whose
 * ids are type + 1, and paint draws the selected type's icon in place of text. A press toggles the
 * type strip instead of opening the popup. Wheel movement steps the selection one id at a time.
 */
#include "ui/eq/CustomItemComboBox.h"

CustomItemComboBox::CustomItemComboBox (const juce::String& name, FilterTypeSlider* strip)
    : juce::ComboBox (name), typeStrip (strip)
{
}

void CustomItemComboBox::addTypeItems (int itemSize)
{
    for (int t = 0; t < 8; ++t)
    {
        // The menu entry holds a second reference to each item through customComponent, so `items`
        // and the popup share it.
        auto* item = items.add (new FilterTypeComboBoxItem ((EqSetting::Type) t, itemSize, itemSize));
        juce::PopupMenu::Item entry (" ");
        entry.itemID = t + 1;
        entry.customComponent = juce::ReferenceCountedObjectPtr<juce::PopupMenu::CustomComponent> (item);
        getRootMenu()->addItem (entry);
    }
}

// The base mouseDown is never called, so a click does not open the popup. With no strip, a click
// does nothing.
void CustomItemComboBox::mouseDown (const juce::MouseEvent&)
{
    if (typeStrip != nullptr)
        typeStrip->setVisible (! typeStrip->isVisible());
}

void CustomItemComboBox::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Deltas accumulate until they pass ±1 and then reset to 0. For example, wheel events of 0.4
    // step on the third event, when the total reaches 1.2.
    wheelAccumulator += wheel.deltaY;
    if (wheelAccumulator > 1.0f)
    {
        wheelAccumulator = 0.0f;
        // Ids run from 1 to numItems, so stepping stops at the last id going up and at id 1 going
        // down.
        if (getSelectedId() < getNumItems())
            setSelectedId (getSelectedId() + 1, juce::sendNotificationAsync);
    }
    else if (wheelAccumulator < -1.0f)
    {
        wheelAccumulator = 0.0f;
        if (getSelectedId() >= 2)
            setSelectedId (getSelectedId() - 1, juce::sendNotificationAsync);
    }
}

void CustomItemComboBox::paint (juce::Graphics& g)
{
    // Items were added in type order, so the index equals the type. With nothing selected the
    // index is -1, and paintType draws nothing for it.
    FilterTypeComboBoxItem::paintType (g, (EqSetting::Type) getSelectedItemIndex(), getLocalBounds().toFloat().reduced (3.0f),
                                       findColour (juce::ComboBox::textColourId));
}
