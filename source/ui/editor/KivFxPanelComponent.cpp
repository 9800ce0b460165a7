/*
 * Builds the FX panel from the processor view. The delay and reverb sections bind to the
 * processor's parameter tree and report to the display. The EQ section works on the engine's EQ
 * bands and the same tree. resized places the three side by side at full height, and paint draws
 * the background and a bordered header over each section.
 */
#include "ui/editor/KivFxPanelComponent.h"

#include "ui/editor/DelayComponent.h"
#include "ui/editor/IKivEditorProcessor.h"
#include "core/Params.h"
#include "ui/editor/ReverbComponent.h"
#include "ui/eq/EqComponent.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivDisplay.h"
#include "ui/kit/KivLookAndFeelBase.h"

KivFxPanelComponent::KivFxPanelComponent (IKivEditorProcessor& c, KivDisplay& d)
    : core (c), display (d)
{
    auto& tree = *core.getParams().treeState;
    delay = std::make_unique<DelayComponent> (tree, display);
    // The component IDs give each section a fixed name that code looking up children by ID can
    // find.
    delay->setComponentID ("delaySection");
    addAndMakeVisible (*delay);
    reverb = std::make_unique<ReverbComponent> (tree, display);
    reverb->setComponentID ("reverbSection");
    addAndMakeVisible (*reverb);
    // The EQ takes the engine's band view, not the display, so its edits are not reported through
    // the display.
    eq = std::make_unique<EqComponent> (core.getEqBands(), tree);
    eq->setComponentID ("eqSection");
    addAndMakeVisible (*eq);
}

KivFxPanelComponent::~KivFxPanelComponent() = default;

void KivFxPanelComponent::resized()
{
    const int h = getHeight();
    // The sections are chained left to right, EQ, delay, reverb, with widths 600 + 566 + 404 =
    // 1570. Each takes the panel's full height.
    eq->setBounds (0, 0, 600, h);
    delay->setBounds (eq->getRight(), 0, 566, h);
    reverb->setBounds (delay->getRight(), 0, 404, h);
}

void KivFxPanelComponent::paint (juce::Graphics& g)
{
    const auto background = findColour (KivLookAndFeelBase::backgroundColourId);
    const auto text = findColour (KivLookAndFeelBase::textColourId);
    g.fillAll (background);
    // A faint wash of the text colour over the background gives the panel a tint that follows the
    // current colours.
    g.fillAll (text.withAlpha ((juce::uint8) 0x08));

    const juce::Colour fill (0x00888888);
    // The EQ header has no title, and each header is drawn from its section's bounds, so paint
    // depends on resized having run.
    GraphicHelper::drawHeaderWithBorder (g, *eq, "", fill, text, text, true, 0, eq->getWidth(), 40);
    GraphicHelper::drawHeaderWithBorder (g, *delay, "DELAY", fill, text, text, false, -2, delay->getWidth(), 40);
    GraphicHelper::drawHeaderWithBorder (g, *reverb, "REVERB", fill, text, text, true, -2, reverb->getWidth(), 40);
}
