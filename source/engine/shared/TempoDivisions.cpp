/*
 * Holds the LFO's tempo divisions as name and factor pairs and answers lookups by index. The table
 * runs from the slowest entry, 16/1 at 1/256, to the fastest, 1/16T at 3/2, with the factors
 * rising at each step.
 */
#include "engine/shared/TempoDivisions.h"

#include <algorithm>

namespace
{
    struct Division
    {
        const char* name;
        double factor;
    };

    constexpr Division lfoDivisions[TempoDivisions::numLfo] = {
        { "16/1", 1.0 / 256 }, { "15/1", 1.0 / 240 }, { "14/1", 1.0 / 224 }, { "13/1", 1.0 / 208 },
        { "12/1", 1.0 / 192 }, { "11/1", 1.0 / 176 }, { "10/1", 1.0 / 160 }, { "9/1", 1.0 / 144 },
        { "8/1", 1.0 / 128 },  { "7/1", 1.0 / 112 },  { "6/1", 1.0 / 96 },   { "5/1", 1.0 / 80 },
        { "4/1", 1.0 / 64 },   { "3/1", 1.0 / 48 },   { "2/1", 1.0 / 32 },   { "1/1.", 0.041666666665625 },
        { "2/1T", 3.0 / 64 },  { "1/1", 1.0 / 16 },   { "1/2.", 0.08333333333125 }, { "1/1T", 3.0 / 32 },
        { "1/2", 1.0 / 8 },    { "1/4.", 0.1666666666625 }, { "1/2T", 3.0 / 16 }, { "1/4", 1.0 / 4 },
        { "1/8.", 0.333333333325 }, { "1/4T", 3.0 / 8 }, { "1/8", 1.0 / 2 }, { "1/16.", 0.66666666665 },
        { "1/8T", 3.0 / 4 },   { "1/16", 1.0 },       { "1/32.", 1.3333333333 }, { "1/16T", 3.0 / 2 },
    };

    // Clamps an out-of-range index to the nearer end: -3 reads 16/1 and 40 reads 1/16T, so no
    // lookup leaves the table.
    const Division& lfoDivision (int index) { return lfoDivisions[std::clamp (index, 0, TempoDivisions::numLfo - 1)]; }
}

const char* TempoDivisions::lfoName (int index) { return lfoDivision (index).name; }
double TempoDivisions::lfoFactor (int index) { return lfoDivision (index).factor; }
