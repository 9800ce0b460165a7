// The audio thread from the first block after prepareToPlay: no allocation, no
// lock another thread takes, no file access and no message post, over the
// situations a session meets. Blocks run on a thread of their own; the test
// thread is the host's message thread and pumps the plug-in's timers.

#include "AudioThreadWatch.h"
#include "PluginHost.h"
#include "../HostStateDocument.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdio>
#include <random>

using namespace kivtest;

namespace
{
    // Used both for loading and for prepareToPlay. Every Session buffer holds watchedBlockSize
    // samples, and the scenarios take event positions modulo it.
    constexpr double watchedRate = 48000.0;
    constexpr int watchedBlockSize = 512;

    // A play head the test edits between blocks. getPosition returns info by value, so whatever
    // the message thread set before block() is what the next block sees.
    struct Transport : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    // Builds a 67-byte SysEx: seven header bytes, 59 data bytes and the end byte 0xf7. The data
    // bytes are the name's characters, then (i * 7) & 0x7f as filler. For "DUMP A" (6 characters),
    // positions 6 to 58 take the filler; for example, i = 20 gives 140 & 127 = 12. The mask keeps
    // every data byte below 0x80, as MIDI data bytes must be.
    Bytes patternedToneDump (const char* name)
    {
        Bytes m { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 };
        for (int i = 0; i < 59; ++i)
            m.push_back ((juce::uint8) (i < (int) std::strlen (name) ? name[i] : (i * 7) & 0x7f));
        m.push_back (0xf7);
        return m;
    }

    // What JUCE itself does on the audio thread, which no plug-in built on it
    // avoids. A host's automation reaches a parameter's listeners, and
    // AudioProcessorValueTreeState's own, under the listener lists' locks, which
    // the message thread takes when a listener comes or goes (an editor opens or
    // closes). JUCE's VST3 wrapper touches a thread-local of its own in the
    // first block, whose block glibc allocates on a thread's first use in a
    // loaded module; a parameter the plug-in sets itself on the audio thread (a
    // tone dump from MIDI) reaches that wrapper, which asks the MessageManager,
    // under the mutex that guards its thread id, which thread it runs on. JUCE's
    // VST2 wrapper copies each outgoing SysEx into a VST event it allocates, and
    // its per-thread flag for automation (a ThreadLocalValue) makes its holder
    // on a thread's first automation or first parameter the plug-in sets there.
    // (SysEx in and out, which JUCE's VST3 wrapper would copy to the heap, goes
    // through our patch of it without.)
    void allowFrameworkFunctions (const char* module)
    {
        // Mangled names of the framework functions described above, looked up in the given module.
        // The last entry names the MessageManager thread query together with the VST3 controller
        // callback that makes it.
        allowFrameworkIn (module, { { "_ZN4juce23AudioProcessorParameter34sendValueChangedMessageToListenersEf" },
                                    { "_ZN4juce28AudioProcessorValueTreeState16ParameterAdapter21parameterValueChangedEif" },
                                    { "_ZN4juce17JuceVST3Component23processParameterChangesERN9Steinberg3Vst17IParameterChangesE" },
                                    { "_ZN14JuceVSTWrapper24internalProcessReplacingIfEEvPPT_S3_iRNS_14VstTempBuffersIS1_EE" },
                                    { "_ZN14JuceVSTWrapper14setParameterCBEPN4Vst27AEffectEif" },
                                    { "_ZN14JuceVSTWrapper30audioProcessorParameterChangedEPN4juce14AudioProcessorEif" },
                                    { "_ZThn160_N4juce22JuceVST3EditController30audioProcessorParameterChangedEPNS_14AudioProcessorEif" },
                                    { "_ZNK4juce14MessageManager22isThisTheMessageThreadEv",
                                      "_ZThn160_N4juce22JuceVST3EditController30audioProcessorParameterChangedEPNS_14AudioProcessorEif" } });
    }

    /** One instance through one scenario: fresh, prepared, then every block counted. */
    struct Session
    {
        // If loading fails, plugin stays null and nothing is watched. Each caller checks plugin
        // before running a scenario.
        explicit Session (Format f) : format (f)
        {
            plugin = load (format, watchedRate, watchedBlockSize);
            if (plugin == nullptr)
                return;
            // The same module path goes to both calls below, so the allowed functions are found in
            // the binary that was actually loaded.
            const auto* module = format == Format::vst3 ? KIV_VST3_BINARY : KIV_VST2_PATH;
            watchModule (module);
            allowFrameworkFunctions (module);
            // The play head is set before prepareToPlay, with 120 BPM and a default time
            // signature, so even the first block sees a tempo.
            plugin->setPlayHead (&transport);
            transport.info.setBpm (120.0);
            transport.info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
            plugin->prepareToPlay (watchedRate, watchedBlockSize);
            // Gives midi 64 KiB of room before the first block. block() fills it on the test
            // thread, so events that fit need no growth once the audio thread has the buffer.
            midi.ensureSize (1 << 16);
            // From here on the host's other threads may meet the audio thread.
            watchOtherThreads();
        }

        // releaseResources goes through hostCallThatNeverOverlapsABlock, so it cannot run while a
        // block is in progress.
        ~Session()
        {
            if (plugin != nullptr)
                hostCallThatNeverOverlapsABlock ([this] { plugin->releaseResources(); });
        }

        /** One block on the audio thread; `automate` runs there first, as a
            host's automation does. */
        void block (const juce::MidiBuffer& events = {}, const std::function<void()>& automate = {})
        {
            // Events are copied into the member buffer, so the plug-in writes its MIDI output
            // where a scenario can read it afterwards through s.midi, as the tone-dump scenario
            // does.
            midi.clear();
            for (const auto e : events)
                midi.addEvent (e.data, e.numBytes, e.samplePosition);
            buffer.clear();
            // audio.run executes the lambda on the audio thread and returns what was counted
            // there. Automation runs inside it, before processBlock, so the cost of a host's
            // parameter changes is charged too.
            const auto counts = audio.run ([&]
            {
                if (automate)
                    automate();
                plugin->processBlock (buffer, midi);
            });
            // Only the first faulting block is remembered, with its index, for the failure
            // message. total sums the counts of every block.
            if (! counts.isZero() && firstFault.empty())
                firstFault = "block " + std::to_string (blocks) + ": " + counts.describe();
            total += counts;
            ++blocks;
            // Every eighth block the message thread runs for 2 ms. This lets the plug-in's timers
            // tick during a scenario, as in a host, so their hand-overs meet the audio thread.
            if (blocks % 8 == 0)
                pump (2);
        }

        void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

        /** Runs the message thread until `done` holds (bounded): what the audio
            thread hands over arrives on a timer, late on a loaded machine. */
        bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 15000)
        {
            // done() is checked before each 10 ms pump and once more after the deadline. A
            // condition that already holds returns at once, and one that comes true on the last
            // pump still counts.
            for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
                 ! done() && juce::Time::getMillisecondCounter() < end;)
                pump (10);
            return done();
        }

        // Matches on the name cut to 100 characters. An unknown name records a test failure and
        // returns parameter 0, so the scenario keeps running.
        juce::AudioProcessorParameter& parameter (const juce::String& name)
        {
            for (auto* p : plugin->getParameters())
                if (p->getName (100) == name)
                    return *p;
            ADD_FAILURE() << "no parameter " << name;
            return *plugin->getParameters()[0];
        }

        Format format;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        Transport transport;
        // Runs each block's work on a thread of its own, the thread the counts describe.
        kivtest::AudioThread audio;
        juce::AudioBuffer<float> buffer { 2, watchedBlockSize };
        juce::MidiBuffer midi;
        // Sum over every block; a checked scenario passes only when this stays zero.
        AudioThreadCounts total;
        std::string firstFault;
        // pump every eighth block relies on this count, and firstFault names the faulting block by
        // it.
        int blocks = 0;
    };

    // Builds one message from all the bytes, so the 0xf0 and 0xf7 held in each Bytes value travel
    // as given.
    juce::MidiMessage sysex (const Bytes& bytes) { return juce::MidiMessage (bytes.data(), (int) bytes.size()); }

    // Block b plays a six-note chord when b % 16 is 0 and releases it when b % 16 is 10. It also
    // sends one note on, one note off, wheel, mod wheel, pedal and pressure at offsets from at =
    // (b * 37) % 512. For b = 14, at = 518 % 512 = 6, so the note on lands at 106 and the pedal
    // goes up at 96, since 14 % 24 is not below 12.
    void chordsAndNotes (Session& s, int numBlocks)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer m;
            const int at = (b * 37) % watchedBlockSize;
            if (b % 16 == 0)
                for (int n : { 48, 55, 60, 64, 67, 71 })
                    m.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) (60 + b % 60)), at);
            if (b % 16 == 10)
                for (int n : { 48, 55, 60, 64, 67, 71 })
                    m.addEvent (juce::MidiMessage::noteOff (1, n), at);
            m.addEvent (juce::MidiMessage::noteOn (1, 36 + b % 48, (juce::uint8) 100), (at + 100) % watchedBlockSize);
            m.addEvent (juce::MidiMessage::noteOff (1, 36 + (b + 40) % 48), (at + 200) % watchedBlockSize);
            m.addEvent (juce::MidiMessage::pitchWheel (1, (b * 997) % 16384), (at + 50) % watchedBlockSize);
            m.addEvent (juce::MidiMessage::controllerEvent (1, 1, (b * 13) % 128), (at + 70) % watchedBlockSize);
            m.addEvent (juce::MidiMessage::controllerEvent (1, 64, b % 24 < 12 ? 127 : 0), (at + 90) % watchedBlockSize);
            m.addEvent (juce::MidiMessage::channelPressureChange (1, (b * 5) % 128), (at + 110) % watchedBlockSize);
            s.block (m);
        }
    }

    // Writes a one-program preset with the given cutoff, with the inner XML placed inside the
    // program element. Missing folders are created first.
    void writePresetFile (const juce::String& relativePath, float cutoff, const juce::String& inner = {})
    {
        const auto file = presetFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<kiv><programs><program VcfCutoff=\"" + juce::String (cutoff) + "\">" + inner
                              + "</program></programs></kiv>");
    }

    // Steps/A maps these controllers to the preset arrows.
    constexpr int stepUpController = 20, stepDownController = 21;

    // Saves the plug-in's state and returns the programname of the program tag found in it, or an
    // empty string when the state yields none.
    juce::String loadedProgramName (Session& s)
    {
        juce::MemoryBlock state;
        s.plugin->getStateInformation (state);
        const auto document = innerDocument (state);
        const auto* program = document != nullptr ? findTag (std::as_const (*document), "program") : nullptr;
        return program != nullptr ? program->getStringAttribute ("programname") : juce::String();
    }

    // open holds a reason: when it is set, the scenario's counts are printed instead of checked.
    struct Scenario
    {
        const char* name;
        std::function<void (Session&)> run;
        // Not yet free of what the audio thread must not do, and why: its
        // figures are printed, not checked, until the fault is mended.
        const char* open = nullptr;
    };

    // Walked in order, each scenario with a fresh instance. KIV_AUDIO_THREAD_SCENARIO can pick
    // some of them by name.
    const Scenario scenarios[] =
    {
        { "first blocks, silent", [] (Session& s)
          {
              // Twenty-four silent blocks include three message pumps (one every eighth block), so
              // the first timer ticks after prepareToPlay fall inside the counted run.
              for (int b = 0; b < 24; ++b)
                  s.block();
          } },
        { "first block with a note, notes and chords", [] (Session& s)
          {
              s.block (events ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 } }));
              chordsAndNotes (s, 96);
          } },
        { "all 92 parameters moved while notes sound", [] (Session& s)
          {
              // A fixed seed gives the same 64 × 92 values on every run, so a failure repeats. The
              // values are drawn on the test thread before each block, so drawing them is not
              // counted.
              std::mt19937 random (5);
              std::uniform_real_distribution<float> unit (0.0f, 1.0f);
              s.block (events ({ { juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0 },
                                 { juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100), 0 } }));
              for (int b = 0; b < 64; ++b)
              {
                  std::vector<float> values;
                  for (int i = 0; i < 92; ++i)
                      values.push_back (unit (random));
                  // The note starts at sample b, which stays below 512 for these 64 blocks.
                  auto m = events ({ { juce::MidiMessage::noteOn (1, 40 + b % 40, (juce::uint8) 90), b % watchedBlockSize } });
                  s.block (m, [&]
                  {
                      auto& parameters = s.plugin->getParameters();
                      // setValue runs inside the counted lambda, on the audio thread, for all 92
                      // parameters before the block is processed.
                      for (int i = 0; i < 92; ++i)
                          parameters[i]->setValue (values[(size_t) i]);
                  });
              }
          } },
        { "MPE with pressure and per-note bend, bend range automated", [] (Session& s)
          {
              // MPE is switched on from the message thread, then given a block and 20 ms of
              // pumping, so the timer work it starts can run before notes arrive on member
              // channels 2 to 5.
              s.parameter ("MPE").setValueNotifyingHost (1.0f);
              s.block();
              s.pump (20);
              for (int b = 0; b < 96; ++b)
              {
                  juce::MidiBuffer m;
                  // A note starts every twelfth block, on channels 2 to 5 in turn, and stops nine
                  // blocks later. The note off recomputes channel and key from b - 9: for b = 21
                  // it ends the note started at b = 12, on channel 2 + 12 % 4 = 2 with key 48 + 12
                  // = 60.
                  const int channel = 2 + b % 4;
                  if (b % 12 == 0)
                      m.addEvent (juce::MidiMessage::noteOn (channel, 48 + b % 24, (juce::uint8) 100), 3);
                  if (b % 12 == 9)
                      m.addEvent (juce::MidiMessage::noteOff (2 + (b - 9) % 4, 48 + (b - 9) % 24), 300);
                  for (int ch = 2; ch <= 5; ++ch)
                  {
                      m.addEvent (juce::MidiMessage::pitchWheel (ch, (b * 811 + ch * 97) % 16384), 50 + ch);
                      m.addEvent (juce::MidiMessage::channelPressureChange (ch, (b * 7 + ch) % 128), 100 + ch);
                      m.addEvent (juce::MidiMessage::controllerEvent (ch, 74, (b * 3 + ch) % 128), 150 + ch);
                  }
                  m.addEvent (juce::MidiMessage::pitchWheel (1, (b * 331) % 16384), 400);
                  // Every sixteenth block, starting at 8, moves Bend Range on the audio thread. (b
                  // % 13) / 12 spans 0 to 1; for example, b = 24 gives 11/12.
                  if (b % 16 == 8)
                      s.block (m, [&s, b] { s.parameter ("Bend Range").setValue ((float) (b % 13) / 12.0f); });
                  else
                      s.block (m);
              }
          } },
        { "an MPE controller played hard: chords over the member channels, expression, the pedal", [] (Session& s)
          {
              s.parameter ("MPE").setValueNotifyingHost (1.0f);
              s.block();
              s.pump (20);
              for (int b = 0; b < 128; ++b)
              {
                  juce::MidiBuffer m;
                  // Up to fifteen notes at once, one per member channel, each
                  // started, bent, pressed and let go at its own pace.
                  for (int ch = 2; ch <= 16; ++ch)
                  {
                      // Each member channel runs an eight-block cycle, offset by ch * 3. The note
                      // off at phase 5 takes its key from b - 5, the block where the note began,
                      // so both use the same b / 8 and each off ends the note its channel started.
                      const int phase = (b + ch * 3) % 8, note = 36 + (ch * 5 + b / 8) % 60;
                      if (phase == 0)
                          m.addEvent (juce::MidiMessage::noteOn (ch, note, (juce::uint8) (40 + ch * 5)), ch * 7);
                      m.addEvent (juce::MidiMessage::pitchWheel (ch, (b * 811 + ch * 97) % 16384), 100 + ch);
                      m.addEvent (juce::MidiMessage::channelPressureChange (ch, (b * 7 + ch) % 128), 150 + ch);
                      m.addEvent (juce::MidiMessage::controllerEvent (ch, 74, (b * 3 + ch) % 128), 200 + ch);
                      if (phase == 5)
                          m.addEvent (juce::MidiMessage::noteOff (ch, 36 + (ch * 5 + (b - 5) / 8) % 60), 300 + ch);
                  }
                  // The sustain pedal (controller 64) on channel 1 is down for 20 of every 32
                  // blocks.
                  m.addEvent (juce::MidiMessage::controllerEvent (1, 64, b % 32 < 20 ? 127 : 0), 400);
                  m.addEvent (juce::MidiMessage::pitchWheel (1, (b * 331) % 16384), 410);
                  s.block (m);
              }
          } },
        { "blocks of six thousand events", [] (Session& s)
          {
              for (int b = 0; b < 4; ++b)
              {
                  juce::MidiBuffer m;
                  for (int i = 0; i < 6000; ++i)
                  {
                      // Spreads 6000 events over 512 samples, about twelve per sample; i = 3000
                      // lands at 3000 * 512 / 6000 = 256. Each group of three shares i / 3, so
                      // every note off names the key its note on used.
                      const int at = i * watchedBlockSize / 6000, key = 36 + (i / 3 + b) % 48;
                      if (i % 3 == 0)
                          m.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), at);
                      else if (i % 3 == 1)
                          m.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), at);
                      else
                          m.addEvent (juce::MidiMessage::noteOff (1, key), at);
                  }
                  s.block (m);
              }
          } },
        { "a flood past the block's room for the host's MIDI, the notes' ends last", [] (Session& s)
          {
              for (int b = 0; b < 2; ++b)
              {
                  juce::MidiBuffer m;
                  for (int key : { 48, 55, 60, 64, 67 })
                      m.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
                  // Places 30000 polyphonic aftertouch events between samples 1 and 510; i = 29999
                  // gives 1 + 29999 * 510 / 30000 = 510. The note offs and the pedal release come
                  // after the flood, at sample 511.
                  for (int i = 0; i < 30000; ++i)
                      m.addEvent (juce::MidiMessage::aftertouchChange (1, 30, i % 128), 1 + i * (watchedBlockSize - 2) / 30000);
                  for (int key : { 48, 55, 60, 64, 67 })
                      m.addEvent (juce::MidiMessage::noteOff (1, key), watchedBlockSize - 1);
                  m.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), watchedBlockSize - 1);
                  s.block (m);
              }
          } },
        { "bursts of mapped controllers and program changes", [] (Session& s)
          {
              // Learning works only with SYSEX on. The scenario arms learning through SysEx,
              // touches VCF Cutoff so that it becomes the target, then sends controller 74 and
              // disarms in one block. This leaves 74 bound to the cutoff before the bursts.
              s.parameter ("SYSEX").setValueNotifyingHost (1.0f);
              s.block();
              const Bytes learnOn { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2d, 0x7f, 0xf7 };
              const Bytes learnOff { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2d, 0x00, 0xf7 };
              s.block (events ({ { sysex (learnOn), 0 } }));
              s.pump (50);
              s.parameter ("VCF Cutoff").setValueNotifyingHost (0.3f);
              s.block();
              s.pump (50);
              s.block (events ({ { juce::MidiMessage::controllerEvent (1, 74, 5), 0 }, { sysex (learnOff), 1 } }));
              s.pump (50);
              // Controllers (learned 74 and the wheel) and program changes by
              // the hundred between two of the timer's ticks, past the
              // hand-over's reserves many times over. (Per block no more than
              // JUCE's VST2 wrapper keeps room for.)
              for (int b = 0; b < 24; ++b)
              {
                  juce::MidiBuffer m;
                  m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                  // The 150 controllers alternate between 74 and 1 at samples 0 to 447. The ten
                  // program changes follow at 450 to 504, so in each block every program change
                  // comes after every controller.
                  for (int i = 0; i < 150; ++i)
                      m.addEvent (juce::MidiMessage::controllerEvent (1, i % 2 == 0 ? 74 : 1, (b * 31 + i) % 128), i * 3);
                  for (int i = 0; i < 10; ++i)
                      m.addEvent (juce::MidiMessage::programChange (1, b == 23 && i == 9 ? 2 : (b + i) % 2), 450 + i * 6);
                  m.addEvent (juce::MidiMessage::noteOff (1, 60), watchedBlockSize - 1);
                  s.block (m);
              }
              // The last program change counts: "Steps/C" (program 2), which no
              // other program change names, is loaded.
              const auto loaded = [&s]
              {
                  juce::MemoryBlock state;
                  s.plugin->getStateInformation (state);
                  const auto document = innerDocument (state);
                  const auto* program = document != nullptr ? findTag (std::as_const (*document), "program") : nullptr;
                  return program != nullptr && program->getStringAttribute ("programname") == "C";
              };
              EXPECT_TRUE (s.pumpUntil (loaded)) << "the last program";
          } },
        { "preset stepping from learned controllers in an offline render", [] (Session& s)
          {
              // Offline, a mapped controller sets its parameter on the audio
              // thread itself, so the arrows' listener runs there.
              s.block (events ({ { juce::MidiMessage::programChange (1, 0), 0 } }));
              // Steps/A holds the midimap that binds controllers 20 and 21 to the preset arrows,
              // so it must be loaded before any press can step.
              ASSERT_TRUE (s.pumpUntil ([&s] { return loadedProgramName (s) == "A"; })) << loadedProgramName (s);
              // Switching to offline takes a new prepareToPlay; both calls run where no block can
              // overlap them.
              hostCallThatNeverOverlapsABlock ([&s]
              {
                  s.plugin->setNonRealtime (true);
                  s.plugin->prepareToPlay (watchedRate, watchedBlockSize);
              });
              // A press is a value of 127, held over four blocks, then 0. It must move exactly one
              // step: the up press leads from A to B, and the down press leads back to A.
              const auto press = [&s] (int controller, const char* expected)
              {
                  s.block (events ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 },
                                     { juce::MidiMessage::controllerEvent (1, controller, 127), 10 } }));
                  for (int b = 0; b < 4; ++b)
                      s.block();
                  s.block (events ({ { juce::MidiMessage::controllerEvent (1, controller, 0), 10 },
                                     { juce::MidiMessage::noteOff (1, 60), 20 } }));
                  EXPECT_TRUE (s.pumpUntil ([&s, expected] { return loadedProgramName (s) == expected; }))
                      << "one step to " << expected << ", found " << loadedProgramName (s);
              };
              press (stepUpController, "B");
              press (stepDownController, "A");
          } },
        { "tone dumps and other SysEx in", [] (Session& s)
          {
              s.parameter ("SYSEX").setValueNotifyingHost (1.0f);
              s.block();
              s.pump (20);
              // None of these three is a patterned tone dump, so none of them may add an echo.
              const Bytes unknownMaker { 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0x00, 0xf7 };
              const Bytes truncated { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01, 0x41, 0x42, 0xf7 };
              const Bytes cutoff { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x10, 0x40, 0xf7 };
              // What each applied dump sends back: its DCO1 Tune (byte 91, 5 semitones).
              const Bytes tuneEcho { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x0d, 0x5a, 0xf7 };
              int dumps = 0, echoes = 0;
              for (int b = 0; b < 64; ++b)
              {
                  juce::MidiBuffer m;
                  m.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 12, (juce::uint8) 100), 0);
                  if (b % 4 == 0)
                      m.addEvent (sysex (patternedToneDump (b % 8 == 0 ? "DUMP A" : "DUMP B")), 10);
                  if (b % 4 == 1)
                      m.addEvent (sysex (cutoff), 20);
                  if (b % 4 == 2)
                      m.addEvent (sysex (unknownMaker), 30);
                  if (b % 4 == 3)
                      m.addEvent (sysex (truncated), 40);
                  m.addEvent (juce::MidiMessage::noteOff (1, 60 + b % 12), 400);
                  s.block (m);
                  dumps += b % 4 == 0 ? 1 : 0;
                  // s.midi holds what the plug-in wrote back during the block just run. The echo
                  // count must equal the number of dumps, which means each dump is applied in its
                  // own block.
                  for (const auto e : s.midi)
                      echoes += Bytes (e.data, e.data + e.numBytes) == tuneEcho ? 1 : 0;
              }
              EXPECT_EQ (echoes, dumps) << "every dump applied within its block";
          } },
        { "program changes and preset stepping", [] (Session& s)
          {
              for (int b = 0; b < 48; ++b)
              {
                  juce::MidiBuffer m;
                  m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                  if (b % 6 == 1)
                      m.addEvent (juce::MidiMessage::programChange (1, (b / 6) % 4), 100);
                  m.addEvent (juce::MidiMessage::noteOff (1, 60), 300);
                  s.block (m);
                  // Every sixth block, two blocks after each MIDI program change, the host sets a
                  // program from the message thread and then pumps. The max with 1 keeps the
                  // modulo from dividing by zero when the plug-in reports no programs.
                  if (b % 6 == 3)
                  {
                      const int programs = juce::jmax (1, s.plugin->getNumPrograms());
                      s.plugin->setCurrentProgram ((b / 6) % programs);
                      s.pump (10);
                  }
              }
          } },
        { "MIDI learn armed and bound", [] (Session& s)
          {
              s.parameter ("SYSEX").setValueNotifyingHost (1.0f);
              s.block();
              const Bytes armLearning { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2d, 0x7f, 0xf7 };
              s.block (events ({ { sysex (armLearning), 0 } }));
              s.parameter ("VCF Cutoff").setValueNotifyingHost (0.3f);
              s.block();
              s.pump (50);
              // Controller 74 takes (b * 9) % 128. The last block, b = 63, sends 567 % 128 = 55,
              // which is why the cutoff must end at 55/127.
              for (int b = 0; b < 64; ++b)
              {
                  s.block (events ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 },
                                     { juce::MidiMessage::controllerEvent (1, 74, (b * 9) % 128), 5 + b },
                                     { juce::MidiMessage::noteOff (1, 60), 400 } }));
                  if (b % 4 == 0)
                      s.pump (5);
              }
              auto& cutoff = s.parameter ("VCF Cutoff");
              EXPECT_TRUE (s.pumpUntil ([&] { return std::abs (cutoff.getValue() - 55.0f / 127.0f) < 1.0e-4f; }))
                  << "armed through SysEx, bound to 74: " << cutoff.getValue();
          } },
        { "tempo and transport changes with host-synced arpeggio, LFO and delay", [] (Session& s)
          {
              s.parameter ("Arp Mode").setValueNotifyingHost (0.4f);
              s.parameter ("Arp Sync Mode").setValueNotifyingHost (1.0f);
              s.parameter ("LFO Sync").setValueNotifyingHost (1.0f);
              s.parameter ("FX Delay On").setValueNotifyingHost (1.0f);
              s.parameter ("FX Delay Sync").setValueNotifyingHost (1.0f);
              s.parameter ("FX Reverb On").setValueNotifyingHost (1.0f);
              s.pump (20);
              double ppq = 0.0;
              for (int b = 0; b < 128; ++b)
              {
                  auto& info = s.transport.info;
                  // Each 32 blocks, the tempo ramps up for 16 and down for 16: b = 10 gives 90 BPM
                  // and b = 20 gives 180. The tempo is reported as 0 on every fortieth block. The
                  // transport stops for 8 of every 48 blocks and loops on blocks 51 to 63 of each
                  // 64.
                  const double bpm = b % 32 < 16 ? 60.0 + b * 3.0 : 200.0 - b;
                  info.setBpm (b % 40 == 39 ? 0.0 : bpm);
                  info.setIsPlaying (b % 48 < 40);
                  info.setIsLooping (b % 64 > 50);
                  // Every twentieth block, ppq jumps to b / 4. Otherwise ppq advances by the beats
                  // one block spans: at 90 BPM that is 1.5 * 512 / 48000 = 0.016.
                  if (b % 20 == 19)
                      ppq = b * 0.25;
                  info.setPpqPosition (ppq);
                  info.setTimeInSamples ((juce::int64) b * watchedBlockSize);
                  ppq += bpm / 60.0 * watchedBlockSize / watchedRate;
                  s.block (b % 24 == 0 ? events ({ { juce::MidiMessage::noteOn (1, 48 + b % 12, (juce::uint8) 100), 0 },
                                                   { juce::MidiMessage::noteOn (1, 55 + b % 12, (juce::uint8) 100), 0 } })
                                       : juce::MidiBuffer());
              }
          } },
        { "a state restored between blocks while notes sound", [] (Session& s)
          {
              // Two states come from separately loaded donor instances, each with every parameter
              // set from its own seeded generator. The two states therefore differ from each other
              // and repeat from run to run.
              juce::MemoryBlock states[2];
              for (int i = 0; i < 2; ++i)
              {
                  auto donor = load (s.format, watchedRate, watchedBlockSize);
                  ASSERT_NE (donor, nullptr);
                  std::mt19937 random ((unsigned) i + 11);
                  for (auto* p : donor->getParameters())
                      p->setValueNotifyingHost ((float) (random() % 1000) / 999.0f);
                  donor->getStateInformation (states[i]);
              }
              for (int b = 0; b < 64; ++b)
              {
                  // On blocks 2, 6, 10 and so on, a state is restored from the test thread between
                  // blocks, alternating between the two, while notes keep sounding.
                  if (b % 4 == 2)
                  {
                      const auto& state = states[(b / 4) % 2];
                      s.plugin->setStateInformation (state.getData(), (int) state.getSize());
                  }
                  s.block (events ({ { juce::MidiMessage::noteOn (1, 48 + b % 24, (juce::uint8) 100), 0 },
                                     { juce::MidiMessage::noteOff (1, 48 + (b + 20) % 24), 256 } }));
              }
          } },
    };

    // The presets for the stepping and burst scenarios are written once for the suite and removed
    // with the Steps folder afterwards. A, B and C carry cutoffs 0.2, 0.5 and 0.8, and only A
    // carries the arrow map.
    struct AudioThreadHost : BothFormats
    {
        static void SetUpTestSuite()
        {
            writePresetFile ("Steps/A.kivq5r", 0.2f,
                         "<midimap><map param=\"presetup\" controllernumber=\"" + juce::String (stepUpController) + "\"/>"
                         "<map param=\"presetdown\" controllernumber=\"" + juce::String (stepDownController) + "\"/></midimap>");
            writePresetFile ("Steps/B.kivq5r", 0.5f);
            writePresetFile ("Steps/C.kivq5r", 0.8f);
        }

        static void TearDownTestSuite() { presetFolder().getChildFile ("Steps").deleteRecursively(); }
    };
}

TEST_P (AudioThreadHost, NoAllocationLockFileOrPostFromTheFirstBlock)
{
    // KIV_AUDIO_THREAD_SCENARIO=text runs only the scenarios whose name holds it.
    const juce::String only (std::getenv ("KIV_AUDIO_THREAD_SCENARIO"));
    for (const auto& scenario : scenarios)
    {
        // An empty or unset variable runs every scenario; otherwise, scenarios whose name lacks
        // the text are skipped.
        if (only.isNotEmpty() && ! juce::String (scenario.name).contains (only))
            continue;
        // A new Session per scenario keeps counts, the first fault and the plug-in's state from
        // carrying over. Its destructor releases the instance before the next one loads.
        Session session (GetParam());
        ASSERT_NE (session.plugin, nullptr);
        scenario.run (session);
        if (scenario.open != nullptr)
        {
            std::printf ("open: %s: %s (%s)\n", scenario.name, session.total.describe().c_str(), scenario.open);
            continue;
        }
        EXPECT_TRUE (session.total.isZero()) << scenario.name << ": " << session.total.describe()
                                             << "; first at " << session.firstFault;
        // A scenario that ran no block would pass the zero check without testing anything; this
        // catches that case.
        EXPECT_GT (session.blocks, 0) << scenario.name;
    }
}

// The direct MIDI output with a port open. A port needs the ALSA sequencer:
// where the machine has none (no /dev/snd/seq) this test says so and checks
// nothing, and the open port's path is counted by the unit test
// AudioThread.DirectMidiOutputWithAPortOpenDoesNotAllocate, with a port of its own.
TEST_P (AudioThreadHost, DirectMidiOutputWithAPortOpen)
{
    if (! juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq): no port can open; the unit test counts the port's path";

    struct Received : juce::MidiInputCallback
    {
        // Called on the MIDI input's own thread, hence the atomic counter.
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override { notes += m.isNoteOnOrOff() ? 1 : 0; }
        std::atomic<int> notes { 0 };
    } received;
    // The random suffix makes a clash with a port name from another run unlikely.
    const juce::String portName ("kiv-audio-thread-" + juce::String (juce::Random::getSystemRandom().nextInt (1000000)));
    auto port = juce::MidiInput::createNewDevice (portName, &received);
    if (port == nullptr)
        GTEST_SKIP() << "could not create a MIDI port";
    port->start();

    // An instance opens the port its settings name as it starts.
    juce::PropertiesFile::Options options;
    options.applicationName = "KIV-Q5R";
    options.filenameSuffix = "xml";
    options.folderName = ".wembrook";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.ignoreCaseOfKeyNames = true;
    const auto setPort = [&options] (const juce::String& name)
    {
        juce::PropertiesFile settings (options);
        settings.setValue ("midiDeviceName", name);
        ASSERT_TRUE (settings.save());
    };
    // Written before the Session loads, because the instance opens its port as it starts.
    setPort (portName);

    {
        Session s (GetParam());
        ASSERT_NE (s.plugin, nullptr);
        s.parameter ("SYSEX").setValueNotifyingHost (1.0f);
        const Bytes otherMaker { 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0x00, 0xf7 };
        for (int b = 0; b < 64; ++b)
            s.block (events ({ { juce::MidiMessage::noteOn (1, 48 + b % 24, (juce::uint8) 100), 0 },
                               { sysex (otherMaker), 10 },
                               { juce::MidiMessage::noteOff (1, 48 + b % 24), 300 } }));
        EXPECT_TRUE (s.total.isZero()) << s.total.describe() << "; first at " << s.firstFault;
        // Each block sends one note on and one note off, so 64 blocks should deliver at least 128
        // note messages once the output has drained.
        EXPECT_TRUE (s.pumpUntil ([&] { return received.notes.load() >= 2 * 64; })) << received.notes.load() << " notes reached the port";
    }
    // Clears the port name again, so later tests start without a port.
    setPort ({});
}

// Runs the suite once per format, as for AudioRoadHost.
KIV_BOTH_FORMATS (AudioThreadHost);
