// The CLAP module's audio thread from start_processing and the first block:
// no allocation, no lock another thread takes, no file access and no message
// post. Blocks run on a thread of their own; the test thread is the host's
// main thread (parameters flushed, state loaded, timers driven there).

#if KIV_WATCH_AUDIO_THREAD

#include "ClapTestHost.h"
#include "host/AudioThreadWatch.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include <X11/Xlib.h>

using namespace claptest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr uint32_t blockSize = 512;

    // The host's output list: counts what the plug-in sends, keeps nothing,
    // so that the host side allocates nothing on the audio thread.
    struct DroppingOutput
    {
        // Sets ctx to this object's own address, which try_push reads back, so a DroppingOutput
        // must stay where it was built; a copy would still count into the original.
        DroppingOutput()
        {
            out.ctx = this;
            // Only counts each event and returns true, so the plug-in sees every push succeed
            // while the host side keeps no event and allocates nothing on the audio thread.
            out.try_push = [] (const clap_output_events_t* l, const clap_event_header_t*)
            {
                ++static_cast<DroppingOutput*> (l->ctx)->count;
                return true;
            };
        }
        clap_output_events_t out {};
        size_t count = 0;
    };

    struct ClapSession
    {
        // Host is declared before instance, so it is built before the instance that is handed it
        // and destroyed after it.
        ClapSession() : instance (sharedModule(), host)
        {
            // The watch goes on before anything else runs, so activation and every later call are
            // covered. If the instance failed to initialise, the constructor returns early with
            // activated still false, and the test's assertion reports it.
            kivtest::watchOtherThreads();
            if (! instance.initialised)
                return;
            // Only when the instance is initialised is the module itself watched, and only then
            // are the two JUCE listener functions allowed.
            kivtest::watchModule (KIV_CLAP_PATH);
            // A parameter the plug-in sets itself on the audio thread (a tone
            // dump from MIDI) reaches its listeners, and those of
            // AudioProcessorValueTreeState, under JUCE's listener-list locks,
            // which the main thread also takes: JUCE's own, as in the other formats.
            kivtest::allowFrameworkIn (KIV_CLAP_PATH, { { "_ZN4juce23AudioProcessorParameter34sendValueChangedMessageToListenersEf" },
                                                         { "_ZN4juce28AudioProcessorValueTreeState16ParameterAdapter21parameterValueChangedEif" } });
            // Any of these three extensions may come back null; idAt, valueOf, tick and the state
            // scenario each test for that or assert on it.
            params = instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
            state = instance.extension<clap_plugin_state_t> (CLAP_EXT_STATE);
            timer = instance.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
            // Activation runs through the watch's host-call wrapper, and its result decides
            // whether the destructor deactivates.
            kivtest::hostCallThatNeverOverlapsABlock ([this] { activated = instance.plugin->activate (instance.plugin, rate, 1, blockSize); });
            instance.active = activated;
            left.assign (blockSize, 0.0f);
            right.assign (blockSize, 0.0f);
        }

        // Tears down in reverse order of setup: stop_processing on the audio thread, but only if a
        // block has started processing, then deactivate as a host call, but only if activation
        // succeeded.
        ~ClapSession()
        {
            if (instance.processing)
                audio.run ([this] { instance.plugin->stop_processing (instance.plugin); });
            instance.processing = false;
            if (instance.active)
                kivtest::hostCallThatNeverOverlapsABlock ([this] { instance.plugin->deactivate (instance.plugin); });
            instance.active = false;
        }

        // Runs one block on the audio thread and records what the watch counted during it. The
        // event list is cleared afterwards, so each scenario adds only the next block's events.
        // Every eighth block also drives the host's timers.
        void block (EventList& in, const clap_event_transport_t* transport = nullptr)
        {
            const auto counts = audio.run ([&]
            {
                // start_processing is deferred to the first block and made on the audio thread, so
                // its own work is counted along with the block's. A false result leaves processing
                // unset, and the next block tries again.
                if (! instance.processing)
                    instance.processing = instance.plugin->start_processing (instance.plugin);
                channels[0] = left.data();
                channels[1] = right.data();
                clap_audio_buffer_t output {};
                output.data32 = channels;
                output.channel_count = 2;
                clap_process_t p {};
                // steady_time counts samples: block n starts at n * 512, for example 1536 for the
                // fourth block.
                p.steady_time = steadyTime;
                p.frames_count = blockSize;
                p.transport = transport;
                p.audio_outputs = &output;
                p.audio_outputs_count = 1;
                p.in_events = &in.in;
                p.out_events = &dropped.out;
                instance.plugin->process (instance.plugin, &p);
            });
            steadyTime += blockSize;
            // Keeps the text for only the first block that counted anything, for example "block 3:
            // ...", while total keeps adding up every block.
            if (! counts.isZero() && firstFault.empty())
                firstFault = "block " + std::to_string (blocks) + ": " + counts.describe();
            total += counts;
            ++blocks;
            in.clear();
            // With 8 as the divisor, timers fire after blocks 8, 16, 24 and so on, always on the
            // test thread between blocks and never during one.
            if (blocks % 8 == 0)
                tick();
        }

        // The host's timers on the main thread, as a host's event loop runs them.
        void tick()
        {
            // Loops over a copy of the host's timer map, so a timer the plug-in registers or
            // unregisters inside on_timer cannot upset the loop.
            if (timer != nullptr)
                for (const auto& [id, period] : std::map<clap_id, uint32_t> (host.timerPeriods))
                    timer->on_timer (instance.plugin, id);
        }

        // Maps a parameter index to its id. Gives CLAP_INVALID_ID when there is no params
        // extension or get_info fails.
        clap_id idAt (uint32_t index) const
        {
            clap_param_info_t info {};
            return params != nullptr && params->get_info (instance.plugin, index, &info) ? info.id : CLAP_INVALID_ID;
        }

        Host host;
        Instance instance;
        const clap_plugin_params_t* params = nullptr;
        const clap_plugin_state_t* state = nullptr;
        const clap_plugin_timer_support_t* timer = nullptr;
        bool activated = false;
        kivtest::AudioThread audio;
        DroppingOutput dropped;
        std::vector<float> left, right;
        float* channels[2] {};
        int64_t steadyTime = 0;
        kivtest::AudioThreadCounts total;
        std::string firstFault;
        int blocks = 0;
    };

    // The byte buffer behind the state scenario's output and input streams. position is the read
    // cursor and is reset before each load.
    struct Bytes
    {
        std::vector<uint8_t> data;
        size_t position = 0;
    };


    // Returns -1.0, and records a test failure, when there is no params extension or get_value
    // fails.
    double valueOf (ClapSession& s, clap_id id)
    {
        double v = -1.0;
        EXPECT_TRUE (s.params != nullptr && s.params->get_value (s.instance.plugin, id, &v));
        return v;
    }



    struct ClapScenario
    {
        const char* name;
        std::function<void (ClapSession&)> run;
    };

    // Each scenario gets a fresh session and leaves its totals to be checked by the test below.
    const ClapScenario clapScenarios[] =
    {
        { "start_processing and silent first blocks", [] (ClapSession& s)
          {
              EventList in;
              for (int b = 0; b < 24; ++b)
                  s.block (in);
          } },
        { "notes, chords and MIDI", [] (ClapSession& s)
          {
              EventList in;
              for (int b = 0; b < 96; ++b)
              {
                  // Spreads the MIDI across the block, for example b = 14 gives 518 % 512 = 6. The
                  // pedal and note-offs use at + 1 and at + 2, so at most 513 can land one frame
                  // past the block.
                  const uint32_t at = (uint32_t) (b * 37) % blockSize;
                  if (b % 16 == 0)
                      for (int16_t n : { 48, 55, 60, 64, 67, 71 })
                          in.add (note (CLAP_EVENT_NOTE_ON, n, 0.8, 0));
                  in.add (midi (0xe0, (uint8_t) (b & 0x7f), (uint8_t) ((b * 3) & 0x7f), at));
                  // Controller 64 goes down for 12 blocks and up for 12, so the pedal changes
                  // every twelfth block.
                  in.add (midi (0xb0, 64, b % 24 < 12 ? 127 : 0, at + 1));
                  if (b % 16 == 10)
                      for (int16_t n : { 48, 55, 60, 64, 67, 71 })
                          in.add (note (CLAP_EVENT_NOTE_OFF, n, 0.0, at + 2));
                  s.block (in);
              }
          } },
        { "all 92 parameters moved while notes sound", [] (ClapSession& s)
          {
              EventList in;
              in.add (note (CLAP_EVENT_NOTE_ON, 48, 0.8, 0));
              in.add (note (CLAP_EVENT_NOTE_ON, 55, 0.8, 0));
              s.block (in);
              for (int b = 0; b < 64; ++b)
              {
                  for (uint32_t i = 0; i < 92; ++i)
                      in.add (paramValue (s.idAt (i), (double) ((b * 31 + (int) i * 17) % 101) / 100.0, i * 5));
                  s.block (in);
              }
          } },
        { "MPE note expressions and transport changes", [] (ClapSession& s)
          {
              EventList in;
              clap_event_transport_t transport {};
              transport.header = header (CLAP_EVENT_TRANSPORT, sizeof (transport), 0);
              transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
              for (int b = 0; b < 64; ++b)
              {
                  if (b % 8 == 0)
                      in.add (note (CLAP_EVENT_NOTE_ON, (int16_t) (48 + b % 24), 0.8, 0));
                  // (b / 8 * 8) % 24 is the key of the note started at the last multiple of eight.
                  // For b = 8 to 15 that is 48 + 8 = 56, so every expression names a sounding
                  // note.
                  in.add (expression (CLAP_NOTE_EXPRESSION_TUNING, (int16_t) (48 + (b / 8 * 8) % 24), (b % 5) * 0.3, 10));
                  in.add (expression (CLAP_NOTE_EXPRESSION_PRESSURE, (int16_t) (48 + (b / 8 * 8) % 24), (b % 7) / 7.0, 20));
                  transport.tempo = 60.0 + b * 2.0;
                  // Moves a quarter beat each block, and the tempo rises by 2 BPM from 60. Play
                  // stops for the blocks where b % 20 is 16 to 19.
                  transport.song_pos_beats = (int64_t) b * CLAP_BEATTIME_FACTOR / 4;
                  if (b % 20 > 15)
                      transport.flags &= ~(uint32_t) CLAP_TRANSPORT_IS_PLAYING;
                  else
                      transport.flags |= CLAP_TRANSPORT_IS_PLAYING;
                  s.block (in, &transport);
              }
          } },
        { "a state loaded between blocks while notes sound", [] (ClapSession& s)
          {
              Bytes saved;
              clap_ostream_t writer {};
              writer.ctx = &saved;
              writer.write = [] (const clap_ostream_t* o, const void* data, uint64_t size) -> int64_t
              {
                  auto& b = *static_cast<Bytes*> (o->ctx);
                  b.data.insert (b.data.end(), static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + size);
                  return (int64_t) size;
              };
              // The state is saved once, before any block, and the same bytes are loaded again
              // every fourth block.
              ASSERT_NE (s.state, nullptr);
              ASSERT_TRUE (s.state->save (s.instance.plugin, &writer));
              EventList in;
              for (int b = 0; b < 48; ++b)
              {
                  if (b % 4 == 2)
                  {
                      // Rewinds the cursor, so each load reads the saved bytes from the start.
                      saved.position = 0;
                      clap_istream_t reader {};
                      reader.ctx = &saved;
                      reader.read = [] (const clap_istream_t* i, void* data, uint64_t size) -> int64_t
                      {
                          auto& bytes = *static_cast<Bytes*> (i->ctx);
                          // Hands out what is left, capped at the requested size; once the end is
                          // reached it gives 0 bytes.
                          const auto n = std::min<uint64_t> (size, bytes.data.size() - bytes.position);
                          std::memcpy (data, bytes.data.data() + bytes.position, n);
                          bytes.position += n;
                          return (int64_t) n;
                      };
                      EXPECT_TRUE (s.state->load (s.instance.plugin, &reader));
                  }
                  in.add (note (CLAP_EVENT_NOTE_ON, (int16_t) (48 + b % 24), 0.8, 0));
                  in.add (note (CLAP_EVENT_NOTE_OFF, (int16_t) (48 + (b + 20) % 24), 0.0, 256));
                  s.block (in);
              }
          } },
        { "an MPE controller played hard over MIDI: chords over the member channels, expression, the pedal", [] (ClapSession& s)
          {
              EventList in;
              // Turns the MPE mode on in a block of its own before any member-channel traffic.
              in.add (paramValue (hashOf ("mpeEnabled"), 1.0));
              s.block (in);
              for (int b = 0; b < 96; ++b)
              {
                  for (int ch = 2; ch <= 16; ++ch)
                  {
                      const auto channel = (uint8_t) (ch - 1);
                      // Staggers the channels so that different ones start notes in different
                      // blocks. The note-off at phase 5 uses (b - 5) / 8, the same term its
                      // note-on used five blocks earlier, so it names the key that was started.
                      const int phase = (b + ch * 3) % 8;
                      if (phase == 0)
                          in.add (midi ((uint8_t) (0x90 | channel), (uint8_t) (36 + (ch * 5 + b / 8) % 60), 100, (uint32_t) ch * 7));
                      in.add (midi ((uint8_t) (0xe0 | channel), (uint8_t) ((b * 11 + ch) & 0x7f), (uint8_t) ((b * 3 + ch) & 0x7f), (uint32_t) (100 + ch)));
                      in.add (midi ((uint8_t) (0xd0 | channel), (uint8_t) ((b * 7 + ch) & 0x7f), 0, (uint32_t) (150 + ch)));
                      in.add (midi ((uint8_t) (0xb0 | channel), 74, (uint8_t) ((b * 3 + ch) & 0x7f), (uint32_t) (200 + ch)));
                      if (phase == 5)
                          in.add (midi ((uint8_t) (0x80 | channel), (uint8_t) (36 + (ch * 5 + (b - 5) / 8) % 60), 0, (uint32_t) (300 + ch)));
                  }
                  in.add (midi (0xb0, 64, b % 32 < 20 ? 127 : 0, 400));
                  s.block (in);
              }
          } },
        { "blocks of twelve thousand events", [] (ClapSession& s)
          {
              EventList in;
              for (int b = 0; b < 4; ++b)
              {
                  for (uint32_t i = 0; i < 12000; ++i)
                  {
                      // Spreads 12000 events evenly across the block in time order: i = 11999
                      // gives 6143488 / 12000 = 511, the last frame.
                      const auto at = i * blockSize / 12000;
                      const auto key = (uint8_t) (36 + (i / 3 + (uint32_t) b) % 48);
                      if (i % 3 == 0)
                          in.add (midi (0x90, key, 100, at));
                      else if (i % 3 == 1)
                          in.add (midi (0xb0, 1, (uint8_t) (i & 0x7f), at));
                      else
                          in.add (midi (0x80, key, 0, at));
                  }
                  s.block (in);
              }
          } },
        { "bursts of controllers and program changes between two timer ticks", [] (ClapSession& s)
          {
              EventList in;
              for (int b = 0; b < 24; ++b)
              {
                  // 2000 controllers and 50 program changes a block, in time order.
                  for (uint32_t i = 0; i < 2000; ++i)
                  {
                      // 2000 controllers at i * 512 / 2000 (the last at frame 511), with a program
                      // change added every 40th one, that is 50 a block.
                      const auto at = i * blockSize / 2000;
                      in.add (midi (0xb0, i % 2 == 0 ? 1 : 64, (uint8_t) ((b * 31 + (int) i) & 0x7f), at));
                      if (i % 40 == 0)
                          in.add (midi (0xc0, (uint8_t) ((b + (int) i) % 3), 0, at));
                  }
                  s.block (in);
              }
          } },
        { "tone dumps and other SysEx in", [] (ClapSession& s)
          {
              EventList in;
              in.add (paramValue (hashOf ("sysexEnabled"), 1.0));
              s.block (in);
              // The "UP" dump is chosen only when b % 8 == 0, so the dumps sent at b = 0, 8, 16
              // and so on are "UP", and those at 4, 12, 20 and so on are "DOWN".
              const auto up = toneDump ("DUMP UP", { { 13, 0x7f } }), down = toneDump ("DUMP DOWN");
              const std::vector<uint8_t> unknownMaker { 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0x00, 0xf7 };
              const std::vector<uint8_t> truncated { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01, 0x41, 0x42, 0xf7 };
              const std::vector<uint8_t> cutoff { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x10, 0x40, 0xf7 };
              for (int b = 0; b < 64; ++b)
              {
                  in.add (note (CLAP_EVENT_NOTE_ON, (int16_t) (60 + b % 12), 0.8, 0));
                  // Each kind of SysEx gets one block in four, at its own offset, before the
                  // note-off at 400.
                  const auto& dump = b % 8 == 0 ? up : down;
                  if (b % 4 == 0)
                      in.add (sysex (dump, 10));
                  if (b % 4 == 1)
                      in.add (sysex (cutoff, 20));
                  if (b % 4 == 2)
                      in.add (sysex (unknownMaker, 30));
                  if (b % 4 == 3)
                      in.add (sysex (truncated, 40));
                  in.add (note (CLAP_EVENT_NOTE_OFF, (int16_t) (60 + b % 12), 0.0, 400));
                  s.block (in);
                  // Applied within its block: DCO1 Tune at the top or the bottom.
                  if (b % 4 == 0)
                      EXPECT_EQ (valueOf (s, hashOf ("Dco1Tune")), b % 8 == 0 ? 1.0 : 0.0) << "block " << b;
              }
          } },
        { "MIDI learn armed through SysEx and bound", [] (ClapSession& s)
          {
              EventList in;
              in.add (paramValue (hashOf ("sysexEnabled"), 1.0));
              s.block (in);
              // Sent only after sysexEnabled has been set in an earlier block, as in the tone-dump
              // scenario.
              const std::vector<uint8_t> armLearning { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2d, 0x7f, 0xf7 };
              in.add (sysex (armLearning, 0));
              s.block (in);
              const auto cutoff = hashOf ("VcfCutoff");
              // Sets the cutoff to a known 0.3, so the first wait can tell when the learned
              // controller has taken it over.
              in.add (paramValue (cutoff, 0.3));
              s.block (in);
              // The hand-over timer arms learning at one of its ticks, however
              // late: move controller 74 until the cutoff follows it, then once more.
              const auto moveUntil = [&] (int value, const std::function<bool()>& done)
              {
                  // Bounded at 300 rounds of a block, a tick and a 10 ms sleep, so roughly three
                  // seconds at least, before it gives up and returns false.
                  for (int attempt = 0; attempt < 300; ++attempt)
                  {
                      in.add (midi (0xb0, 74, (uint8_t) value, (uint32_t) (5 + attempt % 100)));
                      s.block (in);
                      s.tick();
                      if (done())
                          return true;
                      std::this_thread::sleep_for (std::chrono::milliseconds (10));
                  }
                  return false;
              };
              // The first wait only needs the cutoff to leave 0.3. The second needs it to equal 55
              // / 127, about 0.433, which shows the binding follows controller 74.
              EXPECT_TRUE (moveUntil (100, [&] { return std::abs (valueOf (s, cutoff) - 0.3) > 1.0e-6; }));
              EXPECT_TRUE (moveUntil (55, [&] { return std::abs (valueOf (s, cutoff) - 55.0 / 127.0) < 1.0e-6; }));
          } },
    };
}

// Every scenario runs in a session of its own, so one scenario's faults are never added to
// another's.
TEST (ClapAudioThread, NoAllocationLockFileOrPostFromStartProcessing)
{
    ASSERT_NE (sharedModule().factory, nullptr);
    for (const auto& scenario : clapScenarios)
    {
        ClapSession session;
        // Stops at the first scenario whose instance fails to initialise or activate, naming that
        // scenario.
        ASSERT_TRUE (session.instance.initialised && session.activated) << scenario.name;
        scenario.run (session);
        EXPECT_TRUE (session.total.isZero()) << scenario.name << ": " << session.total.describe()
                                             << "; first at " << session.firstFault;
    }
}

// The editor open in a host's window while the host automates every
// parameter and plays notes; the editor's timers and paints run on the host's
// timer between blocks. Needs an X server (ctest runs it under Xvfb).
TEST (ClapAudioThread, EditorOpenWhileTheHostAutomates)
{
    // A null display means there is no X server, and the test is then skipped rather than failed.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X server";
    // The parent window stands in for the host's editor frame and is mapped and synced before the
    // plug-in is told about it.
    const auto hostWindow = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1700, 1000, 0, 0, 0);
    XMapWindow (display, hostWindow);
    XSync (display, False);
    {
        ClapSession s;
        ASSERT_TRUE (s.instance.initialised && s.activated);
        auto* gui = s.instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        ASSERT_TRUE (gui->create (s.instance.plugin, CLAP_WINDOW_API_X11, false));
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = hostWindow;
        ASSERT_TRUE (gui->set_parent (s.instance.plugin, &window));
        ASSERT_TRUE (gui->show (s.instance.plugin));
        // About 300 ms of ticks before any block, so the editor's first timers and paints have
        // run.
        for (int i = 0; i < 30; ++i)
        {
            XSync (display, False);
            s.tick();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        EventList in;
        for (int b = 0; b < 96; ++b)
        {
            if (b % 8 == 0)
                for (int16_t n : { 48, 55, 60, 64 })
                    in.add (note (CLAP_EVENT_NOTE_ON, n, 0.8, (uint32_t) (b * 37) % blockSize));
            if (b % 8 == 6)
                for (int16_t n : { 48, 55, 60, 64 })
                    in.add (note (CLAP_EVENT_NOTE_OFF, n, 0.0, (uint32_t) (b * 53) % blockSize));
            for (uint32_t i = 0; i < 92; ++i)
                in.add (paramValue (s.idAt (i), (double) ((b * 31 + (int) i * 17) % 101) / 100.0, i * 5));
            s.block (in);
            XSync (display, False);
            s.tick();
            // Alternates a long gap every fourth block with short ones, so editor work on the
            // timer and blocks interleave at varying rates.
            std::this_thread::sleep_for (std::chrono::milliseconds (b % 4 == 0 ? 20 : 2));
        }
        // The editor is destroyed inside the session's scope, before the session tears down the
        // processing and activation.
        gui->destroy (s.instance.plugin);
        EXPECT_TRUE (s.total.isZero()) << s.total.describe() << "; first at " << s.firstFault;
    }
    // Runs after the session has gone out of scope, so the X window outlives the editor it
    // parented.
    XDestroyWindow (display, hostWindow);
    XCloseDisplay (display);
}

#endif
