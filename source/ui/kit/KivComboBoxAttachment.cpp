/*
 * Binds a combo box's selection to a tree parameter through a KivParameterAttachment, with the
 * items spread evenly over the parameter's range. setValue turns a parameter value into an item
 * index, and comboBoxChanged turns an index back into a value. ignoreCallbacks keeps the two from
 * echoing each other.
 */
#include "ui/kit/KivComboBoxAttachment.h"

KivComboBoxAttachment::KivComboBoxAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                              juce::ComboBox& comboBoxToUse)
    : comboBox (comboBoxToUse),
      parameter (tree.getParameter (parameterId))
{
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        return;

    attachment = std::make_unique<KivParameterAttachment> (*parameter, [this] (float f) { setValue (f); }, tree.undoManager, comboBox);
    attachment->sendInitialUpdate();
    comboBox.addListener (this);
}

KivComboBoxAttachment::~KivComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void KivComboBoxAttachment::setValue (float newValue)
{
    // The value is in the parameter's own range; it is normalised and scaled to the item count,
    // e.g. 0.5 with five items selects index 2.
    const auto normalised = parameter->convertTo0to1 (newValue);
    const auto index = juce::roundToInt (normalised * (float) (comboBox.getNumItems() - 1));
    // Returning early when the item is already selected sends no change notification.
    if (index == comboBox.getSelectedItemIndex())
        return;

    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void KivComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks || attachment == nullptr)
        return;

    const auto numItems = comboBox.getNumItems();
    const auto selected = (float) comboBox.getSelectedItemIndex();
    // Index 3 of five items gives 0.75; a box with one or no items always gives 0.
    const auto newValue = numItems > 1 ? selected / (float) (numItems - 1) : 0.0f;
    // The normalised value is mapped back into the parameter's range and sent as one complete
    // gesture.
    attachment->setValueAsCompleteGesture (parameter->convertFrom0to1 (newValue));
}
