/*
 * Builds the VCA panel's three controls, binds each to its parameter, lays them out in a row and
 * paints the level and dynamics scales and titles. No fader here follows the envelope mode.
 */
#include "ui/editor/VcaComponent.h"

#include "ui/editor/IKivEditorProcessor.h"
#include "engine/shared/ParamIds.h"
#include "core/Params.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivDisplay.h"

VcaComponent::VcaComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    PanelControls::Binder add (*this, *core.getParams().treeState, display);
    add.slider (level, paramVcaLevel);
    // The trailing 2 is passed to the VcaEnvChooserSlider constructor.
    add.slider (envMode, paramVcaEnvMode, 2);
    add.slider (dynamics, paramVcaDynamics);
}

void VcaComponent::resized()
{
    level->setBounds (40, 98, 48, 140);
    // This gives x 40, 108 and 176. The mode selector sits 8 px lower, at y 106.
    envMode->setBounds (level->getRight() + 20, level->getY() + 8, 48, 140);
    dynamics->setBounds (envMode->getX() + 68, envMode->getY() - 8, 48, 140);
}

void VcaComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    GraphicHelper::drawScale4 (g, *dynamics, *dynamics, "OFF'", "1", "2", "3", c);
    GraphicHelper::drawScale (g, *level, *level, "10", "5", "0", c);
    GraphicHelper::drawTitleTop (g, *dynamics, "DYN", c, 0);
    GraphicHelper::drawTitleTop (g, *level, "VOLUME", c, 0);
}
