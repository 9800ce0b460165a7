#pragma once

#include "voice/Lanes.h"

#include <array>
#include <memory>
#include <vector>

class ParamHelper;
class SynthVoice;

/** Runs the twelve voices as three groups of four side by side: each voice's
    control part runs on its own, then the oscillator sections, the filter and
    the amplifier of a group run in lanes. Gives the scalar voices' output.
    Audio thread only (construction and sample-rate changes allocate). */
class VoiceLanes
{
public:
    static constexpr int groupCount = 3;

    VoiceLanes (ParamHelper& p, const std::array<SynthVoice*, groupCount * lanes::width>& voices);
    ~VoiceLanes();

    void setSampleRate (float rate);

    /** Adds one host sample of every voice into left and right; false when every voice was idle. */
    bool process (float& left, float& right) noexcept;

private:
    struct Group;

    void section (Group& g, int base, lanes::f4& out0, lanes::f4& out1, lanes::f4 pitch1, lanes::f4 pitch2,
                  lanes::f4 mix1, lanes::f4 mix2, lanes::i4 active, float direction, float spread) noexcept;

    ParamHelper& params;
    std::vector<std::unique_ptr<Group>> groups;
};
