#pragma once

#include <array>
#include <cstdint>

/** The envelope rate table and the four velocity curves. */
namespace Rv3kTables
{
    /** 128 envelope step sizes, a geometric series from 65535 down to 30. */
    extern const std::array<uint16_t, 128> env_dec_0x1AB4;

    extern const std::array<uint8_t, 128> dyn_table0_const;
    extern const std::array<uint8_t, 128> dyn_table1_mode2;
    extern const std::array<uint8_t, 128> dyn_table2_mode3_linear;
    extern const std::array<uint8_t, 128> dyn_table3_mode4;

    /** Entry of the curve for dynamics setting 0..3 (others: OFF) at (int)(velocity × 126), 0..255. */
    int velocityCurve (int dynamics, float velocity) noexcept;
}
