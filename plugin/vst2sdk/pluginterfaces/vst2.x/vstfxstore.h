// The VST2 bank-chunk record that JUCE's VST3 wrapper reads and writes when its
// state is kept VST2-compatible. Included by JUCE inside namespace Vst2; all
// fields are big-endian on disk.
#pragma once

// No includes: JUCE includes this inside a namespace.

struct fxBank
{
    int chunkMagic;   // 'CcnK'
    int byteSize;     // size of the rest of the record
    int fxMagic;      // 'FBCh' for an opaque chunk
    int version;
    int fxID;         // the plug-in's unique ID
    int fxVersion;
    int numPrograms;
    char future[128];

    union
    {
        struct
        {
            int size;
            char chunk[8]; // really `size` bytes
        } data;
    } content;
};

static_assert (sizeof (fxBank) == 168, "fxBank layout");
static_assert (__builtin_offsetof (fxBank, content) == 156, "fxBank layout");
