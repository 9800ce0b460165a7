#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A processor that MIDI program change n sets to entry n of a list of its
    own. VST3 hosts hand a program change to a plug-in only as a value of its
    program-change parameter (one with a program list behind it) or of the
    parameter it maps controller kCtrlProgramChange to; the patched VST3
    wrapper adds that parameter after all the others, names its programs
    through this, and turns its values back into program changes in the
    block's MIDI, so that they take the same road as in every other format. */
class IKivProgramChangeList
{
public:
    virtual ~IKivProgramChangeList() = default;

    /** The names of what program changes 0, 1, 2... load, in that order, at
        most Vst3ProgramChange::count of them. Message thread. */
    virtual juce::StringArray getProgramChangeNames() = 0;
};

/** The program-change parameter's values: program n is n / 127, every MIDI
    program number whether or not something is behind it, so that the value
    a host computes from the list's length never depends on the disk. */
namespace Vst3ProgramChange
{
    inline constexpr int count = 128;

    /** What a program without an entry behind it is called in the host's list. */
    inline juce::String emptyName() { return "(empty)"; }

    inline int programFor (double normalised)
    {
        return juce::jlimit (0, count - 1, juce::roundToInt (normalised * (count - 1)));
    }

    /** The program change of the last point the host gave into `midi`: only
        the last program of a block counts, and a flood of points must not
        outgrow the room the block's MIDI was given. */
    template <typename Queue>
    void appendLastPoint (juce::MidiBuffer& midi, Queue& queue)
    {
        int offset = 0;
        double value = 0.0;

        if (queue.getPoint (queue.getPointCount() - 1, offset, value) == 0 /* kResultOk */)
            midi.addEvent (juce::MidiMessage::programChange (1, programFor (value)), juce::jmax (0, offset));
    }

    /** Names for all `count` programs, cached when a host asks for the list
        (it then asks for every name): one folder scan, not one a name. */
    class Names
    {
    public:
        void refresh (juce::AudioProcessor& processor)
        {
            names.clearQuick();

            if (auto* list = dynamic_cast<IKivProgramChangeList*> (&processor))
                names = list->getProgramChangeNames();
        }

        juce::String nameOf (int program) const
        {
            return juce::isPositiveAndBelow (program, names.size()) ? names[program] : emptyName();
        }

    private:
        juce::StringArray names;
    };
}
