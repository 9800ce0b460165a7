// Forwards JUCE's VST2 includes to Debian's free fst headers.
#pragma once

#ifndef FST_DONT_DEPRECATE_UNKNOWN
 #define FST_DONT_DEPRECATE_UNKNOWN 1
#endif

// fst declares the speaker arrangement with a flexible array (sizeof 8); JUCE's
// hosting code sizes buffers with sizeof, so we give it eight speakers instead.
// The layout is unchanged: `speakers` stays at offset 8.
#define VstSpeakerArrangement VstSpeakerArrangement_fstFlexible
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement

#ifndef KIV_VST_SPEAKER_ARRANGEMENT_DEFINED
#define KIV_VST_SPEAKER_ARRANGEMENT_DEFINED 1
struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};
#endif
