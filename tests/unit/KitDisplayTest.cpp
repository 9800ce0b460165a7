#include "processor/KivCore.h"
#include "ui/kit/KivDisplay.h"
#include "ui/kit/KivSliderAttachment.h"
#include "../ParameterWrites.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // A minimal kit-style slider: reports hover through its callback.
    struct ReportingSlider : juce::Slider, KivSetOnDisplay
    {
        void setOnDisplay (KivShowOnDisplayCallback* c) override { callback = c; }
        void hover() { if (callback != nullptr) callback->showSliderValue (this); }
        KivShowOnDisplayCallback* callback = nullptr;
    };

    struct DisplayFixture : ::testing::Test
    {
        KivCore core;
        KivDisplay display { core.getParams() };
        juce::AudioProcessorValueTreeState& tree = *core.getParams().treeState;

        void setReal (const juce::String& id, float value)
        {
            kivtest::setReal (core.getParams(), id, value);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // attachments update asynchronously
        }

        juce::String textOf (const juce::String& id) { return core.getParams().getParameter (id)->getCurrentValueAsText(); }
    };
}

TEST_F (DisplayFixture, HoverMakesAParameterActiveAndOnlyItsChangesRefresh)
{
    ReportingSlider cutoff, volume;
    KivSliderAttachment a (display, tree, paramVcfCutoff, cutoff);
    KivSliderAttachment b (display, tree, paramVolume, volume);
    ASSERT_EQ (cutoff.callback, &a);

    cutoff.hover();
    display.refreshNow();
    EXPECT_EQ (display.getActiveParameterId(), paramVcfCutoff);
    EXPECT_EQ (display.getParameterLabel(), core.getParams().getParameter (paramVcfCutoff)->getName (50) + ":");
    EXPECT_EQ (display.getValueText(), textOf (paramVcfCutoff));

    // Automation of another control does not take over the display.
    const auto shown = display.getValueText();
    setReal (paramVolume, 0.1f);
    display.refreshNow();
    EXPECT_EQ (display.getActiveParameterId(), paramVcfCutoff);
    EXPECT_EQ (display.getValueText(), shown);

    // A change of the shown control follows at the next tick.
    setReal (paramVcfCutoff, 0.2f);
    display.refreshNow();
    EXPECT_EQ (display.getValueText(), textOf (paramVcfCutoff));
    EXPECT_NE (display.getValueText(), shown);
}

// The LFO's rate text is written by the audio thread as it takes the change:
// a tick between the change and the next block must not leave the old text.
TEST_F (DisplayFixture, RateTextFollowsOnceABlockHasTakenTheChange)
{
    core.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    const auto render = [&] { audio.clear(); core.processBlock (audio, midi); };

    ReportingSlider rate;
    KivSliderAttachment a (display, tree, paramLfoRate, rate);
    setReal (paramLfoRate, 0.2f);
    render();
    rate.hover();
    display.refreshNow();
    const auto before = display.getValueText();

    setReal (paramLfoRate, 0.8f);
    display.refreshNow(); // the tick the change asked for, before any block
    render();
    display.refreshNow();
    EXPECT_EQ (display.getValueText(), textOf (paramLfoRate));
    EXPECT_NE (display.getValueText(), before);
    core.releaseResources();
}

TEST_F (DisplayFixture, DirectTextsAndUnknownIdsKeepWhatIsShown)
{
    ReportingSlider cutoff, unknown;
    KivSliderAttachment a (display, tree, paramVcfCutoff, cutoff);
    KivSliderAttachment b (display, tree, "NoSuchParameter", unknown);

    cutoff.hover();
    display.refreshNow();

    display.showParameterValue (juce::String ("MIDI LEARN"), juce::String ("armed"));
    setReal (paramVcfCutoff, 0.7f);
    display.refreshNow();
    EXPECT_EQ (display.getParameterLabel(), "MIDI LEARN:");
    EXPECT_EQ (display.getValueText(), "armed");
    EXPECT_TRUE (display.getActiveParameterId().isEmpty());

    unknown.hover();
    display.refreshNow();
    EXPECT_EQ (display.getActiveParameterId(), "NoSuchParameter");
    EXPECT_EQ (display.getParameterLabel(), "MIDI LEARN:");
    EXPECT_EQ (display.getValueText(), "armed");
}

TEST_F (DisplayFixture, AttachmentBindsAPlainSliderAndStopsWhenDestroyed)
{
    // A slider without the display interface is still bound, and nothing throws.
    juce::Slider plain;
    auto attachment = std::make_unique<KivSliderAttachment> (display, tree, paramVcfCutoff, plain);
    setReal (paramVcfCutoff, 0.3f);
    EXPECT_NEAR (plain.getValue(), core.getParams().getValue (paramVcfCutoff), 1.0e-4);

    // Two sliders on one ID both refresh the display while it is active.
    ReportingSlider other;
    KivSliderAttachment second (display, tree, paramVcfCutoff, other);
    other.hover();
    display.refreshNow();
    plain.setValue (0.9);
    display.refreshNow();
    EXPECT_EQ (display.getValueText(), textOf (paramVcfCutoff));

    // Once destroyed, the attachment neither binds nor reports.
    attachment.reset();
    const auto before = plain.getValue();
    setReal (paramVcfCutoff, 0.05f);
    EXPECT_EQ (plain.getValue(), before);
    {
        ReportingSlider temporary;
        auto scoped = std::make_unique<KivSliderAttachment> (display, tree, paramVolume, temporary);
        scoped.reset();
        EXPECT_EQ (temporary.callback, nullptr);
    }
}

TEST_F (DisplayFixture, ProgramNameWrittenOnOtherThreadsIsShown)
{
    core.getParams().setProgramName ("First");
    display.refreshNow();
    EXPECT_EQ (display.getProgramName(), "First");

    // A writer on another thread (a SysEx dump on the audio thread) races the
    // display's polling; every read must be one whole name.
    const juce::StringArray names { "Brass Pad 1", "Sync Lead", "", "A much longer patch name for the bank" };
    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        for (int i = 0; i < 20000; ++i)
            core.getParams().setProgramName (names[i % names.size()]);
        done = true;
    });

    int polls = 0;
    while (! done || polls < 100)
    {
        display.refreshNow();
        ASSERT_TRUE (names.contains (display.getProgramName()) || display.getProgramName() == "First")
            << display.getProgramName();
        ++polls;
    }
    writer.join();

    core.getParams().setProgramName ("Last");
    display.refreshNow();
    EXPECT_EQ (display.getProgramName(), "Last");
}

TEST_F (DisplayFixture, PaintsScreenGridAndGlowWithoutCrashingAtAnySize)
{
    display.textColour = juce::Colour (0xffaaffff);
    display.screenColour = juce::Colour (0xff181818);
    display.surroundColour = juce::Colour (0xff191919);
    display.showParameterValue (juce::String ("LABEL"), juce::String ("VALUE"));
    display.refreshNow();

    for (auto [w, h] : { std::pair { 470, 60 }, { 6, 6 }, { 1, 1 }, { 30, 3 } })
    {
        display.setSize (w, h);
        auto image = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getWidth(), w);
    }

    display.setSize (470, 60);
    auto image = display.createComponentSnapshot (display.getLocalBounds(), true, 2.0f);
    // Screen colour scaled by 1/1.1 away from the texts, surround scaled by 0.625.
    EXPECT_NEAR (image.getPixelAt (30, 60).getGreen(), 0x15, 1);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff0f0f0f));
    // The glow lifts the screen just left of the label's first glyph.
    int brightest = 0;
    for (int y = 68; y < 100; ++y)
        for (int x = 388; x < 398; ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getGreen());
    EXPECT_GT (brightest, 0x15 + 6);
    EXPECT_LT (brightest, 0xaa);
}
