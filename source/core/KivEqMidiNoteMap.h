#pragma once

#include <juce_core/juce_core.h>

/** Note names for MIDI note numbers 0 to 203: the pitch class ("C", "C#" ...
    "B") followed by the octave number, which runs from -5 ("C-5" is note 0,
    "A0" note 69) to 11. Built when the module loads; read-only after that. */
extern const juce::StringArray KivEqMidiNoteMap;
