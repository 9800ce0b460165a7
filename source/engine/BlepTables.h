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
};
