// The synth panels as a user meets them in the built module's editor: every
// control moved by mouse changes exactly its own parameter as the host sees it,
// follows a host-side change and reports itself on the value display; the
// chord memory recorded from the host's MIDI input; the envelope-mode colours
// of the envelope faders checked on the screen.

#include "EditorHarness.h"
#include "Screenshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using kivtest::EditorSession;
using kivtest::ModuleFormat;

namespace
{
    enum class Kind { fader, selector, knob, toggleSwitch, button, combo };

    struct Control
    {
        const char* id;        // component ID = parameter ID
        const char* hostName;  // the parameter's name as the host lists it
        Kind kind;
        bool reportsToDisplay = true;
        int positions = 0; // selectors: boxes, each a fifth of the height, position 0 lowest
    };

    const Control controls[] = {
        // DCO
        { "Dco1Range", "DCO1 Range", Kind::fader },
        { "Dco1Waveform", "DCO1 Waveform", Kind::selector, true, 4 },
        { "Dco1Tune", "DCO1 Tune", Kind::knob },
        { "Dco1Lfo", "DCO1 LFO Depth", Kind::fader },
        { "Dco1Env", "DCO1 Env Depth", Kind::fader },
        { "Dco2Range", "DCO2 Range", Kind::fader },
        { "Dco2Waveform", "DCO2 Waveform", Kind::selector, true, 4 },
        { "Dco2CrossMod", "DCO2 CrossMod", Kind::fader },
        { "Dco2Tune", "DCO2 Tune", Kind::knob },
        { "Dco2FineTune", "DCO2 Fine Tune", Kind::knob },
        { "Dco2Lfo", "DCO2 LFO Depth", Kind::fader },
        { "Dco2Env", "DCO2 ENV Depth", Kind::fader },
        { "DcoEnvMode", "DCO Env Mode", Kind::selector, true, 4 },
        { "DcoDynamics", "DCO Dynamics", Kind::fader },
        // MIXER
        { "MixerDco1", "DCO1 MIX", Kind::fader },
        { "MixerDco2", "DCO2 MIX", Kind::fader },
        { "MixerEnv", "MIX Env Depth", Kind::fader },
        { "MixerEnvMode", "MIX Env Mode", Kind::selector, true, 4 },
        { "MixerDynamics", "MIX Dynamics", Kind::fader },
        // VCF
        { "HpfCutoff", "HP Cutoff", Kind::fader },
        { "VcfCutoff", "VCF Cutoff", Kind::fader },
        { "VcfResonance", "VCF Resonance", Kind::fader },
        { "VcfEnv", "VCF ENV", Kind::fader },
        { "VcfEnvMode", "VCF Env Mode", Kind::selector, true, 4 },
        { "VcfLfo", "VCF LFO", Kind::fader },
        { "VcfKeyFollow", "VCF Key Follow", Kind::fader },
        { "VcfDynamics", "VCF Dynamics", Kind::fader },
        { "paramVcfResoBoost", "ResonanceBoost", Kind::button, false },
        // LFO
        { "LfoRate", "LFO Rate", Kind::fader },
        { "LfoDelayTime", "LFO Delay Time", Kind::fader },
        { "LfoWaveform", "LFO Waveform", Kind::selector, true, 3 },
        { "LfoSync", "LFO Sync", Kind::button, false },
        { "LfoTrigger", "LFO Trigger", Kind::button, false },
        { "LfoInvert", "LFO Invert", Kind::button, false },
        // ENV 1 and ENV 2
        { "Env1Attack", "ENV1 Attack", Kind::fader },
        { "Env1Decay", "ENV1 Decay", Kind::fader },
        { "Env1Sustain", "ENV1 Sustain", Kind::fader },
        { "Env1Release", "ENV1 Release", Kind::fader },
        { "Env1KeyFollow", "ENV1 Key Follow", Kind::fader },
        { "Env2Attack", "ENV2 Attack", Kind::fader },
        { "Env2Decay", "ENV2 Decay", Kind::fader },
        { "Env2Sustain", "ENV2 Sustain", Kind::fader },
        { "Env2Release", "ENV2 Release", Kind::fader },
        { "Env2KeyFollow", "ENV2 Key Follow", Kind::fader },
        // VCA
        { "VcfVcaLevel", "VCA LEVEL", Kind::fader },
        { "VcaEnvMode", "VCA Env Mode", Kind::selector, true, 2 },
        { "VcaDynamics", "VCA Dynamics", Kind::fader },
        // CONTROL
        { "BendRange", "Bend Range", Kind::fader },
        { "ModWheelVcfRange", "MOD VCF", Kind::fader },
        { "ModWheelDcoLfo", "MW DCO LFO", Kind::fader },
        { "ModWheelVcfLfo", "MW VCO LFO", Kind::fader },
        // MASTER
        { "Tune", "FineTune", Kind::knob },
        { "Octave", "Octave", Kind::knob },
        { "PortamentoTime", "Portamento Time", Kind::knob },
        { "PortamentoOn", "Portamento Mode", Kind::button, false },
        { "portamentoOffWhenNotOverlap", "Portamento Mode II", Kind::button, false },
        { "Volume", "Volume", Kind::knob },
        { "NumberOfVoices", "Number of Voices", Kind::combo, false },
        { "RoundRobin", "Round Robin", Kind::button, false },
        // Bottom row
        { "AssignModeSelect", "Assign Mode", Kind::toggleSwitch },
        { "AftertouchSelect", "Aftertouch Mode", Kind::toggleSwitch },
        { "ChorusMode", "Chorus Mode", Kind::toggleSwitch },
        { "UnisonDetune", "Unison Detune", Kind::knob },
        { "UnisonoSpread", "Unison Stereo", Kind::knob },
        { "AftertouchIntensity", "AT Amount", Kind::knob },
        { "arpmode", "Arp Mode", Kind::combo, false },
        { "arprange", "Arp Range", Kind::combo, false },
        { "arpsyncmode", "Arp Sync Mode", Kind::combo, false },
        { "arprate", "Arp Rate", Kind::knob },
    };

    juce::AudioProcessorParameter* hostParameterNamed (EditorSession& e, const juce::String& name)
    {
        for (auto* p : e.instance().getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    std::vector<float> hostValues (EditorSession& e)
    {
        std::vector<float> values;
        for (auto* p : e.instance().getParameters())
            values.push_back (p->getValue());
        return values;
    }

    /** Host parameters whose value differs between the two snapshots. */
    juce::StringArray changedParameters (EditorSession& e, const std::vector<float>& before, const std::vector<float>& after)
    {
        juce::StringArray names;
        auto& parameters = e.instance().getParameters();
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            if (std::abs (before[i] - after[i]) > 1.0e-5f)
                names.add (parameters[(int) i]->getName (100));
        return names;
    }

    juce::String kivDisplayText (EditorSession& e)
    {
        auto display = e.find ("KivDisplay");
        return display ? display->text : juce::String();
    }

    /** Moves the control once, the way a user would for its kind. */
    void operate (EditorSession& e, const Control& c, const kivtest::ProbedComponent& probed, float hostValue)
    {
        const auto b = probed.logical;
        const auto centre = b.getCentre();
        const bool high = hostValue > 0.5f;
        switch (c.kind)
        {
            case Kind::fader:
            case Kind::knob:
                e.drag (centre, centre.translated (0.0f, high ? 70.0f : -70.0f));
                break;
            case Kind::selector:
            {
                // Boxes a fifth of the height each, the top one the highest position.
                const float box = b.getHeight() / 5.0f;
                e.click ({ centre.x, b.getY() + box * ((high ? (float) (c.positions - 1) : 0.0f) + 0.5f) });
            }
                break;
            case Kind::toggleSwitch:
                // Positions are 74 wide from the left; pick the first unless it is lit.
                e.click ({ b.getX() + (hostValue < 0.01f ? 74.0f + 37.0f : 37.0f), centre.y });
                break;
            case Kind::button:
                e.click (centre);
                break;
            case Kind::combo:
                e.click (centre);
                e.pump (300);
                e.key (high ? "Up" : "Down");
                e.key ("Return");
                break;
        }
    }

    float goertzel (const juce::AudioBuffer<float>& buffer, double sampleRate, double frequency)
    {
        const auto* x = buffer.getReadPointer (0);
        const int n = buffer.getNumSamples();
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
        const double coefficient = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double s = x[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return (float) std::sqrt (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (float) n;
    }

    /** Renders `seconds` of audio with `midi` at the start, on a thread of its
        own as a host's audio thread would. */
    juce::AudioBuffer<float> render (EditorSession& e, const juce::MidiBuffer& midi, double seconds)
    {
        auto& plugin = e.instance();
        const int block = 512;
        const int blocks = (int) (seconds * 48000.0 / block);
        juce::AudioBuffer<float> out (2, blocks * block);
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), block);
            for (int i = 0; i < blocks; ++i)
            {
                juce::MidiBuffer events;
                if (i == 0)
                    events = midi;
                buffer.clear();
                plugin.processBlock (buffer, events);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, i * block, buffer, ch, 0, block);
            }
        });
        audio.join();
        return out;
    }

    using kivtest::dumpOnFailure;

    float hueDistance (juce::Colour a, juce::Colour b)
    {
        const float d = std::abs (a.getHue() - b.getHue());
        return juce::jmin (d, 1.0f - d);
    }

    /** Coloured pixels in the area whose hue is nearer to `a` than to `b`,
        and the other way round (the accents differ mainly in hue; the
        surface's noise and the thumb's shading move brightness). */
    std::pair<int, int> countNearer (EditorSession& e, juce::Rectangle<float> logical, juce::Colour a, juce::Colour b)
    {
        const auto image = e.grab (logical);
        std::pair<int, int> counts;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getSaturation() < 0.3f || p.getBrightness() < 0.3f)
                    continue;
                const float da = hueDistance (p, a), db = hueDistance (p, b);
                if (da < db && da < 0.04f)
                    ++counts.first;
                else if (db < da && db < 0.04f)
                    ++counts.second;
            }
        return counts;
    }

    juce::Colour accent (juce::uint32 entry)
    {
        return juce::Colour (entry).withSaturation (0.6f).withLightness (0.6f);
    }
}

// The table walked in slices, one editor each, so that no single test runs long.
class SynthPanelWalk : public testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P (SynthPanelWalk, EveryControlDrivesExactlyItsParameterFollowsTheHostAndReportsToTheDisplay)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    editor.settle();

    const auto [from, to] = GetParam();
    for (int i = from; i < juce::jmin (to, (int) std::size (controls)); ++i)
    {
        const auto& c = controls[i];
        SCOPED_TRACE (c.id);
        auto probed = editor.find (c.id);
        ASSERT_TRUE (probed.has_value());
        EXPECT_TRUE (probed->showing);
        auto* parameter = hostParameterNamed (editor, c.hostName);
        ASSERT_NE (parameter, nullptr) << c.hostName;

        // Moving the control changes its parameter and no other.
        const auto before = hostValues (editor);
        operate (editor, c, *probed, parameter->getValue());
        EXPECT_TRUE (editor.waitFor ([&] { return std::abs (parameter->getValue() - before[(size_t) parameter->getParameterIndex()]) > 1.0e-5f; }, 5000));
        editor.pump (100);
        const auto changed = changedParameters (editor, before, hostValues (editor));
        EXPECT_EQ (changed.joinIntoString (",").toStdString(), std::string (c.hostName));

        // The value display names the parameter and shows its text.
        if (c.reportsToDisplay)
        {
            editor.hover ({ 4.0f, 40.0f }); // off every control, so that the next hover enters it
            editor.pump (50);
            editor.hover (probed->logical.getCentre());
            const auto expected = juce::String (c.hostName) + ":=" + parameter->getCurrentValueAsText();
            EXPECT_TRUE (editor.waitFor ([&] { return kivDisplayText (editor) == expected; }, 5000))
                << kivDisplayText (editor).toStdString() << " vs " << expected.toStdString();
        }

        // A host-side change moves the control.
        const auto shownBefore = editor.find (c.id)->text;
        const int toggleBefore = editor.find (c.id)->toggle;
        const float target = parameter->getValue() > 0.5f ? 0.0f : 1.0f;
        parameter->setValueNotifyingHost (target);
        EXPECT_TRUE (editor.waitFor ([&] {
            auto now = editor.find (c.id);
            return now && (c.kind == Kind::button ? now->toggle != toggleBefore : now->text != shownBefore);
        }, 5000)) << "host change not shown";
    }
    dumpOnFailure (editor, "panels-walk");
}

INSTANTIATE_TEST_SUITE_P (Controls, SynthPanelWalk,
                          testing::Values (std::pair (0, 14), std::pair (14, 28), std::pair (28, 44), std::pair (44, 60),
                                           std::pair (60, 100)));

TEST (SynthPanels, BottomRowAndVoicesShowTheirDefaultsByIndex)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    EXPECT_EQ (editor.find ("NumberOfVoices")->text, "6");
    EXPECT_EQ (editor.find ("arpmode")->text, "OFF");
    EXPECT_EQ (editor.find ("arprange")->text, "2");
    EXPECT_EQ (editor.find ("arpsyncmode")->text, "NO");

    hostParameterNamed (editor, "Arp Mode")->setValueNotifyingHost (1.0f);
    hostParameterNamed (editor, "Arp Sync Mode")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("arpmode")->text == "U&D 2" && editor.find ("arpsyncmode")->text == "HOST"; }));
}

TEST (SynthPanels, ChordMemoryRecordsFromTheHostsMidiAndPlaysTheChordFromOneKey)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    ASSERT_EQ (editor.find ("master")->text, "-");

    auto playKey = [&] (std::initializer_list<int> notes) {
        juce::MidiBuffer midi;
        for (int n : notes)
            midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100), 0);
        return render (editor, midi, 1.0);
    };
    auto release = [&] (std::initializer_list<int> notes) {
        juce::MidiBuffer midi;
        for (int n : notes)
            midi.addEvent (juce::MidiMessage::noteOff (1, n), 0);
        render (editor, midi, 2.0);
    };

    // REC on, a C major triad from the host's MIDI input, REC off.
    ASSERT_TRUE (editor.clickComponent ("chordRec"));
    ASSERT_TRUE (editor.waitFor ([&] { return editor.find ("chordRec")->toggle == 1; }));
    playKey ({ 60, 64, 67 });
    release ({ 60, 64, 67 });
    editor.pump (600); // let the panel's timer take the notes while REC is lit
    EXPECT_EQ (editor.find ("master")->text, "-");
    ASSERT_TRUE (editor.clickComponent ("chordRec"));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("master")->text == "ACTIVE"; }));

    // One key now sounds the chord: E and G above the played C are present.
    const auto chord = playKey ({ 48 });
    release ({ 48 });
    const float c3 = goertzel (chord, 48000.0, 130.81), e3 = goertzel (chord, 48000.0, 164.81), g3 = goertzel (chord, 48000.0, 196.00);
    EXPECT_GT (e3, 0.2f * c3) << c3 << " " << e3 << " " << g3;
    EXPECT_GT (g3, 0.2f * c3) << c3 << " " << e3 << " " << g3;

    // After RESET the same key plays alone.
    ASSERT_TRUE (editor.clickComponent ("chordReset"));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("master")->text == "-"; }));
    const auto single = playKey ({ 48 });
    release ({ 48 });
    const float c3s = goertzel (single, 48000.0, 130.81), e3s = goertzel (single, 48000.0, 164.81);
    EXPECT_GT (c3s, 0.0f);
    EXPECT_LT (e3s, 0.2f * c3s) << c3s << " " << e3s;
    EXPECT_LT (e3s * 4.0f, e3) << "chord E " << e3 << ", single E " << e3s;
    dumpOnFailure (editor, "panels-chord");
}

TEST (SynthPanels, EnvelopeFadersTakeTheColourOfTheChosenEnvelope)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    editor.settle();

    // Default scheme: ENV 1 0xff1e6985, ENV 2 0xff00795f, DCO and VCF 0xffb18100.
    const auto env1 = accent (0xff1e6985), env2 = accent (0xff00795f), panel = accent (0xffb18100);
    auto area = [&] (const char* id) { return editor.find (id)->logical; };
    auto shot = [&] (const char* name) { kivtest::shot (editor, name); };

    // Accent pixels of ENV 1 and ENV 2 in a control's area (the thumb line);
    // the surface's noise moves colours a little.
    auto counts = [&] (const char* id) {
        return countNearer (editor, area (id), env1, env2);
    };

    // Default envelope modes (3): the envelope faders carry the ENV 1 accent.
    shot ("panels-default");
    for (const char* id : { "Dco1Env", "Dco2Env", "VcfEnv", "MixerEnv" })
    {
        const auto [one, two] = counts (id);
        EXPECT_GE (one, 3) << id;
        EXPECT_GT (one, 3 * two) << id << " ENV 1 " << one << ", ENV 2 " << two;
    }
    EXPECT_GE (countNearer (editor, area ("VcfLfo"), panel, env2).first, 3);

    // DCO and VCF envelope modes to 0 by the host: ENV 2 accent on their faders only.
    hostParameterNamed (editor, "DCO Env Mode")->setValueNotifyingHost (0.0f);
    hostParameterNamed (editor, "VCF Env Mode")->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (editor.waitFor ([&] { return counts ("VcfEnv").second >= 3 && counts ("Dco1Env").second >= 3; }));
    editor.settle();
    shot ("panels-envmodes");
    for (const char* id : { "Dco1Env", "Dco2Env", "VcfEnv" })
    {
        const auto [one, two] = counts (id);
        EXPECT_GE (two, 3) << id;
        EXPECT_GT (two, 3 * one) << id << " ENV 1 " << one << ", ENV 2 " << two;
    }
    const auto [mixOne, mixTwo] = counts ("MixerEnv");
    EXPECT_GT (mixOne, 3 * mixTwo) << "the MIXER keeps its own mode";
    EXPECT_GE (countNearer (editor, area ("VcfLfo"), panel, env2).first, 3);
    EXPECT_EQ (counts ("VcfLfo").second, 0);
    dumpOnFailure (editor, "panels-colours");
}

// Each box of the bottom row's switches is 74 wide and drawn edge to edge with
// its neighbours: a click anywhere inside a box (near its edges too, where the
// slider's inset track once rounded to the neighbour) picks that box, and a
// drag across the row still walks to the box where it ends.
TEST (Panels, SwitchClickAnywhereInABoxPicksThatBox)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    struct Switch { const char* id; const char* hostName; int positions; };
    const Switch switches[] = {
        { "AssignModeSelect", "Assign Mode", 6 },
        { "AftertouchSelect", "Aftertouch Mode", 4 },
        { "ChorusMode", "Chorus Mode", 3 },
    };

    for (const auto& s : switches)
    {
        SCOPED_TRACE (s.id);
        const auto found = editor.find (s.id);
        ASSERT_TRUE (found.has_value());
        const auto area = found->logical;
        const float box = area.getWidth() / (float) s.positions;
        auto* parameter = hostParameterNamed (editor, s.hostName);
        ASSERT_NE (parameter, nullptr);
        const auto picked = [&] { return juce::roundToInt (parameter->getValue() * (float) (s.positions - 1)); };

        // Inside the drawn box (4..70 of each 74), 2 px in from either side, and its centre.
        for (const float offset : { 6.0f, 37.0f, 68.0f })
        {
            // Visit the boxes in an order that always changes the value.
            for (int i = s.positions - 1; i >= 0; --i)
            {
                SCOPED_TRACE ("box " + juce::String (i) + " at " + juce::String (offset));
                const int other = i == 0 ? s.positions - 1 : 0;
                editor.click ({ area.getX() + box * (float) other + box * 0.5f, area.getY() + 40.0f });
                ASSERT_TRUE (editor.waitFor ([&] { return picked() == other; }));
                editor.click ({ area.getX() + box * (float) i + offset, area.getY() + 40.0f });
                EXPECT_TRUE (editor.waitFor ([&] { return picked() == i; })) << "picked " << picked();
            }
        }

        // A drag from the first box to the middle of the last walks there.
        editor.click ({ area.getX() + box * 0.5f, area.getY() + 40.0f });
        ASSERT_TRUE (editor.waitFor ([&] { return picked() == 0; }));
        editor.drag ({ area.getX() + box * 0.5f, area.getY() + 40.0f },
                     { area.getX() + box * ((float) s.positions - 0.5f), area.getY() + 40.0f });
        EXPECT_TRUE (editor.waitFor ([&] { return picked() == s.positions - 1; }));
    }
}
