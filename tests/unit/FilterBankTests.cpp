// Four voice filters in vector lanes against four scalar voice filters: the
// same bits out, the same state left behind, inactive lanes untouched.

#include "engine/voice/FilterBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using lanes::f4;
    using lanes::i4;
    using Filters = std::array<FilterHandler, 4>;

    uint32_t bitsOf (float x) { return std::bit_cast<uint32_t> (x); }

    /** Every field of two scalar filters, bit for bit; returns the first difference. */
    std::string firstDifference (const FilterHandler& want, const FilterHandler& got)
    {
        auto same = [] (float a, float b) { return bitsOf (a) == bitsOf (b); };
        auto stage = [&] (const char* name, const KivSvfDiodeClipper& w, const KivSvfDiodeClipper& g) -> std::string
        {
            const float fw[] = { w.z1L, w.z2L, w.z1R, w.z2R, w.g, w.k, w.sampleRate, w.inputGain, w.resonance, w.invSampleRate,
                                 w.noiseFilter.sampleRate, w.noiseFilter.cutoff, w.noiseFilter.g, w.noiseFilter.state, w.noiseFilter.low };
            const float fg[] = { g.z1L, g.z2L, g.z1R, g.z2R, g.g, g.k, g.sampleRate, g.inputGain, g.resonance, g.invSampleRate,
                                 g.noiseFilter.sampleRate, g.noiseFilter.cutoff, g.noiseFilter.g, g.noiseFilter.state, g.noiseFilter.low };
            for (size_t i = 0; i < std::size (fw); ++i)
                if (! same (fw[i], fg[i]))
                    return std::string (name) + " field " + std::to_string (i) + ": " + std::to_string (fw[i]) + " vs " + std::to_string (fg[i]);
            return w.noiseSeed == g.noiseSeed ? "" : std::string (name) + " noise seed";
        };
        auto halfBand = [&] (const char* name, const auto& w, const auto& g) -> std::string
        {
            for (size_t i = 0; i < std::size (w.x); ++i)
                if (! same (w.coef[i], g.coef[i]) || ! same (w.x[i], g.x[i]) || ! same (w.y[i], g.y[i]))
                    return std::string (name) + " element " + std::to_string (i);
            return "";
        };
        for (const auto& d : { stage ("stage1", want.stage1, got.stage1), stage ("stage2", want.stage2, got.stage2),
                               halfBand ("upLeft", want.upLeft, got.upLeft), halfBand ("upRight", want.upRight, got.upRight),
                               halfBand ("down4Left", want.oversampler.down4Left, got.oversampler.down4Left),
                               halfBand ("down4Right", want.oversampler.down4Right, got.oversampler.down4Right),
                               halfBand ("down2Left", want.oversampler.down2Left, got.oversampler.down2Left),
                               halfBand ("down2Right", want.oversampler.down2Right, got.oversampler.down2Right) })
            if (! d.empty())
                return d;
        return "";
    }

    std::string laneDifference (const FilterBank& bank, int lane, const FilterHandler& want)
    {
        FilterHandler got = want;
        bank.storeLane (lane, got);
        return firstDifference (want, got);
    }

    /** Control values as the voice derives them, across the whole range and beyond the clamps. */
    struct Controls
    {
        float cutoff, resonance, raw;
    };

    Controls randomControls (std::mt19937& rng, bool boost)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        Controls c;
        c.cutoff = -0.4f + 2.0f * unit (rng); // below 150 Hz up to past both upper clamps
        c.raw = unit (rng) < 0.15f ? 0.0f : unit (rng);
        c.resonance = 0.375f * std::pow (c.raw, 0.4f) + 0.63f;
        c.resonance = boost ? c.resonance * 0.997f : c.resonance - std::max (0.0f, 0.048f * c.cutoff);
        return c;
    }

    /** States where the clipper takes its rare branches: a zero first integrator, or one beyond the Padé range. */
    struct BranchCount
    {
        int zero = 0, clamped = 0;

        void look (const KivSvfDiodeClipper& s)
        {
            for (float z : { s.z1L, s.z1R })
            {
                const float d = z > 0.0f ? 1.001f * z : z;
                zero += z == 0.0f;
                clamped += 4.0f * d * d >= 20.0f;
            }
        }
    };

    /** A form of the bank's kernels: the baseline, AVX, or AVX with fused
        multiply-adds (then the scalar filters fuse theirs too). */
    struct Form
    {
        bool avx, fused;

        void apply (FilterBank& bank) const
        {
            bank.useAvx (avx);
            bank.useFma (fused);
        }

        void apply (FilterHandler& f) const { f.useFma (fused); }

        friend std::ostream& operator<< (std::ostream& out, const Form& f)
        {
            return out << (f.fused ? "AVX and FMA" : f.avx ? "AVX" : "baseline");
        }
    };

    /** Every form the processor can run. */
    std::vector<Form> forms()
    {
        std::vector<Form> all { { false, false } };
        FilterBank probe;
        if (probe.useAvx (true))
        {
            all.push_back ({ true, false });
            if (probe.useFma (true))
                all.push_back ({ true, true });
        }
        return all;
    }

    /** Scalar filters and banks that hold the same voices (voice v in lane v % 4
        of bank v / 4), driven with random inputs, controls and activity. */
    struct Rig
    {
        std::vector<FilterHandler> scalar;
        std::vector<FilterBank> banks;
        std::vector<char> active;
        std::mt19937 rng;
        std::uniform_real_distribution<float> unit { 0.0f, 1.0f }, bipolar { -1.0f, 1.0f };
        bool boost;
        BranchCount branches;
        // Controls that hold still for stretches (redrawn now and then, boost
        // switching), so that the banks keep their coefficients across samples.
        bool holdControls = false;
        std::vector<Controls> held;

        Rig (int bankCount, float rate, bool boostOn, Form form, uint32_t seed)
            : scalar ((size_t) (4 * bankCount)), banks ((size_t) bankCount), active ((size_t) (4 * bankCount), 1), rng (seed), boost (boostOn)
        {
            for (auto& b : banks)
            {
                form.apply (b);
                b.setSampleRate (rate);
            }
            for (size_t v = 0; v < scalar.size(); ++v)
            {
                auto& f = scalar[v];
                form.apply (f);
                f.setSampleRate (rate);
                for (size_t i = 0; i < 200 * (v % 4 + 1); ++i) // each lane starts from its own history
                {
                    const auto c = randomControls (rng, boost);
                    float a, b;
                    f.process (bipolar (rng), bipolar (rng), bipolar (rng), bipolar (rng), c.cutoff, c.resonance, c.raw, boost, a, b);
                }
                banks[v / 4].loadLane ((int) v % 4, f);
            }
        }

        /** One host sample through the banks, one by one or all in one call, and
            through the scalar filters of the active voices; returns the number of
            outputs that differ. */
        int step (bool together)
        {
            const float level[4] = { 0.2f, 1.0f, 5.0f, 60.0f }; // lane 3 leaves the Padé range
            std::vector<FilterBank::Input> in (banks.size());
            if (holdControls && unit (rng) < 0.005f)
                boost = ! boost;
            held.resize (scalar.size(), Controls { 0.0f, 0.0f, -1.0f }); // raw below 0: not drawn yet
            for (size_t v = 0; v < scalar.size(); ++v)
            {
                auto& x = in[v / 4];
                const int lane = (int) v % 4;
                if (unit (rng) < 0.02f)
                    active[v] = ! active[v];
                x.active[lane] = active[v] ? -1 : 0;
                for (f4* channel : { &x.a0, &x.a1, &x.b0, &x.b1 })
                    (*channel)[lane] = level[lane] * bipolar (rng);
                if (! holdControls || unit (rng) < 0.01f || held[v].raw < 0.0f)
                    held[v] = randomControls (rng, boost);
                const auto c = held[v];
                x.cutoff[lane] = c.cutoff;
                x.resonance[lane] = c.resonance;
                x.rawResonance[lane] = c.raw;

                auto& f = scalar[v];
                if (unit (rng) < 0.01f) // a first integrator at exactly zero, loaded mid-run
                {
                    (unit (rng) < 0.5f ? f.stage1 : f.stage2).z1L = 0.0f;
                    f.stage2.z1R = 0.0f;
                    banks[v / 4].loadLane (lane, f);
                }
                if (active[v])
                {
                    branches.look (f.stage1);
                    branches.look (f.stage2);
                }
            }

            std::vector<f4> outA (banks.size()), outB (banks.size());
            if (together)
            {
                std::vector<FilterBank*> all;
                for (auto& b : banks)
                    all.push_back (&b);
                FilterBank::processBanks (all.data(), in.data(), (int) all.size(), boost, outA.data(), outB.data());
            }
            else
                for (size_t b = 0; b < banks.size(); ++b)
                    banks[b].process (in[b].a0, in[b].a1, in[b].b0, in[b].b1, in[b].cutoff, in[b].resonance, in[b].rawResonance, boost,
                                      in[b].active, outA[b], outB[b]);

            int differences = 0;
            for (size_t v = 0; v < scalar.size(); ++v)
            {
                const auto& x = in[v / 4];
                const int lane = (int) v % 4;
                float a = 0.0f, b = 0.0f; // inactive lanes put out silence
                if (active[v])
                    scalar[v].process (x.a0[lane], x.a1[lane], x.b0[lane], x.b1[lane], x.cutoff[lane], x.resonance[lane],
                                       x.rawResonance[lane], boost, a, b);
                if (bitsOf (a) != bitsOf (outA[v / 4][lane]) || bitsOf (b) != bitsOf (outB[v / 4][lane]))
                {
                    ADD_FAILURE() << "voice " << v << ": " << a << ", " << b << " vs " << outA[v / 4][lane] << ", " << outB[v / 4][lane];
                    ++differences;
                }
            }
            return differences;
        }

        void expectSameStates() const
        {
            for (size_t v = 0; v < scalar.size(); ++v)
                EXPECT_EQ (laneDifference (banks[v / 4], (int) v % 4, scalar[v]), "") << "voice " << v;
        }
    };

    struct Case
    {
        float rate;
        bool boost;
    };
}

TEST (FilterBank, LanesMatchScalarFiltersBitForBit)
{
    for (const Form form : forms())
    {
        for (const Case tc : { Case { 44100.0f, false }, Case { 48000.0f, true }, Case { 96000.0f, false }, Case { 44100.0f, true },
                               Case { 96000.0f, true }, Case { 48000.0f, false } })
        {
            SCOPED_TRACE (testing::Message() << tc.rate << " Hz, boost " << tc.boost << ", " << form);
            Rig rig (1, tc.rate, tc.boost, form, (uint32_t) tc.rate + tc.boost);
            for (int n = 0; n < 4000; ++n)
                ASSERT_EQ (rig.step (false), 0) << "sample " << n;
            EXPECT_GT (rig.branches.zero, 0);
            EXPECT_GT (rig.branches.clamped, 0);
            rig.expectSameStates();
        }
    }
}

TEST (FilterBank, ProcessBanksGivesWhatProcessGivesOnEachBank)
{
    for (const Form form : forms())
    {
        for (const int count : { 2, 3, 5 }) // a pair, a three, a three and a pair
        {
            SCOPED_TRACE (testing::Message() << count << " banks, " << form);
            Rig rig (count, 48000.0f, count == 3, form, (uint32_t) count);
            for (int n = 0; n < 1500; ++n)
                ASSERT_EQ (rig.step (true), 0) << "sample " << n;
            rig.expectSameStates();
        }
    }
}

TEST (FilterBank, ControlsThatHoldStillGiveTheScalarFiltersBits)
{
    for (const Form form : forms())
        for (const int count : { 1, 3 })
        {
            SCOPED_TRACE (testing::Message() << count << " banks, " << form);
            Rig rig (count, 48000.0f, false, form, 7u + (uint32_t) count);
            rig.holdControls = true;
            for (int n = 0; n < 4000; ++n)
                ASSERT_EQ (rig.step (count > 1), 0) << "sample " << n;
            rig.expectSameStates();
        }
}

TEST (FilterBank, InactiveLaneIsUntouchedWhateverItsInputs)
{
    for (const Form form : forms())
    {
        SCOPED_TRACE (testing::Message() << form);
        Filters scalar;
        FilterBank bank;
        form.apply (bank);
        for (auto& f : scalar)
            form.apply (f);
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> bipolar (-1.0f, 1.0f);
        for (int lane = 0; lane < 4; ++lane)
        {
            auto& f = scalar[(size_t) lane];
            f.setSampleRate (48000.0f);
            for (int i = 0; i < 100 * (lane + 1); ++i)
            {
                float a, b;
                f.process (bipolar (rng), bipolar (rng), bipolar (rng), bipolar (rng), 0.7f, 0.95f, 0.8f, false, a, b);
            }
            bank.loadLane (lane, f);
        }

        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        for (int n = 0; n < 500; ++n)
        {
            f4 in[4];
            for (auto& x : in)
                x = f4 { bipolar (rng), nan, bipolar (rng), inf };
            const f4 cutoff { 0.5f, nan, 0.9f, inf }, res { 0.9f, nan, 1.0f, -inf }, raw { 0.5f, nan, 1.0f, inf };
            const i4 mask { -1, 0, -1, 0 };
            f4 outA, outB;
            bank.process (in[0], in[1], in[2], in[3], cutoff, res, raw, n % 2 == 0, mask, outA, outB);
            for (int lane : { 0, 2 })
            {
                float a, b;
                scalar[(size_t) lane].process (in[0][lane], in[1][lane], in[2][lane], in[3][lane], cutoff[lane], res[lane], raw[lane],
                                               n % 2 == 0, a, b);
                ASSERT_EQ (bitsOf (a), bitsOf (outA[lane])) << "sample " << n << " lane " << lane;
                ASSERT_EQ (bitsOf (b), bitsOf (outB[lane])) << "sample " << n << " lane " << lane;
            }
            for (int lane : { 1, 3 })
            {
                ASSERT_EQ (outA[lane], 0.0f);
                ASSERT_EQ (outB[lane], 0.0f);
            }
        }
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ (laneDifference (bank, lane, scalar[(size_t) lane]), "") << "lane " << lane;
    }
}

TEST (FilterBank, StartsAndResetsAsFourScalarFilters)
{
    std::srand (77);
    Filters scalar;
    std::srand (77);
    FilterBank bank;
    for (int lane = 0; lane < 4; ++lane)
        ASSERT_EQ (laneDifference (bank, lane, scalar[(size_t) lane]), "") << "lane " << lane; // noise seeds drawn in the same order

    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        for (int n = 0; n < 50; ++n)
        {
            f4 outA, outB;
            bank.process (f4 { 0.3f }, f4 { -0.2f }, f4 { 0.1f }, f4 { 0.4f }, lanes::splat (0.6f), lanes::splat (1.0f), lanes::splat (0.9f),
                          false, lanes::splat (-1), outA, outB);
        }
        bank.setSampleRate (rate);
        for (int lane = 0; lane < 4; ++lane)
        {
            auto& f = scalar[(size_t) lane];
            f.stage1.noiseSeed = f.stage2.noiseSeed = 0; // the seeds run on; compare the rest
            f.setSampleRate (rate);
            FilterHandler got = f;
            bank.storeLane (lane, got);
            got.stage1.noiseSeed = got.stage2.noiseSeed = 0;
            got.stage1.g = f.stage1.g; // coefficients follow the controls, not the reset
            got.stage1.k = f.stage1.k;
            got.stage1.inputGain = f.stage1.inputGain;
            got.stage1.resonance = f.stage1.resonance;
            got.stage2.g = f.stage2.g;
            got.stage2.k = f.stage2.k;
            got.stage2.inputGain = f.stage2.inputGain;
            got.stage2.resonance = f.stage2.resonance;
            EXPECT_EQ (firstDifference (f, got), "") << rate << " Hz, lane " << lane;
        }
    }
}

// The span form and the one-sample-late form against processBanks sample by
// sample: spans of 1 sample, across the internal run length and beyond it,
// lanes starting and stopping
// (and being parked and coming back) mid-span, controls moving or holding,
// states far beyond full scale, boost switching between spans.
TEST (FilterBank, SpanGivesWhatProcessBanksGivesSampleBySample)
{
    // Where the processor has AVX-512, spans with every lane of two or three banks
    // in use run two banks in one 16-lane vector: lanes going quiet rarely (and
    // soon back) give long runs of that form between the others.
    struct Activity
    {
        float off, on; // chances a sample that a lane turns off, and back on
        bool wide;
    };
    std::vector<Activity> activities { { 0.015f, 0.015f, false } };
    if (FilterBank::useAvx512 (true))
        activities.insert (activities.end(), { { 0.015f, 0.015f, true }, { 0.0005f, 0.05f, true }, { 0.0005f, 0.05f, false } });
    struct Restore
    {
        ~Restore() { FilterBank::useAvx512 (FilterBank::avx512ByDefault()); }
    } restore;

    for (const auto& activity : activities)
        for (const Form form : forms())
            for (const int count : { 1, 2, 3 })
            {
                SCOPED_TRACE (testing::Message() << count << " banks, " << form << ", 16 lanes " << activity.wide
                                                 << ", lanes off at " << activity.off);
                FilterBank::useAvx512 (activity.wide);
                std::mt19937 rng (40u + (uint32_t) count);
                std::uniform_real_distribution<float> unit (0.0f, 1.0f), bipolar (-1.0f, 1.0f);
                std::vector<FilterBank> each ((size_t) count);
                for (auto& b : each)
                {
                    form.apply (b);
                    b.setSampleRate (48000.0f);
                }
                std::vector<FilterBank> spans = each, late = each; // the same noise seeds

                constexpr int length = 6000;
                std::vector<FilterBank::Input> in ((size_t) (length * count));
                std::vector<char> on ((size_t) (4 * count), 1);
                std::vector<Controls> held ((size_t) (4 * count), Controls { 0.6f, 0.9f, 0.5f });
                const float level[4] = { 0.3f, 1.0f, 4.0f, 60.0f };
                for (int i = 0; i < length; ++i)
                {
                    const bool still = (i / 700) % 2 == 0; // stretches of held controls
                    for (int v = 0; v < 4 * count; ++v)
                    {
                        auto& x = in[(size_t) (i * count + v / 4)];
                        const int lane = v % 4;
                        if (unit (rng) < (on[(size_t) v] ? activity.off : activity.on))
                            on[(size_t) v] = ! on[(size_t) v];
                        x.active[lane] = on[(size_t) v] ? -1 : 0;
                        for (f4* channel : { &x.a0, &x.a1, &x.b0, &x.b1 })
                            (*channel)[lane] = level[lane] * bipolar (rng);
                        if (! still || unit (rng) < 0.01f)
                            held[(size_t) v] = randomControls (rng, false);
                        x.cutoff[lane] = held[(size_t) v].cutoff;
                        x.resonance[lane] = held[(size_t) v].resonance;
                        x.rawResonance[lane] = held[(size_t) v].raw;
                    }
                }

                std::vector<f4> wantA (in.size()), wantB (in.size()), gotA (in.size()), gotB (in.size()), lateA (in.size()),
                    lateB (in.size());
                std::vector<FilterBank*> eachPtr, spanPtr;
                for (int j = 0; j < count; ++j)
                {
                    eachPtr.push_back (&each[(size_t) j]);
                    spanPtr.push_back (&spans[(size_t) j]);
                }
                const int lengths[] = { 1, 1, 2, 31, 32, 33, 64, 65, 5, 1, 200, 3, 97 };
                int span = 0;
                for (int i = 0; i < length; ++span)
                {
                    const int n = std::min (lengths[span % (int) std::size (lengths)], length - i);
                    const bool boost = (span / 5) % 3 == 1;
                    for (int k = i; k < i + n; ++k)
                    {
                        const size_t at = (size_t) (k * count);
                        FilterBank::processBanks (eachPtr.data(), &in[at], count, boost, &wantA[at], &wantB[at]);
                    }
                    const FilterBank::Input* inputs[3];
                    f4* outA[3];
                    f4* outB[3];
                    for (int j = 0; j < count; ++j)
                    {
                        const size_t at = (size_t) (i * count + j);
                        inputs[j] = &in[at];
                        outA[j] = &gotA[at];
                        outB[j] = &gotB[at];
                    }
                    FilterBank::processSpan (spanPtr.data(), inputs, count, n, count, boost, outA, outB);

                    // One sample late, bank by bank, finished at the end of each span.
                    for (int j = 0; j < count; ++j)
                    {
                        for (int k = i; k < i + n; ++k)
                        {
                            const size_t at = (size_t) (k * count + j);
                            f4 a, b;
                            if (late[(size_t) j].processLate (in[at], boost, a, b))
                            {
                                lateA[at - (size_t) count] = a;
                                lateB[at - (size_t) count] = b;
                            }
                        }
                        const size_t last = (size_t) ((i + n - 1) * count + j);
                        EXPECT_TRUE (late[(size_t) j].finishLate (lateA[last], lateB[last]));
                        f4 a, b;
                        EXPECT_FALSE (late[(size_t) j].finishLate (a, b));
                    }
                    i += n;
                }

                for (size_t k = 0; k < in.size(); ++k)
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        ASSERT_EQ (bitsOf (wantA[k][lane]), bitsOf (gotA[k][lane])) << "sample " << k / (size_t) count << " lane " << lane;
                        ASSERT_EQ (bitsOf (wantB[k][lane]), bitsOf (gotB[k][lane])) << "sample " << k / (size_t) count << " lane " << lane;
                        ASSERT_EQ (bitsOf (wantA[k][lane]), bitsOf (lateA[k][lane])) << "late, sample " << k / (size_t) count << " lane " << lane;
                        ASSERT_EQ (bitsOf (wantB[k][lane]), bitsOf (lateB[k][lane])) << "late, sample " << k / (size_t) count << " lane " << lane;
                    }
                for (int j = 0; j < count; ++j)
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        FilterHandler want;
                        each[(size_t) j].storeLane (lane, want);
                        EXPECT_EQ (laneDifference (spans[(size_t) j], lane, want), "") << "bank " << j << " lane " << lane;
                        EXPECT_EQ (laneDifference (late[(size_t) j], lane, want), "") << "late, bank " << j << " lane " << lane;
                    }
            }
}

// A lone voice keeps the same lanes in use for long stretches while the others
// stay parked: processLate then skips parking's bookkeeping and only masks the
// parked lanes' inputs, and a lane alone runs its two stages side by side in
// one vector. Over stretches of lanes in use (one alone, a pair, all, none,
// lanes coming back from parking), boost switching and controls moving, the
// late form must give process()'s bits sample by sample, with the lone lane's
// stages side by side and without, and leave every lane's state as process()
// leaves it (looked at after each stretch, the held sample finished).
TEST (FilterBank, LateWithLanesParkedForLongGivesProcessBits)
{
    struct Stretch { int lanes; int length; };
    const Stretch stretches[] = { { 1, 300 }, { 5, 130 }, { 5, 200 }, { 8, 49 }, { 15, 120 }, { 2, 47 },
                                  { 0, 100 }, { 4, 260 }, { 6, 1 }, { 6, 90 }, { 1, 60 }, { 8, 150 } };
    struct Restore
    {
        ~Restore() { FilterBank::packLoneLane (true); }
    } const restore;
    for (const bool packed : { true, false })
        for (const Form form : forms())
            for (const bool boostFirst : { false, true })
            {
                SCOPED_TRACE (testing::Message() << form << " boost first " << boostFirst << " packed " << packed);
                FilterBank::packLoneLane (packed);
                std::mt19937 rng (7u);
                std::uniform_real_distribution<float> bipolar (-1.0f, 1.0f);
                FilterBank each;
                form.apply (each);
                each.setSampleRate (48000.0f);
                FilterBank late = each;
                Controls held[4] { { 0.6f, 0.9f, 0.5f }, { 0.2f, 0.7f, 0.0f }, { 1.3f, 0.95f, 1.0f }, { -0.3f, 0.8f, 0.3f } };

                int sample = 0;
                bool pending = false;
                f4 wantA[2], wantB[2]; // the previous sample's, then this one's
                for (const auto& s : stretches)
                {
                    for (int i = 0; i < s.length; ++i, ++sample)
                    {
                        const bool boost = boostFirst != ((sample / 170) % 3 == 2);
                        FilterBank::Input in {};
                        for (int lane = 0; lane < 4; ++lane)
                        {
                            if (i % 97 == 50)
                                held[lane] = randomControls (rng, boost);
                            in.active[lane] = ((s.lanes >> lane) & 1) != 0 ? -1 : 0;
                            for (f4* channel : { &in.a0, &in.a1, &in.b0, &in.b1 })
                                (*channel)[lane] = 0.8f * bipolar (rng);
                            in.cutoff[lane] = held[lane].cutoff;
                            in.resonance[lane] = held[lane].resonance;
                            in.rawResonance[lane] = held[lane].raw;
                        }
                        wantA[0] = wantA[1];
                        wantB[0] = wantB[1];
                        each.process (in.a0, in.a1, in.b0, in.b1, in.cutoff, in.resonance, in.rawResonance, boost, in.active,
                                      wantA[1], wantB[1]);
                        f4 a, b;
                        const bool gave = late.processLate (in, boost, a, b);
                        ASSERT_EQ (gave, pending) << "sample " << sample;
                        pending = true;
                        if (gave)
                            for (int lane = 0; lane < 4; ++lane)
                            {
                                ASSERT_EQ (bitsOf (wantA[0][lane]), bitsOf (a[lane])) << "sample " << sample - 1 << " lane " << lane;
                                ASSERT_EQ (bitsOf (wantB[0][lane]), bitsOf (b[lane])) << "sample " << sample - 1 << " lane " << lane;
                            }
                    }

                    f4 a, b;
                    ASSERT_TRUE (late.finishLate (a, b));
                    ASSERT_FALSE (late.finishLate (a, b));
                    pending = false;
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        ASSERT_EQ (bitsOf (wantA[1][lane]), bitsOf (a[lane])) << "sample " << sample - 1 << ", lane " << lane;
                        ASSERT_EQ (bitsOf (wantB[1][lane]), bitsOf (b[lane])) << "sample " << sample - 1 << ", lane " << lane;
                        FilterHandler want;
                        each.storeLane (lane, want);
                        ASSERT_EQ (laneDifference (late, lane, want), "") << "after sample " << sample - 1 << ", lane " << lane;
                    }
                }
            }
}

// The difference between two forms' outputs, against the signal: its peak and
// RMS in dB below the output's.
namespace
{
struct FormDifference
{
    double signal = 0.0, error = 0.0, signalPeak = 0.0, errorPeak = 0.0;

    void add (float got, float want)
    {
        const double e = (double) got - (double) want;
        signal += (double) want * want;
        error += e * e;
        signalPeak = std::max (signalPeak, std::abs ((double) want));
        errorPeak = std::max (errorPeak, std::abs (e));
    }

    double peakDb() const { return 20.0 * std::log10 (std::max (errorPeak, 1.0e-30) / signalPeak); }
    double rmsDb() const { return 10.0 * std::log10 (std::max (error, 1.0e-60) / signal); }
};
}

// Where the processor has FMA the filter's multiply-adds round once, elsewhere
// twice: the two forms give other bits, and must stay close. The scalar filters
// stand for every form (the tests above pin each form's bits to them): saws
// through the whole cutoff range, resonance up to its top, boost off and on,
// inputs from quiet to beyond the Padé range. The difference stays at the level
// of the rounding (it does not grow: 30 s gave the same as 4 s): its peak below
// -90 dB of the output's and its RMS below -95 dB, over 4 s of each case.
TEST (FilterBank, FusedAndUnfusedFormsStayClose)
{
    struct Drive
    {
        float level, raw;
        bool boost;
    };
    for (const Drive d : { Drive { 0.2f, 0.0f, false }, Drive { 0.2f, 1.0f, false }, Drive { 1.0f, 0.7f, true },
                           Drive { 0.4f, 1.0f, true }, Drive { 30.0f, 0.9f, false } })
    {
        SCOPED_TRACE (testing::Message() << "level " << d.level << ", resonance " << d.raw << ", boost " << d.boost);
        std::srand (3);
        FilterHandler fused;
        FilterHandler plain = fused; // the same noise seeds
        fused.useFma (true);
        plain.useFma (false);
        fused.setSampleRate (48000.0f);
        plain.setSampleRate (48000.0f);
        const float resonance = 0.375f * std::pow (d.raw, 0.4f) + 0.63f;
        FormDifference difference;
        float phase = 0.0f, phase2 = 0.0f;
        constexpr int samples = 4 * 48000;
        for (int i = 0; i < samples; ++i)
        {
            const float sweep = 0.5f - 0.5f * std::cos (6.2831853f * (float) i / 48000.0f); // a cutoff sweep a second
            const float cutoff = 0.05f + 0.9f * sweep;
            float in[4];
            for (float& x : in)
            {
                phase += 110.0f / 96000.0f;
                phase2 += 164.0f / 96000.0f;
                phase -= phase >= 1.0f ? 1.0f : 0.0f;
                phase2 -= phase2 >= 1.0f ? 1.0f : 0.0f;
                x = d.level * (phase + phase2 - 1.0f);
            }
            const float res = d.boost ? resonance * 0.997f : resonance - std::max (0.0f, 0.048f * cutoff);
            float a, b, wantA, wantB;
            fused.process (in[0], in[1], in[2], in[3], cutoff, res, d.raw, d.boost, a, b);
            plain.process (in[0], in[1], in[2], in[3], cutoff, res, d.raw, d.boost, wantA, wantB);
            ASSERT_TRUE (std::isfinite (a) && std::isfinite (b)) << "sample " << i;
            difference.add (a, wantA);
            difference.add (b, wantB);
        }
        ASSERT_GT (difference.signalPeak, 1.0e-3 * d.level); // it sounds
        const double peakDb = difference.peakDb(), rmsDb = difference.rmsDb();
        std::printf ("        level %g, resonance %g, boost %d: difference peak %.1f dB, RMS %.1f dB\n", (double) d.level,
                     (double) d.raw, (int) d.boost, peakDb, rmsDb);
        EXPECT_LT (peakDb, -90.0);
        EXPECT_LT (rmsDb, -95.0);
        EXPECT_GT (difference.errorPeak, 0.0); // the forms do differ: the fused one is in use
    }
}

namespace
{
    /** The stage's step as it was computed before its chain was shortened:
        Horner's polynomials, the band-pass divided out, then the noise and the
        integrator added. The same filter in other roundings. */
    struct StageBefore
    {
        float z1[2], z2[2], noiseState;
        int32_t noiseSeed;

        explicit StageBefore (const KivSvfDiodeClipper& s)
            : z1 { s.z1L, s.z1R }, z2 { s.z2L, s.z2R }, noiseState (s.noiseFilter.state), noiseSeed (s.noiseSeed)
        {
        }

        void process (const KivSvfDiodeClipper& c, float& left, float& right)
        {
            const float D = (c.g + 2.0f * c.k - 2.0f) * c.g + 1.0f;
            noiseSeed = nextSeed (noiseSeed);
            const float n = static_cast<float> (noiseSeed) * 2.3283064e-10f;
            const float a = (5.0f * c.resonance + 1.0f) * n;
            const float v = (a - noiseState) * c.noiseFilter.g;
            const float lp = noiseState + v;
            noiseState = lp + v;
            const float noise = 0.00015f * (a + n - lp);
            left = channel (c, left * c.inputGain, z1[0], z2[0], D, noise);
            right = channel (c, right * c.inputGain, z1[1], z2[1], D, noise);
        }

        static float channel (const KivSvfDiodeClipper& c, float in, float& z1, float& z2, float D, float noise)
        {
            const float g = c.g, s = z1;
            const float numerator = z1 - g * z2 + g * in;
            float twoBp;
            if (s == 0.0f)
                twoBp = 2.0f * numerator / (D + 2.0f * g);
            else
            {
                const float d = s > 0.0f ? 1.001f * s : s;
                const float x = 4.0f * d * d;
                const float p = d * (135135.0f + x * (17325.0f + x * (378.0f + x)));
                const float q = 135135.0f + x * (62370.0f + x * (3150.0f + 28.0f * x));
                if (x < 20.0f)
                    twoBp = 2.0f * (p * numerator) / (p * D + 2.0f * g * s * q);
                else
                {
                    float th = p / q;
                    th = th < -1.0f ? -1.0f : (th > 1.0f ? 1.0f : th);
                    twoBp = 2.0f * (th * numerator) / (th * D + 2.0f * g * s);
                }
            }
            twoBp += 2.0f * noise;
            const float bp = 0.5f * twoBp;
            const float out = z2 + g * bp;
            z1 = twoBp - z1;
            z2 = z2 + 2.0f * g * bp;
            return out;
        }
    };
}

// The stage's arithmetic was rearranged to shorten its dependency chain (one
// division giving the integrator's next value, the Padé polynomials in halves,
// multiply-adds fused where the processor has FMA). Both forms must stay the
// same filter as the step before: one stage at 4x, driven by saws from quiet
// to far beyond the Padé range, its cutoff swept, resonance to the top, boost
// off and on, 2 s each. The difference stays at the level of the rounding:
// its peak below -90 dB of the output's and its RMS below -95 dB.
TEST (FilterBank, StageStaysTheFilterItWasBeforeItsChainWasShortened)
{
    struct Drive
    {
        float level, raw;
        bool boost;
    };
    for (const bool fused : { false, true })
        for (const Drive d : { Drive { 0.2f, 0.0f, false }, Drive { 0.2f, 1.0f, false }, Drive { 1.0f, 0.7f, true },
                               Drive { 0.4f, 1.0f, true }, Drive { 30.0f, 0.9f, false } })
        {
            SCOPED_TRACE (testing::Message() << (fused ? "fused" : "unfused") << ", level " << d.level << ", resonance " << d.raw
                                             << ", boost " << d.boost);
            constexpr float rate = 4.0f * 48000.0f;
            KivSvfDiodeClipper stage { KivSvfDiodeClipper::Unseeded {} };
            stage.setSampleRate (rate);
            stage.reset();
            stage.noiseSeed = 4321;
            StageBefore before (stage);
            const float resonance = 0.375f * std::pow (d.raw, 0.4f) + 0.63f;
            FormDifference difference;
            float phase = 0.0f, phase2 = 0.0f;
            constexpr int samples = 2 * 4 * 48000;
            for (int i = 0; i < samples; ++i)
            {
                if (i % 4 == 0)
                {
                    const float sweep = 0.5f - 0.5f * std::cos (6.2831853f * (float) i / rate);
                    const float cutoff = 0.05f + 0.9f * sweep;
                    const float res = d.boost ? resonance * 0.997f : resonance - std::max (0.0f, 0.048f * cutoff);
                    stage.calcCoefficients (cutoff, res, d.raw, d.boost);
                }
                phase += 110.0f / rate;
                phase2 += 164.0f / rate;
                phase -= phase >= 1.0f ? 1.0f : 0.0f;
                phase2 -= phase2 >= 1.0f ? 1.0f : 0.0f;
                float a = d.level * (phase + phase2 - 1.0f), b = d.level * (phase - phase2);
                float wantA = a, wantB = b;
                before.process (stage, wantA, wantB);
                if (fused)
                    stage.processSatDiodeReverse<true> (a, b);
                else
                    stage.processSatDiodeReverse<false> (a, b);
                ASSERT_TRUE (std::isfinite (a) && std::isfinite (b)) << "sample " << i;
                difference.add (a, wantA);
                difference.add (b, wantB);
            }
            ASSERT_GT (difference.signalPeak, 1.0e-3 * d.level); // it sounds
            const double peakDb = difference.peakDb(), rmsDb = difference.rmsDb();
            std::printf ("        %s, level %g, resonance %g, boost %d: difference peak %.1f dB, RMS %.1f dB\n",
                         fused ? "fused" : "unfused", (double) d.level, (double) d.raw, (int) d.boost, peakDb, rmsDb);
            EXPECT_LT (peakDb, -90.0);
            EXPECT_LT (rmsDb, -95.0);
        }
}
