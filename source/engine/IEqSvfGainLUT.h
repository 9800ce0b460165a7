#pragma once

#include "engine/StateVariableFilterMultiChannel.h"

/** One stage's state-variable coefficients. */
struct EqSvfCoefficients
{
    double g = 0.0, k = 0.0, m0 = 0.0, m1 = 0.0, m2 = 0.0;
};

/** A table of one stage's coefficient sets over a range of gains, so that the
    dynamics path can move the gain every sample without redesigning. */
class IEqSvfGainLUT
{
public:
    virtual ~IEqSvfGainLUT() = default;

    virtual void setSampleRate (float rate) = 0;
    virtual bool hasData() = 0;
    virtual void clear() = 0;
    virtual void buildTable (float cutoff, float q, FLT_TYPE type, float minGainDb, float maxGainDb) = 0;
    virtual EqSvfCoefficients sample (float gainDb, float offsetDb) = 0;
};
