// The CLAP module's audio thread from start_processing and the first block:
// no allocation, no lock another thread takes, no file access and no message
// post. Blocks run on a thread of their own; the test thread is the host's
// main thread (parameters flushed, state loaded, timers driven there).

#if KIV_WATCH_AUDIO_THREAD

#include "ClapTestHost.h"
#include "host/AudioThreadWatch.h"

#include <functional>

using namespace claptest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr uint32_t blockSize = 512;

    // The host's output list: counts what the plug-in sends, keeps nothing,
    // so that the host side allocates nothing on the audio thread.
    struct DroppingOutput
    {
        DroppingOutput()
        {
            out.ctx = this;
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
        ClapSession() : instance (sharedModule(), host)
        {
            kivtest::watchOtherThreads();
            if (! instance.initialised)
                return;
            kivtest::watchModule (KIV_CLAP_PATH);
            params = instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
            state = instance.extension<clap_plugin_state_t> (CLAP_EXT_STATE);
            timer = instance.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
            kivtest::hostCallThatNeverOverlapsABlock ([this] { activated = instance.plugin->activate (instance.plugin, rate, 1, blockSize); });
            instance.active = activated;
            left.assign (blockSize, 0.0f);
            right.assign (blockSize, 0.0f);
        }

        ~ClapSession()
        {
            if (instance.processing)
                audio.run ([this] { instance.plugin->stop_processing (instance.plugin); });
            instance.processing = false;
            if (instance.active)
                kivtest::hostCallThatNeverOverlapsABlock ([this] { instance.plugin->deactivate (instance.plugin); });
            instance.active = false;
        }

        void block (EventList& in, const clap_event_transport_t* transport = nullptr)
        {
            const auto counts = audio.run ([&]
            {
                if (! instance.processing)
                    instance.processing = instance.plugin->start_processing (instance.plugin);
                channels[0] = left.data();
                channels[1] = right.data();
                clap_audio_buffer_t output {};
                output.data32 = channels;
                output.channel_count = 2;
                clap_process_t p {};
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
            if (! counts.isZero() && firstFault.empty())
                firstFault = "block " + std::to_string (blocks) + ": " + counts.describe();
            total += counts;
            ++blocks;
            in.clear();
            if (blocks % 8 == 0)
                tick();
        }

        // The host's timers on the main thread, as a host's event loop runs them.
        void tick()
        {
            if (timer != nullptr)
                for (const auto& [id, period] : std::map<clap_id, uint32_t> (host.timerPeriods))
                    timer->on_timer (instance.plugin, id);
        }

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

    struct Bytes
    {
        std::vector<uint8_t> data;
        size_t position = 0;
    };

    struct ClapScenario
    {
        const char* name;
        std::function<void (ClapSession&)> run;
    };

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
                  const uint32_t at = (uint32_t) (b * 37) % blockSize;
                  if (b % 16 == 0)
                      for (int16_t n : { 48, 55, 60, 64, 67, 71 })
                          in.add (note (CLAP_EVENT_NOTE_ON, n, 0.8, 0));
                  in.add (midi (0xe0, (uint8_t) (b & 0x7f), (uint8_t) ((b * 3) & 0x7f), at));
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
                  in.add (expression (CLAP_NOTE_EXPRESSION_TUNING, (int16_t) (48 + (b / 8 * 8) % 24), (b % 5) * 0.3, 10));
                  in.add (expression (CLAP_NOTE_EXPRESSION_PRESSURE, (int16_t) (48 + (b / 8 * 8) % 24), (b % 7) / 7.0, 20));
                  transport.tempo = 60.0 + b * 2.0;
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
              ASSERT_NE (s.state, nullptr);
              ASSERT_TRUE (s.state->save (s.instance.plugin, &writer));
              EventList in;
              for (int b = 0; b < 48; ++b)
              {
                  if (b % 4 == 2)
                  {
                      saved.position = 0;
                      clap_istream_t reader {};
                      reader.ctx = &saved;
                      reader.read = [] (const clap_istream_t* i, void* data, uint64_t size) -> int64_t
                      {
                          auto& bytes = *static_cast<Bytes*> (i->ctx);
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
    };
}

TEST (ClapAudioThread, NoAllocationLockFileOrPostFromStartProcessing)
{
    ASSERT_NE (sharedModule().factory, nullptr);
    for (const auto& scenario : clapScenarios)
    {
        ClapSession session;
        ASSERT_TRUE (session.instance.initialised && session.activated) << scenario.name;
        scenario.run (session);
        EXPECT_TRUE (session.total.isZero()) << scenario.name << ": " << session.total.describe()
                                             << "; first at " << session.firstFault;
    }
}

#endif
