#include "FilterBank.h"

namespace
{
    // The state blends word by word, whatever its members' lane types.
    typedef int32_t Word __attribute__ ((vector_size (16), may_alias));
}

FilterBank::FilterBank()
{
    for (int lane = 0; lane < lanes::width; ++lane)
    {
        const FilterHandler f;
        loadLane (lane, f);
    }
}

void FilterBank::setSampleRate (float hostRate) noexcept
{
    auto& s = state;
    s.stage1.setSampleRate (4.0f * hostRate);
    s.stage2.setSampleRate (4.0f * hostRate);
    s.stage1.reset();
    s.stage2.reset();
    for (auto* h : { &s.upLeft, &s.upRight, &s.down2Left, &s.down2Right })
        h->clear_buffers();
    s.down4Left.clear_buffers();
    s.down4Right.clear_buffers();
}

void FilterBank::loadLane (int lane, const FilterHandler& f) noexcept
{
    auto& s = state;
    s.stage1.loadLane (lane, f.stage1);
    s.stage2.loadLane (lane, f.stage2);
    s.upLeft.loadLane (lane, f.upLeft);
    s.upRight.loadLane (lane, f.upRight);
    s.down4Left.loadLane (lane, f.oversampler.down4Left);
    s.down4Right.loadLane (lane, f.oversampler.down4Right);
    s.down2Left.loadLane (lane, f.oversampler.down2Left);
    s.down2Right.loadLane (lane, f.oversampler.down2Right);
}

void FilterBank::storeLane (int lane, FilterHandler& f) const noexcept
{
    const auto& s = state;
    s.stage1.storeLane (lane, f.stage1);
    s.stage2.storeLane (lane, f.stage2);
    s.upLeft.storeLane (lane, f.upLeft);
    s.upRight.storeLane (lane, f.upRight);
    s.down4Left.storeLane (lane, f.oversampler.down4Left);
    s.down4Right.storeLane (lane, f.oversampler.down4Right);
    s.down2Left.storeLane (lane, f.oversampler.down2Left);
    s.down2Right.storeLane (lane, f.oversampler.down2Right);
}

void FilterBank::run (f4 a0, f4 a1, f4 b0, f4 b1, f4 cutoff, f4 resonance, f4 rawResonance, bool boost,
                             f4& outA, f4& outB) noexcept
{
    auto& s = state;
    f4 a[4], b[4];
    s.upLeft.process_sample_up (a[0], a[1], a0);
    s.upLeft.process_sample_up (a[2], a[3], a1);
    s.upRight.process_sample_up (b[0], b[1], b0);
    s.upRight.process_sample_up (b[2], b[3], b1);

    s.stage1.calcCoefficients (cutoff, resonance, rawResonance, boost);
    s.stage2.g = s.stage1.g;
    s.stage2.k = s.stage1.k;
    s.stage2.inputGain = s.stage1.inputGain;
    s.stage2.resonance = s.stage1.resonance;

    // Stage 2 trails stage 1 by one sample so their dependency chains overlap.
    s.stage1.processSatDiodeReverse (a[0], b[0]);
    for (int i = 1; i < 4; ++i)
    {
        s.stage1.processSatDiodeReverse (a[i], b[i]);
        s.stage2.processSatDiodeReverse (a[i - 1], b[i - 1]);
    }
    s.stage2.processSatDiodeReverse (a[3], b[3]);

    a[0] = s.down4Left.process_sample (a[0], a[1]);
    b[0] = s.down4Right.process_sample (b[0], b[1]);
    a[2] = s.down4Left.process_sample (a[2], a[3]);
    b[2] = s.down4Right.process_sample (b[2], b[3]);

    outA = s.down2Left.process_sample (a[0], a[2]);
    outB = s.down2Right.process_sample (b[0], b[2]);
}

void FilterBank::process (f4 a0, f4 a1, f4 b0, f4 b1, f4 cutoff, f4 resonance, f4 rawResonance, bool boost,
                          i4 active, f4& outA, f4& outB) noexcept
{
    if (lanes::all (active))
    {
        run (a0, a1, b0, b1, cutoff, resonance, rawResonance, boost, outA, outB);
        return;
    }

    static_assert (sizeof (State) % sizeof (Word) == 0);
    constexpr size_t words = sizeof (State) / sizeof (Word);
    const State before = state;
    f4 a, b;
    run (a0, a1, b0, b1, cutoff, resonance, rawResonance, boost, a, b);

    auto* now = reinterpret_cast<Word*> (&state);
    const auto* old = reinterpret_cast<const Word*> (&before);
    for (size_t i = 0; i < words; ++i)
        now[i] = active ? now[i] : old[i];
    outA = lanes::select (active, a, lanes::splat (0.0f));
    outB = lanes::select (active, b, lanes::splat (0.0f));
}
