/*
 * Fills all-pass coefficients for the two-path half-band filter from an elliptic prototype. The
 * transition width sets the selectivity k and the nome q. For each coefficient, the ratio of the
 * two theta sums gives a value that is mapped to one coefficient.
 */
#include "platform/hiir/PolyphaseIir2Designer.h"

#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Jacobi theta-series sums of the elliptic all-pass design, to convergence.
    double numeratorSum (int index, double q, int order)
    {
        double sum = 0.0;
        for (int m = 0; m < 64; ++m)
        {
            // Terms shrink as q^(m(m+1)), so the loop stops once a weight drops below 1e-30, or
            // after 64 terms at most.
            const double weight = std::pow (q, (double) (m * (m + 1)));
            if (weight < 1e-30)
                break;
            sum += (m % 2 == 0 ? 1.0 : -1.0) * weight * std::sin ((2 * m + 1) * index * pi / order);
        }
        return sum;
    }

    double denominatorSum (int index, double q, int order)
    {
        // Starts at 1.0, which is the m = 0 term of the series.
        double sum = 1.0;
        for (int m = 1; m < 64; ++m)
        {
            const double weight = std::pow (q, (double) (m * m));
            if (weight < 1e-30)
                break;
            sum += 2.0 * (m % 2 == 0 ? 1.0 : -1.0) * weight * std::cos (2 * m * index * pi / order);
        }
        return sum;
    }
}

void hiir::PolyphaseIir2Designer::compute_coefs_spec_order_tbw (double coef_arr[], int nbr_coefs, double transition)
{
    // Selectivity k and nome q of the elliptic half-band prototype.
    const double t = std::tan ((1.0 - 2.0 * transition) * pi / 4.0);
    // With transition 0.25, t = tan(pi/8) ≈ 0.414, so k ≈ 0.172. As the transition narrows toward
    // 0, k approaches 1.
    const double k = t * t;
    const double kk = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kk) / (1.0 + kk);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
    // For example, 8 coefficients give order 17.
    const int order = 2 * nbr_coefs + 1;

    for (int i = 0; i < nbr_coefs; ++i)
    {
        // Indices start at 1, because index 0 would make every sine in the numerator zero.
        const int c = i + 1;
        const double ww = 2.0 * std::pow (q, 0.25) * numeratorSum (c, q, order) / denominatorSum (c, q, order);
        const double w2 = ww * ww;
        const double x = std::sqrt ((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
        coef_arr[i] = (1.0 - x) / (1.0 + x);
    }
}
