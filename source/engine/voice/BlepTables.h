#pragma once

#include <vector>

/** Band-limited step, its integrated residual and the second integrated
    residual, read by the oscillators. Built once; read-only afterwards. */
struct BlepTables
{
    BlepTables();

    int size = 4097;
    std::vector<float> step;
    std::vector<float> residual;
    std::vector<float> residual2;

    /* step and residual by phase, for the corrections' 32 terms at once: row k
       (0 to 128) holds entry 128 j + k of each column j (0 to 31), the slopes
       the next entry minus it (0 where there is none). */
    static constexpr int rows = 129, columns = 32;
    std::vector<float> stepRows, stepSlopes, residualRows, residualSlopes;
};
