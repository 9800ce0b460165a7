/*
 * Builds the tables the band-limited oscillators read: a windowed-sinc step, its integrated
 * residual and a second integrated residual, 4097 points each at 128 points per unit of x over 32
 * units. Each is worked out in double from running sums of a Blackman-windowed sinc and then kept
 * in float. The step and the first residual are also regrouped into rows with per-entry slopes, so
 * the 32 taps of one fractional offset sit side by side.
 */
#include "engine/voice/BlepTables.h"

#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Blackman window whose first coefficient is the single-precision 0.42.
    double window (int i, int n) { return 0.41999998688697815 - 0.5 * std::cos (2.0 * pi * i / n) + 0.08 * std::cos (4.0 * pi * i / n); }

    // Moves every entry one place later and leaves t[0] as it was, so callers overwrite it; the
    // vector must not be empty, as size() - 1 would wrap.
    void shiftByOne (std::vector<double>& t)
    {
        for (size_t i = t.size() - 1; i > 0; --i)
            t[i] = t[i - 1];
    }

    void runningSum (std::vector<double>& t)
    {
        for (size_t i = 1; i < t.size(); ++i)
            t[i] += t[i - 1];
    }

    // Subtracts the straight line from 0 to the last entry, so the last becomes 0 and the first
    // stays: with five entries ending at 8, entry 4 loses 4 × 8 / 4 = 8.
    void removeLinearTrend (std::vector<double>& t)
    {
        const double last = t.back();
        const double n = (double) (t.size() - 1);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] -= (double) i * last / n;
    }
}

BlepTables::BlepTables()
{
    const int n = size;
    const int mid = 2048;

    std::vector<double> a ((size_t) n), b ((size_t) n), c ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        // x runs from -16 at i = 0 to 16 at i = 4096; this sinc crosses zero every 2 in x.
        const double x = i / 128.0 - 16.0;
        const double s = x == 0.0 ? 1.0 : std::sin (x * pi / 2.0) / (x * pi / 2.0);
        a[(size_t) i] = s * window (i, 4096);
    }
    runningSum (a);
    // Dividing by the sum's last entry makes the step end at exactly 1.
    const double end = a[4096];
    for (auto& v : a)
        v /= end;

    // Taking away the ideal unit step from the middle on leaves only the ripple, which the running
    // sum then integrates.
    for (int i = 0; i < n; ++i)
        b[(size_t) i] = i >= mid ? a[(size_t) i] - 1.0 : a[(size_t) i];
    runningSum (b);
    removeLinearTrend (b);
    for (auto& v : b)
        v /= 64.0;
    shiftByOne (b);
    // Mirrors the left half onto the right after the shift, so the residual is symmetric about
    // entry 2048.
    for (int j = 0; j <= mid; ++j)
        b[(size_t) (mid + j)] = b[(size_t) (mid - j)];
    b[0] = 0.0;
    b[(size_t) n - 1] = 0.0;

    std::vector<double> t ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // A full-band sinc, crossing zero every 1 in x, spread over the same 32 units.
        const double x = 32.0 * i / (n - 1) - 16.0;
        const double s = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
        t[(size_t) i] = s * window (i, n - 1);
    }
    runningSum (t);
    if (t.back() != 0.0)
    {
        const double last = t.back();
        for (auto& v : t)
            v /= last;
    }
    std::vector<double> u = t;
    runningSum (u);
    removeLinearTrend (u);
    shiftByOne (u);
    u[0] = 0.0;
    u[(size_t) n - 1] = 0.0;
    c = u;
    runningSum (c);
    shiftByOne (c);
    // Makes c antisymmetric about the point between entries 2048 and 2049: c[2049] = -c[2048] on
    // to c[4096] = -c[1], which is then zeroed.
    for (int k = 0; k <= 2047; ++k)
        c[(size_t) (2049 + k)] = -c[(size_t) (2048 - k)];
    c[0] = 0.0;
    c[(size_t) n - 1] = 0.0;

    step.assign (a.begin(), a.end());
    residual.assign (b.begin(), b.end());
    residual2.assign (c.begin(), c.end());

    // In float, as the corrections subtract them.
    const auto byRows = [n] (const std::vector<float>& table, std::vector<float>& values, std::vector<float>& slopes)
    {
        values.assign ((size_t) (rows * columns), 0.0f);
        slopes.assign ((size_t) (rows * columns), 0.0f);
        for (int k = 0; k < rows; ++k)
            for (int j = 0; j < columns; ++j)
            {
                // Row k, column j takes entry 128 j + k: k = 0, j = 31 gives 3968; k = 128, j = 31
                // gives 4096, the last, whose slope stays 0.
                const int i = 128 * j + k;
                const size_t at = (size_t) (k * columns + j);
                if (i < n)
                    values[at] = table[(size_t) i];
                if (i + 1 < n)
                    slopes[at] = table[(size_t) i + 1] - table[(size_t) i];
            }
    };
    byRows (step, stepRows, stepSlopes);
    byRows (residual, residualRows, residualSlopes);
}
