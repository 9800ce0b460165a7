#pragma once

#include "ui/eq/IKivEqBands.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

// Shared helpers of the EQ and chorus tests.
namespace eqtest
{
    constexpr double pi = 3.141592653589793;

    /** The EQ editor's view over a test's own band records. */
    class BandArray final : public IKivEqBands
    {
    public:
        explicit BandArray (juce::Array<EqSetting>& bandsToShow) : bands (bandsToShow) {}
        int size() const override { return bands.size(); }
        EqSetting& getReference (int index) override { return bands.getReference (index); }
        const EqSetting& getReference (int index) const override { return bands.getReference (index); }
        float getVisibleRange() const override { return visibleRange; }
        void setVisibleRange (float decibels) override { visibleRange = decibels; }

    private:
        juce::Array<EqSetting>& bands;
        float visibleRange = initialVisibleRange;
    };

    inline double toDb (double magnitude) { return 20.0 * std::log10 (std::max (magnitude, 1.0e-15)); }

    /** Magnitude in dB at `frequency` of the impulse response of a processor. */
    inline double measuredDb (const std::function<void (std::vector<float>&)>& processImpulse,
                              double frequency, double sampleRate, int length = 1 << 15)
    {
        std::vector<float> h ((size_t) length, 0.0f);
        h[0] = 1.0f;
        processImpulse (h);
        std::complex<double> sum;
        const double w = 2.0 * pi * frequency / sampleRate;
        for (int n = 0; n < length; ++n)
            sum += (double) h[(size_t) n] * std::polar (1.0, -w * n);
        return toDb (std::abs (sum));
    }

    /** The band editor's curves use 6 * log2 instead of 20 * log10. */
    inline double displayToDb (double displayValue) { return displayValue * 20.0 * std::log10 (2.0) / 6.0; }
}
