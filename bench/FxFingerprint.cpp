// Renders fixed noise and impulses through each effect (reverb network, whole
// reverb, delay, chorus, tone filter, high-pass stage) with several parameter
// sets, moving parameters and three rates, and stores or compares the output.
// A speed-up of an effect must leave these figures unchanged.
//
//   FxFingerprint write DIR   stores every case as raw floats in DIR
//   FxFingerprint check DIR   compares with DIR: identical, or the largest
//                             difference relative to the case's peak
// Not a test: a tool for refactoring.

#include "KivCoreInternals.h"
#include "SynthEngineInternals.h"
#include "processor/KivCore.h"
#include "engine/ChorusEngine.h"
#include "effects/DelayEngine.h"
#include "effects/FxToneEq.h"
#include "effects/KivFdn.h"
#include "effects/ReverbEngine.h"
#include "engine/SynthEngine.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    constexpr int blockSize = 256;
    // Every case family renders once at each of these rates, and the rate is part of each case
    // name, e.g. fdn_96000_1.
    const float rates[] = { 44100.0f, 48000.0f, 96000.0f };

    // Stereo audio as two channels of equal length. It serves both as input and, once rendered in
    // place, as output.
    struct Signal
    {
        std::vector<float> left, right;
    };

    /** Noise with impulses and silent stretches (decays into the denormal range). */
    Signal input (float rate, float seconds, int seed)
    {
        const size_t n = (size_t) (rate * seconds);
        Signal s { std::vector<float> (n), std::vector<float> (n) };
        // Seeded, so a given seed gives the same noise on every run; write and check rely on this.
        juce::Random random (seed);
        // The pattern repeats every four periods. Noise at half amplitude fills the first period,
        // a two-sample impulse (0.9/-0.7, then 0.9/0.3) follows right after it, and silence fills
        // the rest. At 48 kHz the period is 12000 samples, so one cycle is 48000.
        const size_t period = (size_t) (rate * 0.25f);
        for (size_t i = 0; i < n; ++i)
        {
            const size_t phase = i % (4 * period);
            float l = 0.0f, r = 0.0f;
            if (phase < period)
            {
                l = 0.5f * (random.nextFloat() - 0.5f);
                r = 0.5f * (random.nextFloat() - 0.5f);
            }
            else if (phase == period || phase == period + 1)
            {
                l = 0.9f;
                r = phase == period ? -0.7f : 0.3f;
            }
            s.left[i] = l;
            s.right[i] = r;
        }
        return s;
    }

    // Converts a real value to the parameter's 0..1 range and sets it with host notification. An
    // id the parameters lack is ignored.
    void setParameter (KivCore& core, const juce::String& id, float realValue)
    {
        if (auto* p = core.getParams().getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    struct Case
    {
        std::string name;
        Signal output;
    };

    // Every rendered case, appended by add in the order the case functions run. Main then writes
    // or checks them in that same order.
    std::vector<Case> cases;

    void add (std::string name, Signal s) { cases.push_back ({ std::move (name), std::move (s) }); }

    std::string rateName (float rate) { return std::to_string ((int) rate); }

    /** Block loop with a hook before each block (block index, first sample). */
    template <typename Process>
    void blocks (Signal& s, Process&& process, const std::function<void (int, size_t)>& beforeBlock = {})
    {
        // The last block may be short: 4 s at 44.1 kHz is 176400 samples, which makes 689 full
        // blocks and a final block of 16.
        int index = 0;
        for (size_t start = 0; start < s.left.size(); start += blockSize, ++index)
        {
            // The hook runs before the block whose index it receives, so a parameter change takes
            // effect from that block on.
            if (beforeBlock)
                beforeBlock (index, start);
            const int n = (int) std::min<size_t> (blockSize, s.left.size() - start);
            process (s.left.data() + start, s.right.data() + start, n);
        }
    }

    void fdnCases()
    {
        for (float rate : rates)
        {
            // Long enough for the slowest line modulator at 96 kHz and several
            // rotation modulators to turn.
            const float seconds = rate == 44100.0f ? 20.0f : 8.0f;
            // Three sets per rate, each with its own seed (11 to 13) and its own fresh network.
            for (int set = 0; set < 3; ++set)
            {
                KivFdn fdn;
                fdn.restart (rate);
                Signal s = input (rate, seconds, 11 + set);
                const size_t n = s.left.size();
                for (size_t i = 0; i < n; ++i)
                {
                    // Set 0 holds size at 0.3 and set 1 at 0.9. Set 2 sweeps it with a sine
                    // between 0 and 1, completing one turn every 2π / 3e-5 ≈ 209440 samples.
                    float size = set == 0 ? 0.3f : set == 1 ? 0.9f : 0.5f + 0.5f * std::sin ((float) i * 3.0e-5f);
                    // Set 2 also clears the network halfway through, while signal is still
                    // flowing.
                    if (set == 2 && i == n / 2)
                        fdn.clear();
                    float l, r;
                    fdn.process (s.left[i], s.right[i], size, l, r);
                    s.left[i] = l;
                    s.right[i] = r;
                }
                // Names join the family, rate and set, e.g. fdn_44100_2; check finds the stored
                // files by these names.
                add ("fdn_" + rateName (rate) + "_" + std::to_string (set), std::move (s));
            }
        }
    }

    /** Two short bursts and an impulse with long silence between them: the
        effects fall silent (their double-precision filter states take some
        40 s to reach zero) and wake again. */
    Signal sparseInput (float rate, int seed)
    {
        const size_t n = (size_t) (rate * 50.0f);
        Signal s { std::vector<float> (n), std::vector<float> (n) };
        juce::Random random (seed);
        for (size_t i = 0; i < n; ++i)
        {
            const float t = (float) i / rate;
            if (t < 0.1f || (t > 45.0f && t < 45.1f))
            {
                s.left[i] = random.nextFloat() - 0.5f;
                s.right[i] = random.nextFloat() - 0.5f;
            }
        }
        s.left[(size_t) (48.0f * rate)] = 1.0f;
        return s;
    }

    // At each rate, the chorus, delay and reverb each take a sparse input with their own seed and
    // run through the long silence into the late burst and impulse.
    void fallingSilentCases()
    {
        for (float rate : rates)
        {
            {
                ChorusEngine chorus;
                chorus.setUpChorus (rate);
                Signal s = sparseInput (rate, 81);
                // The chorus runs per sample in mode 1.
                for (size_t i = 0; i < s.left.size(); ++i)
                    chorus.process (s.left[i], s.right[i], 1);
                add ("chorusquiet_" + rateName (rate), std::move (s));
            }
            {
                KivCore core;
                auto& delay = KivCoreInternals::delayEngine (core);
                delay.setSampleRate (rate);
                setParameter (core, "delayOn", 1);
                setParameter (core, "delayTime", 0.2f);
                setParameter (core, "delayFeedback", 0.0f);
                setParameter (core, "delayTone", 0.3f);
                setParameter (core, "delaySpread", 0.5f);
                setParameter (core, "delayDryWet", 0.5f);
                setParameter (core, "delaySync", 0.0f);
                Signal s = sparseInput (rate, 82);
                // Count of whole blocks. At 48 kHz that is 2400000 / 256 = 9375, so the change at
                // block 4687 lands near 25 s, between the two bursts.
                const int total = (int) (s.left.size() / blockSize);
                blocks (s, [&] (float* l, float* r, int n) { delay.processBlock (l, r, n); },
                        [&] (int b, size_t)
                        {
                            if (b == total / 2)
                                setParameter (core, "delayTone", 0.8f); // glides while silent
                        });
                add ("delayquiet_" + rateName (rate), std::move (s));
            }
            {
                KivCore core;
                setParameter (core, "reverbOn", 1);
                setParameter (core, "reverbSize", 0.0f);
                setParameter (core, "reverbDryWet", 0.6f);
                setParameter (core, "reverbDelay", 0.02f);
                setParameter (core, "reverbTone", 0.3f);
                auto& reverb = KivCoreInternals::reverbEngine (core);
                reverb.initialize (rate);
                Signal s = sparseInput (rate, 83);
                const int total = (int) (s.left.size() / blockSize);
                blocks (s, [&] (float* l, float* r, int n) { reverb.processBlock (l, r, n); },
                        [&] (int b, size_t)
                        {
                            // The tone moves halfway through, during the long silence, as in the
                            // delay case.
                            if (b == total / 2)
                                setParameter (core, "reverbTone", 0.7f);
                        });
                add ("reverbquiet_" + rateName (rate), std::move (s));
            }
        }
    }

    /** Small sizes let the network fall silent between bursts, so that its
        idle path runs and hands over to the full one. */
    void quietFdnCases()
    {
        for (float rate : rates)
        {
            for (int set = 0; set < 2; ++set)
            {
                KivFdn fdn;
                fdn.restart (rate);
                const size_t n = (size_t) (rate * 12.0f);
                Signal s { std::vector<float> (n), std::vector<float> (n) };
                juce::Random random (71 + set);
                for (size_t i = 0; i < n; ++i)
                {
                    const float t = (float) i / rate;
                    if (t < 0.2f || (t > 6.0f && t < 6.1f))
                    {
                        s.left[i] = random.nextFloat() - 0.5f;
                        s.right[i] = random.nextFloat() - 0.5f;
                    }
                    else if (i == (size_t) (3.0f * rate) || i == (size_t) (9.5f * rate))
                        s.left[i] = 1.0f;
                }
                // Set 0 uses size 0 and set 1 uses size 0.1. The input has bursts in the first 0.2
                // s and from 6 to 6.1 s, plus single left-channel impulses at 3 s and 9.5 s.
                const float size = set == 0 ? 0.0f : 0.1f;
                for (size_t i = 0; i < n; ++i)
                {
                    float l, r;
                    fdn.process (s.left[i], s.right[i], size, l, r);
                    s.left[i] = l;
                    s.right[i] = r;
                }
                add ("fdnquiet_" + rateName (rate) + "_" + std::to_string (set), std::move (s));
            }
        }
    }

    void reverbCases()
    {
        // Each set fixes size, dry/wet, reverbDelay and tone at the start. A moving set then
        // changes them before every block.
        struct Settings { float size, dryWet, delay, tone; bool moving; };
        const Settings sets[] = {
            { 0.3f, 0.5f, 0.1f, 0.5f, false },
            { 0.8f, 1.0f, 0.0f, 0.2f, false },
            { 1.0f, 0.7f, 0.3f, 0.9f, false },
            { 0.6f, 0.8f, 0.05f, 0.4f, true },
        };
        for (float rate : rates)
        {
            int index = 0;
            for (const auto& p : sets)
            {
                KivCore core;
                setParameter (core, "reverbOn", 1);
                setParameter (core, "reverbSize", p.size);
                setParameter (core, "reverbDryWet", p.dryWet);
                setParameter (core, "reverbDelay", p.delay);
                setParameter (core, "reverbTone", p.tone);
                auto& reverb = KivCoreInternals::reverbEngine (core);
                reverb.initialize (rate);
                Signal s = input (rate, 4.0f, 21 + index);
                const int total = (int) (s.left.size() / blockSize);
                blocks (s, [&] (float* l, float* r, int n) { reverb.processBlock (l, r, n); },
                        [&] (int b, size_t)
                        {
                            if (! p.moving)
                                return;
                            // t runs from 0 towards 1 over the case. With 4 s at 48 kHz, total is
                            // 750, so at block 375 the size is 0.575, the tone 0.5 and reverbDelay
                            // 0.05.
                            const float t = (float) b / (float) total;
                            setParameter (core, "reverbSize", 0.2f + 0.75f * t);
                            setParameter (core, "reverbTone", 1.0f - t);
                            setParameter (core, "reverbDelay", 0.1f * t);
                            // The reverb is switched off at block total/3 and back on five blocks
                            // later: blocks 250 and 255 for 750 blocks.
                            if (b == total / 3 || b == total / 3 + 5)
                                setParameter (core, "reverbOn", b == total / 3 ? 0.0f : 1.0f);
                        });
                add ("reverb_" + rateName (rate) + "_" + std::to_string (index++), std::move (s));
            }
        }
    }

    void delayCases()
    {
        struct Settings { float time, feedback, tone, spread, dryWet; bool sync, moving; };
        const Settings sets[] = {
            { 0.3f, 0.6f, 0.3f, 0.5f, 0.5f, false, false },
            { 0.45f, 1.0f, 0.8f, 0.2f, 0.7f, true, false },
            { 0.2f, 0.9f, 0.5f, 0.9f, 1.0f, false, false },
            { 0.1f, 0.7f, 0.6f, 0.4f, 0.6f, false, true },
        };
        for (float rate : rates)
        {
            int index = 0;
            for (const auto& p : sets)
            {
                KivCore core;
                auto& delay = KivCoreInternals::delayEngine (core);
                delay.setSampleRate (rate);
                setParameter (core, "delayOn", 1);
                setParameter (core, "delayTime", p.time);
                setParameter (core, "delayFeedback", p.feedback);
                setParameter (core, "delayTone", p.tone);
                setParameter (core, "delaySpread", p.spread);
                setParameter (core, "delayDryWet", p.dryWet);
                setParameter (core, "delaySync", p.sync ? 1.0f : 0.0f);
                // Tempo is fixed at 133 for every delay case, so the set with delaySync on gets
                // the same value on every run.
                delay.setTempo (133.0f);
                Signal s = input (rate, 4.0f, 31 + index);
                const int total = (int) (s.left.size() / blockSize);
                blocks (s, [&] (float* l, float* r, int n) { delay.processBlock (l, r, n); },
                        [&] (int b, size_t)
                        {
                            if (! p.moving)
                                return;
                            const float t = (float) b / (float) total;
                            setParameter (core, "delayTime", 0.1f + 0.3f * t);
                            setParameter (core, "delayTone", 1.0f - t);
                            if (b == total / 2)
                                setParameter (core, "delaySpread", 0.1f);
                            // The delay is switched off at block total/4 and back on three blocks
                            // later (187 and 190 for 750 blocks). Spread drops to 0.1 at block
                            // 375.
                            if (b == total / 4 || b == total / 4 + 3)
                                setParameter (core, "delayOn", b == total / 4 ? 0.0f : 1.0f);
                        });
                add ("delay_" + rateName (rate) + "_" + std::to_string (index++), std::move (s));
            }
        }
    }

    void chorusCases()
    {
        for (float rate : rates)
        {
            for (int set = 0; set < 3; ++set)
            {
                ChorusEngine chorus;
                chorus.setUpChorus (rate);
                Signal s = input (rate, 3.0f, 41 + set);
                const size_t n = s.left.size();
                for (size_t i = 0; i < n; ++i)
                {
                    // Set 0 uses mode 1 and set 1 mode 2. Set 2 steps through modes 0, 1 and 2,
                    // changing every 20000 samples.
                    int mode = set == 0 ? 1 : set == 1 ? 2 : (int) ((i / 20000) % 3);
                    chorus.process (s.left[i], s.right[i], mode);
                }
                add ("chorus_" + rateName (rate) + "_" + std::to_string (set), std::move (s));
            }
        }
    }

    void toneCases()
    {
        for (float rate : rates)
        {
            for (int set = 0; set < 2; ++set)
            {
                // Set 0 builds the filter with 0.70710677 and -6 and runs it in stereo. Set 1 uses
                // 0.5 and -1 with the one-channel call, copying left into right afterwards.
                FxToneEq tone (set == 0 ? 0.70710677f : 0.5f, set == 0 ? -6.0f : -1.0f);
                tone.setSampleRate (rate);
                tone.reset();
                Signal s = input (rate, 2.0f, 51 + set);
                const size_t n = s.left.size();
                for (size_t i = 0; i < n; ++i)
                {
                    // Every 4096 samples both corners move linearly across the case: the high-pass
                    // from 20 towards 820 and the low-pass from 18000 towards 3000.
                    if (i % 4096 == 0)
                    {
                        const float t = (float) i / (float) n;
                        tone.setHighPassFrequency (20.0f + 800.0f * t);
                        tone.setLowPassFrequency (18000.0f - 15000.0f * t);
                    }
                    if (set == 0)
                        tone.process (s.left[i], s.right[i]);
                    else
                    {
                        tone.process (s.left[i]);
                        s.right[i] = s.left[i];
                    }
                }
                add ("tone_" + rateName (rate) + "_" + std::to_string (set), std::move (s));
            }
        }
    }

    void highPassCases()
    {
        for (float rate : rates)
        {
            KivCore core;
            auto& engine = core.getEngine();
            engine.setSampleRate (rate);
            Signal s = input (rate, 2.0f, 61);
            const size_t n = s.left.size();
            for (size_t i = 0; i < n; ++i)
            {
                // The shared cutoff selector steps through 0 to 4, changing every 10000 samples,
                // so each setting and each switch between settings is rendered.
                SynthEngineInternals::shared (engine).hpfCutoff = (int) ((i / 10000) % 5);
                engine.processHighPassStage (s.left[i], s.right[i]);
            }
            add ("highpass_" + rateName (rate), std::move (s));
        }
    }

    // Folds every byte of each float's bit pattern into the hash, lowest byte first, left channel
    // then right, by xor then multiply. Write mode prints the result as a short tag for each case.
    uint64_t hash (const Signal& s)
    {
        uint64_t h = 1469598103934665603ull;
        for (const auto* channel : { &s.left, &s.right })
            for (float v : *channel)
            {
                uint32_t bits;
                std::memcpy (&bits, &v, sizeof (bits));
                for (int b = 0; b < 4; ++b)
                {
                    h ^= (bits >> (8 * b)) & 0xffu;
                    h *= 1099511628211ull;
                }
            }
        return h;
    }

    // Each case is stored as DIR/name.f32.
    std::string path (const std::string& dir, const std::string& name) { return dir + "/" + name + ".f32"; }

    bool writeCase (const std::string& dir, const Case& c)
    {
        FILE* f = std::fopen (path (dir, c.name).c_str(), "wb");
        if (f == nullptr)
            return false;
        // Writes the left channel, then the right, as raw floats in the machine's byte order with
        // no header. Only a failure to open the file counts as a failure here.
        std::fwrite (c.output.left.data(), sizeof (float), c.output.left.size(), f);
        std::fwrite (c.output.right.data(), sizeof (float), c.output.right.size(), f);
        std::fclose (f);
        return true;
    }

    bool readCase (const std::string& dir, const Case& c, Signal& stored)
    {
        FILE* f = std::fopen (path (dir, c.name).c_str(), "rb");
        if (f == nullptr)
            return false;
        // Sizes come from the freshly rendered case, so a stored file shorter than it reads as
        // missing.
        stored.left.resize (c.output.left.size());
        stored.right.resize (c.output.right.size());
        const size_t read = std::fread (stored.left.data(), sizeof (float), stored.left.size(), f)
                          + std::fread (stored.right.data(), sizeof (float), stored.right.size(), f);
        std::fclose (f);
        return read == stored.left.size() + stored.right.size();
    }
}

int main (int argc, char** argv)
{
    // Wrong arguments print the usage line and exit with 2, which keeps them apart from the 1 that
    // reports failed cases.
    if (argc != 3 || (std::strcmp (argv[1], "write") != 0 && std::strcmp (argv[1], "check") != 0))
    {
        std::fprintf (stderr, "usage: FxFingerprint write|check DIR\n");
        return 2;
    }
    const bool write = std::strcmp (argv[1], "write") == 0;
    const std::string dir = argv[2];

    juce::ScopedJuceInitialiser_GUI juce;
    // Denormals are flushed on this thread for the whole run, so write and check render under the
    // same floating-point mode.
    juce::ScopedNoDenormals noDenormals;
    // Only write creates DIR. In check mode, each file absent from DIR is counted as missing.
    if (write)
        juce::File (dir).createDirectory();

    fdnCases();
    quietFdnCases();
    fallingSilentCases();
    reverbCases();
    delayCases();
    chorusCases();
    toneCases();
    highPassCases();

    int failures = 0;
    for (const auto& c : cases)
    {
        if (write)
        {
            if (! writeCase (dir, c))
                ++failures;
            // A case whose file could not be written is still hashed and printed.
            std::printf ("%-20s %016llx\n", c.name.c_str(), (unsigned long long) hash (c.output));
            continue;
        }

        Signal stored;
        if (! readCase (dir, c, stored))
        {
            std::printf ("%-20s missing\n", c.name.c_str());
            ++failures;
            continue;
        }
        double peak = 0.0, worst = 0.0;
        size_t differing = 0;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& a = ch == 0 ? c.output.left : c.output.right;
            const auto& b = ch == 0 ? stored.left : stored.right;
            for (size_t i = 0; i < a.size(); ++i)
            {
                // The peak is taken from the stored output, across both channels.
                peak = std::max (peak, (double) std::abs (b[i]));
                // Compared bit for bit, so +0 against -0, or two different NaN patterns, count as
                // differing.
                if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
                {
                    ++differing;
                    worst = std::max (worst, std::abs ((double) a[i] - (double) b[i]));
                }
            }
        }
        // Scaled by the stored peak, or left absolute when the stored case is all zeros. For
        // example, a peak of 0.5 and a worst difference of 2e-7 give 4e-7.
        const double relative = peak > 0.0 ? worst / peak : worst;
        if (differing == 0)
            std::printf ("%-20s identical\n", c.name.c_str());
        else
            std::printf ("%-20s %zu samples differ, largest difference %.3g of the peak\n", c.name.c_str(), differing, relative);
        // Written negated so that a NaN difference also fails. Differing samples whose largest
        // difference stays within 1e-6 of the peak still pass.
        if (! (relative <= 1.0e-6))
            ++failures;
    }
    // Exits with 1 if any case was missing, failed to open for writing, or differed by more than
    // the limit.
    return failures == 0 ? 0 : 1;
}
