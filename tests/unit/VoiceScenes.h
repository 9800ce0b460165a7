/*
 * Plays scripted scenes through an abstract Player and returns their stereo output, one float per
 * sample and channel. A Scene holds a rate, a length, the lanes flag, the starting settings and a
 * script. The script fills a Timeline with MIDI events and parameter actions, each stamped with a
 * sample index. `render` seeds rand, builds and prepares the player, switches the effects off,
 * applies the settings and lanes flag, then runs the script. It sorts both lists and feeds them to
 * the player in 64-sample blocks: MIDI at its offset within the block, actions before the block
 * starts. `scenes` builds the fixed scene list from one shared envelope setting.
 */
#pragma once

// Played scenes for the voices' control part: envelope modes, key follow, the
// four dynamics curves, the aftertouch targets, MPE expression, portamento,
// the hold pedal, the idle skip and moving settings, at 44.1, 48 and 96 kHz.
// Rendered block by block as a host plays them (offline, so wheels and hold
// apply within the block), through a player: the processor
// (VoiceScenesProcessor.h) or the engine alone. Shared by the golden test, the
// section rest test and the fingerprint tool in bench/.

#include "engine/shared/MpeSettings.h"
#include "engine/VoiceTuning.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace voicescenes
{
    // One sample per rendered frame in each channel; both vectors always have the same length, cut
    // to the scene's length.
    struct Render
    {
        std::vector<float> left, right;
    };

    /** What plays a scene: the processor or the engine alone. */
    class Player
    {
    public:
        virtual ~Player() = default;
        /** Before the first block: offline at `rate`, blocks of `blockSize`. */
        virtual void prepare (double rate, int blockSize) = 0;
        /** As the host sets a parameter (a real value). */
        virtual void set (const juce::String& id, float realValue) = 0;
        // Chooses four-voice vector lanes or the scalar voices for the whole scene; render calls
        // it once, after the settings.
        virtual void useLanes (bool lanes) = 0;
        // The tuning record at index `record`; the moving-settings scene writes records 0 to 5
        // from its actions.
        virtual VoiceTuning& calibration (int record) = 0;
        // Returned by reference so that an action can change a field directly, as the MPE scene
        // does with crossfade2.
        virtual MpeSettings& mpeSettings() = 0;
        // Receives a two-channel buffer of blockSize samples, cleared before each call, and the
        // MIDI whose offsets fall inside this block.
        virtual void block (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    };

    using Action = std::function<void (Player&, double seconds)>;

    /** What happens when: MIDI at its sample, actions at the start of the block that holds their time. */
    struct Timeline
    {
        explicit Timeline (double r) : rate (r) {}

        // Rounds to the nearest sample, not down: 0.03 s at 44.1 kHz is sample 1323, and 0.0017 s
        // at 48 kHz is sample 82.
        int at (double seconds) const { return (int) std::lround (seconds * rate); }

        // Events are kept in script order here; render sorts them by sample before playing.
        void midi (double t, const juce::MidiMessage& m) { events.push_back ({ at (t), m }); }

        void note (double t, int channel, int key, int velocity, double length)
        {
            midi (t, juce::MidiMessage::noteOn (channel, key, (juce::uint8) velocity));
            // A length of zero or less leaves the note held, with no note-off.
            if (length > 0.0)
                midi (t + length, juce::MidiMessage::noteOff (channel, key));
        }

        // Stores the action with its sample; when it runs, it is given the start time of its block
        // rather than its own time.
        void act (double t, Action a) { actions.push_back ({ at (t), std::move (a) }); }

        /** An action every `period` seconds from t0 to t1, given the time. */
        void every (double t0, double t1, double period, const Action& a)
        {
            // The time is summed in steps, so the count of actions follows the rounding of the
            // sum: 0 to 2.5 s at 4 ms gives about 625 calls.
            for (double t = t0; t < t1; t += period)
                act (t, a);
        }

        /** Staggered notes over the whole velocity range, some released, some restarted. */
        void chords (double t0, int channel, int base)
        {
            // Velocities reach both ends of the MIDI range, 1 and 127, so every dynamics curve is
            // driven at its limits.
            const int velocities[] = { 1, 127, 40, 100, 64, 90, 12, 120, 77, 30, 110, 55 };
            // Keys base, base+5 up to base+55, with onsets 30 ms apart; k = 0, 3, 6 and 9 last
            // 0.25 s, the others 0.6 + 0.05k s (k = 1 gives 0.65 s).
            for (int k = 0; k < 12; ++k)
                note (t0 + 0.03 * k, channel, base + 5 * k, velocities[k], k % 3 == 0 ? 0.25 : 0.6 + 0.05 * k);
            // Plays the first four keys again from t0+0.5 with velocities 127, 97, 67 and 37. Key
            // base ended at t0+0.25, so it restarts from silence. Key base+5 holds until t0+0.68,
            // so it is struck again while still sounding.
            for (int k = 0; k < 4; ++k)
                note (t0 + 0.5 + 0.07 * k, channel, base + 5 * k, 127 - 30 * k, 0.4);
        }

        void wheels (double t0, double t1)
        {
            for (double t = t0; t < t1; t += 0.013)
            {
                // The bend swings 3000 steps either side of the 8192 centre, well within the
                // 14-bit wheel range.
                const int bend = 8192 + (int) (3000.0 * std::sin (t * 7.0));
                midi (t, juce::MidiMessage::pitchWheel (1, bend));
                // The mod wheel (controller 1) follows 5 ms after each bend and spans 0 to 127 on
                // a slower sine.
                midi (t + 0.005, juce::MidiMessage::controllerEvent (1, 1, (int) (63.5 + 63.5 * std::sin (t * 3.0))));
            }
        }

        // Sample rate used by `at` to turn seconds into sample indices.
        double rate;
        // Pairs of sample index and message, in the order the script added them.
        std::vector<std::pair<int, juce::MidiMessage>> events;
        std::vector<std::pair<int, Action>> actions;
    };

    using Settings = std::vector<std::pair<const char*, float>>;

    struct Scene
    {
        std::string name;
        double rate;
        double seconds;
        bool lanes;
        Settings settings;
        std::function<void (Timeline&)> script;
        // When true, only a player with the processor's MPE instrument can play the scene.
        bool playsMpe = false; // MPE notes, which only the processor's MPE instrument plays
    };

    // A free form of Player::set, so that the script actions can call `set (c, ...)` as they do
    // below.
    inline void set (Player& player, const juce::String& id, float realValue) { player.set (id, realValue); }

    inline VoiceTuning& calibration (Player& player, int record) { return player.calibration (record); }

    /** The scene played by a new `ScenePlayer` (a Player made after the seed). */
    template <typename ScenePlayer>
    Render render (const Scene& scene)
    {
        // Blocks are 64 samples long, so an action's timing has 64-sample resolution.
        constexpr int blockSize = 64;
        // Seeded before the player is constructed, so every render of a scene draws the same
        // random sequence from the start.
        std::srand (7); // the voices, oscillators, drift and LFO draw from rand()
        ScenePlayer player;
        player.prepare (scene.rate, blockSize);
        // The effects are switched off before the scene's own settings, so a scene could still
        // switch one back on.
        for (const char* off : { "eqOn", "delayOn", "reverbOn" })
            set (player, off, 0.0f);
        // Settings are applied in list order, so a later entry for the same id overrides an
        // earlier one.
        for (const auto& [id, value] : scene.settings)
            set (player, id, value);
        player.useLanes (scene.lanes);

        Timeline timeline (scene.rate);
        scene.script (timeline);
        // stable_sort keeps script order among items on the same sample. In the MPE scene, for
        // example, pitch wheel, pressure and controller 74 at one time stay in that order, and the
        // channel pressure stays ahead of its note-on.
        std::stable_sort (timeline.events.begin(), timeline.events.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
        std::stable_sort (timeline.actions.begin(), timeline.actions.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });

        // Truncates the length to whole samples; the last block may run past it.
        const int total = (int) (scene.seconds * scene.rate);
        Render r;
        r.left.reserve ((size_t) total);
        r.right.reserve ((size_t) total);
        juce::AudioBuffer<float> buffer (2, blockSize);
        size_t nextEvent = 0, nextAction = 0;
        for (int start = 0; start < total; start += blockSize)
        {
            const int end = start + blockSize;
            // Runs every action stamped before this block's end, before the block plays. They get
            // the block start time: an action for sample 82 at 48 kHz runs before block 64 with
            // 64/48000 s.
            while (nextAction < timeline.actions.size() && timeline.actions[nextAction].first < end)
            {
                timeline.actions[nextAction].second (player, (double) start / scene.rate);
                ++nextAction;
            }
            juce::MidiBuffer midi;
            while (nextEvent < timeline.events.size() && timeline.events[nextEvent].first < end)
            {
                // The offset is measured from the block start and clamped at zero, so no event
                // lands before the block.
                midi.addEvent (timeline.events[nextEvent].second, std::max (0, timeline.events[nextEvent].first - start));
                ++nextEvent;
            }
            // Each block starts from silence, whatever the player left in the buffer last time.
            buffer.clear();
            player.block (buffer, midi);
            // Keeps only the samples before `total`, which drops the tail of the last block.
            for (int i = 0; i < blockSize && start + i < total; ++i)
            {
                r.left.push_back (buffer.getSample (0, i));
                r.right.push_back (buffer.getSample (1, i));
            }
        }
        return r;
    }

    inline std::vector<Scene> scenes()
    {
        // The base shared by every scene: eleven voices, mid-range envelopes with both envelope
        // amounts and modulation depths set, and a half-open filter.
        const Settings envelopes { { "NumberOfVoices", 11 }, { "Env1Attack", 0.3f }, { "Env1Decay", 0.5f },
                                   { "Env1Sustain", 0.3f }, { "Env1Release", 0.4f }, { "Env2Attack", 0.1f },
                                   { "Env2Decay", 0.4f }, { "Env2Sustain", 0.6f }, { "Env2Release", 0.3f },
                                   { "Dco1Env", 0.3f }, { "Dco2Env", 0.2f }, { "MixerEnv", 0.6f }, { "VcfEnv", 0.7f },
                                   { "VcfCutoff", 0.4f }, { "VcfResonance", 0.5f } };
        // Copies the base and appends the extra entries. Since render applies settings in order,
        // an extra entry overrides the base: the portamento scene's three voices replace the
        // eleven.
        const auto with = [&envelopes] (Settings extra)
        {
            Settings s = envelopes;
            s.insert (s.end(), extra.begin(), extra.end());
            return s;
        };

        std::vector<Scene> all;

        // Each scene's name ends in its sample rate. This one sets every dynamics curve to 1,
        // mixes the envelope modes and uses key-follow settings 3, 2 and 1.0.
        all.push_back ({ "soft_negative_keyfollow_44100", 44100.0, 2.5, true,
                         with ({ { "DcoDynamics", 1 }, { "MixerDynamics", 1 }, { "VcfDynamics", 1 }, { "VcaDynamics", 1 },
                                 { "DcoEnvMode", 0 }, { "MixerEnvMode", 0 }, { "VcfEnvMode", 0 }, { "VcaEnvMode", 1 },
                                 { "Env1KeyFollow", 3 }, { "Env2KeyFollow", 2 }, { "VcfKeyFollow", 1.0f } }),
                         [] (Timeline& t)
                         {
                             t.chords (0.0, 1, 30);
                             t.chords (1.3, 1, 42);
                             t.wheels (0.0, 2.5);
                         } });

        all.push_back ({ "linear_positive_vibrato_pressure_48000", 48000.0, 2.5, true,
                         with ({ { "DcoDynamics", 2 }, { "MixerDynamics", 2 }, { "VcfDynamics", 2 }, { "VcaDynamics", 2 },
                                 { "DcoEnvMode", 1 }, { "MixerEnvMode", 1 }, { "VcfEnvMode", 1 }, { "VcaEnvMode", 1 },
                                 { "AftertouchSelect", 1 }, { "AftertouchIntensity", 0.8f }, { "ModWheelDcoLfo", 0.5f },
                                 { "Dco1Lfo", 0.3f }, { "Dco2Lfo", 0.2f }, { "LfoRate", 0.6f }, { "Env1KeyFollow", 1 } }),
                         [] (Timeline& t)
                         {
                             t.chords (0.0, 1, 36);
                             t.chords (1.3, 1, 31);
                             t.wheels (0.2, 2.0);
                             // Channel pressure every 21 ms on a sine between 0 and 127, alongside
                             // the aftertouch target set to 1.
                             for (double s = 0.0; s < 2.5; s += 0.021)
                                 t.midi (s, juce::MidiMessage::channelPressureChange (1, (int) (63.5 + 63.5 * std::sin (s * 5.0))));
                         } });

        all.push_back ({ "strong_env1_cutoff_pressure_gate_96000", 96000.0, 2.0, true,
                         with ({ { "DcoDynamics", 3 }, { "MixerDynamics", 3 }, { "VcfDynamics", 3 }, { "VcaDynamics", 3 },
                                 { "DcoEnvMode", 2 }, { "MixerEnvMode", 2 }, { "VcfEnvMode", 2 }, { "VcaEnvMode", 0 },
                                 { "AftertouchSelect", 2 }, { "AftertouchIntensity", 1.0f }, { "ModWheelVcfRange", 0.6f },
                                 { "ModWheelVcfLfo", 0.5f }, { "VcfLfo", 0.4f }, { "VcfKeyFollow", 0.5f } }),
                         [] (Timeline& t)
                         {
                             t.chords (0.0, 1, 33);
                             t.chords (1.0, 1, 44);
                             t.wheels (0.0, 2.0);
                             // Pressure follows |sin|, so it touches zero each half cycle and
                             // reaches 127 at the peaks.
                             for (double s = 0.1; s < 2.0; s += 0.017)
                                 t.midi (s, juce::MidiMessage::channelPressureChange (1, (int) (127.0 * std::fabs (std::sin (s * 4.0)))));
                         } });

        all.push_back ({ "mixed_curves_amp_pressure_level_48000", 48000.0, 2.5, true,
                         with ({ { "DcoDynamics", 0 }, { "MixerDynamics", 3 }, { "VcfDynamics", 2 }, { "VcaDynamics", 1 },
                                 { "DcoEnvMode", 3 }, { "MixerEnvMode", 3 }, { "VcfEnvMode", 3 }, { "VcaEnvMode", 1 },
                                 { "AftertouchSelect", 3 }, { "AftertouchIntensity", 0.7f } }),
                         [] (Timeline& t)
                         {
                             t.chords (0.0, 1, 38);
                             t.chords (1.3, 1, 38);
                             // Polyphonic aftertouch on the keys of even k, 38, 48 up to 88, which
                             // are exactly the keys the two chords at base 38 play.
                             for (double s = 0.05; s < 2.5; s += 0.019)
                                 for (int k = 0; k < 12; k += 2)
                                     t.midi (s, juce::MidiMessage::aftertouchChange (1, 38 + 5 * k, (int) (60.0 + 60.0 * std::sin (s * 3.0 + k))));
                             // Level and resonance move every 4 ms, and the resonance boost is
                             // switched on at 1.2 s while they are still moving.
                             t.every (0.0, 2.5, 0.004, [] (Player& c, double s)
                             {
                                 set (c, "VcfVcaLevel", (float) (0.5 + 0.5 * std::sin (s * 2.0)));
                                 set (c, "VcfResonance", (float) (0.5 + 0.5 * std::sin (s * 1.3)));
                             });
                             t.act (1.2, [] (Player& c, double) { set (c, "paramVcfResoBoost", 1); });
                         } });

        // Three voices, assign mode 3 and portamento that is off when notes do not overlap. The
        // actions then change the glide time, the overlap rule, portamento on and off and the
        // assign mode between the notes.
        all.push_back ({ "portamento_legato_solo_44100", 44100.0, 3.0, true,
                         with ({ { "NumberOfVoices", 3 }, { "AssignModeSelect", 3 }, { "PortamentoOn", 1 },
                                 { "PortamentoTime", 0.4f }, { "portamentoOffWhenNotOverlap", 1 } }),
                         [] (Timeline& t)
                         {
                             // overlapping notes glide, separated ones jump
                             t.note (0.0, 1, 48, 100, 0.4);
                             t.note (0.3, 1, 60, 80, 0.5);
                             t.note (0.7, 1, 55, 110, 0.2);
                             t.note (1.0, 1, 67, 60, 0.5);
                             t.note (1.3, 1, 43, 127, 0.6);
                             t.note (1.6, 1, 72, 20, 0.4);
                             t.note (2.1, 1, 50, 90, 0.5);
                             t.note (2.4, 1, 62, 90, 0.5);
                             t.act (0.9, [] (Player& c, double) { set (c, "PortamentoTime", 0.7f); });
                             t.act (1.25, [] (Player& c, double) { set (c, "portamentoOffWhenNotOverlap", 0); });
                             t.act (1.5, [] (Player& c, double) { set (c, "PortamentoTime", 0.0f); });
                             t.act (1.9, [] (Player& c, double) { set (c, "PortamentoOn", 0); set (c, "PortamentoTime", 0.5f); });
                             t.act (2.3, [] (Player& c, double) { set (c, "PortamentoOn", 1); set (c, "AssignModeSelect", 2); });
                         } });

        all.push_back ({ "mpe_bend_pressure_timbre_48000", 48000.0, 2.5, true,
                         with ({ { "BendRange", 2 }, { "AftertouchSelect", 3 }, { "AftertouchIntensity", 0.9f },
                                 { "mpeEnabled", 1 } }),
                         [] (Timeline& t)
                         {
                             // Sets crossfade2 directly on the settings at the start of the first
                             // block, not through a parameter.
                             t.act (0.0, [] (Player& c, double) { c.mpeSettings().crossfade2 = 0.4f; });
                             for (int k = 0; k < 5; ++k)
                             {
                                 // Five member channels, 2 to 6, with keys 45 to 73 in sevens and
                                 // velocities 50 to 110; each channel's pressure is set before its
                                 // note-on.
                                 const int ch = 2 + k;
                                 const double start = 0.05 * k;
                                 t.midi (start, juce::MidiMessage::channelPressureChange (ch, 30 + 10 * k));
                                 t.note (start, ch, 45 + 7 * k, 50 + 15 * k, 1.2 + 0.1 * k);
                                 // Every 11 ms for each note's first 1.2 s: pitch wheel within
                                 // ±2000, channel pressure and controller 74, at a speed that
                                 // grows with k.
                                 for (double s = start + 0.01; s < start + 1.2; s += 0.011)
                                 {
                                     const double x = (s - start) * (3.0 + k);
                                     t.midi (s, juce::MidiMessage::pitchWheel (ch, 8192 + (int) (2000.0 * std::sin (x))));
                                     t.midi (s, juce::MidiMessage::channelPressureChange (ch, (int) (64.0 + 60.0 * std::sin (x * 0.7))));
                                     t.midi (s, juce::MidiMessage::controllerEvent (ch, 74, (int) (64.0 + 60.0 * std::cos (x * 0.5))));
                                 }
                             }
                             // A slower bend on channel 1 for the first 1.5 s, alongside the
                             // member channels' own bends.
                             for (double s = 0.0; s < 1.5; s += 0.03)
                                 t.midi (s, juce::MidiMessage::pitchWheel (1, 8192 + (int) (1500.0 * std::sin (s * 4.0))));
                             t.act (0.6, [] (Player& c, double) { set (c, "AftertouchSelect", 2); });
                             t.act (0.9, [] (Player& c, double) { set (c, "AftertouchSelect", 1); });
                             // Channel 3's first note ended near 1.35 s, so this note-on arrives
                             // on a free channel.
                             t.note (1.5, 3, 52, 100, 0.5);
                             // MPE is switched off before the ordinary chords on channel 1 at 1.8
                             // s.
                             t.act (1.7, [] (Player& c, double) { set (c, "mpeEnabled", 0); });
                             t.chords (1.8, 1, 40);
                         },
                         true });

        // Key 48 is released at 0.3 s and keys 55 and 60 end before 0.8 s, all while the hold
        // pedal (controller 64) is down from 0.1 to 0.8 s.
        all.push_back ({ "hold_release_idle_restart_44100", 44100.0, 5.5, true,
                         with ({ { "Env1Release", 0.15f }, { "Env2Release", 0.1f }, { "VcaEnvMode", 1 },
                                 { "MixerDynamics", 2 }, { "VcaDynamics", 3 } }),
                         [] (Timeline& t)
                         {
                             t.note (0.0, 1, 48, 100, 0.3);
                             t.midi (0.1, juce::MidiMessage::controllerEvent (1, 64, 127));
                             t.note (0.15, 1, 55, 70, 0.2);
                             t.note (0.2, 1, 60, 40, 0.1);
                             t.midi (0.8, juce::MidiMessage::controllerEvent (1, 64, 0));
                             t.note (1.0, 1, 64, 127, 0.05);
                             // silence: the voices settle, then stop working
                             t.act (2.5, [] (Player& c, double) { set (c, "Env2Sustain", 0.2f); set (c, "VcaDynamics", 0); });
                             // The chords come after about 1.5 s without notes, following the
                             // settings change at 2.5 s, so the voices restart from their idle
                             // state.
                             t.chords (4.0, 1, 35);
                         } });

        all.push_back ({ "moving_settings_calibration_mts_48000", 48000.0, 2.5, true,
                         with ({ { "VcaEnvMode", 1 }, { "Env1KeyFollow", 2 }, { "Env2KeyFollow", 3 } }),
                         [] (Timeline& t)
                         {
                             t.chords (0.0, 1, 32);
                             t.chords (1.2, 1, 37);
                             t.wheels (0.0, 2.5);
                             // Twelve settings move on sines every 1.7 ms. At 48 kHz that is about
                             // 82 samples, more than one 64-sample block, so a block gets one
                             // update or none.
                             t.every (0.0, 2.5, 0.0017, [] (Player& c, double s)
                             {
                                 const auto wave = [s] (double speed) { return (float) (0.5 + 0.5 * std::sin (s * speed)); };
                                 set (c, "Env1Attack", 0.4f * wave (5.0));
                                 set (c, "Env1Decay", wave (3.0));
                                 set (c, "Env1Sustain", wave (7.0));
                                 set (c, "Env1Release", wave (2.0));
                                 set (c, "Env2Attack", 0.3f * wave (4.0));
                                 set (c, "Env2Decay", wave (6.0));
                                 set (c, "Env2Sustain", wave (9.0));
                                 set (c, "Env2Release", wave (2.5));
                                 set (c, "VcfVcaLevel", wave (11.0));
                                 set (c, "VcfCutoff", wave (1.7));
                                 set (c, "MixerDco2", wave (2.2));
                                 set (c, "MixerDco1", wave (1.1));
                             });
                             t.every (0.0, 2.5, 0.11, [] (Player& c, double s)
                             {
                                 // Taken from the block start time, so the step can lag: the
                                 // action for 0.11 s is sample 5280, which runs in the block from
                                 // 5248 with s of about 0.1093, giving step 0.
                                 const int step = (int) (s / 0.11);
                                 set (c, "DcoDynamics", (float) (step % 4));
                                 set (c, "MixerDynamics", (float) ((step + 1) % 4));
                                 set (c, "VcfDynamics", (float) ((step + 2) % 4));
                                 set (c, "VcaDynamics", (float) ((step + 3) % 4));
                                 set (c, "DcoEnvMode", (float) ((step / 2) % 4));
                                 set (c, "MixerEnvMode", (float) ((step / 3) % 4));
                                 set (c, "VcfEnvMode", (float) ((step + 1) / 2 % 4));
                                 set (c, "Octave", (float) (step % 3 == 0 ? 1 : 0));
                                 set (c, "mpsEnabled", (float) (step % 5 == 0 ? 1 : 0));
                                 for (int record = 0; record < 6; ++record)
                                 {
                                     VoiceTuning::Values v;
                                     // x runs through tenths from 0 to 1: step 1 and record 2 give
                                     // (7 + 6) % 11 = 2, so x = 0.2.
                                     const float x = (float) ((step * 7 + record * 3) % 11) / 10.0f;
                                     v.cutoff = x;
                                     v.detune1 = 1.0f - x;
                                     v.detune2 = 0.5f * x;
                                     v.attack = x;
                                     v.decay = 1.0f - x;
                                     v.release = 0.3f + 0.7f * x;
                                     v.pan = 0.2f + 0.6f * x;
                                     // Called after every field is set and before the values are
                                     // stored.
                                     v.updateDerived();
                                     calibration (c, record).store (v);
                                 }
                             });
                         } });

        // The only scene with the lanes off, so the scalar voices play the unison spread; the
        // assign mode changes from 5 to 1 at 0.7 s, while notes sound.
        all.push_back ({ "unison_spread_scalar_96000", 96000.0, 1.5, false,
                         with ({ { "AssignModeSelect", 5 }, { "UnisonoSpread", 0.6f }, { "UnisonDetune", 0.7f },
                                 { "DcoDynamics", 2 }, { "VcaDynamics", 3 }, { "VcfEnvMode", 0 } }),
                         [] (Timeline& t)
                         {
                             t.note (0.0, 1, 45, 100, 0.6);
                             t.note (0.5, 1, 57, 30, 0.5);
                             t.note (0.8, 1, 52, 127, 0.4);
                             t.wheels (0.0, 1.5);
                             t.act (0.7, [] (Player& c, double) { set (c, "AssignModeSelect", 1); });
                         } });

        // The same unison setup as the scalar scene at 44.1 kHz, played on the lanes with
        // cross-mod 2 and one chord.
        all.push_back ({ "unison_one_lanes_44100", 44100.0, 1.5, true,
                         with ({ { "AssignModeSelect", 1 }, { "UnisonoSpread", 0.8f }, { "UnisonDetune", 0.8f },
                                 { "Dco2CrossMod", 2 }, { "VcfDynamics", 1 }, { "VcaEnvMode", 0 } }),
                         [] (Timeline& t) { t.chords (0.0, 1, 40); } });

        return all;
    }
}
