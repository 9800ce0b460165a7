#include "KivFdn.h"

#include <cmath>

const std::array<float, 16> KivFdn::lengthTable {
    854.0f, 67.0f, 668.0f, 96.0f,
    2651.0f, 985.0f, 1482.0f, 130.0f,
    3910.0f, 1988.0f, 3640.0f, 383.0f,
    8816.0f, 6247.0f, 6732.0f, 1438.0f,
};

const std::array<float, 16> KivFdn::lineRampTable {
    151245.0f, 81754.0f, 414516.0f, 152456.0f,
    2464535.0f, 234456.0f, 324566.0f, 3425226.0f,
    634653.0f, 613143.0f, 541344.0f, 122256.0f,
    212364.0f, 622315.0f, 242135.0f, 435125.0f,
};

const std::array<float, 16> KivFdn::matrixRampTable {
    1343545.0f, 24483734.0f, 4533364.0f, 4132156.0f,
    643535.0f, 3422356.0f, 3425366.0f, 3434356.0f,
    611445.0f, 652443.0f, 5324344.0f, 4432236.0f,
    342256.0f, 3543226.0f, 34232256.0f, 8475336.0f,
};

const std::array<KivFdn::Matrix, 5> KivFdn::matrices { {
    { { { 0.3876108f, 0.2921065f, 0.2023612f, -0.8505772f },
        { 0.5278416f, 0.6530638f, 0.1878601f, 0.5095091f },
        { -0.7519946f, 0.5683603f, 0.3264895f, -0.06982393f },
        { 0.07513582f, -0.4063841f, 0.9039707f, 0.1097427f } } },
    { { { 0.8654549f, 0.00764857f, -0.1621309f, -0.4739651f },
        { -0.08061622f, -0.6345205f, 0.6653102f, -0.3850288f },
        { 0.4612564f, 0.1662389f, 0.5871756f, 0.6440745f },
        { 0.178133f, -0.7547781f, -0.4316257f, 0.4607364f } } },
    { { { 0.5346525f, -0.1897213f, -0.817725f, 0.09735686f },
        { 0.4947116f, -0.6228667f, 0.415433f, -0.4412629f },
        { 0.6846212f, 0.5792865f, 0.3460414f, 0.2756381f },
        { 0.02647471f, 0.4903775f, -0.1974756f, -0.8484293f } } },
    { { { -0.8294848f, 0.3913589f, 0.1652551f, -0.3626073f },
        { 0.3051152f, -0.2687152f, 0.2248521f, -0.8855159f },
        { 0.4198504f, 0.8411344f, -0.2872884f, -0.1835317f },
        { 0.2063623f, 0.2590815f, 0.9162956f, 0.2251525f } } },
    { { { -0.397576f, -0.4874292f, -0.7492579f, 0.2072649f },
        { 0.00965496f, 0.5105059f, -0.5254912f, -0.6805509f },
        { -0.7515407f, 0.5643032f, 0.1201617f, 0.3198587f },
        { -0.5263333f, -0.4282036f, 0.3847503f, -0.6257653f } } },
} };

namespace
{
    // Each line's interpolator lifts low frequencies by up to 2 / 1.999, and a
    // loop passes four lines: at feedback 1 the tail would grow without bound.
    // Keeping the loop just below unity gives the largest sizes a very long
    // decay instead; sizes below about 0.95 are unaffected.
    constexpr float maximalFeedback = 0.9975f;

    constexpr float twoPi = 6.2831855f;
}

KivFdn::KivFdn()
{
    restart (44100.0f);
}

int KivFdn::nextPrime (int n) noexcept
{
    for (int candidate = std::max (n, 3);; ++candidate)
    {
        bool prime = true;
        for (int divisor = 2; divisor * divisor <= candidate; ++divisor)
        {
            if (candidate % divisor == 0)
            {
                prime = false;
                break;
            }
        }
        if (prime)
            return candidate;
    }
}

int KivFdn::lineLengthFor (float rate, int index) noexcept
{
    const float scale = 2.2675737e-5f * rate;
    return nextPrime ((int) (scale * lengthTable[(size_t) index]));
}

void KivFdn::reserve (float rate)
{
    for (int g = 0; g < numGroups; ++g)
        for (int k = 0; k < linesPerGroup; ++k)
            lines[(size_t) g][(size_t) k].reserve (lineLengthFor (rate, 4 * g + k));
}

void KivFdn::restart (float rate)
{
    for (auto& m : modulators)
    {
        m.phase = 0.0f;
        m.direction = 1.0f;
    }
    sizeCache = -1.0f;
    feedback = -1.0f;
    rateChangePending = true;
    setSampleRate (rate);
}

void KivFdn::setSampleRate (float rate)
{
    sampleRate = rate;
    for (int g = 0; g < numGroups; ++g)
    {
        for (int k = 0; k < linesPerGroup; ++k)
        {
            const int index = 4 * g + k;
            lines[(size_t) g][(size_t) k].setLength (lineLengthFor (rate, index));
            auto& m = modulators[(size_t) index];
            m.rampLength = lineRampTable[(size_t) index];
            m.increment = 44100.0f / (m.rampLength * rate);
        }
        for (int i = 0; i < 4; ++i)
        {
            auto& m = modulators[(size_t) (16 + 4 * g + i)];
            m.rampLength = matrixRampTable[(size_t) (4 * g + i)];
            m.increment = 44100.0f / (m.rampLength * rate);
        }
    }
    clear();
}

void KivFdn::clear() noexcept
{
    mixLeft = {};
    mixRight = {};
    for (auto& group : lines)
        for (auto& line : group)
            line.clear();
}

float KivFdn::feedbackFor (float size) noexcept
{
    const float f = 1.0f - (1.0f - size) * (1.0f - size);
    return f < maximalFeedback ? f : maximalFeedback;
}

float KivFdn::sinfull (float x) noexcept
{
    const int k = (int) (x * 0.15915494f);
    const float half = x < 0.0f ? -0.5f : 0.5f;
    const float y = ((float) k + half) * twoPi - x;
    const float q = 1.2732395f * y - 0.40528473f * y * std::abs (y);
    const float q2 = q * q;
    const bool negative = std::signbit (y);
    const float p = negative ? -0.20363937f : 0.20363937f;
    const float r = negative ? -0.015124941f : 0.015124941f;
    const float s = negative ? 0.00322259f : -0.00322259f;
    return 0.78444487f * q + q2 * (p + q2 * (r + q2 * s));
}

float KivFdn::cosfull (float x) noexcept
{
    return sinfull (x + 1.5707964f);
}

void KivFdn::process (float inLeft, float inRight, float size, float& outLeft, float& outRight) noexcept
{
    if (rateChangePending)
    {
        rateChangePending = false;
        setSampleRate (sampleRate);
    }

    if (size != sizeCache)
    {
        sizeCache = size;
        feedback = feedbackFor (size);
    }

    float accLeft = 0.0f, accRight = 0.0f;
    Vector vLeft, vRight;
    for (size_t k = 0; k < 4; ++k)
    {
        vLeft[k] = mixLeft[k] + inLeft;
        vRight[k] = mixRight[k] + inRight;
    }

    for (size_t g = 0; g < (size_t) numGroups; ++g)
    {
        for (size_t k = 0; k < (size_t) linesPerGroup; ++k)
        {
            const float phi = modulators[4 * g + k].step();
            lineOutLeft[k] = vLeft[k];
            lineOutRight[k] = vRight[k];
            lines[g][k].delay (lineOutLeft[k], lineOutRight[k], 1.0f - 0.04f * phi, 0.96f + 0.04f * phi);
        }

        const float alpha = twoPi * modulators[16 + 4 * g].step();
        const float beta = -twoPi * modulators[17 + 4 * g].step();
        const float gamma = twoPi * modulators[18 + 4 * g].step();
        const float delta = -twoPi * modulators[19 + 4 * g].step();
        const float ca = cosfull (alpha), sa = sinfull (alpha);
        const float cb = cosfull (beta), sb = sinfull (beta);
        const float cc = cosfull (gamma), sc = sinfull (gamma);
        const float cd = cosfull (delta), sd = sinfull (delta);

        const Matrix& ml = matrices[g];
        const Matrix& mr = matrices[g + 1];
        for (size_t r = 0; r < 4; ++r)
        {
            const float el0 = ml[r][0] * ca + ml[r][1] * sa;
            const float el1 = -ml[r][0] * sa + ml[r][1] * ca;
            const float el2 = ml[r][2] * cb + ml[r][3] * sb;
            const float el3 = -ml[r][2] * sb + ml[r][3] * cb;
            mixLeft[r] = el0 * lineOutLeft[0] + el1 * lineOutLeft[1] + el2 * lineOutLeft[2] + el3 * lineOutLeft[3];

            const float er0 = mr[r][0] * cc - mr[r][1] * sc;
            const float er1 = mr[r][0] * sc + mr[r][1] * cc;
            const float er2 = mr[r][2] * cd - mr[r][3] * sd;
            const float er3 = mr[r][2] * sd + mr[r][3] * cd;
            mixRight[r] = er0 * lineOutRight[0] + er1 * lineOutRight[1] + er2 * lineOutRight[2] + er3 * lineOutRight[3];
        }

        accLeft += mixLeft[g];
        accRight += mixRight[g];
        vLeft = mixLeft;
        vRight = mixRight;
    }

    for (size_t k = 0; k < 4; ++k)
    {
        mixLeft[k] *= feedback;
        mixRight[k] *= feedback;
    }

    outLeft = accLeft;
    outRight = accRight;
}
