// The audio thread while the editor is open in a real window: the host
// automates every parameter and plays notes, the editor runs its timers and
// paints, a user plays the on-screen keyboard. No block may allocate, take a
// lock the editor's thread also takes, touch a file or post a message.

#include "EditorHarness.h"
#include "host/AudioThreadWatch.h"

#include <gtest/gtest.h>

#include <random>

using kivtest::EditorSession;
using kivtest::ModuleFormat;

namespace
{
    constexpr int blockSize = 512;

    // What JUCE itself does on the audio thread, which no plug-in built on it
    // avoids (the host test's list, tests/host/AudioThreadTests.cpp, says
    // why): parameter listener lists under their locks, the VST3 wrapper's
    // parameter queues and its MidiMessage copies of SysEx, the VST2
    // wrapper's per-thread automation flag.
    void allowFrameworkFunctions (const char* module)
    {
        kivtest::allowFrameworkIn (module, { { "_ZN4juce23AudioProcessorParameter34sendValueChangedMessageToListenersEf" },
                                             { "_ZN4juce28AudioProcessorValueTreeState16ParameterAdapter21parameterValueChangedEif" },
                                             { "_ZN4juce17JuceVST3Component23processParameterChangesERN9Steinberg3Vst17IParameterChangesE" },
                                             { "_ZN4juce11MidiMessageC2EPKvid", "_ZN4juce17JuceVST3Component7processERN9Steinberg3Vst11ProcessDataE" },
                                             { "_ZN4juce11MidiMessageC1EPKvid", "_ZN4juce17JuceVST3Component7processERN9Steinberg3Vst11ProcessDataE" },
                                             { "_ZN14JuceVSTWrapper24internalProcessReplacingIfEEvPPT_S3_iRNS_14VstTempBuffersIS1_EE" },
                                             { "_ZN14JuceVSTWrapper14setParameterCBEPN4Vst27AEffectEif" } });
    }

    /** The editor's instance, blocks counted on a thread of their own from the
        moment the editor is up; the test thread is the host's message thread. */
    struct CountedEditor
    {
        explicit CountedEditor (ModuleFormat f) : editor (f)
        {
            if (! editor.isOpen())
                return;
            const auto module = kivtest::modulePath (f);
            kivtest::watchModule (module.toRawUTF8());
            allowFrameworkFunctions (module.toRawUTF8());
            midi.ensureSize (1 << 16);
            kivtest::watchOtherThreads();
        }

        /** One block; `automate` runs first on the audio thread, as a host's
            automation does. Returns the MIDI the plug-in sent. */
        std::vector<juce::MidiMessage> block (const juce::MidiBuffer& events = {}, const std::function<void()>& automate = {})
        {
            midi.clear();
            for (const auto e : events)
                midi.addEvent (e.data, e.numBytes, e.samplePosition);
            buffer.clear();
            const auto counts = audio.run ([&]
            {
                if (automate)
                    automate();
                editor.instance().processBlock (buffer, midi);
            });
            if (! counts.isZero() && firstFault.empty())
                firstFault = "block " + std::to_string (blocks) + ": " + counts.describe();
            total += counts;
            ++blocks;
            std::vector<juce::MidiMessage> out;
            for (const auto e : midi)
                out.push_back (e.getMessage());
            return out;
        }

        void expectNothingCounted (const char* scenario)
        {
            EXPECT_GT (blocks, 0) << scenario;
            EXPECT_TRUE (total.isZero()) << scenario << ": " << total.describe() << "; first at " << firstFault;
        }

        EditorSession editor;
        kivtest::AudioThread audio;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
        kivtest::AudioThreadCounts total;
        std::string firstFault;
        int blocks = 0;
    };

    struct AudioThreadWithEditor : testing::TestWithParam<ModuleFormat> {};
}

TEST_P (AudioThreadWithEditor, HostAutomatesEveryParameterWhileTheEditorRuns)
{
    CountedEditor session (GetParam());
    if (! session.editor.isOpen())
        GTEST_SKIP() << "no X display";

    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto& parameters = session.editor.instance().getParameters();
    ASSERT_GE (parameters.size(), 92);
    for (int b = 0; b < 96; ++b)
    {
        std::vector<float> values;
        for (int i = 0; i < 92; ++i)
            values.push_back (unit (random));
        juce::MidiBuffer m;
        if (b % 8 == 0)
            for (int n : { 48, 55, 60, 64 })
                m.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100), (b * 37) % blockSize);
        if (b % 8 == 6)
            for (int n : { 48, 55, 60, 64 })
                m.addEvent (juce::MidiMessage::noteOff (1, n), (b * 53) % blockSize);
        session.block (m, [&]
        {
            for (int i = 0; i < 92; ++i)
                parameters[i]->setValue (values[(size_t) i]);
        });
        // The editor answers (timers, repaints) between blocks, as in a host.
        session.editor.pump (b % 4 == 0 ? 30 : 5);
    }
    session.expectNothingCounted ("the editor open while the host automates");
}

TEST_P (AudioThreadWithEditor, OnScreenKeyboardPlayedWhileNotesComeIn)
{
    CountedEditor session (GetParam());
    if (! session.editor.isOpen())
        GTEST_SKIP() << "no X display";
    auto& editor = session.editor;

    if (auto strip = editor.find ("keyboardStrip"); ! strip || ! strip->showing)
    {
        ASSERT_TRUE (editor.clickComponent ("keyboardButton"));
        ASSERT_TRUE (editor.waitFor ([&] { auto s = editor.find ("keyboardStrip"); return s && s->showing; }));
    }
    const auto keyboard = editor.find ("midiKeyboard");
    ASSERT_TRUE (keyboard && keyboard->showing);
    const float keyW = 1570.0f / 43.0f;
    const auto whiteKey = [&] (int index)
    {
        return juce::Point<float> (keyboard->logical.getX() + keyW * ((float) index + 0.5f),
                                   keyboard->logical.getY() + keyboard->logical.getHeight() * 0.85f);
    };

    int screenNotesOut = 0;
    for (int b = 0; b < 64; ++b)
    {
        if (b % 8 == 0)
            editor.press (whiteKey (14 + (b / 8) % 7));
        if (b % 8 == 4)
            editor.release();
        juce::MidiBuffer m;
        m.addEvent (juce::MidiMessage::noteOn (1, 40 + b % 12, (juce::uint8) 90), 10);
        m.addEvent (juce::MidiMessage::noteOff (1, 40 + (b + 6) % 12), 300);
        if (b % 16 == 15)
            m.addEvent (juce::MidiMessage::allNotesOff (1), 400);
        for (const auto& message : session.block (m))
            if (message.isNoteOn() && message.getNoteNumber() >= 60)
                ++screenNotesOut;
        editor.pump (b % 4 == 0 ? 40 : 8);
    }
    editor.release();
    session.block();
    session.expectNothingCounted ("the on-screen keyboard played while notes come in");
    EXPECT_GT (screenNotesOut, 0) << "no note from the on-screen keyboard reached the blocks";
}

INSTANTIATE_TEST_SUITE_P (Formats, AudioThreadWithEditor, testing::Values (ModuleFormat::vst3, ModuleFormat::vst2),
                          [] (const testing::TestParamInfo<ModuleFormat>& info)
                          { return std::string (info.param == ModuleFormat::vst3 ? "VST3" : "VST2"); });
