/*
 * Designs a second-order section whose magnitude follows the analogue prototype up to Nyquist,
 * then converts its biquad coefficients into the base class's g, k, a and m weights. Because of
 * that conversion, tickOneChannel runs unchanged. update is reached through design and
 * setSampleRate and reads gainDb and matchedSampleRate, which must be set first. A type it does
 * not handle, or a degenerate or non-finite result, falls back to Base::update.
 */
#pragma once

#include "engine/StateVariableFilterMultiChannel.h"

#include <cmath>
#include <utility>

/** The state-variable filter with a magnitude-matched design: a digital biquad
    whose magnitude follows the analogue prototype up to Nyquist (no bilinear
    cramping), converted into the same state-variable form. Falls back to the
    base design whenever the conversion is not possible. */
template <int N>
class StateVariableFilterMultiChannelHalden : public StateVariableFilterMultiChannel<N>
{
    using Base = StateVariableFilterMultiChannel<N>;

public:
    void update (float newCutoff, float newQ, FLT_TYPE newType) override
    {
        constexpr double pi = 3.141592653589793;
        constexpr double piSquared = pi * pi;
        constexpr double piSqrt2 = pi * 1.4142135623730951;

        // Linear gain from gainDb, e.g. 6 dB gives about 2.0.
        const double G = std::pow (10.0, static_cast<double> (this->gainDb) * 0.05);
        const double fs = this->matchedSampleRate;
        // h = 1 / (2Q), with Q floored at 1e-4 so that h is at most 5000. o = 2h² - 1 is the term
        // poles takes as p, e.g. 0 at Q = 0.7071.
        const double h = 0.5 / std::max (static_cast<double> (newQ), 1.0e-4);
        const double o = 2.0 * h * h - 1.0;
        const double cutoffHz = newCutoff;

        double f;
        if (cutoffHz < fs * 0.5)
        {
            // Below Nyquist the cutoff is prewarped: at fs/4, tan = 1, warped = pi and f =
            // sqrt(pi² + 4) ≈ 3.72. A zero cutoff gives warped 0 and f = 2.
            const double t = std::tan (pi * cutoffHz / fs);
            const double warped = t == 0.0 ? 0.0 : pi / t;
            f = std::sqrt (warped * warped + 4.0);
        }
        else
        {
            // At or above Nyquist, f is the plain ratio fs / cutoff: 1 at Nyquist and below 1
            // beyond it.
            f = fs / std::max (cutoffHz, 1.0e-6);
        }
        const double x = f * f;

        // Feedback pair of a second-order section whose prototype has the
        // squared-magnitude term p at the frequency ratio y.
        const auto poles = [&] (double y, double p)
        {
            // The returned pair is read below as a1 and a2 of the denominator 1 + a1 z^-1 + a2
            // z^-2, whose sums at z = 1 and z = -1 are dcSum and nyquistSum.
            const double t = std::sqrt (y * y + 8.0 * p * y + 16.0);
            const double u = std::sqrt (std::max (0.0, p * y + 4.0 + t));
            const double v = piSquared + t;
            const double d = v + piSqrt2 * u;
            return std::make_pair ((2.0 * piSquared - 2.0 * t) / d, (v - piSqrt2 * u) / d);
        };
        const auto squared = [] (double value) { return value * value; };

        std::pair<double, double> a { 0.0, 0.0 }, b { 0.0, 0.0 };
        double c = 0.0;

        switch (newType)
        {
            case BELL:
                // a holds the poles and b the numerator pair. c scales the numerator so that the
                // section's DC gain comes out as c (1 + b1 + b2).
                a = poles (x, 2.0 * h * h / G - 1.0);
                b = poles (x, 2.0 * G * h * h - 1.0);
                c = 1.0 / (1.0 + b.first + b.second);
                break;
            case LOWSHELF:
                a = poles (squared (std::pow (G, 0.25) * f), o);
                b = poles (squared (std::pow (G, -0.25) * f), o);
                c = G / (1.0 + b.first + b.second);
                break;
            case LOWPASS:
                a = poles (x, o);
                b = { 0.4440618814066291, 0.049297738629598783 };
                c = 0.6696310698261285;
                break;
            case HIGHSHELF:
                a = poles (squared (std::pow (G, -0.25) * f), o);
                b = poles (squared (std::pow (G, 0.25) * f), o);
                c = 1.0 / (1.0 + b.first + b.second);
                break;
            case HIGHPASS:
                a = poles (x, o);
                // The numerator is (1 - z^-1)², zero at DC, so m2 below comes out as -m0 and the
                // DC gain is 0.
                b = { -2.0, 1.0 };
                c = x * 0.025330295910584444;
                break;
            case NOTCH:
                a = poles (x, o);
                b = poles (x, -1.0);
                c = 1.0 / (1.0 + b.first + b.second);
                break;
            case BANDPASS:
                a = poles (x, o);
                b = { -0.7779690592966855, -0.22203094070331456 };
                c = h * f * 0.3183098861837907 * 0.8183098861837907;
                break;
            case ALLPASS:
                a = poles (x, o);
                // Here b0 = c * dcSum = a2, so the numerator is a2 + a1 z^-1 + z^-2, the pole
                // coefficients reversed.
                b = { a.first / a.second, 1.0 / a.second };
                c = a.second / (1.0 + a.first + a.second);
                break;
            case TILT:
                a = poles (squared (std::pow (G, -0.5) * f), o);
                b = poles (squared (std::sqrt (G) * f), o);
                c = 1.0 / (G * (1.0 + b.first + b.second));
                break;
            // PEAK leaves everything zero, and the check below sends that to the base design.
            case PEAK:
            default:
                break;
        }

        const double pole1 = a.first, pole2 = a.second, b1n = b.first, b2n = b.second;
        const double dcSum = 1.0 + pole1 + pole2;
        const double nyquistSum = 1.0 - pole1 + pole2;

        // Also catches dcSum or nyquistSum near zero, which the square roots and divisions below
        // cannot use.
        if ((c == 0.0 && b1n == 0.0 && b2n == 0.0 && pole1 == 0.0 && pole2 == 0.0)
            || std::abs (dcSum) < 1.0e-18 || std::abs (nyquistSum) < 1.0e-18)
        {
            Base::update (newCutoff, newQ, newType);
            return;
        }

        const double p = std::sqrt (std::abs (dcSum));
        const double r = std::sqrt (std::abs (nyquistSum));
        const double pr = std::max (p * r, 1.0e-18);
        const double b0 = c * dcSum;

        const double gNew = p / std::max (r, 1.0e-18);
        const double kNew = (2.0 - 2.0 * pole2) / pr;
        // m0 is the section's gain at Nyquist, where the band and low outputs vanish. m2 then
        // makes m0 + m2 equal the DC gain c (1 + b1 + b2).
        const double m0New = b0 * (1.0 - b1n + b2n) / nyquistSum;
        const double m1New = 2.0 * b0 * (1.0 - b2n) / pr - kNew * m0New;
        const double m2New = c * (1.0 + b1n + b2n) - m0New;

        // Overflowing inputs end in the base design rather than in non-finite coefficients.
        if (! std::isfinite (m2New) || ! std::isfinite (gNew) || ! std::isfinite (kNew)
            || ! std::isfinite (m0New) || ! std::isfinite (m1New))
        {
            Base::update (newCutoff, newQ, newType);
            return;
        }

        this->g = static_cast<float> (gNew);
        this->k = static_cast<float> (kNew);
        // a1 is computed in single precision from the rounded g and k, then a2 and a3 follow as in
        // computeA, so the tick uses coefficients that agree with the stored float g and k.
        const float tickA1 = 1.0f / ((this->k + this->g) * this->g + 1.0f);
        this->a1 = tickA1;
        this->a2 = this->a1 * this->g;
        this->a3 = this->a2 * this->g;
        this->m0 = static_cast<float> (m0New);
        this->m1 = static_cast<float> (m1New);
        this->m2 = static_cast<float> (m2New);
    }
};
