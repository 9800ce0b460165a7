/*
 * Renders the voices four at a time. The constructor copies each voice's oscillator sections and
 * filter into lane-wide groups and hands each voice its group's section storage. process() asks
 * every voice for its control values, then runs a group's oscillators and filter across its four
 * lanes and adds each live voice into the stereo sum. A group with no active voice is skipped
 * whole. Oscillator sections step twice per host sample, and the filter takes both steps at once.
 */
#include "VoiceLanes.h"

#include "ParamHelper.h"
#include "SynthVoice.h"
#include "voice/DcoLanes.h"
#include "voice/FilterHandler.h"

using namespace lanes;

namespace
{
    // Four scalar voice filters, one per lane.
    struct LaneFilters
    {
        // One filter per lane, copied from that voice's own filter at construction, so lanes share
        // no filter state.
        FilterHandler lane[width];

        void setSampleRate (float rate) noexcept
        {
            for (auto& f : lane)
                f.setSampleRate (rate);
        }

        void loadLane (int l, const FilterHandler& f) noexcept { lane[l] = f; }

        void process (f4 a0, f4 a1, f4 b0, f4 b1, f4 cutoff, f4 resonance, f4 rawResonance, bool boost,
                      i4 active, f4& outA, f4& outB) noexcept
        {
            // Inactive lanes output zero and their filters are not advanced, so an idle voice's
            // filter keeps its state until the lane is active again.
            outA = outB = f4 {};
            for (int l = 0; l < width; ++l)
                if (active[l] != 0)
                    lane[l].process (a0[l], a1[l], b0[l], b1[l], cutoff[l], resonance[l], rawResonance[l], boost, outA[l], outB[l]);
        }
    };
}

struct VoiceLanes::Group
{
    explicit Group (ParamHelper& p)
    {
        // Reserved first so that emplace_back never moves sections already built.
        sections.reserve (SynthVoice::sectionCount);
        for (int s = 0; s < SynthVoice::sectionCount; ++s)
            sections.emplace_back (p);
    }

    std::vector<DcoLanes> sections; // never resized: the voices hold its address
    LaneFilters filter;
    // Voice for each lane, in the order the constructor filled them.
    SynthVoice* voices[width] {};
};

VoiceLanes::VoiceLanes (ParamHelper& p, const std::array<SynthVoice*, groupCount * width>& voices) : params (p)
{
    for (int g = 0; g < groupCount; ++g)
    {
        auto group = std::make_unique<Group> (p);
        for (int l = 0; l < width; ++l)
        {
            // Voice g·width + l goes to lane l of group g; with four lanes, voice 5 is lane 1 of
            // group 1.
            SynthVoice& v = *voices[(size_t) (g * width + l)];
            group->voices[l] = &v;
            auto& s = group->sections;
            // Section layout: dcoA at 0 and unisonA at 1–6, dcoB at 7 and unisonB at 8–13;
            // section() and process() rely on these bases of 0 and 7.
            s[0].loadLane (l, *v.dcoA);
            s[7].loadLane (l, *v.dcoB);
            for (int j = 0; j < 6; ++j)
            {
                s[(size_t) (1 + j)].loadLane (l, *v.unisonA[(size_t) j]);
                s[(size_t) (8 + j)].loadLane (l, *v.unisonB[(size_t) j]);
            }
            group->filter.loadLane (l, *v.filterHandler);
            v.attachLanes (s.data(), l);
        }
        groups.push_back (std::move (group));
    }
}

VoiceLanes::~VoiceLanes() = default;

void VoiceLanes::setSampleRate (float rate)
{
    for (auto& g : groups)
    {
        for (auto& s : g->sections)
            s.setSampleRate (2.0f * rate);
        g->filter.setSampleRate (rate);
    }
}

void VoiceLanes::section (Group& g, int base, f4& out0, f4& out1, f4 pitch1, f4 pitch2, f4 mix1, f4 mix2,
                          i4 active, float direction, float spread) noexcept
{
    // Detune is centred on the knob's middle: 0.5 gives 0, 1 gives 0.25 and 0 gives −0.25, then
    // direction flips it; negative results shrink by 0.8, so 0 with direction 1 ends at −0.2.
    float detune = (params.unisonDetune * 0.5f - 0.25f) * direction;
    if (detune < 0.0f)
        detune *= 0.8f;
    // The main section moves by half of spread times detune; with spread 0 it plays at the voice's
    // own pitch.
    const float offset = spread * 0.5f * detune;

    DcoLanes* s = g.sections.data() + base;
    // Two calls give two consecutive oversampled steps, out0 then out1.
    s[0].process (out0, pitch1 + offset, pitch2 + offset, mix1, mix2, active);
    s[0].process (out1, pitch1 + offset, pitch2 + offset, mix1, mix2, active);

    const int mode = params.assignMode;
    // Mode 1 adds one unison section at the detune, mode 4 adds it 12 lower, mode 5 adds all six;
    // any other mode plays only the main section.
    if (mode == 1 || mode == 4)
    {
        const float shift = mode == 4 ? detune - 12.0f : detune;
        f4 a, b;
        s[1].process (a, pitch1 + shift, pitch2 + shift, mix1, mix2, active);
        s[1].process (b, pitch1 + shift, pitch2 + shift, mix1, mix2, active);
        out0 += a;
        out1 += b;
    }
    else if (mode == 5)
    {
        for (int j = 1; j <= 6; ++j)
        {
            f4 a, b;
            s[j].process (a, pitch1 + detune, pitch2 + detune, mix1, mix2, active);
            s[j].process (b, pitch1 + detune, pitch2 + detune, mix1, mix2, active);
            out0 += a;
            out1 += b;
        }
    }
}

bool VoiceLanes::process (float& left, float& right) noexcept
{
    const ParamHelper& p = params;
    bool anyActive = false;

    for (auto& group : groups)
    {
        Group& g = *group;
        VoiceControl c[width];
        int act = 0;
        // Each voice's control step runs on its own first; bit l is set when voice l's prepare
        // reports work.
        for (int l = 0; l < width; ++l)
            if (g.voices[l]->prepare (c[l]))
                act |= 1 << l;
        // An idle group costs only its four prepare calls.
        if (act == 0)
            continue;
        anyActive = true;

        // Every bit set for an active lane, zero for an idle one.
        const i4 active { act & 1 ? -1 : 0, act & 2 ? -1 : 0, act & 4 ? -1 : 0, act & 8 ? -1 : 0 };
        // Builds a vector from one VoiceControl field, lane l taken from voice l.
        const auto gather = [&c] (float VoiceControl::*field)
        {
            return f4 { c[0].*field, c[1].*field, c[2].*field, c[3].*field };
        };
        const f4 pitch1 = gather (&VoiceControl::pitch1), pitch2 = gather (&VoiceControl::pitch2);
        const f4 mix1 = gather (&VoiceControl::mix1), mix2 = gather (&VoiceControl::mix2);

        // Oscillators
        f4 a0, a1, b0, b1;
        const int mode = p.assignMode;
        // With spread at or below 0.01, or in a mode without unison, one section set feeds both
        // channels.
        if (p.unisonSpread <= 0.01f || ! (mode == 1 || mode == 4 || mode == 5))
        {
            section (g, 0, a0, a1, pitch1, pitch2, mix1, mix2, active, 1.0f, 0.0f);
            b0 = a0;
            b1 = a1;
        }
        else
        {
            const float spread = p.unisonSpread;
            f4 l0, l1, r0, r1;
            // The two sets are detuned in opposite directions by the same amount.
            section (g, 0, l0, l1, pitch1, pitch2, mix1, mix2, active, -1.0f, spread);
            section (g, 7, r0, r1, pitch1, pitch2, mix1, mix2, active, 1.0f, spread);
            const float halfSpread = spread * 0.5f;
            // Mid/side blend: spread 1 gives a0 = l0 and b0 = r0; spread 0.5 gives a0 = 0.75·l0 +
            // 0.25·r0.
            a0 = 0.5f * (l0 + r0) + halfSpread * (l0 - r0);
            b0 = 0.5f * (l0 + r0) - halfSpread * (l0 - r0);
            a1 = 0.5f * (l1 + r1) + halfSpread * (l1 - r1);
            b1 = 0.5f * (l1 + r1) - halfSpread * (l1 - r1);
        }

        // Filter
        const bool boost = p.vcfResoBoost;
        // The filter input is scaled by drive and its output by invDrive; 0.4 × 2.5 and 0.2 × 5
        // both give 1, so boost changes how hard the filter is driven, not the level.
        const float drive = boost ? 0.4f : 0.2f;
        f4 outA, outB;
        g.filter.process (a0 * drive, a1 * drive, b0 * drive, b1 * drive, gather (&VoiceControl::cutoff),
                          gather (&VoiceControl::resonance), splat (p.vcfResonance), boost, active, outA, outB);
        const float invDrive = boost ? 2.5f : 5.0f;
        outA *= invDrive;
        outB *= invDrive;

        // Amplifier, voice by voice in the scalar order
        for (int l = 0; l < width; ++l)
            if (((act >> l) & 1) != 0 && c[l].audible)
            {
                // Only active voices marked audible are added; gain times gainLeft or gainRight
                // sets each side's level.
                left += outA[l] * c[l].gain * c[l].gainLeft;
                right += outB[l] * c[l].gain * c[l].gainRight;
            }
    }
    // False only when no voice in any group passed prepare.
    return anyActive;
}
