#include "engine/voice/VoiceLanes.h"

#include "engine/ParamHelper.h"
#include "engine/voice/SynthVoice.h"
#include "engine/voice/DcoLanes.h"
#include "engine/voice/FilterBank.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

using namespace lanes;

namespace
{
    // The voice filters, a bank of four lanes per group.
    struct LaneFilters
    {
        FilterBank group[groups];

        void setSampleRate (float rate) noexcept
        {
            for (auto& f : group)
                f.setSampleRate (rate);
        }

        void loadLane (int l, const FilterHandler& f) noexcept { group[l >> 2].loadLane (l & 3, f); }
    };
}

struct VoiceLanes::Sound
{
    explicit Sound (ParamHelper& p)
    {
        sections.reserve (SynthVoice::sectionCount);
        for (int s = 0; s < SynthVoice::sectionCount; ++s)
            sections.emplace_back (p);
        spare.reserve (2);
        for (int s = 0; s < 2; ++s)
            spare.emplace_back (p);
    }

    std::vector<DcoLanes> sections; // never resized: the voices hold its address
    // A lone voice's sections 0-11 in the lanes of the first, 12 and 13 in lanes 0 and 1 of the second.
    std::vector<DcoLanes> spare;
    LaneFilters filter;
};

/* The samples that wait for their filter and amplifier: the filter's inputs
   per group (the drive applied), the amplifier's gains, and where to add. */
struct VoiceLanes::Staged
{
    FilterBank::Input in[chunk][groups];
    f4 outA[chunk][groups], outB[chunk][groups];
    bool boost[chunk];
    int groupsOn[chunk]; // one bit per group with a lane in use
    int audible[chunk];
    Fv gain[chunk];
    float gainLeft[chunk][lanes::voices], gainRight[chunk][lanes::voices];
    float* left[chunk];
    float* right[chunk];
    int count = 0;

    // A group alone runs a sample late (FilterBank::processLate): that sample's
    // amplifier, the group's lanes only (no voice of another group sounds).
    struct Late
    {
        bool held = false, boost = false;
        int group = 0, audible = 0; // audible: one bit per lane of the group
        f4 gain {}, gainLeft {}, gainRight {};
        float* left = nullptr;
        float* right = nullptr;
    } late;
};

VoiceLanes::VoiceLanes (ParamHelper& p, const std::array<SynthVoice*, lanes::voices>& all)
    : params (p), sound (std::make_unique<Sound> (p)), staged (std::make_unique<Staged>())
{
    auto& s = sound->sections;
    for (int l = 0; l < lanes::voices; ++l)
    {
        SynthVoice& v = *all[(size_t) l];
        voices[l] = &v;
        s[0].loadLane (l, *v.dcoA);
        s[7].loadLane (l, *v.dcoB);
        for (int j = 0; j < 6; ++j)
        {
            s[(size_t) (1 + j)].loadLane (l, *v.unisonA[(size_t) j]);
            s[(size_t) (8 + j)].loadLane (l, *v.unisonB[(size_t) j]);
        }
        sound->filter.loadLane (l, *v.filterHandler);
        v.attachLanes (s.data(), l);
    }
}

VoiceLanes::~VoiceLanes() = default;

std::atomic<bool> VoiceLanes::packing { true };

bool VoiceLanes::packLoneVoice (bool wanted) noexcept
{
    packing.store (wanted, std::memory_order_relaxed);
    return wanted;
}

void VoiceLanes::setSampleRate (float rate)
{
    flush(); // nothing waits between spans; kept safe all the same
    unpack();
    for (auto& s : sound->sections)
        s.setSampleRate (2.0f * rate);
    for (auto& s : sound->spare)
        s.setSampleRate (2.0f * rate);
    sound->filter.setSampleRate (rate);
}

namespace
{
    // A unison side's detune, and the offset of its first copy.
    float detuneOf (const ParamHelper& p, float direction) noexcept
    {
        float detune = (p.unisonDetune * 0.5f - 0.25f) * direction;
        if (detune < 0.0f)
            detune *= 0.8f;
        return detune;
    }

    float offsetOf (float detune, float spread) noexcept { return spread * 0.5f * detune; }
}

// Inlined: a unison side's call at every sample passed eleven arguments on.
inline __attribute__ ((always_inline)) void VoiceLanes::section (int base, Fv& out0, Fv& out1, const Fv& pitch1,
                                                                 const Fv& pitch2, const Fv& mix1, const Fv& mix2, Mv active,
                                                                 float direction, float spread) noexcept
{
    const float detune = detuneOf (params, direction);
    const float offset = offsetOf (detune, spread);

    // The copies run two sections to a pass; the sums keep the order of one by one.
    DcoLanes* s = sound->sections.data() + base;
    const int mode = params.assignMode;
    if (mode == 1 || mode == 4)
    {
        const float shift = mode == 4 ? detune - 12.0f : detune;
        s[0].processPairSum (s[1], out0, out1, pitch1, pitch2, offset, shift, mix1, mix2, active);
    }
    else if (mode == 5)
    {
        const Fv p1 = pitch1 + detune, p2 = pitch2 + detune;
        Fv x[7][2]; // [copy][sample]
        s[0].processPairSum (s[1], out0, out1, pitch1, pitch2, offset, detune, mix1, mix2, active);
        s[2].processPairs (s[3], x[2][0], x[2][1], x[3][0], x[3][1], p1, p2, p1, p2, mix1, mix2, active);
        s[4].processPairs (s[5], x[4][0], x[4][1], x[5][0], x[5][1], p1, p2, p1, p2, mix1, mix2, active);
        s[6].processPair (x[6][0], x[6][1], p1, p2, mix1, mix2, active);
        for (int j = 2; j <= 6; ++j)
        {
            out0 += x[j][0];
            out1 += x[j][1];
        }
    }
    else
        s[0].processPair (out0, out1, pitch1 + offset, pitch2 + offset, mix1, mix2, active);
}

void VoiceLanes::pack (int lane) noexcept
{
    auto& s = sound->sections;
    for (int j = 0; j < SynthVoice::sectionCount; ++j)
    {
        DcoLanes& to = sound->spare[j < lanes::voices ? 0 : 1];
        const int toLane = j % lanes::voices;
        s[(size_t) j].moveLane (lane, to, toLane);
        s[(size_t) j].lend (lane, &to, toLane);
    }
    packedLane = lane;
}

void VoiceLanes::unpack() noexcept
{
    if (packedLane < 0)
        return;
    auto& s = sound->sections;
    for (int j = 0; j < SynthVoice::sectionCount; ++j)
    {
        sound->spare[j < lanes::voices ? 0 : 1].moveLane (j % lanes::voices, s[(size_t) j], packedLane);
        s[(size_t) j].lend (packedLane, nullptr, 0);
    }
    packedLane = -1;
    crowded = 0;
}

/* A voice that sounds alone moves into the spare sections and stays there
   while other voices join for a while (idle voices run a sample now and then);
   it moves back once others have run for a crowd limit of samples without it
   being alone again, or when another voice sounds alone. */
void VoiceLanes::arrangeSections (int act, bool allowed) noexcept
{
    if (! allowed)
    {
        unpack();
        return;
    }
    const int lone = (act & (act - 1)) == 0 ? std::countr_zero ((unsigned) act) : -1;
    if (lone >= 0)
    {
        crowded = 0;
        if (lone != packedLane)
        {
            unpack();
            pack (lone);
        }
    }
    else if (packedLane >= 0 && ++crowded > crowdLimit)
        unpack();
}

/* The same sums as section() for both sides, each section of the voice in a
   lane of its own: two calls of each spare section instead of two per section. */
void VoiceLanes::packedSections (int l, Fv& a0, Fv& a1, Fv& b0, Fv& b1, const Fv& pitch1, const Fv& pitch2,
                                 const Fv& mix1, const Fv& mix2) noexcept
{
    const ParamHelper& p = params;
    const int mode = p.assignMode;
    const bool spread = ! (p.unisonSpread <= 0.01f);
    const int sides = spread ? 2 : 1;
    const int last = mode == 5 ? 6 : 1; // the unison copies that each side runs
    const float p1 = pitch1.get (l), p2 = pitch2.get (l);
    const Fv m1 (mix1.get (l)), m2 (mix2.get (l));

    // Section s of the voice sits in lane s % 12 of spare section s / 12.
    Fv in1[2] { Fv (p1), Fv (p1) }, in2[2] { Fv (p2), Fv (p2) };
    int used[2] = { 0, 0 };
    for (int side = 0; side < sides; ++side)
    {
        float detune = (p.unisonDetune * 0.5f - 0.25f) * (spread && side == 0 ? -1.0f : 1.0f);
        if (detune < 0.0f)
            detune *= 0.8f;
        const float offset = (spread ? p.unisonSpread : 0.0f) * 0.5f * detune;
        const float shift = mode == 4 ? detune - 12.0f : detune;
        for (int j = 0; j <= last; ++j)
        {
            const int s = 7 * side + j, part = s / lanes::voices, lane = s % lanes::voices;
            const float d = j == 0 ? offset : shift;
            in1[part].set (lane, p1 + d);
            in2[part].set (lane, p2 + d);
            used[part] |= 1 << lane;
        }
    }

    Fv x[2][2]; // [sample][part]
    for (int part = 0; part < 2; ++part)
        if (used[part] != 0)
        {
            const Mv active = Mv::fromBits (used[part]);
            DcoLanes& d = sound->spare[(size_t) part];
            d.processPair (x[0][part], x[1][part], in1[part], in2[part], m1, m2, active);
        }

    // Summed in section()'s order.
    float sum[2][2] {}; // [side][sample]
    for (int side = 0; side < sides; ++side)
        for (int k = 0; k < 2; ++k)
        {
            float y = x[k][0].get (7 * side);
            for (int j = 1; j <= last; ++j)
            {
                const int s = 7 * side + j;
                y += x[k][s / lanes::voices].get (s % lanes::voices);
            }
            sum[side][k] = y;
        }

    if (! spread)
    {
        a0.set (l, sum[0][0]);
        a1.set (l, sum[0][1]);
        b0.set (l, sum[0][0]);
        b1.set (l, sum[0][1]);
        return;
    }
    const float halfSpread = p.unisonSpread * 0.5f;
    const float l0 = sum[0][0], l1 = sum[0][1], r0 = sum[1][0], r1 = sum[1][1];
    a0.set (l, 0.5f * (l0 + r0) + halfSpread * (l0 - r0));
    b0.set (l, 0.5f * (l0 + r0) - halfSpread * (l0 - r0));
    a1.set (l, 0.5f * (l1 + r1) + halfSpread * (l1 - r1));
    b1.set (l, 0.5f * (l1 + r1) - halfSpread * (l1 - r1));
}

void VoiceLanes::spreadSections (Fv& a0, Fv& a1, Fv& b0, Fv& b1, const Fv& pitch1, const Fv& pitch2, const Fv& mix1,
                                 const Fv& mix2, Mv active) noexcept
{
    const float spread = params.unisonSpread;
    Fv l0, l1, r0, r1;
    section (0, l0, l1, pitch1, pitch2, mix1, mix2, active, -1.0f, spread);
    section (7, r0, r1, pitch1, pitch2, mix1, mix2, active, 1.0f, spread);
    const float halfSpread = spread * 0.5f;
    a0 = 0.5f * (l0 + r0) + halfSpread * (l0 - r0);
    b0 = 0.5f * (l0 + r0) - halfSpread * (l0 - r0);
    a1 = 0.5f * (l1 + r1) + halfSpread * (l1 - r1);
    b1 = 0.5f * (l1 + r1) - halfSpread * (l1 - r1);
}

// The other voices in the sections, then the packed one in the spare sections.
void VoiceLanes::withPacked (int act, Fv& a0, Fv& a1, Fv& b0, Fv& b1, const Fv& pitch1, const Fv& pitch2,
                             const Fv& mix1, const Fv& mix2) noexcept
{
    const int packedBit = 1 << packedLane;
    const int others = act & ~packedBit;
    const int mode = params.assignMode;
    if (others == 0)
        a0 = a1 = b0 = b1 = Fv (0.0f);
    else if (params.unisonSpread <= 0.01f || ! (mode == 1 || mode == 4 || mode == 5))
    {
        section (0, a0, a1, pitch1, pitch2, mix1, mix2, Mv::fromBits (others), 1.0f, 0.0f);
        b0 = a0;
        b1 = a1;
    }
    else
        spreadSections (a0, a1, b0, b1, pitch1, pitch2, mix1, mix2, Mv::fromBits (others));
    if ((act & packedBit) != 0)
        packedSections (packedLane, a0, a1, b0, b1, pitch1, pitch2, mix1, mix2);
}

bool VoiceLanes::stage (float* left, float* right) noexcept
{
    const ParamHelper& p = params;

    VoiceControlLanes& c = control;
    quiet = -1;
    const int act = SynthVoice::prepareLanes (voices, c);
    if (act == 0)
        return false;

    const Mv active = Mv::fromBits (act);
    const Fv &pitch1 = c.pitch1, &pitch2 = c.pitch2, &mix1 = c.mix1, &mix2 = c.mix2;

    // As Dco::process decides it voice by voice, once here for the oscillator lanes.
    bool unheard = false;
    if (p.mixerDco2 == 0.0f && p.mixerEnv == 0.0f && p.dco2CrossMod == 0 && Dco::resting()) [[unlikely]]
        unheard = ! ((mix2 != Fv (0.0f)) & active).any();
    params.dco2Unheard = unheard;

    // Oscillators
    Fv a0, a1, b0, b1;
    const int mode = p.assignMode;
    const bool unison = mode == 1 || mode == 4 || mode == 5;
    if (unison || packedLane >= 0)
        arrangeSections (act, unison && packing.load (std::memory_order_relaxed));

    bool mono = false; // both sides the same: b0 and b1 are a0 and a1
    if (packedLane >= 0)
        withPacked (act, a0, a1, b0, b1, pitch1, pitch2, mix1, mix2);
    else if (p.unisonSpread <= 0.01f || ! unison)
    {
        section (0, a0, a1, pitch1, pitch2, mix1, mix2, active, 1.0f, 0.0f);
        mono = true;
    }
    else
        spreadSections (a0, a1, b0, b1, pitch1, pitch2, mix1, mix2, active);
    const Fv& sideB0 = mono ? a0 : b0;
    const Fv& sideB1 = mono ? a1 : b1;

    const bool boost = p.vcfResoBoost;
    const float drive = boost ? 0.4f : 0.2f;
    const int first = std::countr_zero ((unsigned) act) >> 2; // the first group in use

    Staged& w = *staged;
    if (w.count == 0 && (act >> (4 * first)) < 16)
    {
        // One group alone is bound by its filter's dependency chain: sample by
        // sample (its second stage a sample late), that chain overlaps with the
        // next sample's control part, which gains more than a span (a span took
        // 1.3 times as long for one note).
        const int g = first;
        lateGroup (g, a0.v[g] * drive, a1.v[g] * drive, sideB0.v[g] * drive, sideB1.v[g] * drive, active.v[g], boost, left, right);
        return true;
    }

    // The filter's and the amplifier's inputs wait.
    int on = 0;
    for (int g = 0; g < groups; ++g)
        on |= ((act >> (4 * g)) & 15) != 0 ? 1 << g : 0;
    finishLate();
    if (w.count == chunk)
        flush();
    const int i = w.count++;
    const Fv da0 = a0 * drive, da1 = a1 * drive, db0 = sideB0 * drive, db1 = sideB1 * drive;
    const f4 raw = splat (p.vcfResonance);
    for (int g = 0; g < groups; ++g)
        w.in[i][g] = { da0.v[g], da1.v[g], db0.v[g], db1.v[g], c.cutoff.v[g], c.resonance.v[g], raw, active.v[g] };
    w.boost[i] = boost;
    w.groupsOn[i] = on;
    w.audible[i] = c.audible;
    w.gain[i] = c.gain;
    std::memcpy (w.gainLeft[i], c.gainLeft, sizeof (c.gainLeft));
    std::memcpy (w.gainRight[i], c.gainRight, sizeof (c.gainRight));
    w.left[i] = left;
    w.right[i] = right;
    return true;
}

// One group alone, its filter's second stage a sample late: the sample before's
// amplifier, and what this one's needs at the next call.
__attribute__ ((always_inline)) inline void VoiceLanes::lateGroup (int g, f4 a0, f4 a1, f4 b0, f4 b1, i4 activeLanes,
                                                                  bool boost, float* left, float* right) noexcept
{
    const VoiceControlLanes& c = control;
    const FilterBank::Input in { a0, a1, b0, b1, c.cutoff.v[g], c.resonance.v[g], splat (params.vcfResonance), activeLanes };
    Staged::Late& h = staged->late;
    if (h.held && h.group != g)
        finishLate();
    f4 outA, outB;
    if (sound->filter.group[g].processLate (in, boost, outA, outB))
        amplifyLate (outA, outB);
    h.held = true;
    h.group = g;
    h.boost = boost;
    h.audible = (c.audible >> (4 * g)) & 15; // audible voices run: all in this group
    h.gain = c.gain.v[g];
    h.gainLeft = lanes::load (c.gainLeft + 4 * g);
    h.gainRight = lanes::load (c.gainRight + 4 * g);
    h.left = left;
    h.right = right;
}

int VoiceLanes::coastAlone (float* left, float* right, int n, const float* lfoOut, const float* lfoGain,
                            const float* drift) noexcept
{
    // stage() on a voice that coasts alone outside unison, its control part standing: the
    // sums of those samples' oscillators and filter as stage() makes them, with what
    // stage() would work out again at each sample worked out once.
    VoiceControlLanes& c = control;
    const ParamHelper& p = params;
    const int mode = p.assignMode;
    if (staged->count != 0 || packedLane >= 0 || mode == 1 || mode == 4 || mode == 5 || c.audible == 0)
        return 0;
    const int l = SynthVoice::loneCoaster (voices, c);
    if (l < 0)
        return 0;
    const int g = l >> 2;
    const Mv active = Mv::fromBits (1 << l);
    bool unheard = false;
    if (p.mixerDco2 == 0.0f && p.mixerEnv == 0.0f && p.dco2CrossMod == 0 && Dco::resting()) [[unlikely]]
        unheard = ! ((c.mix2 != Fv (0.0f)) & active).any();
    // As section (0, ...) outside unison.
    const float offset = offsetOf (detuneOf (p, 1.0f), 0.0f);
    const Fv pitch1 = c.pitch1 + offset, pitch2 = c.pitch2 + offset;
    DcoLanes& oscillators = sound->sections[0];
    const bool boost = p.vcfResoBoost;
    const float drive = boost ? 0.4f : 0.2f;
    const int count = SynthVoice::coastAhead (voices, c, l, n, lfoOut, lfoGain);
    if (count == 0)
        return 0;
    params.dco2Unheard = unheard;
    quiet = -1;
    const i4 lanesOn = active.v[g];
    Staged::Late& h = staged->late;
    FilterBank::Input in { {}, {}, {}, {}, c.cutoff.v[g], c.resonance.v[g], splat (p.vcfResonance), lanesOn };
    // Nothing in the run rests or wakes DCO 2, so this holds for all its samples.
    const bool loneReady = oscillators.loneReady();
    // The oscillators' two samples for the filter, scaled by the drive.
    const auto oscillate = [&] (f4& x0, f4& x1)
    {
        if (loneReady) [[likely]]
        {
            // The lane's samples in registers, the group's other lanes zero as processPairAlone
            // leaves them: the filter's input is not read back from a narrow store.
            const DcoLanes::Pair pair = oscillators.processLone (l, pitch1, pitch2, c.mix1, c.mix2);
            x0 = select (lanesOn, splat (pair.first), f4 {}) * drive;
            x1 = select (lanesOn, splat (pair.second), f4 {}) * drive;
        }
        else
        {
            Fv a0, a1;
            oscillators.processPairAlone (a0, a1, pitch1, pitch2, c.mix1, c.mix2, active);
            x0 = a0.v[g] * drive;
            x1 = a1.v[g] * drive;
        }
    };
    // The oscillators run a sample ahead of the filter, so that the filter's chain of
    // dependent steps need not wait for a sample's oscillators before it can go on.
    f4 next0, next1;
    oscillate (next0, next1);
    for (int i = 0; i < count; ++i)
    {
        left[i] = 0.0f;
        right[i] = 0.0f;
        const f4 x0 = next0, x1 = next1;
        if (i + 1 < count)
        {
            params.drift = drift[i]; // what the caller hands the oscillators between stage() calls
            oscillate (next0, next1);
        }
        if (i == 0)
        {
            lateGroup (g, x0, x1, x0, x1, lanesOn, boost, left, right);
            continue;
        }
        // As lateGroup(), whose other fields stand, and amplifyLate() for the one voice it holds.
        in.a0 = in.b0 = x0;
        in.a1 = in.b1 = x1;
        f4 outA, outB;
        if (sound->filter.group[g].processLate (in, boost, outA, outB) && h.audible != 0)
        {
            const int j = l & 3; // h.audible holds this voice alone
            const float invDrive = boost ? 2.5f : 5.0f;
            *h.left += outA[j] * invDrive * h.gain[j] * h.gainLeft[j];
            *h.right += outB[j] * invDrive * h.gain[j] * h.gainRight[j];
        }
        h.left = left + i;
        h.right = right + i;
    }
    return count;
}

int VoiceLanes::quietAhead (int limit) noexcept
{
    if (control.audible != 0)
        return 0; // an amplitude envelope runs
    if (quiet < 0 || quietWakeups != params.voiceWakeups)
    {
        quiet = countQuiet();
        quietWakeups = params.voiceWakeups;
    }
    return std::min (quiet, limit);
}

int VoiceLanes::countQuiet() const noexcept
{
    // What prepareLanes() does at each sample that stands: a voice that stood
    // could leave its computation only with the LFO's terms checked there, a
    // coasting one takes steps of its own.
    const VoiceControlLanes& c = control;
    if (c.settled != 0 || c.coasting != 0 || c.wakeupsSeen != params.voiceWakeups)
        return 0;
    int samples = std::numeric_limits<int>::max(), settling = 0;
    for (int l = 0; l < lanes::voices; ++l)
    {
        const SynthVoice& v = *voices[l];
        if (! v.noteBendSmoother.livesAt (&c.rows[VoiceControlLanes::smootherRow][l])
            || ! v.envelopes.envelope1.isFinished() || ! v.envelopes.envelope2.isFinished())
            return 0;
        const int count = v.idleCount;
        if (count >= v.idleLimit)
            continue; // dormant, and stays so
        // It runs where the count reaches a multiple of the stride, and stays short of dormancy.
        samples = std::min (samples, std::min (v.idleStride - 1 - count % v.idleStride, v.idleLimit - 1 - count));
        ++settling;
    }
    return settling > 0 ? std::max (samples, 0) : 0;
}

void VoiceLanes::skipQuiet (int n) noexcept
{
    quiet -= n;
    int due = 0; // the voices that run at the next sample when the quiet ones end there
    for (int l = 0; l < lanes::voices; ++l)
    {
        SynthVoice& v = *voices[l];
        if (v.idleCount < v.idleLimit)
        {
            v.idleCount += n;
            if ((v.idleCount + 1) % v.idleStride == 0)
                due |= 1 << l;
        }
    }
    // Which voices ran tells the next sample how to compute them (in groups of
    // four, or one by one): the same values either way, so it may as well be
    // told who runs next.
    control.ran = quiet == 0 ? due : 0;
    control.audible = 0;
    control.sharedSeen = false;
}

void VoiceLanes::amplifyLate (f4 groupA, f4 groupB) noexcept
{
    const Staged::Late& h = staged->late;
    const float invDrive = h.boost ? 2.5f : 5.0f;
    float left = *h.left, right = *h.right;
    for (int audible = h.audible; audible != 0; audible &= audible - 1) // in voice order
    {
        const int l = std::countr_zero ((unsigned) audible);
        const float gain = h.gain[l];
        left += groupA[l] * invDrive * gain * h.gainLeft[l];
        right += groupB[l] * invDrive * gain * h.gainRight[l];
    }
    *h.left = left;
    *h.right = right;
}

void VoiceLanes::finishLate() noexcept
{
    Staged::Late& h = staged->late;
    if (! h.held)
        return;
    h.held = false;
    f4 outA, outB;
    if (sound->filter.group[h.group].finishLate (outA, outB))
        amplifyLate (outA, outB);
}

void VoiceLanes::flush() noexcept
{
    finishLate();
    Staged& w = *staged;
    const int n = w.count;
    w.count = 0;

    // Filter, over runs of samples with the same groups in use and the same boost
    for (int start = 0; start < n;)
    {
        int end = start + 1;
        while (end < n && w.groupsOn[end] == w.groupsOn[start] && w.boost[end] == w.boost[start])
            ++end;
        FilterBank* banks[groups];
        const FilterBank::Input* inputs[groups];
        f4* outsA[groups];
        f4* outsB[groups];
        int count = 0;
        for (int g = 0; g < groups; ++g)
        {
            if (((w.groupsOn[start] >> g) & 1) == 0)
                continue;
            banks[count] = &sound->filter.group[g];
            inputs[count] = &w.in[start][g];
            outsA[count] = &w.outA[start][g];
            outsB[count++] = &w.outB[start][g];
        }
        FilterBank::processSpan (banks, inputs, count, end - start, groups, w.boost[start], outsA, outsB);
        start = end;
    }

    for (int i = 0; i < n; ++i)
    {
        Fv outA, outB;
        for (int g = 0; g < groups; ++g)
            if (((w.groupsOn[i] >> g) & 1) != 0)
            {
                outA.v[g] = w.outA[i][g];
                outB.v[g] = w.outB[i][g];
            }
        const float invDrive = w.boost[i] ? 2.5f : 5.0f;
        outA *= invDrive;
        outB *= invDrive;

        // Amplifier: each voice's products in lanes, summed voice by voice in the scalar order
        float productA[lanes::voices], productB[lanes::voices];
        (outA * w.gain[i] * Fv::load (w.gainLeft[i])).store (productA);
        (outB * w.gain[i] * Fv::load (w.gainRight[i])).store (productB);
        float left = *w.left[i], right = *w.right[i];
        for (int audible = w.audible[i]; audible != 0; audible &= audible - 1)
        {
            const int l = std::countr_zero ((unsigned) audible);
            left += productA[l];
            right += productB[l];
        }
        *w.left[i] = left;
        *w.right[i] = right;
    }
}
