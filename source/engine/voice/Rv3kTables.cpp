/*
 * Builds the envelope rate table and the four velocity curves once, at static initialisation, each
 * entry computed from its index. velocityCurve then maps a dynamics setting and a velocity to one
 * curve entry.
 */
#include "engine/voice/Rv3kTables.h"

#include <cmath>

namespace
{
    // Calls entry with each index from 0 to 127 and converts the result to T.
    template <typename T, typename Fn>
    std::array<T, 128> makeTable (Fn&& entry)
    {
        std::array<T, 128> t {};
        for (int i = 0; i < 128; ++i)
            t[(size_t) i] = (T) entry (i);
        return t;
    }
}

const std::array<uint16_t, 128> Rv3kTables::env_dec_0x1AB4 = makeTable<uint16_t> ([] (int i)
{
    // Entry 24's exact value lies a hair below a half; the table holds the upper neighbour.
    if (i == 24)
        return 15326.0;
    return std::round (65535.0 * std::pow (30.0 / 65535.0, i / 127.0));
});

const std::array<uint8_t, 128> Rv3kTables::dyn_table0_const = makeTable<uint8_t> ([] (int) { return 255; });

const std::array<uint8_t, 128> Rv3kTables::dyn_table1_mode2 = makeTable<uint8_t> ([] (int i)
{
    return i < 96 ? 96 + i : i <= 126 ? 192 + 2 * (i - 96) : 255;
});

const std::array<uint8_t, 128> Rv3kTables::dyn_table2_mode3_linear = makeTable<uint8_t> ([] (int i)
{
    return i <= 126 ? 2 * i : 255;
});

const std::array<uint8_t, 128> Rv3kTables::dyn_table3_mode4 = makeTable<uint8_t> ([] (int i)
{
    if (i <= 63)
        return 8 + (56 * i) / 63;
    if (i <= 110)
        return 64 + (int) std::lround (95.0 * (i - 63) / 47.0);
    return 162 + (93 * (i - 111)) / 16;
});

int Rv3kTables::velocityCurve (int dynamics, float velocity) noexcept
{
    // Velocity 0.5 gives index 63, which yields 159 on curve 1, 126 on curve 2, 64 on curve 3 and
    // 255 for any other setting. Index 127 needs a velocity of at least 127/126.
    int index = (int) (velocity * 126.0f);
    index = index < 0 ? 0 : (index > 127 ? 127 : index);
    switch (dynamics)
    {
        case 1: return dyn_table1_mode2[(size_t) index];
        case 2: return dyn_table2_mode3_linear[(size_t) index];
        case 3: return dyn_table3_mode4[(size_t) index];
        default: return dyn_table0_const[(size_t) index];
    }
}
