// The EQ graph draws each band's response with display copies of the EQ's
// own band filters. Here the built module renders a note with a set of bands
// from a preset, once with "eqOn" off and once on; the ratio of the two
// spectra is the EQ's real response, and it must match the graph's summed
// curve for the same bands within a fraction of a dB.

#include "PluginHost.h"

#include "EqFilterAdvanced.h"
#include "ui/eq/EqResponseCurves.h"

#include <complex>

using namespace kivtest;

namespace
{
    juce::File presetFolder() { return juce::File ("~/.wembrook/KIV-Q5R/presets"); }

    struct Band { int type; float hz; float gain; float q; int slope; int mode; };

    // Every shape the output EQ builds: plain cascades, a flat-top bell (a
    // bell with a slope), a steep high pass and a band on the left only.
    const Band testBands[] = {
        { EqSetting::Bell, 1000.0f, 9.0f, 1.0f, 0, 0 },
        { EqSetting::LowShelf, 150.0f, -6.0f, 0.7071f, 0, 0 },
        { EqSetting::HighPass, 60.0f, 0.0f, 0.7071f, 1, 0 },
        { EqSetting::HighShelf, 4000.0f, 4.0f, 0.7071f, 0, 0 },
        { EqSetting::Bell, 2500.0f, -8.0f, 1.5f, 2, 0 },
        { EqSetting::Bell, 330.0f, 7.0f, 2.0f, 0, 1 },
    };

    juce::String bandsXml()
    {
        juce::String xml;
        for (const auto& b : testBands)
            xml << "<eq type=\"" << b.type << "\" frequency=\"" << b.hz << "\" gain=\"" << b.gain << "\" q=\"" << b.q
                << "\" dboctave=\"" << b.slope << "\" mode=\"" << b.mode << "\" on=\"1\" enabled=\"1\"/>";
        return xml;
    }

    void installDefaultPreset (bool eqOn)
    {
        const auto file = presetFolder().getChildFile ("default.kivq5r");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::String ("<kiv curprogram=\"0\" version=\"9\"><programs><program eqOn=\"")
                              + (eqOn ? "1" : "0") + "\" delayOn=\"0\" reverbOn=\"0\">"
                              "<parametriceq>" + bandsXml() + "</parametriceq></program></programs></kiv>");
    }

    constexpr double rate = 48000.0;
    constexpr int block = 480;
    constexpr int fftLength = 1 << 15;

    /** A low note held; the steady stretch after the attack. */
    juce::AudioBuffer<float> renderLowNote (Format format, bool eqOn)
    {
        installDefaultPreset (eqOn);
        auto plugin = load (format, rate, block);
        if (plugin == nullptr)
            return {};
        plugin->prepareToPlay (rate, block);
        const int blocks = (int) (rate * 0.5) / block + fftLength / block + 1;
        auto out = render (*plugin, blocks, block, [] (int b, juce::MidiBuffer& midi)
        {
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 33, (juce::uint8) 100), 0);
        });
        plugin->releaseResources();

        juce::AudioBuffer<float> steady (2, fftLength);
        for (int ch = 0; ch < 2; ++ch)
            steady.copyFrom (ch, 0, out, ch, out.getNumSamples() - fftLength, fftLength);
        return steady;
    }

    /** Hann-windowed spectrum of one channel at one frequency. */
    std::complex<double> spectrumAt (const juce::AudioBuffer<float>& audio, int channel, double hz)
    {
        const auto* x = audio.getReadPointer (channel);
        const double step = 2.0 * juce::MathConstants<double>::pi * hz / rate;
        const std::complex<double> rotation = std::polar (1.0, -step);
        std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);
        for (int i = 0; i < fftLength; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (fftLength - 1));
            sum += x[i] * window * phasor;
            phasor *= rotation;
            if ((i & 1023) == 1023)
                phasor /= std::abs (phasor);
        }
        return sum;
    }

    /** The harmonic of the dry note nearest `hz`: the strongest spectral peak within half a harmonic spacing. */
    double peakNear (const juce::AudioBuffer<float>& dry, double hz)
    {
        double best = hz, bestMagnitude = -1.0;
        for (double f = hz - 26.0; f <= hz + 26.0; f += 0.5)
        {
            const double m = std::abs (spectrumAt (dry, 0, f));
            if (m > bestMagnitude)
            {
                bestMagnitude = m;
                best = f;
            }
        }
        return best;
    }

    class EqCurveHost : public BothFormats
    {
    protected:
        void TearDown() override { presetFolder().deleteRecursively(); }
    };
}

TEST_P (EqCurveHost, DrawnSumCurveIsTheMeasuredResponseOfTheModule)
{
    const auto dry = renderLowNote (GetParam(), false);
    const auto wet = renderLowNote (GetParam(), true);
    ASSERT_EQ (dry.getNumSamples(), fftLength);
    ASSERT_EQ (wet.getNumSamples(), fftLength);
    ASSERT_GT (dry.getMagnitude (0, 0, fftLength), 1.0e-3f);

    // The graph's curves for the same band records.
    juce::Array<EqSetting> bands;
    for (const auto& b : testBands)
    {
        EqSetting band;
        band.reset();
        band.setType ((EqSetting::Type) b.type);
        band.setQ (b.q);
        band.setGain (b.gain);
        band.setFrequency (b.hz);
        band.setDbOctave (b.slope);
        band.setMode (b.mode);
        band.setOn (true);
        band.setEnabled (true);
        bands.add (band);
    }
    EqResponseCurves<EqFilterAdvanced> curves (bands);
    for (int i = 0; i < curves.size(); ++i)
        curves.refreshBand (i);

    double worst = 0.0;
    for (double target : { 110.0, 200.0, 330.0, 600.0, 1000.0, 1500.0, 2500.0, 3300.0, 5000.0 })
    {
        const double hz = peakNear (dry, target);
        for (int channel : { 0, 1 })
        {
            const double measured = 20.0 * std::log10 (std::abs (spectrumAt (wet, channel, hz)) / std::abs (spectrumAt (dry, channel, hz)));
            const double drawn = curves.summedMagnitude (0, (float) hz) + (channel == 0 ? curves.summedMagnitude (1, (float) hz) : 0.0f);
            EXPECT_NEAR (measured, drawn, 0.25) << hz << " Hz, channel " << channel;
            worst = std::max (worst, std::abs (measured - drawn));
        }
    }
    std::cout << "largest difference between drawn and measured response: " << worst << " dB\n";
}

KIV_BOTH_FORMATS (EqCurveHost);
