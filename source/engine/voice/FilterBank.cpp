/*
 * Runs banks of four stereo voices through a 4x-oversampled filter. Each host sample's two input
 * samples per channel are upsampled to four, pass through two diode-clipper filter stages in
 * series, and are decimated back to one output per channel. Callers enter through processBanks
 * (one sample per bank), processSpan (runs of up to spanRun samples, with the stages' steps
 * reordered across samples), the late path (processLateParking and finishLate, output one host
 * sample behind) or the lone path (processLone, one active voice packed into four lanes). Each
 * entry picks a plain, AVX, FMA or, for spans, AVX-512 kernel from the bank's avx and fused flags.
 * All the kernels come from shared templates that take the same operations in the same order.
 * Lanes that stay idle long enough are parked: their state is saved in parked, and they run on
 * silence until they are used again.
 */
#include "engine/voice/FilterBank.h"

#include "engine/CpuFeatures.h"
#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>
#include <utility>
#include <iterator>

// The fused forms: compiled for FMA, whose multiply-adds are only those written
// as such (multiplyAdd), so that every form rounds alike.
#if defined(__clang__)
#pragma clang fp contract(off)
#define KIV_FMA_KERNEL __attribute__ ((target ("avx,fma"), flatten))
#else
#define KIV_FMA_KERNEL __attribute__ ((target ("avx,fma"), optimize ("fp-contract=off"), flatten))
#endif

namespace
{
    // The coefficients follow cutoff and resonance, which often hold still for
    // many samples: they are computed again only where an active lane's inputs
    // differ, bit for bit, from those they were last computed from.
    template <typename State, typename Input, typename Keep>
    inline void updateCoefficients (State& s, const Input& in, bool boost, const Keep& keep) noexcept
    {
        using lanes::i4;
        // The values are compared as integers, bit for bit. So 0.0 against -0.0 counts as moved,
        // and a NaN that keeps its bits counts as still. Lanes outside known never match, so a
        // lane that was reset, or has only now been loaded, always recomputes.
        const i4 same = ((i4) in.cutoff == (i4) s.lastCutoff) & ((i4) in.resonance == (i4) s.lastResonance)
                        & ((i4) in.rawResonance == (i4) s.lastRaw) & s.known;
        // Example: boost is unchanged, active is {-1,-1,0,0} and only lane 1's cutoff moved. Then
        // active & ~same has bit 1 set, so calcCoefficients runs for every lane that keep writes,
        // not for lane 1 alone.
        if (boost == s.lastBoost && lanes::bits (in.active & ~same) == 0)
            return;
        s.stage1.calcCoefficients (in.cutoff, in.resonance, in.rawResonance, boost, keep);
        // The second stage takes the new coefficients at once, because in this unpipelined form it
        // runs after the first stage on each sample.
        s.stage2.copyCoefficients (s.stage1, keep);
        // Lanes that calcCoefficients did not write still hold coefficients made with the old
        // boost. So a change of boost forgets every lane except the active ones.
        s.known = (boost == s.lastBoost ? s.known : lanes::splat (0)) | in.active;
        s.lastBoost = boost;
        // Only active lanes record their inputs. An inactive lane keeps the values its
        // coefficients were last made from.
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
        // The caller copies only on true. With unchanged inputs, the second stage keeps the
        // coefficients it already shares with the first.
        return true;
    }

    // Copies each pointed-to state by value into an array with one element per index. The span
    // kernels then work on locals and write back once, at the end.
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
    template <int count, bool avx, bool fused, typename Keep, typename State, typename Input>
    inline void filterSpan (State* const s[], const Input (*in)[3], int n, bool boost, lanes::f4 (*outA)[3],
                            lanes::f4 (*outB)[3]) noexcept
    {
        using lanes::f8;
        constexpr auto banks = static_cast<std::size_t> (count);
        // From here until the write-back at the end, the banks' states live only in local. The
        // pointed-to states are stale during the run.
        auto local = localCopies (s, std::make_index_sequence<banks>());
        // The upsampled samples per bank, double-buffered by sample parity. cur holds this
        // sample's four 4x samples; prev holds the previous sample's, whose last second-stage step
        // and decimation are still pending.
        f8 u[banks][2][4];
        // now holds this sample's step values. before holds the previous sample's, which the
        // second stage's delayed last step must use.
        KivSvfDiodeClipperLanes::Step now[banks], before[banks];
        Keep keep[banks], keepBefore[banks];
        bool updated[banks];

        // The loop makes one pass more than there are samples, and pass n only finishes sample
        // n-1. Example with n = 2: pass 0 starts sample 0; pass 1 starts sample 1 and writes
        // output 0; pass 2 writes output 1 and breaks.
        for (int i = 0; i <= n; ++i)
        {
            const int cur = i & 1, prev = cur ^ 1;
            if (i < n)
                for (std::size_t j = 0; j < banks; ++j)
                {
                    auto& l = local[j];
                    const Input& x = in[i][j];
                    // With AllLanes, keep needs no value. With SomeLanes it follows this sample's
                    // active mask, and keepBefore carries that mask to the delayed step.
                    if constexpr (! std::is_same_v<Keep, hiir::AllLanes>)
                        keep[j] = Keep (x.active);
                    l.up.process_sample_up (u[j][cur][0], u[j][cur][1], lanes::join<avx> (x.a0, x.b0), keep[j]);
                    l.up.process_sample_up (u[j][cur][2], u[j][cur][3], lanes::join<avx> (x.a1, x.b1), keep[j]);
                    // Stage1's coefficients move now, before its first step. Stage2 still holds
                    // the previous sample's coefficients until the copy below.
                    updated[j] = updateFirstStage (l, x, boost, keep[j]);
                    now[j] = l.stage1.template stepValues<avx>();
                    // processSatDiodeReverse works in place: afterwards the slot holds the first
                    // stage's output, which the second stage takes later.
                    l.stage1.template processSatDiodeReverse<avx, fused> (u[j][cur][0], now[j], keep[j]);
                }
            // Finishes the previous sample: stage2's fourth step with that sample's step values
            // and keep, then decimation from 4x to 2x to 1x.
            if (i > 0)
                for (std::size_t j = 0; j < banks; ++j)
                {
                    auto& l = local[j];
                    l.stage2.template processSatDiodeReverse<avx, fused> (u[j][prev][3], before[j], keepBefore[j]);
                    // Both decimators run with the previous sample's keep, because its lanes were
                    // chosen when that sample began.
                    const f8 d0 = l.down4.process_sample (u[j][prev][0], u[j][prev][1], keepBefore[j]);
                    const f8 d1 = l.down4.process_sample (u[j][prev][2], u[j][prev][3], keepBefore[j]);
                    const f8 out = l.down2.process_sample (d0, d1, keepBefore[j]);
                    // Each voice's channel A sits in one of lanes 0-3 of the 8-lane result and its
                    // channel B in the matching lane of 4-7; the two halves are split into
                    // separate outputs here.
                    outA[i - 1][j] = lanes::channelA<avx> (out);
                    outB[i - 1][j] = lanes::channelB<avx> (out);
                }
            // The loop breaks before the copy, because no later sample's steps would need the new
            // coefficients.
            if (i == n)
                break;
            // The copy must follow stage2's delayed step above. Copying earlier would run the
            // previous sample's last step with this sample's coefficients.
            for (std::size_t j = 0; j < banks; ++j)
                if (updated[j])
                    local[j].stage2.copyCoefficients (local[j].stage1, keep[j]);
            // Stage1 takes 4x sample k while stage2 takes k-1, which stage1 finished on the step
            // before, so each bank has two independent chains. Stage2's step on sample 3 waits for
            // the next pass.
            for (int k = 1; k < 4; ++k)
                for (std::size_t j = 0; j < banks; ++j)
                {
                    local[j].stage1.template processSatDiodeReverse<avx, fused> (u[j][cur][k], now[j], keep[j]);
                    local[j].stage2.template processSatDiodeReverse<avx, fused> (u[j][cur][k - 1], now[j], keep[j]);
                }
            for (std::size_t j = 0; j < banks; ++j)
            {
                // Saved for the next pass's delayed step and decimation.
                before[j] = now[j];
                keepBefore[j] = keep[j];
            }
        }

        // The only write-back of the run: the states, with their coefficients, return to the
        // banks.
        for (std::size_t j = 0; j < banks; ++j)
            *s[j] = local[j];
    }

    template <bool avx, bool fused, typename State, typename Input>
    inline void filterSpanUpToThree (State* const s[], const Input (*in)[3], int count, int n, bool boost, bool full,
                                     lanes::f4 (*outA)[3], lanes::f4 (*outB)[3]) noexcept
    {
        // With full set, AllLanes writes every lane without masking; otherwise SomeLanes writes
        // only each input's active lanes. Any count other than 1 or 2 runs three banks.
        if (full)
            switch (count)
            {
                case 1: filterSpan<1, avx, fused, hiir::AllLanes> (s, in, n, boost, outA, outB); break;
                case 2: filterSpan<2, avx, fused, hiir::AllLanes> (s, in, n, boost, outA, outB); break;
                default: filterSpan<3, avx, fused, hiir::AllLanes> (s, in, n, boost, outA, outB); break;
            }
        else
            switch (count)
            {
                case 1: filterSpan<1, avx, fused, lanes::SomeLanes<avx>> (s, in, n, boost, outA, outB); break;
                case 2: filterSpan<2, avx, fused, lanes::SomeLanes<avx>> (s, in, n, boost, outA, outB); break;
                default: filterSpan<3, avx, fused, lanes::SomeLanes<avx>> (s, in, n, boost, outA, outB); break;
            }
    }

#if ! defined(__clang__) // the fuzzing build (clang) runs the 8-lane form in its place
    /* Two banks' filter stages in one 16-lane vector (AVX-512): bank 0's stereo
       lanes in lanes 0-7, bank 1's in 8-15. Each lane performs the operations of
       KivSvfDiodeClipperLanes::processSatDiodeReverse in the same order (every
       lane in use), so it gives the same bits; its coefficients stay in the banks'
       stages, only the integrators and the noise are held here over a run. */
    namespace wide
    {
        // Without an alignment attribute, which template arguments would drop
        // (a vector's natural alignment is its size).
        typedef float f16 __attribute__ ((vector_size (64)));
        // Integer lanes of the same widths, for comparison masks and the noise seeds.
        typedef int32_t i16 __attribute__ ((vector_size (64)));
        typedef float f8 __attribute__ ((vector_size (32)));
        typedef int32_t i8 __attribute__ ((vector_size (32)));
        using lanes::f4, lanes::i4;

// Compiled for AVX-512 themselves, or the compiler builds their comparisons'
// masks lane by lane; forced inline, as spanAvx512 flattens them.
#define KIV_WIDE_TARGET "avx512f,avx512vl,avx512dq,avx512bw,fma"
#define KIV_WIDE inline __attribute__ ((target (KIV_WIDE_TARGET), always_inline))

        // Concatenates two halves, a in the low lanes and b in the high ones. low and high below
        // split them back.
        KIV_WIDE f16 join (f8 a, f8 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
        KIV_WIDE f8 join (f4 a, f4 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7); }
        KIV_WIDE i8 join (i4 a, i4 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7); }
        KIV_WIDE f8 low (f16 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3, 4, 5, 6, 7); }
        KIV_WIDE f8 high (f16 v) noexcept { return __builtin_shufflevector (v, v, 8, 9, 10, 11, 12, 13, 14, 15); }
        KIV_WIDE f4 low (f8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
        KIV_WIDE f4 high (f8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }
        KIV_WIDE i4 low (i8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
        KIV_WIDE i4 high (i8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }

        /* A resampler stage of two banks (HalfBandStageLanes), bank 0's lanes in
           0-7 and bank 1's in 8-15: the same operations in the same order. */
        template <int N>
        struct Resampler
        {
            // For each allpass section: its coefficient, last input and last output, each in 16
            // lanes. Even sections belong to one path and odd sections to the other (see
            // processPair).
            f16 coef[static_cast<std::size_t> (N)], x[static_cast<std::size_t> (N)], y[static_cast<std::size_t> (N)];

            template <typename Bank>
            KIV_WIDE static Resampler of (const Bank& a, const Bank& b) noexcept
            {
                // Bank a goes in the low eight lanes. storeTo writes back only x and y, since coef
                // does not change during a run.
                Resampler r;
                for (std::size_t i = 0; i < static_cast<std::size_t> (N); ++i)
                {
                    r.coef[i] = join (a.coef[i], b.coef[i]);
                    r.x[i] = join (a.x[i], b.x[i]);
                    r.y[i] = join (a.y[i], b.y[i]);
                }
                return r;
            }

            template <typename Bank>
            KIV_WIDE void storeTo (Bank& a, Bank& b) const noexcept
            {
                for (std::size_t i = 0; i < static_cast<std::size_t> (N); ++i)
                {
                    a.x[i] = low (x[i]);
                    b.x[i] = high (x[i]);
                    a.y[i] = low (y[i]);
                    b.y[i] = high (y[i]);
                }
            }

            KIV_WIDE void processPair (f16& a, f16& b) noexcept
            {
                // Sections go in pairs, so N must be even. Section i filters path a and section
                // i+1 path b, and each output feeds the next section of its own path. Each section
                // computes (input - lastOut) * coef + lastIn.
                for (std::size_t i = 0; i < static_cast<std::size_t> (N); i += 2)
                {
                    const f16 t = (a - y[i]) * coef[i] + x[i];
                    const f16 u = (b - y[i + 1]) * coef[i + 1] + x[i + 1];
                    x[i] = a;
                    x[i + 1] = b;
                    y[i] = t;
                    y[i + 1] = u;
                    a = t;
                    b = u;
                }
            }

            KIV_WIDE f16 process_sample (f16 in0, f16 in1) noexcept
            {
                // Decimation: the later input goes down one path and the earlier input down the
                // other, and the result is their mean.
                f16 a = in1, b = in0;
                processPair (a, b);
                return 0.5f * (a + b);
            }

            KIV_WIDE void process_sample_up (f16& out0, f16& out1, f16 in) noexcept
            {
                // Interpolation: one input feeds both paths, and their outputs are the two output
                // samples, in order.
                f16 a = in, b = in;
                processPair (a, b);
                out0 = a;
                out1 = b;
            }
        };

        // HalfBandStageLanes::process_sample, forced inline: an inlined function
        // that returns a wide vector would warn of its ABI here.
        template <typename Stage>
        KIV_WIDE f8 decimate (Stage& stage, f8 in0, f8 in1) noexcept
        {
            // Uses the same path order as Resampler::process_sample, on one bank's 8-lane stage.
            lanes::f8 a = in1, b = in0;
            stage.processPair (a, b);
            return 0.5f * (a + b);
        }

        // a * b + c, rounded once.
        KIV_WIDE f16 fma (f16 a, f16 b, f16 c) noexcept { return _mm512_fmadd_ps (a, b, c); }
        KIV_WIDE f8 fma (f8 a, f8 b, f8 c) noexcept { return _mm256_fmadd_ps (a, b, c); }

        KIV_WIDE bool all (i16 mask) noexcept
        {
            // ptestm sets one mask bit for each lane whose value is nonzero, so 0xffff means every
            // lane is true.
            return __builtin_ia32_ptestmd512 ((__v16si) mask, (__v16si) mask, (__mmask16) -1) == 0xffff;
        }

        // The step values of the stages' coefficients, as V lanes.
        template <typename V>
        struct Step
        {
            V g, twoG, D, inputGain;
        };

        KIV_WIDE Step<f16> join (const KivSvfDiodeClipperLanes::Step& a, const KivSvfDiodeClipperLanes::Step& b) noexcept
        {
            return { join (a.g, b.g), join (a.twoG, b.twoG), join (a.D, b.D), join (a.inputGain, b.inputGain) };
        }

        KIV_WIDE Step<f8> of (const KivSvfDiodeClipperLanes::Step& a) noexcept { return { a.g, a.twoG, a.D, a.inputGain }; }

        KIV_WIDE bool all (i8 mask) noexcept { return lanes::all<true> ((lanes::i8) mask); }

        /* One stage's state in two banks (V = f16: integrators in 16 lanes, noise
           in 8), or in one (V = f8, noise in 4). */
        template <typename V, typename I, typename N, typename NI>
        struct Stage
        {
            // z1 and z2 are the stage's two integrators. seed, noiseState, noiseLow and noiseG
            // drive the noise, with one noise lane per voice that both of its channels share.
            V z1, z2;
            NI seed;
            N noiseState, noiseLow, noiseG;

            // KivSvfDiodeClipperLanes::nextNoise, each lane a voice.
            KIV_WIDE V nextNoise (N resonance) noexcept
            {
                typedef uint32_t NU __attribute__ ((vector_size (sizeof (NI))));
                // Multiplies the seed by 16807 with 32-bit wraparound, done in unsigned
                // arithmetic. The signed result times 2.3283064e-10 falls in [-0.5, 0.5).
                seed = (NI) ((NU) seed * 16807u);
                const N n = __builtin_convertvector (seed, N) * 2.3283064e-10f;
                // The noise grows with resonance: it is scaled by 1 at resonance 0 and by 6 at
                // resonance 1.
                const N a = (5.0f * resonance + 1.0f) * n;
                const N v = (a - noiseState) * noiseG;
                const N lp = noiseState + v;
                // noiseState advances as a one-pole filter whose output is lp. The noise used is a
                // plus n minus that output, scaled by 0.00015.
                noiseState = lp + v;
                noiseLow = lp;
                const N noise = 0.00015f * (a + n - lp);
                // Each voice's noise lane is repeated for its A and B channels. Noise lanes 0-3 go
                // to bank 0's lanes 0-3 and 4-7, and noise lanes 4-7 to bank 1's lanes 8-11 and
                // 12-15.
                if constexpr (sizeof (V) == sizeof (f16))
                    return __builtin_shufflevector (noise, noise, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7);
                else
                    return __builtin_shufflevector (noise, noise, 0, 1, 2, 3, 0, 1, 2, 3);
            }

            // KivSvfDiodeClipperLanes::processSatDiodeReverse (its channels(), fused), every lane kept.
            KIV_WIDE V process (V io, const Step<V>& step, N resonance) noexcept
            {
                const V noise = nextNoise (resonance);
                const V in = io * step.inputGain;
                const V g8 = step.g, twoG = step.twoG, D = step.D;
                const V s = z1;
                // numerator is z1 - g*z2 + g*in, built from two fused steps in this order so that
                // it rounds as the fused 8-lane form does.
                const V numerator = fma (g8, in, fma (-g8, z2, z1));
                // c is twice the noise minus the state; next below works out to c + top/bottom.
                const V c = 2.0f * noise - s;
                const V zeros = V {};
                const I positive = zeros < s;
                // Positive states are scaled by 2.002 and the others by 2.0.
                const V twoD = positive ? 2.002f * s : 2.0f * s;
                const V x = twoD * twoD;
                const V x2 = x * x;
                // p and q are polynomials in x, the square of twoD: p = x^3 + 378x^2 + 17325x +
                // 135135 and q = 28x^3 + 3150x^2 + 62370x + 135135.
                const V p = fma (x2, 378.0f + x, fma (V {} + 17325.0f, x, V {} + 135135.0f)); // over d
                const V q = fma (x2, fma (V {} + 28.0f, x, V {} + 3150.0f), fma (V {} + 62370.0f, x, V {} + 135135.0f));
                const V twoGs = twoG * s;
                // The common case keeps a single division, at the end: top over bottom, with no
                // separate division by q.
                V top = (twoD * numerator) * p;
                V bottom = fma (twoD * (0.5f * D), p, twoGs * q);

                const I zero = s == zeros;
                // common means s is nonzero and x is below 20, that is |twoD| under about 4.47.
                // Example: s = 3 gives twoD = 6.006 and x ≈ 36.07, so it takes the clamped path.
                const I common = (x < 20.0f) & ~zero;
                if (! all (common)) // a zero integrator, or a state far beyond full scale
                {
                    const V one = V {} + 1.0f;
                    // th is 0.5 * twoD * p / q, clamped to [-1, 1]. A zero state would make bottom
                    // 0 in the common form (twoD and twoGs both vanish), so it takes 2 * numerator
                    // over D + twoG instead.
                    V th = (0.5f * twoD) * p / q;
                    th = th < -one ? -one : (one < th ? one : th);
                    top = common ? top : (zero ? 2.0f * numerator : 2.0f * (th * numerator));
                    bottom = common ? bottom : (zero ? D + twoG : fma (th, D, twoGs));
                }

                // next is c + top/bottom, written as one fused step over bottom. twoBp is the sum
                // of the new and old first integrator.
                const V next = fma (c, bottom, top) / bottom;
                const V twoBp = next + s;
                const V out = fma (0.5f * g8, twoBp, z2);
                z1 = next;
                // z2 advances by g * twoBp, and the output is z2 advanced by half that amount.
                z2 = fma (g8, twoBp, z2);
                return out;
            }
        };

        using Pair = Stage<f16, i16, f8, i8>;
        using Single = Stage<f8, i8, f4, i4>;

        // noiseG is copied in but never stored back, because process does not write it.
        KIV_WIDE Pair pairOf (const KivSvfDiodeClipperLanes& a, const KivSvfDiodeClipperLanes& b) noexcept
        {
            return { join (a.z1, b.z1), join (a.z2, b.z2), join (a.noiseSeed, b.noiseSeed),
                     join (a.noiseState, b.noiseState), join (a.noiseLow, b.noiseLow), join (a.noiseG, b.noiseG) };
        }

        KIV_WIDE void store (const Pair& w, KivSvfDiodeClipperLanes& a, KivSvfDiodeClipperLanes& b) noexcept
        {
            a.z1 = low (w.z1);
            b.z1 = high (w.z1);
            a.z2 = low (w.z2);
            b.z2 = high (w.z2);
            a.noiseSeed = low (w.seed);
            b.noiseSeed = high (w.seed);
            a.noiseState = low (w.noiseState);
            b.noiseState = high (w.noiseState);
            a.noiseLow = low (w.noiseLow);
            b.noiseLow = high (w.noiseLow);
        }

        KIV_WIDE Single singleOf (const KivSvfDiodeClipperLanes& a) noexcept
        {
            return { a.z1, a.z2, a.noiseSeed, a.noiseState, a.noiseLow, a.noiseG };
        }

        KIV_WIDE void store (const Single& w, KivSvfDiodeClipperLanes& a) noexcept
        {
            a.z1 = w.z1;
            a.z2 = w.z2;
            a.noiseSeed = w.seed;
            a.noiseState = w.noiseState;
            a.noiseLow = w.noiseLow;
        }
    }

    /* filterSpan with every lane in use, banks 0 and 1 side by side in the 16-lane
       stages (bank 2, where there is one, as filterSpan runs it): the same steps
       in the same order for every state. */
    template <int count, typename State, typename Input>
    KIV_WIDE void filterSpanWide (State* const s[], const Input (*in)[3], int n, bool boost, lanes::f4 (*outA)[3],
                                  lanes::f4 (*outB)[3]) noexcept
    {
        // Bank 2, where there is one, runs alone in an 8-lane Single stage, using its own bank's
        // 8-lane resamplers.
        static_assert (count == 2 || count == 3);
        using lanes::f8;
        using wide::f16;
        constexpr auto banks = static_cast<std::size_t> (count);
        auto local = localCopies (s, std::make_index_sequence<banks>());
        auto& a = local[0];
        auto& b = local[1];
        // With two banks, c refers to bank 1; whatever is derived from it is used only where count
        // == 3.
        auto& c = local[banks - 1]; // bank 2 where there is one
        // During the run, the 16-lane copies of the integrators, noise and resampler state are the
        // live ones. local's own fields for these are stale until the stores after the loop, while
        // the coefficients stay in local's stages.
        wide::Pair first = wide::pairOf (a.stage1, b.stage1), second = wide::pairOf (a.stage2, b.stage2);
        wide::Single third1 = wide::singleOf (c.stage1), third2 = wide::singleOf (c.stage2);
        auto up = wide::Resampler<4>::of (a.up, b.up);
        auto down4 = wide::Resampler<8>::of (a.down4, b.down4);
        auto down2 = wide::Resampler<4>::of (a.down2, b.down2);
        // Every lane is written, because processSpan picks this form only for full runs.
        const hiir::AllLanes keep;
        f16 u[2][4]; // banks 0 and 1
        f8 v[2][4]; // bank 2
        KivSvfDiodeClipperLanes::Step now[banks], before[banks];
        wide::Step<f16> pairNow {}, pairBefore {};
        bool updated[banks];

        for (int i = 0; i <= n; ++i)
        {
            const int cur = i & 1, prev = cur ^ 1;
            f8 firstRes {};
            if (i < n)
            {
                const Input &x0 = in[i][0], &x1 = in[i][1];
                // Both banks upsample together: bank 0's A and B lanes in 0-7, bank 1's in 8-15.
                up.process_sample_up (u[cur][0], u[cur][1], wide::join (wide::join (x0.a0, x0.b0), wide::join (x1.a0, x1.b0)));
                up.process_sample_up (u[cur][2], u[cur][3], wide::join (wide::join (x0.a1, x0.b1), wide::join (x1.a1, x1.b1)));
                for (std::size_t j = 0; j < banks; ++j)
                {
                    auto& l = local[j];
                    const Input& x = in[i][j];
                    if (j == 2)
                    {
                        l.up.process_sample_up (v[cur][0], v[cur][1], lanes::join<true> (x.a0, x.b0), keep);
                        l.up.process_sample_up (v[cur][2], v[cur][3], lanes::join<true> (x.a1, x.b1), keep);
                    }
                    // Coefficients and step values come from each bank's own stages, as in
                    // filterSpan; only the integrators and the noise run wide.
                    updated[j] = updateFirstStage (l, x, boost, keep);
                    now[j] = l.stage1.template stepValues<true>();
                }
                if constexpr (count == 3)
                {
                    v[cur][0] = third1.process (v[cur][0], wide::of (now[2]), c.stage1.resonance);
                }
                pairNow = wide::join (now[0], now[1]);
                // The noise depends on each stage's resonance, read from the banks' coefficients
                // for this sample.
                firstRes = wide::join (a.stage1.resonance, b.stage1.resonance);
                u[cur][0] = first.process (u[cur][0], pairNow, firstRes);
            }
            if (i > 0)
            {
                // Stage2 still holds the previous sample's coefficients here, so both its
                // resonance and pairBefore belong to that sample.
                u[prev][3] = second.process (u[prev][3], pairBefore, wide::join (a.stage2.resonance, b.stage2.resonance));
                if constexpr (count == 3)
                    v[prev][3] = third2.process (v[prev][3], wide::of (before[2]), c.stage2.resonance);
                const f16 d0 = down4.process_sample (u[prev][0], u[prev][1]);
                const f16 d1 = down4.process_sample (u[prev][2], u[prev][3]);
                const f16 out = down2.process_sample (d0, d1);
                // Lanes 0-3 are bank 0's channel A and 4-7 its channel B; lanes 8-11 are bank 1's
                // A and 12-15 its B.
                outA[i - 1][0] = __builtin_shufflevector (out, out, 0, 1, 2, 3);
                outB[i - 1][0] = __builtin_shufflevector (out, out, 4, 5, 6, 7);
                outA[i - 1][1] = __builtin_shufflevector (out, out, 8, 9, 10, 11);
                outB[i - 1][1] = __builtin_shufflevector (out, out, 12, 13, 14, 15);
                if constexpr (count == 3)
                {
                    // Bank 2 decimates in its own 8-lane stages through decimate, since those
                    // stages are not packed.
                    const f8 e0 = wide::decimate (c.down4, v[prev][0], v[prev][1]);
                    const f8 e1 = wide::decimate (c.down4, v[prev][2], v[prev][3]);
                    const f8 last = wide::decimate (c.down2, e0, e1);
                    outA[i - 1][2] = lanes::channelA<true> (last);
                    outB[i - 1][2] = lanes::channelB<true> (last);
                }
            }
            if (i == n)
                break;
            for (std::size_t j = 0; j < banks; ++j)
                if (updated[j])
                    local[j].stage2.copyCoefficients (local[j].stage1, keep);
            // Read after the copy, so the second stage's steps below use this sample's resonance.
            const f8 secondRes = wide::join (a.stage2.resonance, b.stage2.resonance);
            for (int k = 1; k < 4; ++k)
            {
                u[cur][k] = first.process (u[cur][k], pairNow, firstRes);
                u[cur][k - 1] = second.process (u[cur][k - 1], pairNow, secondRes);
                if constexpr (count == 3)
                {
                    v[cur][k] = third1.process (v[cur][k], wide::of (now[2]), c.stage1.resonance);
                    v[cur][k - 1] = third2.process (v[cur][k - 1], wide::of (now[2]), c.stage2.resonance);
                }
            }
            for (std::size_t j = 0; j < banks; ++j)
                before[j] = now[j];
            pairBefore = pairNow;
        }

        // Only the state written during the run goes back; the banks' own coefficients were
        // updated in place.
        up.storeTo (a.up, b.up);
        down4.storeTo (a.down4, b.down4);
        down2.storeTo (a.down2, b.down2);
        wide::store (first, a.stage1, b.stage1);
        wide::store (second, a.stage2, b.stage2);
        if constexpr (count == 3)
        {
            wide::store (third1, c.stage1);
            wide::store (third2, c.stage2);
        }
        for (std::size_t j = 0; j < banks; ++j)
            *s[j] = local[j];
    }

#endif

    // One body for both instruction sets, both write policies and any number of
    // banks, so that they cannot drift apart. The banks' steps alternate, so
    // that their dependency chains are in flight together.
    template <int count, bool avx, bool fused, typename State, typename Input, typename Keep>
    inline void filterBanks (State* const s[], const Input* const in[], bool boost, const Keep keep[],
                             lanes::f4 outA[], lanes::f4 outB[]) noexcept
    {
        using lanes::f8;
        // Four 4x samples per bank. Processing is in place, so each slot ends up holding the
        // second stage's output.
        f8 u[static_cast<std::size_t> (count)][4];
        for (int j = 0; j < count; ++j)
        {
            s[j]->up.process_sample_up (u[j][0], u[j][1], lanes::join<avx> (in[j]->a0, in[j]->b0), keep[j]);
            s[j]->up.process_sample_up (u[j][2], u[j][3], lanes::join<avx> (in[j]->a1, in[j]->b1), keep[j]);
            // Every bank's coefficients are settled before any filter step, so both stages use
            // this sample's values.
            updateCoefficients (*s[j], *in[j], boost, keep[j]);
        }

        // Both stages hold the same coefficients: one set of step values serves
        // all eight steps (in the lanes that are kept; the others' results are dropped).
        KivSvfDiodeClipperLanes::Step step[static_cast<size_t> (count)];
        for (int j = 0; j < count; ++j)
            step[j] = s[j]->stage1.template stepValues<avx>();

        // Stage 2 trails stage 1 by one sample so their dependency chains overlap.
        for (int j = 0; j < count; ++j)
            s[j]->stage1.template processSatDiodeReverse<avx, fused> (u[j][0], step[j], keep[j]);
        // Stage2 takes sample i-1, which stage1 finished in the previous round, so the two calls
        // do not depend on each other.
        for (int i = 1; i < 4; ++i)
            for (int j = 0; j < count; ++j)
            {
                s[j]->stage1.template processSatDiodeReverse<avx, fused> (u[j][i], step[j], keep[j]);
                s[j]->stage2.template processSatDiodeReverse<avx, fused> (u[j][i - 1], step[j], keep[j]);
            }

        for (int j = 0; j < count; ++j)
        {
            // The last 4x sample's second step, then decimation from 4x to 2x to 1x, all with the
            // bank's keep.
            s[j]->stage2.template processSatDiodeReverse<avx, fused> (u[j][3], step[j], keep[j]);
            const f8 d0 = s[j]->down4.process_sample (u[j][0], u[j][1], keep[j]);
            const f8 d1 = s[j]->down4.process_sample (u[j][2], u[j][3], keep[j]);
            const f8 out = s[j]->down2.process_sample (d0, d1, keep[j]);
            outA[j] = lanes::channelA<avx> (out);
            outB[j] = lanes::channelB<avx> (out);
        }
    }

    // Fully active banks write plainly; in the others inactive lanes are
    // computed too, but none of their state is written.
    template <int count, bool avx, bool fused, typename State, typename Input>
    inline void filterLanes (State* const s[], const Input* const in[], bool boost, bool allActive,
                             lanes::f4 outA[], lanes::f4 outB[]) noexcept
    {
        // Every lane is active here, so neither the state writes nor the results need masking.
        if (allActive)
        {
            const hiir::AllLanes keep[static_cast<std::size_t> (count)] {};
            filterBanks<count, avx, fused> (s, in, boost, keep, outA, outB);
            return;
        }

        // SomeLanes built from active limits the state writes to active lanes. Inactive lanes'
        // outputs are computed anyway and replaced by 0 below.
        lanes::SomeLanes<avx> keep[static_cast<std::size_t> (count)];
        for (int j = 0; j < count; ++j)
            keep[j] = lanes::SomeLanes<avx> (in[j]->active);
        filterBanks<count, avx, fused> (s, in, boost, keep, outA, outB);
        for (int j = 0; j < count; ++j)
        {
            outA[j] = lanes::select (in[j]->active, outA[j], lanes::splat (0.0f));
            outB[j] = lanes::select (in[j]->active, outB[j], lanes::splat (0.0f));
        }
    }

    // Up to three banks, the fully active ones interleaved with each other and
    // the rest with each other.
    template <bool avx, bool fused, typename State, typename Input>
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
                case 1: filterLanes<1, avx, fused> (s, in, boost, full, outA, outB); break;
                case 2: filterLanes<2, avx, fused> (s, in, boost, full, outA, outB); break;
                default: filterLanes<3, avx, fused> (s, in, boost, full, outA, outB); break;
            }
            return;
        }

        // A mixed set takes two passes, fully active banks first and partial ones second. Each
        // group is compacted into sub and run as one kernel of its size, and index maps the
        // results back. Example: count 3 with only bank 1 full runs bank 1 alone, then banks 0 and
        // 2 together.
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
                case 1: filterLanes<1, avx, fused> (sub, subIn, boost, full, a, b); break;
                case 2: filterLanes<2, avx, fused> (sub, subIn, boost, full, a, b); break;
                default: filterLanes<3, avx, fused> (sub, subIn, boost, full, a, b); break;
            }
            for (int j = 0; j < n; ++j)
            {
                outA[index[j]] = a[j];
                outB[index[j]] = b[j];
            }
        }
    }
}

// Every lane starts from a default FilterHandler, which is loaded into the bank and also copied
// into parked. So each lane's parked slot holds a value from the start.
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

// Asking for AVX also resets fused to FilterHandler's default, so a useFma call must come after
// it. Returns whether AVX is on.
bool FilterBank::useAvx (bool wanted) noexcept
{
    avx = wanted && processorHasAvx();
    fused = avx && FilterHandler::fusesByDefault();
    return avx;
}

// FMA needs AVX as well: with avx off, fused stays off whatever is wanted.
bool FilterBank::useFma (bool wanted) noexcept
{
    fused = wanted && avx && processorHasFma();
    return fused;
}

// The stages run at four times the host rate, matching the 4x oversampling. Everything starts
// over: integrators, resampler buffers, the known mask (so coefficients are recomputed), pending
// late and lone samples, parking and idle counts.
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
    lone.lane = -1; // its states start over with the bank's
    lone.pending = false;
    parkedLanes = idleLanes = 0;
    std::fill (std::begin (idleRun), std::end (idleRun), 0);
}

// leaveLone first returns any lone lane's state to the bank, so no packed state is left standing
// over the lane being overwritten. The lane then counts as neither parked nor idle.
void FilterBank::loadLane (int lane, const FilterHandler& f) noexcept
{
    leaveLone();
    parkedLanes &= ~(1 << lane);
    idleLanes &= ~(1 << lane);
    idleRun[lane] = 0;
    restoreLane (lane, f);
}

// A voice's channel A lives in lane and its channel B in lane + 4 of each resampler. Setting
// known[lane] to 0 forces new coefficients the next time the lane is active.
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

// A lane's state is in one of three places, checked in this order: its parked copy, the lone pack
// (stage1 in pack lane 0, stage2 in lane 1, channels 0 and 1 for A and B), or the bank's own
// lanes.
void FilterBank::storeLane (int lane, FilterHandler& f) const noexcept
{
    if (((parkedLanes >> lane) & 1) != 0)
    {
        f = *parked[lane];
        return;
    }
    if (lane == lone.lane)
    {
        const auto& p = lone;
        p.stages.storeLane (0, f.stage1);
        p.stages.storeLane (1, f.stage2);
        p.up.storeChannel (0, f.upLeft);
        p.up.storeChannel (1, f.upRight);
        p.down4.storeChannel (0, f.oversampler.down4Left);
        p.down4.storeChannel (1, f.oversampler.down4Right);
        p.down2.storeChannel (0, f.oversampler.down2Left);
        p.down2.storeChannel (1, f.oversampler.down2Right);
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
    // Each bank runs on its own as a one-bank filterLanes call, with SomeLanes wherever any of its
    // lanes is inactive.
    for (int j = 0; j < count; ++j)
        filterLanes<1, false, false> (s + j, in + j, boost, lanes::all (in[j]->active), outA + j, outB + j);
}

// The same operations in the same order give the scalar code's bits: runAvx's
// multiply-adds unfused, runFma's fused, and none contracted beside them.
__attribute__ ((target ("avx"), flatten)) void FilterBank::runAvx (State* const s[], const Input* const in[], int count, bool boost,
                                                                   f4 outA[], f4 outB[]) noexcept
{
    filterUpToThree<true, false> (s, in, count, boost, outA, outB);
}

KIV_FMA_KERNEL void FilterBank::runFma (State* const s[], const Input* const in[], int count, bool boost, f4 outA[], f4 outB[]) noexcept
{
    filterUpToThree<true, true> (s, in, count, boost, outA, outB);
}

__attribute__ ((flatten)) void FilterBank::span (State* const s[], const RunInputs& in, int count, int n, bool boost,
                                                 bool full, RunOutputs& outA, RunOutputs& outB) noexcept
{
    // Without AVX the banks go one by one (interleaving them would only spill),
    // each in its own column.
    for (int j = 0; j < count; ++j)
    {
        // column holds bank j's inputs in slot 0 of each row, the layout filterSpanUpToThree
        // reads, so that one bank runs as a run with a count of 1.
        Input column[spanRun][3];
        f4 a[spanRun][3], b[spanRun][3];
        for (int i = 0; i < n; ++i)
            column[i][0] = in[i][j];
        filterSpanUpToThree<false, false> (s + j, column, 1, n, boost, full, a, b);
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
    filterSpanUpToThree<true, false> (s, in, count, n, boost, full, outA, outB);
}

KIV_FMA_KERNEL void FilterBank::spanFma (State* const s[], const RunInputs& in, int count, int n, bool boost, bool full, RunOutputs& outA,
                              RunOutputs& outB) noexcept
{
    filterSpanUpToThree<true, true> (s, in, count, n, boost, full, outA, outB);
}

// Where the clock drops under 512-bit work, the 512-bit division also takes
// twice the 256-bit one's time: there the 16-lane form gains little or loses,
// and slows the host's other work on that core.
bool FilterBank::avx512ByDefault() noexcept
{
    // Both checks must hold; processSpan also uses the 16-lane form only with the fused kernels.
    return processorKeepsClockUnderAvx512() && processorHasFma();
}

// Set once at static initialisation; useAvx512 can change it later for every bank.
std::atomic<bool> FilterBank::wide { avx512ByDefault() };

bool FilterBank::useAvx512 (bool wanted) noexcept
{
    // A relaxed store is enough here: the flag only picks the kernel each time processSpan starts
    // a run.
    const bool on = wanted && processorHasAvx512();
    wide.store (on, std::memory_order_relaxed);
    return on;
}

#if defined(__clang__)
void FilterBank::spanAvx512 (State* const s[], const RunInputs& in, int count, int n, bool boost, RunOutputs& outA,
                             RunOutputs& outB) noexcept
{
    // In clang builds the 8-lane unfused AVX span stands in, with every lane kept.
    spanAvx (s, in, count, n, boost, true, outA, outB);
}
#else
// No contraction into fused multiply-adds beyond those written as such: the
// fused 8-lane form's bits need every other product rounded.
__attribute__ ((target (KIV_WIDE_TARGET), optimize ("fp-contract=off"), flatten)) void
    FilterBank::spanAvx512 (State* const s[], const RunInputs& in, int count, int n, bool boost, RunOutputs& outA,
                            RunOutputs& outB) noexcept
{
    // processSpan passes two or three banks; any count other than 2 runs the three-bank form.
    if (count == 2)
        filterSpanWide<2> (s, in, n, boost, outA, outB);
    else
        filterSpanWide<3> (s, in, n, boost, outA, outB);
}
#endif

/* One call of processLate: the body of filterSpan's loop for one bank, the
   states in place. in == nullptr: only the held sample's last step. */
template <bool avx, bool fused>
inline void FilterBank::lateStep (State& s, Late& late, const Input* given, i4 parked, bool boost, f4& outA,
                                  f4& outB) noexcept
{
    using lanes::f8;
    // Runs the held sample's last second-stage step with the step values and keep stored when that
    // sample began, then decimates. Outputs are zeroed outside late.active, which the caller sets
    // to the held sample's input mask.
    const auto finishHeld = [&]
    {
        const auto run = [&] (const auto& keep)
        {
            s.stage2.template processSatDiodeReverse<avx, fused> (late.u[3], late.step, keep);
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
    // A flush: there is no new sample, only the held sample's output.
    if (given == nullptr)
    {
        finishHeld();
        return;
    }

    // As park() fills its spare: parked lanes run on silence with settled controls.
    const f4 zero = lanes::splat (0.0f), half = lanes::splat (0.5f);
    // Parked lanes' audio becomes 0 and their controls become 0.5, and they count as active,
    // matching the spare that park() builds.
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
        // Stage1's coefficients move before its first step; stage2 keeps the held sample's
        // coefficients until after finishHeld.
        const bool updated = updateFirstStage (s, *in, boost, keep);
        const auto now = s.stage1.template stepValues<avx>();
        s.stage1.template processSatDiodeReverse<avx, fused> (u[0], now, keep);
        // The held sample finishes between this sample's first and second stage-1 steps, as in
        // filterSpan, and that writes outA and outB.
        if (late.pending)
            finishHeld();
        if (updated)
            s.stage2.copyCoefficients (s.stage1, keep);
        for (int k = 1; k < 4; ++k)
        {
            s.stage1.template processSatDiodeReverse<avx, fused> (u[k], now, keep);
            s.stage2.template processSatDiodeReverse<avx, fused> (u[k - 1], now, keep);
        }
        // Kept for finishHeld on the next call: the 4x samples (slot 3 still waits for stage2) and
        // this sample's step values.
        for (int k = 0; k < 4; ++k)
            late.u[k] = u[k];
        late.step = now;
    };
    const bool full = lanes::all (in->active);
    if (full)
        body (hiir::AllLanes {});
    else
        body (lanes::SomeLanes<avx> (in->active));
    // Records how this sample was processed, so that its delayed last step uses the same keep.
    late.full = full;
    late.keep = in->active;
    late.pending = true;
}

// The plain, AVX and FMA instances of lateStep, chosen by the bank's fused and avx flags.
__attribute__ ((flatten)) void FilterBank::lateStepPlain (State& s, Late& late, const Input* in, i4 parked, bool boost,
                                                          f4& outA, f4& outB) noexcept
{
    lateStep<false, false> (s, late, in, parked, boost, outA, outB);
}

__attribute__ ((target ("avx"), flatten)) void FilterBank::lateStepAvx (State& s, Late& late, const Input* in, i4 parked,
                                                                        bool boost, f4& outA, f4& outB) noexcept
{
    lateStep<true, false> (s, late, in, parked, boost, outA, outB);
}

KIV_FMA_KERNEL void FilterBank::lateStepFma (State& s, Late& late, const Input* in, i4 parked, bool boost, f4& outA, f4& outB) noexcept
{
    lateStep<true, true> (s, late, in, parked, boost, outA, outB);
}

// Returns whether outA and outB were written: by a finished lone lane, by a flushed held sample,
// or by the held sample completed inside lateStep.
bool FilterBank::processLateParking (const Input& in, bool boost, f4& outA, f4& outB) noexcept
{
    bool gave = false;
    if (lone.lane >= 0)
    {
        gave = finishLone (outA, outB);
        leaveLone();
    }
    if (late.pending && parkTouchesState (in)) // parking must see the held sample finished
        gave = finishLate (outA, outB);
    Input spare;
    const Input& effective = park (in, spare);
    // Read after the possible flush: once finishLate has run, lateStep has nothing held to finish.
    const bool held = late.pending;
    // The parked mask passed is empty, because park() has already replaced the parked lanes'
    // inputs where that was needed.
    if (fused)
        lateStepFma (state, late, &effective, lanes::splat (0), boost, outA, outB);
    else if (avx)
        lateStepAvx (state, late, &effective, lanes::splat (0), boost, outA, outB);
    else
        lateStepPlain (state, late, &effective, lanes::splat (0), boost, outA, outB);
    // Set after lateStep, whose finishHeld still reads the previous sample's mask. Later outputs
    // are masked with the input's own active lanes, not the effective ones.
    late.active = in.active;
    return gave || held;
}

// A lone lane takes precedence, and its held sample is flushed instead. Returns false when nothing
// is held.
bool FilterBank::finishLate (f4& outA, f4& outB) noexcept
{
    if (lone.lane >= 0)
        return finishLone (outA, outB);
    if (! late.pending)
        return false;
    if (fused)
        lateStepFma (state, late, nullptr, lanes::splat (0), false, outA, outB);
    else if (avx)
        lateStepAvx (state, late, nullptr, lanes::splat (0), false, outA, outB);
    else
        lateStepPlain (state, late, nullptr, lanes::splat (0), false, outA, outB);
    return true;
}

// Mirrors park() without changing anything. It is true if an active lane is parked (park would
// restore it), or if an idle, unparked lane would reach parkAfter on this sample (park would store
// it). Example: with parkAfter 3 and lane 2 idle at idleRun 2, 2 + 1 >= 3 gives true.
bool FilterBank::parkTouchesState (const Input& in) const noexcept
{
    const int act = lanes::bits (in.active);
    if ((act & parkedLanes) != 0)
        return true;
    // 15 covers the four lanes; each pass clears the lowest set bit.
    for (int idle = 15 & ~act & ~parkedLanes; idle != 0; idle &= idle - 1)
        if (idleRun[std::countr_zero ((unsigned) idle)] + 1 >= parkAfter)
            return true;
    return false;
}

void FilterBank::processSpan (FilterBank* const banks[], const Input* const inputs[], int count, int n, int stride,
                              bool boost, f4* const outA[], f4* const outB[]) noexcept
{
    // The span kernels work only on the bank's own lanes, so any lone lane goes back to the bank
    // first. leaveLone clears its pending flag without producing that sample's output.
    for (int j = 0; j < count; ++j)
        banks[j]->leaveLone();
    Input in[spanRun][3];
    f4 a[spanRun][3], b[spanRun][3];
    for (int first = 0; first < count; first += 3)
    {
        // Banks go in groups of up to three, the most the kernels interleave.
        const int m = count - first < 3 ? count - first : 3;
        State* s[3] {};
        for (int j = 0; j < m; ++j)
            s[j] = &banks[first + j]->state;

        // Runs end where parking would touch a state that the run holds.
        for (int start = 0; start < n;)
        {
            // A run grows one sample at a time, up to spanRun samples. Its first sample is always
            // taken, so parking that touches state happens there, inside park(), before the kernel
            // copies the states.
            int len = 0;
            bool full = true;
            for (; len < spanRun && start + len < n; ++len)
            {
                const int at = (start + len) * stride;
                // Every lane in use and none parked or idle: parking has nothing to do.
                const auto allInUse = [] (const FilterBank& bank, const Input& x)
                { return (bank.idleLanes | bank.parkedLanes) == 0 && lanes::all (x.active); };
                bool touches = false;
                // Checked only from the second sample on. park() for later samples runs now,
                // before the kernel has processed the earlier ones, so it must not store or
                // restore a state.
                for (int j = 0; j < m && len > 0; ++j)
                {
                    const Input& x = inputs[first + j][at];
                    touches = touches || (! allInUse (*banks[first + j], x) && banks[first + j]->parkTouchesState (x));
                }
                if (touches)
                    break;
                for (int j = 0; j < m; ++j)
                {
                    const Input& x = inputs[first + j][at];
                    // A bank with every lane active and none idle or parked skips park(), and its
                    // input goes in unchanged.
                    if (allInUse (*banks[first + j], x))
                    {
                        in[len][j] = x;
                        continue;
                    }
                    Input spare;
                    in[len][j] = banks[first + j]->park (x, spare);
                    // full records whether every effective input is fully active, which allows the
                    // AllLanes kernels and the AVX-512 form.
                    full = full && lanes::all (in[len][j].active);
                }
            }

            // The group's first bank's flags choose the kernel for all its banks. AVX-512 needs
            // the fused kernels, a full run, at least two banks and the wide flag.
            if (banks[first]->fused && full && m >= 2 && wide.load (std::memory_order_relaxed))
                spanAvx512 (s, in, m, len, boost, a, b);
            else if (banks[first]->fused)
                spanFma (s, in, m, len, boost, full, a, b);
            else if (banks[first]->avx)
                spanAvx (s, in, m, len, boost, full, a, b);
            else
                span (s, in, m, len, boost, full, a, b);

            // Lanes not in use put out silence, parked ones included.
            for (int i = 0; i < len; ++i)
                for (int j = 0; j < m; ++j)
                {
                    // Outputs are masked with the inputs' own active lanes, so parked lanes that
                    // ran on the spare input give silence.
                    const int at = (start + i) * stride;
                    const i4 active = inputs[first + j][at].active;
                    outA[first + j][at] = lanes::select (active, a[i][j], lanes::splat (0.0f));
                    outB[first + j][at] = lanes::select (active, b[i][j], lanes::splat (0.0f));
                }
            start += len;
        }
    }
}

// Advances the parking bookkeeping by one sample and returns the input to filter: either in
// itself, or spare with the parked lanes replaced.
const FilterBank::Input& FilterBank::park (const Input& in, Input& spare) noexcept
{
    const int act = lanes::bits (in.active);
    // Lanes that are active again get their state back from their parked copies before this sample
    // is filtered.
    for (int back = act & parkedLanes; back != 0; back &= back - 1)
    {
        const int lane = std::countr_zero ((unsigned) back);
        restoreLane (lane, *parked[lane]);
    }
    parkedLanes &= ~act;

    // Only lanes out of use count towards parking.
    for (int again = idleLanes & act; again != 0; again &= again - 1)
        idleRun[std::countr_zero ((unsigned) again)] = 0;
    // Idle lanes are those neither active nor parked. A lane that has just gone quiet starts from
    // an idleRun of 0, which was reset when it was last active, loaded or parked.
    idleLanes = 15 & ~act & ~parkedLanes;
    for (int idle = idleLanes; idle != 0; idle &= idle - 1)
    {
        const int lane = std::countr_zero ((unsigned) idle);
        // On reaching parkAfter, storeLane saves the lane's state into parked[lane], and the lane
        // stops counting as idle.
        if (++idleRun[lane] >= parkAfter)
        {
            storeLane (lane, *parked[lane]);
            parkedLanes |= 1 << lane;
            idleLanes &= ~(1 << lane);
            idleRun[lane] = 0;
        }
    }

    // While some lane is idle but not yet parked, the bank must run SomeLanes anyway, so the input
    // goes through unchanged. Example: lanes 0 and 1 active and lanes 2 and 3 parked give 3 | 12 =
    // 15, so the spare is used.
    if (parkedLanes == 0 || (act | parkedLanes) != 15)
        return in;

    // Parked lanes run on silence with settled controls: their state stays small
    // and finite, and their results are dropped.
    const i4 p = (lanes::splat ((int32_t) parkedLanes) & i4 { 1, 2, 4, 8 }) != 0;
    const f4 zero = lanes::splat (0.0f), half = lanes::splat (0.5f);
    // Marking every lane active lets the whole bank run with AllLanes. The parked lanes' state
    // that changes here is replaced by their parked copy when they are restored.
    spare = { lanes::select (p, zero, in.a0), lanes::select (p, zero, in.a1), lanes::select (p, zero, in.b0),
              lanes::select (p, zero, in.b1), lanes::select (p, half, in.cutoff), lanes::select (p, half, in.resonance),
              lanes::select (p, half, in.rawResonance), lanes::splat (-1) };
    return spare;
}

void FilterBank::process (f4 a0, f4 a1, f4 b0, f4 b1, f4 cutoff, f4 resonance, f4 rawResonance, bool boost,
                          i4 active, f4& outA, f4& outB) noexcept
{
    // A one-bank call of processBanks.
    FilterBank* const self[] { this };
    const Input in { a0, a1, b0, b1, cutoff, resonance, rawResonance, active };
    processBanks (self, &in, 1, boost, &outA, &outB);
}

void FilterBank::processBanks (FilterBank* const banks[], const Input inputs[], int count, bool boost, f4 outA[], f4 outB[]) noexcept
{
    for (int j = 0; j < count; ++j)
        banks[j]->leaveLone();
    for (int first = 0; first < count; first += 3)
    {
        const int n = count - first < 3 ? count - first : 3;
        State* s[3] {};
        Input spare[3];
        const Input* in[3] {};
        for (int j = 0; j < n; ++j)
        {
            s[j] = &banks[first + j]->state;
            // park() may return a reference to spare[j], which stays alive until the kernel below
            // has run.
            in[j] = &banks[first + j]->park (inputs[first + j], spare[j]);
        }
        // The group's first bank's flags choose the kernel for all the banks in the group.
        if (banks[first]->fused)
            runFma (s, in, n, boost, outA + first, outB + first);
        else if (banks[first]->avx)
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

std::atomic<bool> FilterBank::lonePacking { true };

// A relaxed store is enough: processLone reads the flag once per sample to decide whether a single
// active lane is packed.
bool FilterBank::packLoneLane (bool wanted) noexcept
{
    lonePacking.store (wanted, std::memory_order_relaxed);
    return wanted;
}

namespace
{
    // A lane of the bank's resampler into a lone one (channel A from the lane, B
    // from lane + 4), and back.
    template <int N, typename V, typename P>
    void spreadLane (const hiir::HalfBandStageLanes<N, V>& bank, int lane, hiir::HalfBandStagePair<N, P>& lone) noexcept
    {
        // Channel A comes from lane and channel B from lane + 4, passed through single-channel
        // HalfBandStage values.
        hiir::HalfBandStage<N> a, b;
        bank.storeLane (lane, a);
        bank.storeLane (lane + 4, b);
        lone.loadChannel (0, a);
        lone.loadChannel (1, b);
    }

    template <int N, typename V, typename P>
    void gatherLane (const hiir::HalfBandStagePair<N, P>& lone, int lane, hiir::HalfBandStageLanes<N, V>& bank) noexcept
    {
        hiir::HalfBandStage<N> a, b;
        lone.storeChannel (0, a);
        lone.storeChannel (1, b);
        bank.loadLane (lane, a);
        bank.loadLane (lane + 4, b);
    }
}

void FilterBank::enterLone (int lane) noexcept
{
    auto& s = state;
    auto& p = lone;
    // These temporaries are constructed Unseeded and then filled by storeLane with the lane's full
    // state.
    KivSvfDiodeClipper first { KivSvfDiodeClipper::Unseeded {} }, second { KivSvfDiodeClipper::Unseeded {} };
    s.stage1.storeLane (lane, first);
    s.stage2.storeLane (lane, second);
    // Pack lanes 0 and 2 both hold the first stage, and lanes 1 and 3 the second, matching the
    // pair layout that loneStep builds.
    for (int v : { 0, 2 })
        p.stages.loadLane (v, first);
    for (int v : { 1, 3 })
        p.stages.loadLane (v, second);
    spreadLane (s.up, lane, p.up);
    spreadLane (s.down4, lane, p.down4);
    spreadLane (s.down2, lane, p.down2);
    // The lane's last inputs, so that loneStep can skip coefficient updates just as the bank
    // would.
    p.lastCutoff = s.lastCutoff[lane];
    p.lastResonance = s.lastResonance[lane];
    p.lastRaw = s.lastRaw[lane];
    p.known = s.known[lane] != 0;
    p.lastBoost = s.lastBoost;
    // boostMoved records a change of boost while the lane is lone, which leaveLone must then apply
    // to the bank's other lanes.
    p.boostMoved = false;
    p.pending = false;
    p.lane = lane;
    // Step values valid for both stages while their coefficients agree; loneStep reuses them for
    // as long as the inputs hold still.
    p.step = p.stages.stepValues<false>();
}

// Undoes enterLone. It clears pending without producing that sample's output, so callers that need
// it call finishLone first.
void FilterBank::leaveLone() noexcept
{
    auto& p = lone;
    if (p.lane < 0)
        return;
    const int lane = p.lane;
    auto& s = state;
    KivSvfDiodeClipper first { KivSvfDiodeClipper::Unseeded {} }, second { KivSvfDiodeClipper::Unseeded {} };
    // Pack lane 0 holds the first stage and pack lane 1 the second.
    p.stages.storeLane (0, first);
    p.stages.storeLane (1, second);
    s.stage1.loadLane (lane, first);
    s.stage2.loadLane (lane, second);
    gatherLane (p.up, lane, s.up);
    gatherLane (p.down4, lane, s.down4);
    gatherLane (p.down2, lane, s.down2);
    // As the bank keeps them: a change of boost forgets the other lanes' inputs.
    if (p.boostMoved)
        s.known = lanes::splat (0);
    // The lane takes back its inputs tracker and last values, and the bank takes the lone lane's
    // boost.
    s.known[lane] = p.known ? -1 : 0;
    s.lastCutoff[lane] = p.lastCutoff;
    s.lastResonance[lane] = p.lastResonance;
    s.lastRaw[lane] = p.lastRaw;
    s.lastBoost = p.lastBoost;
    p.lane = -1;
    p.pending = false;
}

bool FilterBank::processLone (const Input& in, bool boost, f4& outA, f4& outB) noexcept
{
    const int act = lanes::bits (in.active);
    // alone means exactly one lane is active and packing is on. Example: act = 4 gives 4 & 3 = 0,
    // so lane 2 is alone; act = 6 gives 6 & 5 = 4, so it is not.
    const bool alone = (act & (act - 1)) == 0 && act != 0 && lonePacking.load (std::memory_order_relaxed);
    bool gave = false;
    // The pack is left when several lanes or none are active, or when the single active lane has
    // changed; its held sample is flushed first.
    if (! alone || (lone.lane >= 0 && (1 << lone.lane) != act))
    {
        gave = finishLone (outA, outB);
        leaveLone();
        if (! alone)
        {
            const bool held = lateStepHoldingStill (in, boost, outA, outB);
            return gave || held;
        }
    }
    if (lone.lane < 0)
    {
        // The bank's held late sample must finish before the lane's state is packed, because
        // enterLone reads the bank's stages.
        if (late.pending)
            gave = finishLate (outA, outB);
        // The lowest set bit is the one active lane.
        enterLone (std::countr_zero ((unsigned) act));
    }
    // Whether a sample was held before this call; if so, loneStep completes it and writes the
    // outputs.
    const bool held = lone.pending;
    if (fused)
        loneStepFma (lone, &in, boost, outA, outB);
    else if (avx)
        loneStepAvx (lone, &in, boost, outA, outB);
    else
        loneStepPlain (lone, &in, boost, outA, outB);
    return gave || held;
}

bool FilterBank::finishLone (f4& outA, f4& outB) noexcept
{
    if (lone.lane < 0 || ! lone.pending)
        return false;
    if (fused)
        loneStepFma (lone, nullptr, false, outA, outB);
    else if (avx)
        loneStepAvx (lone, nullptr, false, outA, outB);
    else
        loneStepPlain (lone, nullptr, false, outA, outB);
    return true;
}

/* One host sample of the lone lane (in == nullptr: only the held sample's last
   step). Its four steps each run the first stage's 4x sample beside the second
   stage's sample before it, as lateStep orders them: the second stage's last
   step of the held host sample beside the first stage's first step of this one,
   each stage with the coefficients of its own host sample. */
template <bool avx, bool fused>
inline void FilterBank::loneStep (Lone& p, const Input* in, bool boost, f4& outA, f4& outB) noexcept
{
    using lanes::f8;
    using lanes::i8;
    // The first stage's lanes take u, the second stage's the first stage's results in v.
    const auto pair = [] (f8 u, f8 v) { return __builtin_shufflevector (u, v, 0, 8, 2, 10, 4, 12, 6, 14); };
    // The second stage's result, channel A in lanes 0 and 1, B in 2 and 3.
    const auto secondOf = [] (f8 v) { return __builtin_shufflevector (lanes::channelA<avx> (v), lanes::channelB<avx> (v), 1, 1, 5, 5); };
    // Two samples for a decimator: the later one's lanes 0 and 2, the earlier one's 1 and 3.
    const auto later = [] (f4 earlier, f4 latter) { return __builtin_shufflevector (latter, earlier, 0, 5, 2, 7); };
    // Pack lanes 0 and 2 belong to the first stage; this mask is for steps in which only the first
    // stage may change.
    const i4 firstLanes { -1, 0, -1, 0 };
    const int lane = p.lane;
    const auto finishHeld = [&] (f4 fourth)
    {
        const f4 d0 = p.down4.process_sample (later (p.second[0], p.second[1]));
        const f4 d1 = p.down4.process_sample (later (p.second[2], fourth));
        const f4 out = p.down2.process_sample (later (d0, d1));
        // Only the lone lane receives output; every other lane gets 0.
        const i4 mine = lanes::splat ((int32_t) lane) == i4 { 0, 1, 2, 3 };
        outA = lanes::select (mine, lanes::splat (out[0]), lanes::splat (0.0f));
        outB = lanes::select (mine, lanes::splat (out[2]), lanes::splat (0.0f));
        p.pending = false;
    };

    if (in == nullptr)
    {
        // The second stage's lanes take the first stage's output for the held sample's last 4x
        // sample, kept in p.last's even lanes.
        f8 io = pair (p.last, p.last); // the first stage's lanes are computed but not kept
        p.stages.template processSatDiodeReverse<avx, fused> (io, p.stages.template stepValues<avx>(),
                                                       lanes::SomeLanes<avx> (~firstLanes));
        finishHeld (secondOf (io));
        return;
    }

    // The 4x samples, each channel's in the first stage's lanes (0 and 2 for A, 4 and 6 for B).
    f8 u[4];
    const auto spread = [] (f4 v, auto path)
    {
        if constexpr (avx)
            return (f8) __builtin_shufflevector (v, v, path(), path(), path(), path(), path() + 2, path() + 2, path() + 2, path() + 2);
        else
            return lanes::join<avx> (lanes::splat (v[path()]), lanes::splat (v[path() + 2]));
    };
    using even = std::integral_constant<int, 0>;
    using odd = std::integral_constant<int, 1>;
    // Only the lone lane's inputs are read. Each channel's sample is given to two lanes, and the
    // even pick (lanes 0 and 2) becomes u[0] and u[2], the odd pick u[1] and u[3].
    const float a0 = in->a0[lane], b0 = in->b0[lane], a1 = in->a1[lane], b1 = in->b1[lane];
    const f4 up0 = p.up.process_sample_up (f4 { a0, a0, b0, b0 });
    const f4 up1 = p.up.process_sample_up (f4 { a1, a1, b1, b1 });
    u[0] = spread (up0, even {});
    u[1] = spread (up0, odd {});
    u[2] = spread (up1, even {});
    u[3] = spread (up1, odd {});

    // As updateFirstStage for the lane: the first stage's coefficients where its inputs moved.
    const float cutoff = in->cutoff[lane], resonance = in->resonance[lane], raw = in->rawResonance[lane];
    const auto same = [] (float a, float b) { return __builtin_bit_cast (uint32_t, a) == __builtin_bit_cast (uint32_t, b); };
    // A bitwise comparison, as updateFirstStage makes for each lane.
    const bool updated = ! (boost == p.lastBoost && p.known && same (cutoff, p.lastCutoff)
                            && same (resonance, p.lastResonance) && same (raw, p.lastRaw));
    if (updated)
    {
        // Only the first stage's lanes are recomputed; the second stage's lanes keep the held
        // sample's coefficients for its delayed step.
        p.stages.calcCoefficients (lanes::splat (cutoff), lanes::splat (resonance), lanes::splat (raw), boost,
                                   lanes::SomeLanes<avx> (firstLanes));
        p.boostMoved = p.boostMoved || boost != p.lastBoost;
        p.known = true;
        p.lastBoost = boost;
        p.lastCutoff = cutoff;
        p.lastResonance = resonance;
        p.lastRaw = raw;
    }

    // Both stages hold the same coefficients unless the first one's just moved.
    auto step = updated ? p.stages.template stepValues<avx>() : p.step;
    // The first stage's lanes take 4x sample 0, and the second stage's lanes take the first
    // stage's result for the held sample's last 4x sample.
    f8 io = pair (u[0], p.last);
    // finishHeld must run before the loop below overwrites p.second with this sample's values.
    if (p.pending)
    {
        p.stages.template processSatDiodeReverse<avx, fused> (io, step);
        finishHeld (secondOf (io));
    }
    else
        p.stages.template processSatDiodeReverse<avx, fused> (io, step, lanes::SomeLanes<avx> (firstLanes));
    if (updated)
    {
        // The second stage takes the first one's coefficients.
        auto& c = p.stages;
        // Copies the first stage's lanes into the second stage's lanes for g, k, inputGain and
        // resonance.
        c.g = __builtin_shufflevector (c.g, c.g, 0, 0, 2, 2);
        c.k = __builtin_shufflevector (c.k, c.k, 0, 0, 2, 2);
        c.inputGain = __builtin_shufflevector (c.inputGain, c.inputGain, 0, 0, 2, 2);
        c.resonance = __builtin_shufflevector (c.resonance, c.resonance, 0, 0, 2, 2);
        step = c.template stepValues<avx>();
        p.step = step;
    }
    for (int k = 1; k < 4; ++k)
    {
        // The second stage takes the first stage's output for the previous 4x sample, still in
        // io's even lanes.
        io = pair (u[k], io);
        p.stages.template processSatDiodeReverse<avx, fused> (io, step);
        // second keeps the second stage's output for 4x samples 0-2; sample 3's output comes from
        // finishHeld on the next call.
        p.second[k - 1] = secondOf (io);
    }
    // The first stage's output for 4x sample 3 waits in the even lanes of p.last for the next
    // call's second-stage step.
    p.last = io;
    p.pending = true;
}

// The plain, AVX and FMA instances of loneStep, chosen by the bank's fused and avx flags.
__attribute__ ((flatten)) void FilterBank::loneStepPlain (Lone& p, const Input* in, bool boost, f4& outA, f4& outB) noexcept
{
    loneStep<false, false> (p, in, boost, outA, outB);
}

__attribute__ ((target ("avx"), flatten)) void FilterBank::loneStepAvx (Lone& p, const Input* in, bool boost, f4& outA,
                                                                        f4& outB) noexcept
{
    loneStep<true, false> (p, in, boost, outA, outB);
}

KIV_FMA_KERNEL void FilterBank::loneStepFma (Lone& p, const Input* in, bool boost, f4& outA, f4& outB) noexcept
{
    loneStep<true, true> (p, in, boost, outA, outB);
}
