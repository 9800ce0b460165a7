/*
 * Builds the note-name table once at static initialisation. Seventeen octaves from -5 to 11, with
 * twelve pitch classes each, give 204 names whose index is the note number: (0 + 5) × 12 + 9 = 69
 * is "A0".
 */
#include "core/KivEqMidiNoteMap.h"

namespace
{
    juce::StringArray buildNoteMap()
    {
        static const char* const pitchClasses[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        juce::StringArray names;
        for (int octave = -5; octave <= 11; ++octave)
            for (const auto* pitchClass : pitchClasses)
                names.add (juce::String (pitchClass) + juce::String (octave));
        return names;
    }
}

const juce::StringArray KivEqMidiNoteMap = buildNoteMap();
