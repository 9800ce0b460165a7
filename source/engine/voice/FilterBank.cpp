#include "FilterBank.h"

#include "../CpuFeatures.h"
#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <iterator>

namespace
{
    // The coefficients follow cutoff and resonance, which often hold still for
    // many samples: they are computed again only where an active lane's inputs
    // differ, bit for bit, from those they were last computed from.
    template <typename State, typename Input, typename Keep>
    inline void updateCoefficients (State& s, const Input& in, bool boost, const Keep& keep) noexcept
    {
        using lanes::i4;
        const i4 same = ((i4) in.cutoff == (i4) s.lastCutoff) & ((i4) in.resonance == (i4) s.lastResonance)
                        & ((i4) in.rawResonance == (i4) s.lastRaw) & s.known;
        if (boost == s.lastBoost && lanes::bits (in.active & ~same) == 0)
            return;
        s.stage1.calcCoefficients (in.cutoff, in.resonance, in.rawResonance, boost, keep);
        s.stage2.copyCoefficients (s.stage1, keep);
        s.known = (boost == s.lastBoost ? s.known : lanes::splat (0)) | in.active;
        s.lastBoost = boost;
        s.lastCutoff = lanes::select (in.active, in.cutoff, s.lastCutoff);
        s.lastResonance = lanes::select (in.active, in.resonance, s.lastResonance);
        s.lastRaw = lanes::select (in.active, in.rawResonance, s.lastRaw);
    }

    // The first half of updateCoefficients: the second stage takes the
    // coefficients later (copyAfterUpdate), once it is done with the last sample.
    template <typename State, typename Input, typename Keep>
    inline bool updateFirstStage (State& s, const Input& in, bool boost, const Keep& keep) noexcept
    {
        using lanes::i4;
        const i4 same = ((i4) in.cutoff == (i4) s.lastCutoff) & ((i4) in.resonance == (i4) s.lastResonance)
                        & ((i4) in.rawResonance == (i4) s.lastRaw) & s.known;
        if (boost == s.lastBoost && lanes::bits (in.active & ~same) == 0)
            return false;
        s.stage1.calcCoefficients (in.cutoff, in.resonance, in.rawResonance, boost, keep);
        s.known = (boost == s.lastBoost ? s.known : lanes::splat (0)) | in.active;
        s.lastBoost = boost;
        s.lastCutoff = lanes::select (in.active, in.cutoff, s.lastCutoff);
        s.lastResonance = lanes::select (in.active, in.resonance, s.lastResonance);
        s.lastRaw = lanes::select (in.active, in.rawResonance, s.lastRaw);
        return true;
    }

    template <size_t... index, typename State>
    inline std::array<State, sizeof...(index)> localCopies (State* const s[], std::index_sequence<index...>) noexcept
    {
        return { *s[index]... };
    }

    /* The body of processSpan for one run: as filterBanks on each sample in
       turn, the states held in local copies (no aliasing with the outputs, so
       they can stay in registers) and the steps reordered across samples:

           sample i:   1.0  [2.3 of i-1, down of i-1]  1.1 2.0  1.2 2.1  1.3 2.2

       Each stage still takes its steps in order, each with the coefficients
       of its own sample (the second stage takes the new ones after its last
       step of the previous sample), so every state sees the same operations. */
    template <int count, bool avx, typename Keep, typename State, typename Input>
    inline void filterSpan (State* const s[], const Input (*in)[3], int n, bool boost, lanes::f4 (*outA)[3],
                            lanes::f4 (*outB)[3]) noexcept
    {
        using lanes::f8;
        constexpr auto banks = static_cast<std::size_t> (count);
        auto local = localCopies (s, std::make_index_sequence<banks>());
        f8 u[banks][2][4];
        KivSvfDiodeClipperLanes::Step now[banks], before[banks];
        Keep keep[banks], keepBefore[banks];
        bool updated[banks];

        for (int i = 0; i <= n; ++i)
        {
            const int cur = i & 1, prev = cur ^ 1;
            if (i < n)
                for (std::size_t j = 0; j < banks; ++j)
                {
                    auto& l = local[j];
                    const Input& x = in[i][j];
                    if constexpr (! std::is_same_v<Keep, hiir::AllLanes>)
                        keep[j] = Keep (x.active);
                    l.up.process_sample_up (u[j][cur][0], u[j][cur][1], lanes::join<avx> (x.a0, x.b0), keep[j]);
                    l.up.process_sample_up (u[j][cur][2], u[j][cur][3], lanes::join<avx> (x.a1, x.b1), keep[j]);
                    updated[j] = updateFirstStage (l, x, boost, keep[j]);
                    now[j] = l.stage1.template stepValues<avx>();
                    l.stage1.template processSatDiodeReverse<avx> (u[j][cur][0], now[j], keep[j]);
                }
            if (i > 0)
                for (std::size_t j = 0; j < banks; ++j)
                {
                    auto& l = local[j];
                    l.stage2.template processSatDiodeReverse<avx> (u[j][prev][3], before[j], keepBefore[j]);
                    const f8 d0 = l.down4.process_sample (u[j][prev][0], u[j][prev][1], keepBefore[j]);
                    const f8 d1 = l.down4.process_sample (u[j][prev][2], u[j][prev][3], keepBefore[j]);
                    const f8 out = l.down2.process_sample (d0, d1, keepBefore[j]);
                    outA[i - 1][j] = lanes::channelA<avx> (out);
                    outB[i - 1][j] = lanes::channelB<avx> (out);
                }
            if (i == n)
                break;
            for (std::size_t j = 0; j < banks; ++j)
                if (updated[j])
                    local[j].stage2.copyCoefficients (local[j].stage1, keep[j]);
            for (int k = 1; k < 4; ++k)
                for (std::size_t j = 0; j < banks; ++j)
                {
                    local[j].stage1.template processSatDiodeReverse<avx> (u[j][cur][k], now[j], keep[j]);
                    local[j].stage2.template processSatDiodeReverse<avx> (u[j][cur][k - 1], now[j], keep[j]);
                }
            for (std::size_t j = 0; j < banks; ++j)
            {
                before[j] = now[j];
                keepBefore[j] = keep[j];
            }
        }

        for (std::size_t j = 0; j < banks; ++j)
            *s[j] = local[j];
    }

    template <bool avx, typename State, typename Input>
    inline void filterSpanUpToThree (State* const s[], const Input (*in)[3], int count, int n, bool boost, bool full,
                                     lanes::f4 (*outA)[3], lanes::f4 (*outB)[3]) noexcept
    {
        if (full)
            switch (count)
            {
                case 1: filterSpan<1, avx, hiir::AllLanes> (s, in, n, boost, outA, outB); break;
                case 2: filterSpan<2, avx, hiir::AllLanes> (s, in, n, boost, outA, outB); break;
                default: filterSpan<3, avx, hiir::AllLanes> (s, in, n, boost, outA, outB); break;
            }
        else
            switch (count)
            {
                case 1: filterSpan<1, avx, lanes::SomeLanes<avx>> (s, in, n, boost, outA, outB); break;
                case 2: filterSpan<2, avx, lanes::SomeLanes<avx>> (s, in, n, boost, outA, outB); break;
                default: filterSpan<3, avx, lanes::SomeLanes<avx>> (s, in, n, boost, outA, outB); break;
            }
    }

    // One body for both instruction sets, both write policies and any number of
    // banks, so that they cannot drift apart. The banks' steps alternate, so
    // that their dependency chains are in flight together.
    template <int count, bool avx, typename State, typename Input, typename Keep>
    inline void filterBanks (State* const s[], const Input* const in[], bool boost, const Keep keep[],
                             lanes::f4 outA[], lanes::f4 outB[]) noexcept
    {
        using lanes::f8;
        f8 u[static_cast<std::size_t> (count)][4];
        for (int j = 0; j < count; ++j)
        {
            s[j]->up.process_sample_up (u[j][0], u[j][1], lanes::join<avx> (in[j]->a0, in[j]->b0), keep[j]);
            s[j]->up.process_sample_up (u[j][2], u[j][3], lanes::join<avx> (in[j]->a1, in[j]->b1), keep[j]);
            updateCoefficients (*s[j], *in[j], boost, keep[j]);
        }

        // Both stages hold the same coefficients: one set of step values serves
        // all eight steps (in the lanes that are kept; the others' results are dropped).
        KivSvfDiodeClipperLanes::Step step[static_cast<size_t> (count)];
        for (int j = 0; j < count; ++j)
            step[j] = s[j]->stage1.template stepValues<avx>();

        // Stage 2 trails stage 1 by one sample so their dependency chains overlap.
        for (int j = 0; j < count; ++j)
            s[j]->stage1.template processSatDiodeReverse<avx> (u[j][0], step[j], keep[j]);
        for (int i = 1; i < 4; ++i)
            for (int j = 0; j < count; ++j)
            {
                s[j]->stage1.template processSatDiodeReverse<avx> (u[j][i], step[j], keep[j]);
                s[j]->stage2.template processSatDiodeReverse<avx> (u[j][i - 1], step[j], keep[j]);
            }

        for (int j = 0; j < count; ++j)
        {
            s[j]->stage2.template processSatDiodeReverse<avx> (u[j][3], step[j], keep[j]);
            const f8 d0 = s[j]->down4.process_sample (u[j][0], u[j][1], keep[j]);
            const f8 d1 = s[j]->down4.process_sample (u[j][2], u[j][3], keep[j]);
            const f8 out = s[j]->down2.process_sample (d0, d1, keep[j]);
            outA[j] = lanes::channelA<avx> (out);
            outB[j] = lanes::channelB<avx> (out);
        }
    }

    // Fully active banks write plainly; in the others inactive lanes are
    // computed too, but none of their state is written.
    template <int count, bool avx, typename State, typename Input>
    inline void filterLanes (State* const s[], const Input* const in[], bool boost, bool allActive,
                             lanes::f4 outA[], lanes::f4 outB[]) noexcept
    {
        if (allActive)
        {
            const hiir::AllLanes keep[static_cast<std::size_t> (count)] {};
            filterBanks<count, avx> (s, in, boost, keep, outA, outB);
            return;
        }

        lanes::SomeLanes<avx> keep[static_cast<std::size_t> (count)];
        for (int j = 0; j < count; ++j)
            keep[j] = lanes::SomeLanes<avx> (in[j]->active);
        filterBanks<count, avx> (s, in, boost, keep, outA, outB);
        for (int j = 0; j < count; ++j)
        {
            outA[j] = lanes::select (in[j]->active, outA[j], lanes::splat (0.0f));
            outB[j] = lanes::select (in[j]->active, outB[j], lanes::splat (0.0f));
        }
    }

    // Up to three banks, the fully active ones interleaved with each other and
    // the rest with each other.
    template <bool avx, typename State, typename Input>
    inline void filterUpToThree (State* const s[], const Input* const in[], int count, bool boost,
                                 lanes::f4 outA[], lanes::f4 outB[]) noexcept
    {
        int fullBanks = 0;
        for (int j = 0; j < count; ++j)
            fullBanks += lanes::all (in[j]->active) ? 1 : 0;
        if (fullBanks == count || fullBanks == 0) // all of one kind, as mostly: no sorting
        {
            const bool full = fullBanks == count;
            switch (count)
            {
                case 1: filterLanes<1, avx> (s, in, boost, full, outA, outB); break;
                case 2: filterLanes<2, avx> (s, in, boost, full, outA, outB); break;
                default: filterLanes<3, avx> (s, in, boost, full, outA, outB); break;
            }
            return;
        }

        for (const bool full : { true, false })
        {
            State* sub[3];
            const Input* subIn[3];
            int index[3], n = 0;
            for (int j = 0; j < count; ++j)
                if (lanes::all (in[j]->active) == full)
                {
                    sub[n] = s[j];
                    subIn[n] = in[j];
                    index[n++] = j;
                }

            lanes::f4 a[3], b[3];
            switch (n)
            {
                case 0: continue;
                case 1: filterLanes<1, avx> (sub, subIn, boost, full, a, b); break;
                case 2: filterLanes<2, avx> (sub, subIn, boost, full, a, b); break;
                default: filterLanes<3, avx> (sub, subIn, boost, full, a, b); break;
            }
            for (int j = 0; j < n; ++j)
            {
                outA[index[j]] = a[j];
                outB[index[j]] = b[j];
            }
        }
    }
}

FilterBank::FilterBank()
{
    for (int lane = 0; lane < lanes::width; ++lane)
    {
        const FilterHandler f;
        loadLane (lane, f);
        parked[lane].emplace (f);
    }
    useAvx (true);
}

bool FilterBank::useAvx (bool wanted) noexcept
{
    avx = wanted && processorHasAvx();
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
    s.known = lanes::splat (0);
    late.pending = false;
    parkedLanes = idleLanes = 0;
    std::fill (std::begin (idleRun), std::end (idleRun), 0);
}

void FilterBank::loadLane (int lane, const FilterHandler& f) noexcept
{
    parkedLanes &= ~(1 << lane);
    idleLanes &= ~(1 << lane);
    idleRun[lane] = 0;
    restoreLane (lane, f);
}

void FilterBank::restoreLane (int lane, const FilterHandler& f) noexcept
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
    s.known[lane] = 0;
}

void FilterBank::storeLane (int lane, FilterHandler& f) const noexcept
{
    if (((parkedLanes >> lane) & 1) != 0)
    {
        f = *parked[lane];
        return;
    }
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

// Flattened: everything below is inlined, so that the wide vectors never cross a
// call. Without AVX the banks go one by one: interleaving them would only spill.
__attribute__ ((flatten)) void FilterBank::run (State* const s[], const Input* const in[], int count, bool boost, f4 outA[],
                                                f4 outB[]) noexcept
{
    for (int j = 0; j < count; ++j)
        filterLanes<1, false> (s + j, in + j, boost, lanes::all (in[j]->active), outA + j, outB + j);
}

// No FMA: the same operations in the same order give the scalar code's bits.
__attribute__ ((target ("avx"), flatten)) void FilterBank::runAvx (State* const s[], const Input* const in[], int count, bool boost,
                                                                   f4 outA[], f4 outB[]) noexcept
{
    filterUpToThree<true> (s, in, count, boost, outA, outB);
}

__attribute__ ((flatten)) void FilterBank::span (State* const s[], const RunInputs& in, int count, int n, bool boost,
                                                 bool full, RunOutputs& outA, RunOutputs& outB) noexcept
{
    // Without AVX the banks go one by one (interleaving them would only spill),
    // each in its own column.
    for (int j = 0; j < count; ++j)
    {
        Input column[spanRun][3];
        f4 a[spanRun][3], b[spanRun][3];
        for (int i = 0; i < n; ++i)
            column[i][0] = in[i][j];
        filterSpanUpToThree<false> (s + j, column, 1, n, boost, full, a, b);
        for (int i = 0; i < n; ++i)
        {
            outA[i][j] = a[i][0];
            outB[i][j] = b[i][0];
        }
    }
}

__attribute__ ((target ("avx"), flatten)) void FilterBank::spanAvx (State* const s[], const RunInputs& in, int count, int n,
                                                                    bool boost, bool full, RunOutputs& outA,
                                                                    RunOutputs& outB) noexcept
{
    filterSpanUpToThree<true> (s, in, count, n, boost, full, outA, outB);
}

/* One call of processLate: the body of filterSpan's loop for one bank, the
   states in place. in == nullptr: only the held sample's last step. */
template <bool avx>
inline void FilterBank::lateStep (State& s, Late& late, const Input* given, i4 parked, bool boost, f4& outA,
                                  f4& outB) noexcept
{
    using lanes::f8;
    const auto finishHeld = [&]
    {
        const auto run = [&] (const auto& keep)
        {
            s.stage2.template processSatDiodeReverse<avx> (late.u[3], late.step, keep);
            const f8 d0 = s.down4.process_sample (late.u[0], late.u[1], keep);
            const f8 d1 = s.down4.process_sample (late.u[2], late.u[3], keep);
            const f8 out = s.down2.process_sample (d0, d1, keep);
            outA = lanes::select (late.active, lanes::channelA<avx> (out), lanes::splat (0.0f));
            outB = lanes::select (late.active, lanes::channelB<avx> (out), lanes::splat (0.0f));
        };
        if (late.full)
            run (hiir::AllLanes {});
        else
            run (lanes::SomeLanes<avx> (late.keep));
        late.pending = false;
    };
    if (given == nullptr)
    {
        finishHeld();
        return;
    }

    // As park() fills its spare: parked lanes run on silence with settled controls.
    const f4 zero = lanes::splat (0.0f), half = lanes::splat (0.5f);
    const Input parkedIn { lanes::select (parked, zero, given->a0),
                           lanes::select (parked, zero, given->a1),
                           lanes::select (parked, zero, given->b0),
                           lanes::select (parked, zero, given->b1),
                           lanes::select (parked, half, given->cutoff),
                           lanes::select (parked, half, given->resonance),
                           lanes::select (parked, half, given->rawResonance),
                           given->active | parked };
    const Input* const in = &parkedIn;

    const auto body = [&] (const auto& keep)
    {
        f8 u[4];
        s.up.process_sample_up (u[0], u[1], lanes::join<avx> (in->a0, in->b0), keep);
        s.up.process_sample_up (u[2], u[3], lanes::join<avx> (in->a1, in->b1), keep);
        const bool updated = updateFirstStage (s, *in, boost, keep);
        const auto now = s.stage1.template stepValues<avx>();
        s.stage1.template processSatDiodeReverse<avx> (u[0], now, keep);
        if (late.pending)
            finishHeld();
        if (updated)
            s.stage2.copyCoefficients (s.stage1, keep);
        for (int k = 1; k < 4; ++k)
        {
            s.stage1.template processSatDiodeReverse<avx> (u[k], now, keep);
            s.stage2.template processSatDiodeReverse<avx> (u[k - 1], now, keep);
        }
        for (int k = 0; k < 4; ++k)
            late.u[k] = u[k];
        late.step = now;
    };
    const bool full = lanes::all (in->active);
    if (full)
        body (hiir::AllLanes {});
    else
        body (lanes::SomeLanes<avx> (in->active));
    late.full = full;
    late.keep = in->active;
    late.pending = true;
}

__attribute__ ((flatten)) void FilterBank::lateStepPlain (State& s, Late& late, const Input* in, i4 parked, bool boost,
                                                          f4& outA, f4& outB) noexcept
{
    lateStep<false> (s, late, in, parked, boost, outA, outB);
}

__attribute__ ((target ("avx"), flatten)) void FilterBank::lateStepAvx (State& s, Late& late, const Input* in, i4 parked,
                                                                        bool boost, f4& outA, f4& outB) noexcept
{
    lateStep<true> (s, late, in, parked, boost, outA, outB);
}

bool FilterBank::processLateParking (const Input& in, bool boost, f4& outA, f4& outB) noexcept
{
    bool gave = false;
    if (late.pending && parkTouchesState (in)) // parking must see the held sample finished
        gave = finishLate (outA, outB);
    Input spare;
    const Input& effective = park (in, spare);
    const bool held = late.pending;
    if (avx)
        lateStepAvx (state, late, &effective, lanes::splat (0), boost, outA, outB);
    else
        lateStepPlain (state, late, &effective, lanes::splat (0), boost, outA, outB);
    late.active = in.active;
    return gave || held;
}

bool FilterBank::finishLate (f4& outA, f4& outB) noexcept
{
    if (! late.pending)
        return false;
    if (avx)
        lateStepAvx (state, late, nullptr, lanes::splat (0), false, outA, outB);
    else
        lateStepPlain (state, late, nullptr, lanes::splat (0), false, outA, outB);
    return true;
}

bool FilterBank::parkTouchesState (const Input& in) const noexcept
{
    const int act = lanes::bits (in.active);
    if ((act & parkedLanes) != 0)
        return true;
    for (int idle = 15 & ~act & ~parkedLanes; idle != 0; idle &= idle - 1)
        if (idleRun[__builtin_ctz ((unsigned) idle)] + 1 >= parkAfter)
            return true;
    return false;
}

void FilterBank::processSpan (FilterBank* const banks[], const Input* const inputs[], int count, int n, int stride,
                              bool boost, f4* const outA[], f4* const outB[]) noexcept
{
    Input in[spanRun][3];
    f4 a[spanRun][3], b[spanRun][3];
    for (int first = 0; first < count; first += 3)
    {
        const int m = count - first < 3 ? count - first : 3;
        State* s[3] {};
        for (int j = 0; j < m; ++j)
            s[j] = &banks[first + j]->state;

        // Runs end where parking would touch a state that the run holds.
        for (int start = 0; start < n;)
        {
            int len = 0;
            bool full = true;
            for (; len < spanRun && start + len < n; ++len)
            {
                const int at = (start + len) * stride;
                bool touches = false;
                for (int j = 0; j < m && len > 0; ++j)
                    touches = touches || banks[first + j]->parkTouchesState (inputs[first + j][at]);
                if (touches)
                    break;
                for (int j = 0; j < m; ++j)
                {
                    Input spare;
                    in[len][j] = banks[first + j]->park (inputs[first + j][at], spare);
                    full = full && lanes::all (in[len][j].active);
                }
            }

            if (banks[first]->avx)
                spanAvx (s, in, m, len, boost, full, a, b);
            else
                span (s, in, m, len, boost, full, a, b);

            // Lanes not in use put out silence, parked ones included.
            for (int i = 0; i < len; ++i)
                for (int j = 0; j < m; ++j)
                {
                    const int at = (start + i) * stride;
                    const i4 active = inputs[first + j][at].active;
                    outA[first + j][at] = lanes::select (active, a[i][j], lanes::splat (0.0f));
                    outB[first + j][at] = lanes::select (active, b[i][j], lanes::splat (0.0f));
                }
            start += len;
        }
    }
}

const FilterBank::Input& FilterBank::park (const Input& in, Input& spare) noexcept
{
    const int act = lanes::bits (in.active);
    for (int back = act & parkedLanes; back != 0; back &= back - 1)
    {
        const int lane = __builtin_ctz ((unsigned) back);
        restoreLane (lane, *parked[lane]);
    }
    parkedLanes &= ~act;

    // Only lanes out of use count towards parking.
    for (int again = idleLanes & act; again != 0; again &= again - 1)
        idleRun[__builtin_ctz ((unsigned) again)] = 0;
    idleLanes = 15 & ~act & ~parkedLanes;
    for (int idle = idleLanes; idle != 0; idle &= idle - 1)
    {
        const int lane = __builtin_ctz ((unsigned) idle);
        if (++idleRun[lane] >= parkAfter)
        {
            storeLane (lane, *parked[lane]);
            parkedLanes |= 1 << lane;
            idleLanes &= ~(1 << lane);
            idleRun[lane] = 0;
        }
    }

    if (parkedLanes == 0 || (act | parkedLanes) != 15)
        return in;

    // Parked lanes run on silence with settled controls: their state stays small
    // and finite, and their results are dropped.
    const i4 p = (lanes::splat ((int32_t) parkedLanes) & i4 { 1, 2, 4, 8 }) != 0;
    const f4 zero = lanes::splat (0.0f), half = lanes::splat (0.5f);
    spare = { lanes::select (p, zero, in.a0), lanes::select (p, zero, in.a1), lanes::select (p, zero, in.b0),
              lanes::select (p, zero, in.b1), lanes::select (p, half, in.cutoff), lanes::select (p, half, in.resonance),
              lanes::select (p, half, in.rawResonance), lanes::splat (-1) };
    return spare;
}

void FilterBank::process (f4 a0, f4 a1, f4 b0, f4 b1, f4 cutoff, f4 resonance, f4 rawResonance, bool boost,
                          i4 active, f4& outA, f4& outB) noexcept
{
    FilterBank* const self[] { this };
    const Input in { a0, a1, b0, b1, cutoff, resonance, rawResonance, active };
    processBanks (self, &in, 1, boost, &outA, &outB);
}

void FilterBank::processBanks (FilterBank* const banks[], const Input inputs[], int count, bool boost, f4 outA[], f4 outB[]) noexcept
{
    for (int first = 0; first < count; first += 3)
    {
        const int n = count - first < 3 ? count - first : 3;
        State* s[3] {};
        Input spare[3];
        const Input* in[3] {};
        for (int j = 0; j < n; ++j)
        {
            s[j] = &banks[first + j]->state;
            in[j] = &banks[first + j]->park (inputs[first + j], spare[j]);
        }
        if (banks[first]->avx)
            runAvx (s, in, n, boost, outA + first, outB + first);
        else
            run (s, in, n, boost, outA + first, outB + first);
        // Lanes not in use put out silence, parked ones included.
        for (int j = 0; j < n; ++j)
        {
            const i4 active = inputs[first + j].active;
            outA[first + j] = lanes::select (active, outA[first + j], lanes::splat (0.0f));
            outB[first + j] = lanes::select (active, outB[first + j], lanes::splat (0.0f));
        }
    }
}
