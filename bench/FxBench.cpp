// Effects cost: nanoseconds per stereo sample and share of one core at 48 kHz
// for each effect on its own (and the reverb's network and tone filter inside
// it), and the storage the delay and reverb hold. Thread CPU time (a system
// call, so read once per round), so that a busy machine does not distort the
// figures. Not a test: figures only.

#include "KivCoreInternals.h"
#include "SynthEngineInternals.h"
#include "processor/KivCore.h"
#include "engine/ChorusEngine.h"
#include "effects/DelayEngine.h"
#include "effects/FxToneEq.h"
#include "effects/KivFdn.h"
#include "effects/KivParametricEq.h"
#include "engine/EqFilterAdvanced.h"
#include "effects/ReverbEngine.h"
#include "engine/SynthEngine.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
    // Figures are taken at this rate; the percentage in report and the storage sizes both use it.
    constexpr float rate = 48000.0f;
    constexpr int blockSize = 256;
    // Twenty seconds of audio in all, split into ten timed rounds: at 256-sample blocks each round
    // runs 20 * 48000 / 256 / 10 = 375 blocks, which is 96000 samples or two seconds.
    constexpr int seconds = 20;
    constexpr int rounds = 10;

    // Converts a real value into the parameter's 0..1 range before setting it. An id the
    // parameters lack is skipped without notice.
    void setParameter (KivCore& core, const juce::String& id, float realValue)
    {
        if (auto* p = core.getParams().getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    double cpuNow()
    {
        // CLOCK_THREAD_CPUTIME_ID counts only the time this thread spent running, so time taken by
        // other processes does not show up in the result.
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** `process(left, right, n)` over blocks of noise, copied from a table
        made outside the timing. The best of several rounds, as other work on
        the machine only ever adds time. */
    template <typename Process>
    double nanosecondsPerSample (Process&& process)
    {
        // Built once, on first call, with a fixed seed. Every effect and every run therefore sees
        // the same two seconds of noise in -0.5..0.5.
        static const std::vector<float> noise = []
        {
            std::vector<float> table ((size_t) rate * 2);
            juce::Random random (1);
            for (auto& x : table)
                x = random.nextFloat() - 0.5f;
            return table;
        }();
        // The table holds rate * 2 = 96000 floats and each block takes 512 of them (256 left, then
        // 256 right). So 187 whole blocks fit, and block b reuses block b % 187.
        const int tableBlocks = (int) noise.size() / (2 * blockSize);

        std::vector<float> left (blockSize), right (blockSize);
        const int blocks = seconds * (int) rate / blockSize / rounds;

        double best = 1.0e30;
        for (int round = 0; round < rounds; ++round)
        {
            const double start = cpuNow();
            for (int b = 0; b < blocks; ++b)
            {
                const float* source = noise.data() + 2 * blockSize * (b % tableBlocks);
                std::copy (source, source + blockSize, left.begin());
                std::copy (source + blockSize, source + 2 * blockSize, right.begin());
                process (left.data(), right.data(), blockSize);
            }
            // Keeps the shortest round.
            best = std::min (best, cpuNow() - start);
        }
        // Converts the best round from seconds to nanoseconds per sample: best * 1e9 / (375 *
        // 256).
        return best * 1.0e9 / ((double) blocks * blockSize);
    }

    template <typename Engine>
    double blockEngine (Engine& engine)
    {
        // Times an engine that processes whole blocks in place.
        return nanosecondsPerSample ([&] (float* l, float* r, int n) { engine.processBlock (l, r, n); });
    }

    /** Runs a per-sample stereo step over the block. */
    template <typename Step>
    double perSample (Step&& step)
    {
        // Times an engine stepped one stereo sample at a time. Both channels are passed by
        // reference, so the step writes its output over its input.
        return nanosecondsPerSample ([&] (float* l, float* r, int n)
        {
            for (int i = 0; i < n; ++i)
                step (l[i], r[i]);
        });
    }

    void report (const char* name, double ns)
    {
        // Share of a core is ns * 1e-9 * rate * 100; for example, 50 ns/sample at 48 kHz gives 50
        // * 48000 * 1e-7 = 0.24 %.
        std::printf ("%-9s %7.1f ns/sample  %5.2f %% of a core at %.0f Hz\n", name, ns, ns * rate * 1e-7, (double) rate);
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    KivCore core;
    setParameter (core, "delayOn", 1);
    setParameter (core, "delayFeedback", 0.6f);
    setParameter (core, "reverbOn", 1);
    setParameter (core, "reverbSize", 0.8f);
    // The effects get their rate directly, because no host prepare call runs here; the parameters
    // above are set before the rate.
    KivCoreInternals::delayEngine (core).setSampleRate (rate);
    KivCoreInternals::reverbEngine (core).initialize (rate);

    // An idle instance: nothing has entered the effects yet, so they see
    // silence through empty lines and filters.
    KivCore idle;
    setParameter (idle, "delayOn", 1);
    setParameter (idle, "delayFeedback", 0.6f);
    setParameter (idle, "reverbOn", 1);
    setParameter (idle, "reverbSize", 0.8f);
    KivCoreInternals::delayEngine (idle).setSampleRate (rate);
    KivCoreInternals::reverbEngine (idle).initialize (rate);
    idle.getEngine().setSampleRate (rate);
    // Clears each block before processing, so the timed effect sees only silence. The two fills
    // fall inside the timed region.
    const auto silent = [] (auto&& process)
    {
        return nanosecondsPerSample ([&] (float* l, float* r, int n)
        {
            std::fill (l, l + n, 0.0f);
            std::fill (r, r + n, 0.0f);
            process (l, r, n);
        });
    };

    report ("delay", blockEngine (KivCoreInternals::delayEngine (core)));
    report ("  silent", silent ([&] (float* l, float* r, int n) { KivCoreInternals::delayEngine (idle).processBlock (l, r, n); }));
    report ("reverb", blockEngine (KivCoreInternals::reverbEngine (core)));
    report ("  silent", silent ([&] (float* l, float* r, int n) { KivCoreInternals::reverbEngine (idle).processBlock (l, r, n); }));

    KivFdn fdn;
    fdn.restart (rate);
    // The network's output is written back over its input each sample, with a size of 0.8.
    report ("  fdn", perSample ([&] (float& l, float& r) { fdn.process (l, r, 0.8f, l, r); }));
    // The call on a temporary only asks whether the wide form can be switched on. When it can,
    // each form is timed on a fresh network of its own.
    if (KivFdn().useAvx512 (true)) // both forms, whichever is the default above
        for (const bool wide : { true, false })
        {
            KivFdn form;
            form.useAvx512 (wide);
            form.restart (rate);
            report (wide ? "  fdn (AVX-512)" : "  fdn (AVX)", perSample ([&] (float& l, float& r) { form.process (l, r, 0.8f, l, r); }));
        }

    FxToneEq tone (0.70710677f, -6.0f);
    tone.setSampleRate (rate);
    tone.setHighPassFrequency (165.0f);
    tone.setLowPassFrequency (6000.0f);
    report ("  tone", perSample ([&] (float& l, float& r) { tone.process (l, r); }));

    auto& engine = core.getEngine();
    engine.setSampleRate (rate);
    SynthEngineInternals::chorus (engine).setUpChorus (rate);
    report ("chorus", perSample ([&] (float& l, float& r) { SynthEngineInternals::chorus (engine).process (l, r, 1); }));
    const auto chorusBlocks = [&] (float* l, float* r, int n) { SynthEngineInternals::chorus (engine).processBlock (l, r, n, 1); };
    // The block path is timed in its AVX form only when switching that form on succeeds. It is
    // then forced to the plain form and timed again. Finally it is switched back, leaving the
    // engine in the wide setting.
    if (SynthEngineInternals::chorus (engine).useAvx (true))
        report ("  blocks (AVX)", nanosecondsPerSample (chorusBlocks));
    SynthEngineInternals::chorus (engine).useAvx (false);
    report ("  blocks", nanosecondsPerSample (chorusBlocks));
    SynthEngineInternals::chorus (engine).useAvx (true);
    report ("  silent", silent ([&] (float* l, float* r, int n)
    {
        for (int i = 0; i < n; ++i)
            SynthEngineInternals::chorus (idle.getEngine()).process (l[i], r[i], 1);
    }));

    // The stage is timed with the shared cutoff selector at 0 and then at 2, reported under these
    // two names.
    SynthEngineInternals::shared (engine).hpfCutoff = 0;
    report ("bass", perSample ([&] (float& l, float& r) { engine.processHighPassStage (l, r); }));
    SynthEngineInternals::shared (engine).hpfCutoff = 2;
    report ("highpass", perSample ([&] (float& l, float& r) { engine.processHighPassStage (l, r); }));

    setParameter (core, "eqOn", 1);
    // Each filter of the parametric EQ gets the rate, and the EQ is reset before its buffer path
    // is timed.
    for (auto* filter : KivCoreInternals::parametricEq (core).filters)
        filter->setSampleRate (rate);
    KivCoreInternals::parametricEq (core).reset();
    report ("eq", nanosecondsPerSample ([&] (float* l, float* r, int n) { KivCoreInternals::parametricEq (core).processBuffer (l, r, n); }));

    int fdnSamples = 0;
    // Each line of each group is counted twice, once per channel.
    for (int g = 0; g < KivFdn::numGroups; ++g)
        for (int k = 0; k < KivFdn::linesPerGroup; ++k)
            fdnSamples += 2 * KivCoreInternals::reverbEngine (core).getFdn().getLineLength (g, k);
    const double delayBytes = 2.0 * KivCoreInternals::delayEngine (core).getLeft().getLength() * sizeof (float);
    // Reverb storage is the network's line samples plus two seconds' worth of samples at the rate,
    // at four bytes each.
    const double reverbBytes = (fdnSamples + 2.0 * (int) rate) * sizeof (float);
    std::printf ("storage at %.0f Hz: delay %.2f MB, reverb %.2f MB\n", (double) rate, delayBytes / 1e6, reverbBytes / 1e6);
    return 0;
}
