// The engine tests' binder (tests/EngineBinder) against the processor it
// stands for: the same played scenes, offline, give the same bits from both.
// Both run the engine through the engine's binding, the block's MIDI
// included; what differs (the processor's MPE instrument, preset list, SysEx
// and MIDI map, and its effects, switched off here) stays out of the scenes.

#include "VoiceScenesBinder.h"
#include "VoiceScenesProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // The first sample where the two differ, or -1.
    int firstDifference (const voicescenes::Render& a, const voicescenes::Render& b)
    {
        if (a.left.size() != b.left.size())
            return 0;
        for (size_t i = 0; i < a.left.size(); ++i)
            if (std::memcmp (&a.left[i], &b.left[i], sizeof (float)) != 0 || std::memcmp (&a.right[i], &b.right[i], sizeof (float)) != 0)
                return (int) i;
        return -1;
    }

    bool sounds (const voicescenes::Render& r)
    {
        for (const float v : r.left)
            if (v != 0.0f)
                return true;
        return false;
    }

    juce::MidiMessage bytes (std::initializer_list<juce::uint8> b)
    {
        return juce::MidiMessage (b.begin(), (int) b.size());
    }

    // Every kind of message the binder plays, and ones that neither plays: a
    // chord under moving wheels, pressure of both kinds, hold over releases,
    // an unbound controller, clock messages, all notes off, messages at the
    // sample of a parameter change from MIDI, and malformed messages as a
    // broken sender or a raw VST2 event carries them (the MIDI buffer keeps
    // them as they come).
    voicescenes::Scene everyKindOfMessage()
    {
        return { "every_kind_of_message_48000", 48000.0, 2.0, true,
                 { { "NumberOfVoices", 11 }, { "Env1Release", 0.3f }, { "VcaEnvMode", 1 }, { "VcfCutoff", 0.5f },
                   { "AftertouchSelect", 3 }, { "AftertouchIntensity", 0.8f }, { "ModWheelDcoLfo", 0.6f },
                   { "Dco1Lfo", 0.3f }, { "VcfDynamics", 2 }, { "VcaDynamics", 3 } },
                 [] (voicescenes::Timeline& t)
                 {
                     t.chords (0.02, 1, 40);
                     t.wheels (0.0, 1.9);
                     for (double s = 0.05; s < 1.9; s += 0.021)
                     {
                         t.midi (s, juce::MidiMessage::channelPressureChange (1, (int) (63.5 + 63.5 * std::sin (s * 5.0))));
                         t.midi (s + 0.004, juce::MidiMessage::aftertouchChange (1, 45, (int) (60.0 + 60.0 * std::sin (s * 3.0))));
                     }
                     // Hold over releases, the pedal at a note's sample.
                     t.midi (0.3, juce::MidiMessage::controllerEvent (2, 64, 64));
                     t.note (0.3, 2, 72, 100, 0.1);
                     t.midi (0.7, juce::MidiMessage::controllerEvent (2, 64, 63));
                     // A bend at the sample of a note: the note starts under it.
                     t.midi (0.75, juce::MidiMessage::pitchWheel (1, 16383));
                     t.note (0.75, 1, 67, 0, 0.0); // velocity 0: a release
                     t.note (0.75, 3, 79, 90, 0.2);
                     t.midi (0.8, juce::MidiMessage::controllerEvent (1, 74, 100)); // bound to nothing
                     t.midi (0.81, juce::MidiMessage::midiClock());
                     t.midi (0.81, juce::MidiMessage::midiStart());
                     t.midi (0.82, juce::MidiMessage::midiContinue());
                     t.midi (0.85, juce::MidiMessage::controllerEvent (1, 1, 127));
                     t.midi (0.85, juce::MidiMessage::controllerEvent (1, 1, 0));

                     // Malformed, each where it would change the sound if played.
                     t.note (0.9, 1, 50, 100, 0.0);
                     t.note (0.9, 1, 57, 100, 0.0);
                     t.midi (0.95, bytes ({ 0x90, 62, 0xff }));   // velocity byte with its top bit
                     t.midi (0.96, bytes ({ 0x90, 0xbc, 100 }));  // note byte with its top bit
                     t.midi (0.97, bytes ({ 0x90, 64 }));         // a note-on cut short
                     t.midi (0.98, bytes ({ 0xe0, 0x7f, 0xff })); // a bend past its range
                     t.midi (0.99, bytes ({ 0xe0, 0x10 }));       // a bend cut short
                     t.midi (1.00, bytes ({ 0x80, 50, 0x80 }));   // a release with a bad velocity
                     t.midi (1.01, bytes ({ 0xb0, 64, 0xff }));   // hold with a bad value
                     t.midi (1.02, bytes ({ 0xb0, 123, 0x80 }));  // all notes off with a bad value
                     t.midi (1.03, bytes ({ 0xd0, 0xff }));       // pressure past its range
                     t.midi (1.04, bytes ({ 0xf0, 0x41, 0x10 })); // a SysEx without its end
                     t.midi (1.2, juce::MidiMessage::noteOff (1, 57));

                     // All notes off under held notes, then notes again.
                     t.midi (1.4, juce::MidiMessage::controllerEvent (4, 123, 0));
                     t.note (1.5, 1, 60, 80, 0.3);
                 } };
    }
}

TEST (EngineBinder, PlaysScenesAsTheProcessorDoes)
{
    auto scenes = voicescenes::scenes();
    scenes.push_back (everyKindOfMessage());
    int compared = 0;
    for (const auto& scene : scenes)
    {
        if (scene.playsMpe)
            continue;
        SCOPED_TRACE (scene.name);
        const auto processor = voicescenes::render<voicescenes::ProcessorPlayer> (scene);
        const auto binder = voicescenes::render<voicescenes::BinderPlayer> (scene);
        EXPECT_TRUE (sounds (processor));
        EXPECT_EQ (firstDifference (processor, binder), -1);
        ++compared;
    }
    EXPECT_GT (compared, 1);
}
