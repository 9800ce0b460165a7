#include "FilterBank.h"

namespace
{
    // One body for both instruction sets and both write policies, so that they
    // cannot drift apart.
    template <bool avx, typename State, typename Controls, typename Keep>
    __attribute__ ((always_inline)) inline void filterOneSample (State& s, const Controls& c, const Keep& keep,
                                                                 lanes::f4& outA, lanes::f4& outB) noexcept
    {
        using lanes::f8;
        f8 u[4];
        s.up.process_sample_up (u[0], u[1], lanes::join<avx> (c.a0, c.b0), keep);
        s.up.process_sample_up (u[2], u[3], lanes::join<avx> (c.a1, c.b1), keep);

        s.stage1.calcCoefficients (c.cutoff, c.resonance, c.rawResonance, c.boost, keep);
        s.stage2.copyCoefficients (s.stage1, keep);

        // Stage 2 trails stage 1 by one sample so their dependency chains overlap.
        s.stage1.template processSatDiodeReverse<avx> (u[0], keep);
        for (int i = 1; i < 4; ++i)
        {
            s.stage1.template processSatDiodeReverse<avx> (u[i], keep);
            s.stage2.template processSatDiodeReverse<avx> (u[i - 1], keep);
        }
        s.stage2.template processSatDiodeReverse<avx> (u[3], keep);

        const f8 d0 = s.down4.process_sample (u[0], u[1], keep);
        const f8 d1 = s.down4.process_sample (u[2], u[3], keep);
        const f8 out = s.down2.process_sample (d0, d1, keep);
        outA = lanes::channelA<avx> (out);
        outB = lanes::channelB<avx> (out);
    }

    // Inactive lanes are computed too, but none of their state is written.
    template <bool avx, typename State, typename Controls>
    __attribute__ ((always_inline)) inline void filterLanes (State& s, const Controls& c, lanes::i4 active,
                                                             lanes::f4& outA, lanes::f4& outB) noexcept
    {
        if (lanes::all (active))
        {
            filterOneSample<avx> (s, c, hiir::AllLanes {}, outA, outB);
            return;
        }

        lanes::f4 a, b;
        filterOneSample<avx> (s, c, lanes::SomeLanes<avx> (active), a, b);
        outA = lanes::select (active, a, lanes::splat (0.0f));
        outB = lanes::select (active, b, lanes::splat (0.0f));
    }
}

FilterBank::FilterBank()
{
    for (int lane = 0; lane < lanes::width; ++lane)
    {
        const FilterHandler f;
        loadLane (lane, f);
    }
    useAvx (true);
}

bool FilterBank::useAvx (bool wanted) noexcept
{
    __builtin_cpu_init(); // may run before the library's own start-up code
    avx = wanted && __builtin_cpu_supports ("avx");
    return avx;
}

void FilterBank::setSampleRate (float hostRate) noexcept
{
    auto& s = state;
    s.stage1.setSampleRate (4.0f * hostRate);
    s.stage2.setSampleRate (4.0f * hostRate);
    s.stage1.reset();
    s.stage2.reset();
    s.up.clear_buffers();
    s.down4.clear_buffers();
    s.down2.clear_buffers();
}

void FilterBank::loadLane (int lane, const FilterHandler& f) noexcept
{
    auto& s = state;
    s.stage1.loadLane (lane, f.stage1);
    s.stage2.loadLane (lane, f.stage2);
    s.up.loadLane (lane, f.upLeft);
    s.up.loadLane (lane + 4, f.upRight);
    s.down4.loadLane (lane, f.oversampler.down4Left);
    s.down4.loadLane (lane + 4, f.oversampler.down4Right);
    s.down2.loadLane (lane, f.oversampler.down2Left);
    s.down2.loadLane (lane + 4, f.oversampler.down2Right);
}

void FilterBank::storeLane (int lane, FilterHandler& f) const noexcept
{
    const auto& s = state;
    s.stage1.storeLane (lane, f.stage1);
    s.stage2.storeLane (lane, f.stage2);
    s.up.storeLane (lane, f.upLeft);
    s.up.storeLane (lane + 4, f.upRight);
    s.down4.storeLane (lane, f.oversampler.down4Left);
    s.down4.storeLane (lane + 4, f.oversampler.down4Right);
    s.down2.storeLane (lane, f.oversampler.down2Left);
    s.down2.storeLane (lane + 4, f.oversampler.down2Right);
}

void FilterBank::run (State& s, const Controls& c, i4 active, f4& outA, f4& outB) noexcept
{
    filterLanes<false> (s, c, active, outA, outB);
}

// No FMA: the same operations in the same order give the scalar code's bits.
__attribute__ ((target ("avx"))) void FilterBank::runAvx (State& s, const Controls& c, i4 active, f4& outA, f4& outB) noexcept
{
    filterLanes<true> (s, c, active, outA, outB);
}

void FilterBank::process (f4 a0, f4 a1, f4 b0, f4 b1, f4 cutoff, f4 resonance, f4 rawResonance, bool boost,
                          i4 active, f4& outA, f4& outB) noexcept
{
    const Controls c { a0, a1, b0, b1, cutoff, resonance, rawResonance, boost };
    if (avx)
        runAvx (state, c, active, outA, outB);
    else
        run (state, c, active, outA, outB);
}
