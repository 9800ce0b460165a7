/*
 * Google Test cases that drive GalleryComponent through parameter writes and synthetic mouse
 * events, then read back parameter values, display state and widget state. Each test gets a fresh
 * gallery, and the fixture calls prepareScene on it. settle runs the message loop for 20 ms so
 * asynchronous attachment updates land before values are read. Mouse calls a component's handlers
 * directly with coordinates in that component's space, so no desktop hit-testing or click counting
 * takes part. A last test builds kit widgets on their own and feeds them malformed icons, empty
 * ranges and tiny sizes.
 */
#include "GalleryChecks.h"
#include "GalleryComponent.h"
#include "../ParameterWrites.h"

#include <gtest/gtest.h>

namespace
{
    /** Synthetic mouse events delivered straight to a component, as JUCE's
        event dispatch would deliver them. */
    struct Mouse
    {
        juce::Component& target;
        // Recorded by down so that every later drag and up event carries the same press origin,
        // from which drag distances are measured. downTime is fixed when the Mouse is created.
        juce::Point<float> downAt {};
        juce::Time downTime = juce::Time::getCurrentTime();

        juce::MouseEvent event (juce::Point<float> at, bool buttonDown, int clicks = 1, bool dragged = false) const
        {
            // Only events for a held button carry the left-button modifier. Pressure is the
            // default, and orientation, rotation and tilt are zero.
            const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &target, &target, juce::Time::getCurrentTime(), downAt, downTime, clicks, dragged);
        }

        void enter (juce::Point<float> at) { target.mouseEnter (event (at, false)); }
        void exit (juce::Point<float> at) { target.mouseExit (event (at, false)); }
        void down (juce::Point<float> at) { downAt = at; target.mouseDown (event (at, true)); }
        void drag (juce::Point<float> at) { target.mouseDrag (event (at, true, 1, true)); }
        void up (juce::Point<float> at, bool dragged = false) { target.mouseUp (event (at, false, 1, dragged)); }
        void click (juce::Point<float> at) { down (at); up (at); }

        // The first click, then a second press that gets mouseDoubleClick with a click count of 2,
        // then the release. A double-click reaches a component in the same order.
        void doubleClick (juce::Point<float> at)
        {
            click (at);
            down (at);
            target.mouseDoubleClick (event (at, true, 2));
            up (at);
        }

        // Moves in equal steps. For delta (0, −70) and 10 steps, drags land at −7, −14, … −70, and
        // the release is marked as dragged.
        void dragBy (juce::Point<float> from, juce::Point<float> delta, int steps = 10)
        {
            down (from);
            for (int i = 1; i <= steps; ++i)
                drag (from + delta * ((float) i / (float) steps));
            up (from + delta, true);
        }
    };

    struct GalleryFixture : ::testing::Test
    {
        GalleryComponent gallery;

        void SetUp() override { gallery.prepareScene(); }

        // The parameter's real value, not normalised, so selectors compare with integer positions.
        float real (const juce::String& id) const { return gallery.core->getParams().getValue (id); }

        void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

        void setReal (const juce::String& id, float value)
        {
            // Followed by settle so the widget has taken the new value before the test reads it.
            kivtest::setReal (gallery.core->getParams(), id, value);
            settle();
        }
    };
}

TEST_F (GalleryFixture, OffscreenRenderPassesRegionChecks)
{
    // Scale 1 with children, rendered from the gallery's origin, as GalleryChecks::run requires.
    // Failures are joined so that all of them print in one message.
    const auto shot = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (GalleryChecks::run (shot, gallery).joinIntoString ("\n"), "");
}

TEST_F (GalleryFixture, HoverShowsEachWidgetsParameter)
{
    const std::pair<juce::Component*, juce::String> widgets[] = {
        { &gallery.fader, paramEnv1Attack }, { &gallery.waveform, paramDco1Waveform },
        { &gallery.envelopeMode, paramDcoEnvMode }, { &gallery.vcaMode, paramVcaEnvMode },
        { &gallery.lfoWave, paramLfoWaveform }, { &gallery.knob, paramVcfResonance },
        { &gallery.chorusSwitch, paramChorusMode }, { &gallery.pitchWheel, paramPitchWheel },
        { &gallery.modWheel, paramModulationWheel },
    };

    for (const auto& [widget, id] : widgets)
    {
        Mouse { *widget }.enter ({ 5.0f, 5.0f });
        gallery.display->refreshNow();
        EXPECT_EQ (gallery.display->getActiveParameterId(), id);
        // The expected label is the parameter name, cut to 50 characters, followed by a colon.
        EXPECT_EQ (gallery.display->getParameterLabel(), gallery.core->getParams().getParameter (id)->getName (50) + ":");
    }
}

TEST_F (GalleryFixture, FaderTravelMapsToTheParameterRange)
{
    auto& fader = gallery.fader;
    setReal (paramEnv1Attack, 0.0f);
    Mouse mouse { fader };

    // A click on the slot does not make the thumb jump.
    mouse.click ({ 25.0f, 40.0f });
    EXPECT_FLOAT_EQ (real (paramEnv1Attack), 0.0f);

    // 140 pixels upwards cover the whole range, wherever the drag starts.
    mouse.dragBy ({ 25.0f, 180.0f }, { 0.0f, -70.0f });
    EXPECT_NEAR (real (paramEnv1Attack), 0.5f, 0.01f);
    // A press near the top still adds half the range: 0.5 + 70 / 140 = 1.0.
    mouse.dragBy ({ 25.0f, 30.0f }, { 0.0f, -70.0f });
    EXPECT_NEAR (real (paramEnv1Attack), 1.0f, 1.0e-4f);
    // 300 pixels down is more than the whole travel, so the value clamps at 0.
    mouse.dragBy ({ 25.0f, 100.0f }, { 0.0f, 300.0f });
    EXPECT_NEAR (real (paramEnv1Attack), 0.0f, 1.0e-4f);

    // A fader still returns to its default on a double-click.
    setReal (paramEnv1Attack, 0.6f);
    mouse.doubleClick ({ 25.0f, 100.0f });
    // The default is stored normalised and converted to real units here before comparing.
    EXPECT_NEAR (real (paramEnv1Attack), gallery.core->getParams().getParameter (paramEnv1Attack)->convertFrom0to1 (
                     gallery.core->getParams().getParameter (paramEnv1Attack)->getDefaultValue()), 1.0e-4f);
}

TEST_F (GalleryFixture, SelectorsPickTheClickedBoxAndNeverResetOnDoubleClick)
{
    struct Case { WaveformSlider* selector; juce::String id; int positions; };
    // All four selectors are handled through WaveformSlider pointers.
    for (auto c : { Case { &gallery.waveform, paramDco1Waveform, 4 }, Case { &gallery.envelopeMode, paramDcoEnvMode, 4 },
                    Case { &gallery.vcaMode, paramVcaEnvMode, 2 }, Case { &gallery.lfoWave, paramLfoWaveform, 3 } })
    {
        SCOPED_TRACE (c.id);
        Mouse mouse { *c.selector };

        for (int position = 0; position < c.positions; ++position)
        {
            mouse.click (c.selector->getPositionBox (position).getCentre().toFloat());
            settle();
            EXPECT_EQ ((int) real (c.id), position);
        }

        // Position 0 is the lowest box; below the boxes nothing is selected.
        EXPECT_GT (c.selector->getPositionBox (0).getY(), c.selector->getPositionBox (c.positions - 1).getY());
        // y 195 is below the lowest box. The value stays at the last box clicked, positions − 1.
        mouse.click ({ 25.0f, 195.0f });
        settle();
        EXPECT_EQ ((int) real (c.id), c.positions - 1);

        // Double-clicking a position other than the default keeps that position.
        const int notDefault = (int) gallery.core->getParams().getParameter (c.id)->convertFrom0to1 (
                                   gallery.core->getParams().getParameter (c.id)->getDefaultValue()) == 0 ? 1 : 0;
        mouse.doubleClick (c.selector->getPositionBox (notDefault).getCentre().toFloat());
        settle();
        EXPECT_EQ ((int) real (c.id), notDefault);
    }
}

TEST_F (GalleryFixture, EnvelopeModeRecoloursTheEnvelopeFader)
{
    // The same saturation and lightness of 0.6 that the constructor applies to the attack fader's
    // accent.
    const auto expected = [] (juce::uint32 theme) { return juce::Colour (theme).withSaturation (0.6f).withLightness (0.6f); };

    setReal (paramDcoEnvMode, 1.0f);
    EXPECT_EQ (gallery.envelopeFader.accentColour, expected (GalleryComponent::schemeEnv2));
    // Box 2 is envelope mode 2, which the fader should show with the first envelope colour, while
    // mode 1 shows the second.
    Mouse { gallery.envelopeMode }.click (gallery.envelopeMode.getPositionBox (2).getCentre().toFloat());
    settle();
    EXPECT_EQ (gallery.envelopeFader.accentColour, expected (GalleryComponent::schemeEnv1));
}

TEST_F (GalleryFixture, KnobAnglesAndDrag)
{
    struct Case { KivKnobComponent* knob; juce::String id; float value; float degrees; };
    // Resonance spans ±149.9°. The four Dco1Range positions span ±119.9° in steps of 239.8 / 3 ≈
    // 79.9°, so position 1 is at −119.9 + 79.9 ≈ −40°.
    for (auto c : { Case { &gallery.knob, paramVcfResonance, 0.0f, -149.9f }, Case { &gallery.knob, paramVcfResonance, 0.5f, 0.0f },
                    Case { &gallery.knob, paramVcfResonance, 1.0f, 149.9f }, Case { &gallery.rangeKnob, paramDco1Range, 0.0f, -119.9f },
                    Case { &gallery.rangeKnob, paramDco1Range, 3.0f, 119.9f }, Case { &gallery.rangeKnob, paramDco1Range, 1.0f, -40.0f } })
    {
        setReal (c.id, c.value);
        EXPECT_NEAR (juce::radiansToDegrees (c.knob->getPointerAngle()), c.degrees, 0.1f) << c.id << " " << c.value;
    }

    // A bound knob keeps JUCE's 250 pixels for the whole range.
    setReal (paramVcfResonance, 0.0f);
    // 125 of 250 pixels gives half the 0 … 1 range.
    Mouse { gallery.knob }.dragBy ({ 35.0f, 60.0f }, { 0.0f, -125.0f });
    EXPECT_NEAR (real (paramVcfResonance), 0.5f, 0.01f);

    // The unbound knob: range 0 … 1 over 200 pixels.
    gallery.freeKnob.setValue (0.0);
    Mouse { gallery.freeKnob }.dragBy ({ 35.0f, 60.0f }, { 0.0f, -100.0f });
    EXPECT_NEAR (gallery.freeKnob.getValue(), 0.5, 0.01);
}

TEST_F (GalleryFixture, SwitchSelectsThePositionUnderTheClick)
{
    auto& toggle = gallery.chorusSwitch;
    EXPECT_EQ (toggle.getWidth(), 222);
    EXPECT_EQ (toggle.getHeight(), 68);

    Mouse mouse { toggle };
    for (int position : { 2, 0, 1 })
    {
        // Three 74-pixel segments across 222. Their centres are 37, 111 and 185. The order 2, 0, 1
        // makes each click change the value.
        mouse.click ({ 74.0f * (float) position + 37.0f, 40.0f });
        settle();
        EXPECT_EQ ((int) real (paramChorusMode), position);
        EXPECT_EQ (toggle.getSelectedPosition(), position);
    }
}

TEST_F (GalleryFixture, PitchWheelSpringsBackAndReportsEveryDragStep)
{
    Mouse pitch { gallery.pitchWheel };
    // Another parameter is shown first, so the later id check proves the drag reported the pitch
    // wheel.
    gallery.display->showParameterValue (juce::String ("OTHER"), juce::String ("text"));

    // Pressed at the middle of the 140-pixel wheel. Moving up 50 pixels pushes the value above
    // 0.8.
    pitch.down ({ 15.0f, 70.0f });
    pitch.drag ({ 15.0f, 20.0f });
    gallery.display->refreshNow();
    EXPECT_EQ (gallery.display->getActiveParameterId(), paramPitchWheel); // reported while dragging
    EXPECT_GT (gallery.pitchWheel.getValue(), 0.8);
    pitch.drag ({ 15.0f, 500.0f }); // far outside the wheel
    EXPECT_NEAR (gallery.pitchWheel.getValue(), 0.0, 1.0e-6);
    pitch.up ({ 15.0f, 500.0f }, true);
    settle();
    // After release the wheel springs back to its centre, and the parameter reads 0.5.
    EXPECT_FLOAT_EQ (real (paramPitchWheel), 0.5f);

    // One drag over the wheel's height covers the range; the mod wheel stays.
    Mouse mod { gallery.modWheel };
    // 70 pixels is half the wheel's height, so the mod wheel ends at half its range and keeps that
    // value.
    mod.dragBy ({ 15.0f, 130.0f }, { 0.0f, -70.0f });
    settle();
    EXPECT_NEAR (real (paramModulationWheel), 0.5f, 0.01f);
}

TEST_F (GalleryFixture, ButtonsToggleAndMomentaryButtonsFollowThePress)
{
    int clicks = 0;
    gallery.momentaryButton.onClick = [&] { ++clicks; };
    Mouse momentary { gallery.momentaryButton };
    momentary.down ({ 10.0f, 10.0f });
    EXPECT_TRUE (gallery.momentaryButton.getToggleState());
    momentary.up ({ 10.0f, 10.0f });
    EXPECT_FALSE (gallery.momentaryButton.getToggleState());
    // Two calls: one on the press and one on the release.
    EXPECT_EQ (clicks, 2);

    // Icon button: hover tint over off, on tint while held, off after release.
    auto& icon = gallery.iconButton;
    ASSERT_TRUE (icon.hasIcon());
    Mouse mouse { icon };
    mouse.enter ({ 5.0f, 5.0f });
    // The tints are read as 2 for hover over off, 1 for the on tint while held, and 0 for off. A
    // disabled button stays at 0 even when the pointer enters.
    EXPECT_EQ (icon.getVisibleTint(), 2);
    mouse.down ({ 5.0f, 5.0f });
    EXPECT_EQ (icon.getVisibleTint(), 1);
    mouse.up ({ 5.0f, 5.0f });
    EXPECT_EQ (icon.getVisibleTint(), 0);
    icon.setEnabled (false);
    mouse.enter ({ 5.0f, 5.0f });
    EXPECT_EQ (icon.getVisibleTint(), 0);

    // Toggle buttons bound through JUCE's attachments follow their parameters.
    gallery.syncButton.triggerClick();
    settle();
    EXPECT_FLOAT_EQ (real (paramLfoSync), 0.0f);
    setReal (paramPortamentoOn, 1.0f);
    EXPECT_TRUE (gallery.portaButton.getToggleState());

    gallery.keyboardButton.setCaption ("HIDE KEYB");
    EXPECT_EQ (gallery.keyboardButton.getCaption(), "HIDE KEYB");
}

TEST_F (GalleryFixture, ComboBoxFollowsItsParameterAndPassesKeysOn)
{
    setReal (paramNumberOfVoices, 7.0f);
    EXPECT_EQ (gallery.voices.getSelectedItemIndex(), 7);
    // Returning false means the key is passed on. The selection must not move.
    EXPECT_FALSE (gallery.voices.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (gallery.voices.getSelectedItemIndex(), 7);
}

TEST (KitWidgetsRobustness, BadInputsDrawWithoutCrashing)
{
    KivLookAndFeel lnf;
    // This test has no gallery, so it installs its own look-and-feel and clears it before lnf is
    // destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    // A malformed icon gives a button without images (or an empty one).
    for (auto svg : { juce::String ("<svg"), juce::String ("<svg><path d=\"M 0 0 L x\"/>"), juce::String ("not xml at all"),
                      juce::String ("<html/>"), juce::String() })
    {
        KivIconButtonComponent icon (svg, juce::Colours::red, juce::Colours::blue, true);
        icon.setSize (24, 24);
        // Inputs that do not even begin with an svg tag must give no icon. The two partial svg
        // strings may give one or not. Clicking and drawing must survive every case.
        if (! svg.startsWith ("<svg"))
        {
            EXPECT_FALSE (icon.hasIcon()) << svg;
        }
        Mouse { icon }.click ({ 3.0f, 3.0f });
        icon.createComponentSnapshot (icon.getLocalBounds());
    }

    // More positions than boxes: clamped to the five boxes.
    WaveformSlider many (9);
    EXPECT_EQ (many.getNumberOfPositions(), 5);
    many.setRange (0.0, 8.0, 1.0);
    many.setBounds (0, 0, 50, 200);
    many.setValue (7.0);
    many.createComponentSnapshot (many.getLocalBounds());
    // The top of the selector is the highest box. With five boxes that is value 4, although the
    // range reaches 8.
    Mouse { many }.click ({ 25.0f, 5.0f });
    EXPECT_EQ (many.getValue(), 4.0);

    // Empty ranges, empty and tiny sizes, and values no position holds.
    KivKnobComponent knob (false);
    ImageSlider fader;
    KivButtonToggleSlider toggle ({}, juce::Colours::grey);
    KivModulationSlider wheel;
    for (juce::Slider* slider : std::initializer_list<juce::Slider*> { &knob, &fader, &toggle, &wheel })
    {
        slider->setRange (1.0, 1.0, 0.0);
        for (auto [w, h] : { std::pair { 0, 0 }, { 1, 1 }, { 40, 3 }, { 60, 60 } })
        {
            slider->setSize (w, h);
            // 0 × 0 is only resized, never drawn, because a snapshot needs a non-empty area.
            if (w > 0 && h > 0)
                slider->createComponentSnapshot (slider->getLocalBounds());
        }
    }
    // The empty range 1 … 1 must still give a finite pointer angle.
    EXPECT_TRUE (std::isfinite (knob.getPointerAngle()));

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
