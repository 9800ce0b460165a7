/*
 * Binds the pitch-bend range slider and three mod-wheel depth sliders to the main parameter tree
 * and places them at fixed positions. paint draws a twelve-step scale beside the bend slider, a
 * 10, 5, 0 scale across the mod-wheel sliders, and the group and slider titles, all from
 * textColour.
 */
#include "ui/editor/ControlComponent.h"

#include "ui/editor/IKivEditorProcessor.h"
#include "engine/shared/ParamIds.h"
#include "core/Params.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivDisplay.h"
#include "ui/kit/KivLookAndFeelBase.h"

ControlComponent::ControlComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    PanelControls::Binder add (*this, *core.getParams().treeState, display);
    add.slider (bendRange, paramBendRange);
    add.slider (modWheelVcf, paramModWheelVcfRange);
    add.slider (modWheelDcoLfo, paramModWheelDcoLfo);
    add.slider (modWheelVcfLfo, paramModWheelVcfLfo);
}

void ControlComponent::resized()
{
    // Every slider is 48 x 140 at y 98. Bend sits at x 40 and the mod-wheel sliders sit side by
    // side at 118, 166 and 214, leaving a 30-pixel gap after bend.
    bendRange->setBounds (40, 98, 48, 140);
    modWheelVcf->setBounds (bendRange->getX() + 78, 98, 48, 140);
    modWheelDcoLfo->setBounds (modWheelVcf->getX() + 48, 98, 48, 140);
    modWheelVcfLfo->setBounds (modWheelDcoLfo->getX() + 48, 98, 48, 140);
}

void ControlComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;

    // Bend-range scale: 12 semitone steps, labelled at 12, 6 and 0.
    const auto b = bendRange->getBounds();
    // One twelfth of the height less 44: a 140-high slider gives 8, so lines run from its top plus
    // 22 down to its top plus 118.
    const float step = (float) (b.getHeight() - 44) * 0.083333336f;
    g.setFont (KivLookAndFeelBase::getFont (9.0f, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName));
    for (int j = 0; j <= 12; ++j)
    {
        const float yj = (float) b.getY() + 22.0f + (float) j * step;
        const int left = b.getX() - 8, right = b.getRight() + 8;
        // Minor steps are one pixel at lower alpha. Steps 0, 6 and 12 are labelled 12, 6 and 0
        // from the top and drawn two pixels thick.
        if (j % 6 != 0)
        {
            g.setColour (c.withAlpha ((juce::uint8) 0x66));
            g.fillRect (left, (int) yj, right - left, 1);
            continue;
        }
        g.setColour (c.withAlpha ((juce::uint8) 0x99));
        g.drawText (j == 0 ? "12" : (j == 6 ? "6" : "0"), juce::Rectangle<int> (left, (int) (yj - 10.0f), 22, 10),
                    juce::Justification::centredLeft, true);
        g.fillRect (left, (int) yj, right - left, 1);
        g.fillRect (left, (int) (yj + 1.0f), right - left, 1);
    }

    GraphicHelper::drawScale (g, *modWheelVcf, *modWheelVcfLfo, "10", "5", "0", c);
    GraphicHelper::drawTitleKnobGroup (g, *bendRange, *bendRange, 30, "PB", c, 8, 0);
    GraphicHelper::drawTitleKnobGroup (g, *modWheelVcf, *modWheelVcfLfo, 32, "MW", c, 8, 0);
    GraphicHelper::drawTitleTop (g, *bendRange, "DCO", c, 0);
    GraphicHelper::drawTitleTop (g, *modWheelVcf, "VCF", c, 0);
    GraphicHelper::drawTitleTop (g, *modWheelDcoLfo, "DCO\nLFO", c, 0);
    GraphicHelper::drawTitleTop (g, *modWheelVcfLfo, "VCF\nLFO", c, 0);
}
