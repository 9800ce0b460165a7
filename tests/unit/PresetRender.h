#pragma once

// Renders one preset file through a fresh processor and measures it: shared by
// the factory bank test and the bank report in bench/.

#include "core/KivCore.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

struct PresetMeasure
{
    bool finite = true;
    float chordPeak = 0, notePeak = 0;   // linear, both channels
    float chordRmsDb = -200, noteRmsDb = -200; // while the keys are held
    float centroidHz = 0;                // of the held single note
    float lengthSeconds = 0;             // single note: note-on until 60 dB below its loudest block
    float tailGrowthDb = 0;              // last block against the loudest one up to 50 ms before
    std::vector<float> signature;        // block levels of both renders, for telling presets apart
};

namespace PresetRender
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480; // 10 ms: also the level-envelope resolution

    inline float toDb (double x) { return (float) (10.0 * std::log10 (x + 1.0e-20)); }

    // Spectral centroid of a stretch of mono signal, averaged over 2048-point frames.
    inline float centroid (const std::vector<float>& mono, size_t start, size_t end)
    {
        constexpr int order = 11, size = 1 << order;
        juce::dsp::FFT fft (order);
        juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
        std::vector<float> frame (2 * size);
        double weighted = 0, total = 0;
        for (size_t at = start; at + size <= end; at += size)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            std::copy (mono.begin() + (long) at, mono.begin() + (long) (at + size), frame.begin());
            window.multiplyWithWindowingTable (frame.data(), size);
            fft.performFrequencyOnlyForwardTransform (frame.data());
            for (int bin = 1; bin < size / 2; ++bin)
            {
                weighted += frame[(size_t) bin] * bin * sampleRate / size;
                total += frame[(size_t) bin];
            }
        }
        return total > 0 ? (float) (weighted / total) : 0.0f;
    }

    struct Take
    {
        std::vector<float> mono;
        std::vector<float> blockPower; // mean square per block, both channels
        std::vector<float> blockSlope; // mean square of the sample-to-sample change: brightness
        std::vector<float> blockSide;  // mean square of the stereo difference
        float peak = 0;
        bool finite = true;
    };

    // Holds `notes` for `hold` seconds from a fresh processor, then lets go for `tail` seconds.
    inline Take play (const juce::File& preset, std::initializer_list<int> notes, double hold, double tail)
    {
        KivCore core;
        core.setRateAndBufferSizeDetails (sampleRate, blockSize);
        core.prepareToPlay (sampleRate, blockSize);
        core.loadPreset (preset.getFullPathName());

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // One empty block first: the resets a preset load requests land before the keys.
        core.processBlock (buffer, midi);
        const int holdBlocks = (int) std::lround (hold * sampleRate / blockSize);
        const int blocks = holdBlocks + (int) std::lround (tail * sampleRate / blockSize);
        Take take;
        float previous = 0;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            for (auto note : notes)
            {
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                if (b == holdBlocks)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            }
            buffer.clear();
            core.processBlock (buffer, midi);

            double power = 0, slope = 0, side = 0;
            for (int i = 0; i < blockSize; ++i)
            {
                const float l = buffer.getSample (0, i), r = buffer.getSample (1, i);
                if (! std::isfinite (l) || ! std::isfinite (r))
                {
                    take.finite = false;
                    continue;
                }
                take.peak = std::max ({ take.peak, std::abs (l), std::abs (r) });
                power += 0.5 * ((double) l * l + (double) r * r);
                const float mono = 0.5f * (l + r);
                slope += (double) (mono - previous) * (mono - previous);
                side += 0.25 * (double) (l - r) * (l - r);
                previous = mono;
                take.mono.push_back (mono);
            }
            take.blockPower.push_back ((float) (power / blockSize));
            take.blockSlope.push_back ((float) (slope / blockSize));
            take.blockSide.push_back ((float) (side / blockSize));
        }
        return take;
    }

    inline float heldRmsDb (const Take& take, double hold)
    {
        const auto blocks = std::min (take.blockPower.size(), (size_t) std::lround (hold * sampleRate / blockSize));
        double sum = 0;
        for (size_t b = 0; b < blocks; ++b)
            sum += take.blockPower[b];
        return toDb (sum / (double) std::max<size_t> (1, blocks));
    }

    inline PresetMeasure measure (const juce::File& preset, double hold, double tail)
    {
        const auto chord = play (preset, { 48, 55, 60, 64 }, hold, tail);
        const auto note = play (preset, { 60 }, hold, tail);

        PresetMeasure m;
        m.finite = chord.finite && note.finite;
        m.chordPeak = chord.peak;
        m.notePeak = note.peak;
        m.chordRmsDb = heldRmsDb (chord, hold);
        m.noteRmsDb = heldRmsDb (note, hold);
        m.centroidHz = centroid (note.mono, 0, std::min (note.mono.size(), (size_t) (hold * sampleRate)));

        const auto& levels = note.blockPower;
        const float loudest = *std::max_element (levels.begin(), levels.end());
        size_t last = 0;
        for (size_t b = 0; b < levels.size(); ++b)
            if (toDb (levels[b]) > toDb (loudest) - 60.0f)
                last = b;
        m.lengthSeconds = (float) ((last + 1) * blockSize / sampleRate);

        // Runaway feedback keeps growing: the last block would top everything before it.
        for (const auto* take : { &chord, &note })
            if (take->blockPower.size() > 6)
            {
                const auto before = *std::max_element (take->blockPower.begin(), take->blockPower.end() - 5);
                m.tailGrowthDb = std::max (m.tailGrowthDb, toDb (take->blockPower.back()) - toDb (before));
            }

        for (const auto* take : { &chord, &note })
            for (const auto* levels : { &take->blockPower, &take->blockSlope, &take->blockSide })
                for (auto power : *levels)
                    m.signature.push_back (std::max (-120.0f, toDb (power)));
        return m;
    }

    // Mean absolute difference of two signatures in dB.
    inline float distance (const PresetMeasure& a, const PresetMeasure& b)
    {
        const auto n = std::min (a.signature.size(), b.signature.size());
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += std::abs (a.signature[i] - b.signature[i]);
        return (float) (sum / (double) std::max<size_t> (1, n));
    }
}
