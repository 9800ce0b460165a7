#pragma once

// Plays one preset file through a fresh processor the way a player tries a
// sound of its kind (a bass line, a melody, held or struck chords, one key for
// a chord-memory patch, full pressure for MPE patches) and measures what is
// heard: short-term loudness, true peak, brightness, width, attack and decay.
// Shared by the factory bank test and the bank report in bench/.

#include "processor/KivCore.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

/** What a preset file says about how it is played. */
struct PresetTraits
{
    juce::String category;  // the category folder ("Bass", "Pad", ...), or the top folder
    bool mono = false;      // one voice or a mono assign mode
    bool chordMemory = false;
    bool mpe = false;
    bool arpeggio = false;
    bool sustains = true;   // the amplifier holds while a key is down
};

enum class GestureKind
{
    bassLine,  // eight notes in the low octave
    melody,    // eight legato notes around middle C
    heldChord, // a four-note chord held
    chordHits, // two four-note chords struck in turn
    oneKey,    // one key struck twice (chord memory plays the chord)
    bigChord,  // twelve notes over four octaves: the peak check of poly patches
    lowNote,   // one low key held: with the held chord, the peak check of basses
    heldKey    // one key held: the peak check of chord-memory and one-voice patches
};

struct NoteEvent
{
    double time;
    int note;
    bool on;
};

struct Gesture
{
    GestureKind kind = GestureKind::heldChord;
    bool pressure = false;         // MPE: every note on its own channel at full pressure
    std::vector<NoteEvent> events; // sorted by time
    double heldUntil = 0;          // the last note-off
    double firstRelease = 0;       // the end of the first key's stroke
    double length = 0;             // render length including the tail
};

struct PresetMeasure
{
    bool finite = true;
    float loudness = -200;    // LUFS: loudest 3 s window (K-weighted, both channels)
    float truePeakDb = -200;  // dBFS, 4x oversampled, over the gesture and the big chord
    float bigChordPeakDb = -200;
    float chordPeakDb = -200; // a chord held at full velocity (one key for chord memory and one voice; a low note too for basses)
    float strikeSpreadDb = 0; // how far that peak moves with the moment the checks are struck
    float centroidHz = 0;     // of the mid signal while keys are held
    float sideDb = -200;      // side energy against mid energy while keys are held
    float attackSeconds = 0;  // until the level first comes within 3 dB of its loudest
    float decayDb = 0;        // fall from the first stroke's loudest block to its end
    float tailGrowthDb = 0;   // last block against the loudest one before it
    GestureKind kind = GestureKind::heldChord;
    std::vector<float> signature; // block levels, brightness and width: telling presets apart
};

namespace PresetRender
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480; // 10 ms: also the level-envelope resolution
    constexpr double restrikeSeconds = 0.5; // how much of a peak check a later strike plays

    inline float toDb (double x) { return (float) (10.0 * std::log10 (x + 1.0e-20)); }

    inline juce::String categoryOf (const juce::String& relativePath)
    {
        auto parts = juce::StringArray::fromTokens (relativePath, "/", {});
        return parts.size() >= 3 ? parts[1] : parts.size() == 2 ? parts[0] : juce::String ("(top)");
    }

    inline const juce::XmlElement* programOf (const juce::XmlElement& document)
    {
        auto* programs = document.getChildByName ("programs");
        return programs != nullptr ? programs->getChildByName ("program") : nullptr;
    }

    inline PresetTraits traitsOf (const juce::XmlElement& document, const juce::String& relativePath)
    {
        PresetTraits t;
        t.category = categoryOf (relativePath);
        if (auto* program = programOf (document))
        {
            const auto value = [program] (const char* id, double fallback) { return program->getDoubleAttribute (id, fallback); };
            const auto assign = (int) value ("AssignModeSelect", 0);
            t.mono = (int) value ("NumberOfVoices", 5) == 0 || assign == 2 || assign == 5;
            t.mpe = value ("mpeEnabled", 0) >= 0.5;
            t.arpeggio = (int) std::floor (value ("arpmode", 0) + 0.5) != 0;
            t.sustains = value ("VcaEnvMode", 0) < 0.5 || value ("Env2Sustain", 1) > 0.05;
            if (auto* chord = program->getChildByName ("Chord"))
                t.chordMemory = chord->getIntAttribute ("midiNote0", -1) >= 0;
        }
        return t;
    }

    inline GestureKind kindFor (const PresetTraits& t)
    {
        if (t.chordMemory)
            return GestureKind::oneKey;
        if (t.category == "Bass")
            return GestureKind::bassLine;
        if (t.mono || t.category == "Lead" || t.category == "Pluck")
            return GestureKind::melody;
        if (t.category == "Keys" || t.category == "Brass" || t.category == "Chord" || t.category == "Sync"
            || t.category == "Unison" || t.category == "Templates" || t.category == "(top)")
            return GestureKind::chordHits;
        return GestureKind::heldChord; // pads, strings, organs, textures, arpeggios, MPE pads
    }

    /** Poly patches played with both hands: the twelve-note chord must stay below the ceiling too. */
    inline bool wantsBigChord (const PresetTraits& t)
    {
        const auto kind = kindFor (t);
        return ! t.mono && ! t.chordMemory && ! t.arpeggio
               && (kind == GestureKind::heldChord || kind == GestureKind::chordHits);
    }

    inline Gesture makeGesture (GestureKind kind, bool pressure)
    {
        Gesture g;
        g.kind = kind;
        g.pressure = pressure;
        const auto strike = [&g] (std::initializer_list<int> notes, double on, double off)
        {
            for (auto n : notes)
            {
                g.events.push_back ({ on, n, true });
                g.events.push_back ({ off, n, false });
            }
        };
        switch (kind)
        {
            case GestureKind::bassLine:
            {
                const int line[] = { 36, 36, 43, 36, 46, 36, 41, 43 };
                for (int i = 0; i < 8; ++i)
                    strike ({ line[i] }, 0.25 * i, 0.25 * i + 0.2);
                g.length = 2.5;
                break;
            }
            case GestureKind::melody:
            {
                // Legato: each key lets go just after the next one lands.
                const int line[] = { 60, 63, 67, 70, 67, 65, 63, 62 };
                for (int i = 0; i < 8; ++i)
                    strike ({ line[i] }, 0.3 * i, i == 7 ? 2.7 : 0.3 * (i + 1) + 0.02);
                g.length = 3.2;
                break;
            }
            case GestureKind::heldChord:
                strike ({ 48, 55, 60, 64 }, 0.0, 2.6);
                g.length = 3.0;
                break;
            case GestureKind::chordHits:
                strike ({ 48, 55, 59, 64 }, 0.0, 0.9);
                strike ({ 45, 52, 57, 60 }, 1.0, 1.9);
                g.length = 2.5;
                break;
            case GestureKind::oneKey:
                strike ({ 60 }, 0.0, 0.9);
                strike ({ 60 }, 1.0, 1.9);
                g.length = 2.5;
                break;
            case GestureKind::bigChord:
                strike ({ 36, 43, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76 }, 0.0, 1.6);
                g.length = 1.8;
                break;
            case GestureKind::lowNote:
                strike ({ 28 }, 0.0, 2.6);
                g.length = 3.0;
                break;
            case GestureKind::heldKey:
                strike ({ 60 }, 0.0, 2.6);
                g.length = 3.0;
                break;
        }
        std::stable_sort (g.events.begin(), g.events.end(), [] (const NoteEvent& a, const NoteEvent& b)
                          { return a.time < b.time || (a.time == b.time && ! a.on && b.on); });
        for (auto& e : g.events)
            g.heldUntil = std::max (g.heldUntil, e.time);
        g.firstRelease = g.events.front().time;
        for (auto& e : g.events)
            if (! e.on && e.note == g.events.front().note)
            {
                g.firstRelease = e.time;
                break;
            }
        return g;
    }

    /** A stopped host at 120 bpm: synced arpeggios, LFOs and delays run at a musical tempo. */
    struct StoppedHost : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (false);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
            return info;
        }
    };

    struct Take
    {
        std::vector<float> left, right;
        bool finite = true;
    };

    /** A processor with the preset loaded, ready for the audio side. Build it on the
        message thread; `play` may then run on any one thread. */
    struct Player
    {
        explicit Player (const juce::File& preset)
        {
            core.setPlayHead (&host);
            core.setRateAndBufferSizeDetails (sampleRate, blockSize);
            core.prepareToPlay (sampleRate, blockSize);
            core.loadPreset (preset.getFullPathName());
        }

        Take play (const Gesture& g, int quietBlocks = 1)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            // An empty block first: the resets a preset load requests land before the keys.
            for (int i = 0; i < std::max (1, quietBlocks); ++i)
            {
                buffer.clear();
                core.processBlock (buffer, midi);
            }

            Take take;
            const auto total = (int) std::lround (g.length * sampleRate);
            take.left.reserve ((size_t) total);
            take.right.reserve ((size_t) total);
            size_t next = 0;
            int channelOf[128] = {};
            int nextChannel = 0;
            for (int start = 0; start < total; start += blockSize)
            {
                midi.clear();
                for (; next < g.events.size() && g.events[next].time * sampleRate < start + blockSize; ++next)
                {
                    const auto& e = g.events[next];
                    const auto at = juce::jlimit (0, blockSize - 1, (int) std::lround (e.time * sampleRate) - start);
                    if (! g.pressure)
                    {
                        midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) 127)
                                            : juce::MidiMessage::noteOff (1, e.note),
                                       at);
                        continue;
                    }
                    // MPE: each note on its own member channel, pressed fully right after it lands.
                    if (e.on)
                    {
                        channelOf[e.note] = 2 + (nextChannel++ % 15);
                        midi.addEvent (juce::MidiMessage::noteOn (channelOf[e.note], e.note, (juce::uint8) 127), at);
                        midi.addEvent (juce::MidiMessage::channelPressureChange (channelOf[e.note], 127), at);
                    }
                    else
                    {
                        midi.addEvent (juce::MidiMessage::channelPressureChange (channelOf[e.note], 0), at);
                        midi.addEvent (juce::MidiMessage::noteOff (channelOf[e.note], e.note), at);
                    }
                }
                buffer.clear();
                core.processBlock (buffer, midi);
                for (int i = 0; i < blockSize; ++i)
                {
                    float l = buffer.getSample (0, i), r = buffer.getSample (1, i);
                    if (! std::isfinite (l) || ! std::isfinite (r))
                    {
                        take.finite = false;
                        l = r = 0;
                    }
                    take.left.push_back (l);
                    take.right.push_back (r);
                }
            }
            return take;
        }

        // Voices take their unison start phases and drift from rand() when they are
        // built: the same seed for every processor makes every render repeatable.
        struct SeededVoices
        {
            SeededVoices() { std::srand (1); }
        } seededVoices;
        StoppedHost host;
        KivCore core;
    };

    /** The two-stage K-weighting of loudness measurement, designed for the rate. */
    struct KWeighting
    {
        struct Biquad
        {
            double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
            double operator() (double x)
            {
                const double y = b0 * x + z1;
                z1 = b1 * x - a1 * y + z2;
                z2 = b2 * x - a2 * y;
                return y;
            }
        };

        KWeighting()
        {
            {
                const double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
                const double k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
                const double vh = std::pow (10.0, g / 20.0), vb = std::pow (vh, 0.4996667741545416);
                const double a0 = 1.0 + k / q + k * k;
                shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                          2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
            }
            {
                const double f0 = 38.13547087602444, q = 0.5003270373238773;
                const double k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
                const double a0 = 1.0 + k / q + k * k;
                highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
            }
        }

        double operator() (double x) { return highPass (shelf (x)); }

        Biquad shelf {}, highPass {};
    };

    /** Short-term loudness: the loudest 3 s window, stepped by 100 ms. */
    inline float shortTermLoudness (const Take& take)
    {
        KWeighting kl, kr;
        const auto n = take.left.size();
        std::vector<double> power (n);
        for (size_t i = 0; i < n; ++i)
        {
            const double l = kl (take.left[i]), r = kr (take.right[i]);
            power[i] = l * l + r * r;
        }
        const auto window = (size_t) (3.0 * sampleRate), hop = (size_t) (0.1 * sampleRate);
        std::vector<double> sum (n + 1, 0.0);
        for (size_t i = 0; i < n; ++i)
            sum[i + 1] = sum[i] + power[i];
        double loudest = 0;
        for (size_t start = 0; start == 0 || start + window <= n; start += hop)
        {
            const auto end = std::min (n, start + window);
            loudest = std::max (loudest, (sum[end] - sum[start]) / (double) window);
        }
        return (float) (-0.691 + 10.0 * std::log10 (loudest + 1.0e-20));
    }

    struct TruePeaks
    {
        float whole = -200;   // dBFS over the whole take
        float opening = -200; // dBFS over its first samples, as a take of their own
    };

    /** True peak in dBFS: both channels interpolated four times with a windowed sinc,
        over the whole take and over its first `opening` samples alone (all by default). */
    inline TruePeaks truePeaksDb (const Take& take, size_t opening = (size_t) -1)
    {
        constexpr int phases = 4, half = 12, width = 2 * half;
        static const auto taps = []
        {
            std::vector<double> h ((size_t) (phases * width));
            for (int p = 0; p < phases; ++p)
                for (int k = -half; k < half; ++k)
                {
                    const double x = k + 1 - (double) p / phases; // distance to input sample
                    const double sinc = std::abs (x) < 1.0e-9 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
                    const double w = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x / (half + 1));
                    h[(size_t) (p * width + k + half)] = sinc * w;
                }
            return h;
        }();
        const double* t1 = taps.data() + width;
        const double* t2 = t1 + width;
        const double* t3 = t2 + width;

        // The channel with `half` zeros either side, so that no tap needs a bounds
        // check: a zero adds nothing, as a tap left out past the ends did, and the
        // sums keep their order, so the figures stay the same to the bit.
        std::vector<double> padded;
        const auto peakOver = [&] (const std::vector<float>& x, size_t from, size_t to)
        {
            float peak = 0;
            for (size_t i = from; i < to; ++i)
            {
                peak = std::max (peak, std::abs (x[i]));
                // Sample i sits at padded[i + half]; its taps start at i + 1 - half.
                const double* w = padded.data() + i + 1;
                double y1 = 0, y2 = 0, y3 = 0;
                for (int k = 0; k < width; ++k)
                {
                    y1 += w[k] * t1[k];
                    y2 += w[k] * t2[k];
                    y3 += w[k] * t3[k];
                }
                peak = std::max ({ peak, (float) std::abs (y1), (float) std::abs (y2), (float) std::abs (y3) });
            }
            return peak;
        };

        float whole = 0, start = 0;
        for (const auto* channel : { &take.left, &take.right })
        {
            const auto& x = *channel;
            const auto n = x.size(), m = std::min (n, opening);
            padded.assign (n + 2 * half, 0.0);
            std::copy (x.begin(), x.end(), padded.begin() + half);
            // Up to `cut` no tap reaches the opening's end: both measures agree there.
            const auto cut = m > (size_t) half ? m - half : 0;
            const auto shared = peakOver (x, 0, cut);
            whole = std::max ({ whole, shared, peakOver (x, cut, n) });
            std::fill (padded.begin() + (long) (m + half), padded.end(), 0.0);
            start = std::max ({ start, shared, peakOver (x, cut, m) });
        }
        return { 20.0f * std::log10 (whole + 1.0e-9f), 20.0f * std::log10 (start + 1.0e-9f) };
    }

    /** Spectral centroid of the mid signal between two sample positions, over 2048-point frames. */
    inline float centroid (const Take& take, size_t start, size_t end)
    {
        constexpr int order = 11, size = 1 << order;
        juce::dsp::FFT fft (order);
        juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
        std::vector<float> frame (2 * size);
        double weighted = 0, total = 0;
        for (size_t at = start; at + size <= end; at += size)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            for (size_t i = 0; i < (size_t) size; ++i)
                frame[i] = 0.5f * (take.left[at + i] + take.right[at + i]);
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

    inline Gesture gestureFor (const PresetTraits& t) { return makeGesture (kindFor (t), t.mpe); }

    /** Besides its own gesture every preset must stay under the ceiling with the chord a
        player of it holds at full velocity: four keys, or one where the patch plays one note
        at a time or its chord memory plays the chord (four keys there would sound four
        chords at once); and a bass with its lowest register held too. */
    inline std::vector<Gesture> peakChecksFor (const PresetTraits& t)
    {
        const auto chord = t.chordMemory || t.mono ? GestureKind::heldKey : GestureKind::heldChord;
        std::vector<Gesture> checks { makeGesture (chord, t.mpe) };
        if (t.category == "Bass")
            checks.push_back (makeGesture (GestureKind::lowNote, t.mpe));
        return checks;
    }

    /** Everything the bank test and report need from one preset. Call on the message thread
        only when `parallel` is false; `renderAll` below spreads the work. */
    inline PresetMeasure analyse (const Gesture& g, const Take& take, const Take* bigChord,
                                  const std::vector<Take>& peakChecks = {}, int strikes = 1)
    {
        PresetMeasure m;
        m.kind = g.kind;
        m.finite = take.finite && (bigChord == nullptr || bigChord->finite);
        m.loudness = shortTermLoudness (take);
        m.truePeakDb = truePeaksDb (take).whole;
        if (bigChord != nullptr)
        {
            m.bigChordPeakDb = truePeaksDb (*bigChord).whole;
            m.truePeakDb = std::max (m.truePeakDb, m.bigChordPeakDb);
        }
        // Each check is struck `strikes` times in turn: the loudest strike counts, and the
        // spread between the strikes' peaks over what each of them plays shows how much
        // the moment matters.
        strikes = std::max (1, strikes);
        const auto played = (size_t) std::lround (restrikeSeconds * sampleRate);
        std::vector<float> byStrike ((size_t) strikes, -200.0f);
        for (size_t c = 0; c < peakChecks.size(); ++c)
        {
            m.finite = m.finite && peakChecks[c].finite;
            const auto peaks = truePeaksDb (peakChecks[c], played);
            m.chordPeakDb = std::max (m.chordPeakDb, peaks.whole);
            auto& peak = byStrike[c % (size_t) strikes];
            peak = std::max (peak, peaks.opening);
        }
        if (! peakChecks.empty())
        {
            const auto [quietest, loudest] = std::minmax_element (byStrike.begin(), byStrike.end());
            m.strikeSpreadDb = *loudest - *quietest;
        }
        m.truePeakDb = std::max (m.truePeakDb, m.chordPeakDb);
        const auto held = std::min (take.left.size(), (size_t) (g.heldUntil * sampleRate));
        m.centroidHz = centroid (take, 0, held);

        std::vector<float> power, slope, side;
        double mid = 0, sideSum = 0;
        float previous = 0;
        for (size_t start = 0; start + blockSize <= take.left.size(); start += blockSize)
        {
            double p = 0, s = 0, d = 0;
            for (size_t i = start; i < start + blockSize; ++i)
            {
                const float l = take.left[i], r = take.right[i];
                const float mono = 0.5f * (l + r);
                p += 0.5 * ((double) l * l + (double) r * r);
                s += (double) (mono - previous) * (mono - previous);
                d += 0.25 * (double) (l - r) * (l - r);
                previous = mono;
                if (i < held)
                {
                    mid += (double) mono * mono;
                    sideSum += 0.25 * (double) (l - r) * (l - r);
                }
            }
            power.push_back ((float) (p / blockSize));
            slope.push_back ((float) (s / blockSize));
            side.push_back ((float) (d / blockSize));
        }
        m.sideDb = toDb (sideSum) - toDb (mid);

        const auto heldBlocks = std::min (power.size(), (size_t) (g.heldUntil * sampleRate / blockSize));
        const auto loudest = heldBlocks > 0 ? *std::max_element (power.begin(), power.begin() + (long) heldBlocks) : 0.0f;
        for (size_t b = 0; b < heldBlocks; ++b)
            if (toDb (power[b]) >= toDb (loudest) - 3.0f)
            {
                m.attackSeconds = (float) (b * blockSize / sampleRate);
                break;
            }
        const auto strokeBlocks = std::min (power.size(), (size_t) (g.firstRelease * sampleRate / blockSize));
        if (strokeBlocks > 2)
        {
            const auto top = *std::max_element (power.begin(), power.begin() + (long) strokeBlocks);
            m.decayDb = toDb (top) - toDb (power[strokeBlocks - 1]);
        }
        if (power.size() > 6)
        {
            const auto before = *std::max_element (power.begin(), power.end() - 5);
            m.tailGrowthDb = toDb (power.back()) - toDb (before);
        }
        for (const auto* levels : { &power, &slope, &side })
            for (size_t b = 0; b < levels->size(); b += 2)
                m.signature.push_back (std::max (-100.0f, toDb ((*levels)[b])));
        return m;
    }

    /** Mean absolute difference of two signatures in dB (same gesture only). */
    inline float distance (const PresetMeasure& a, const PresetMeasure& b)
    {
        if (a.kind != b.kind)
            return 1.0e9f;
        const auto n = std::min (a.signature.size(), b.signature.size());
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += std::abs (a.signature[i] - b.signature[i]);
        return (float) (sum / (double) std::max<size_t> (1, n));
    }

    struct Job
    {
        juce::File file;
        juce::String relativePath;
        PresetTraits traits;
        PresetMeasure measure;
    };

    /** How long after the load the peak checks strike: a chord's peak depends on the
        moment it lands (the free-running oscillators' phases), by several dB. */
    inline int strikeDelayBlocks (int strike) { return 1 + 13 * strike; }

    /** A peak check struck again at a later moment: the phases matter where the notes
        land together, so its first half second is played (the first strike plays it whole). */
    inline Gesture restrike (Gesture g)
    {
        g.length = std::min (g.length, restrikeSeconds);
        return g;
    }

    /** Whether peak check `c` (of those `renderAll` plays, `strikes` of each) is the
        preset's own gesture struck at the gesture's moment: a fresh processor plays
        the same preset the same way to the bit, so the gesture's take serves for it. */
    inline bool checkIsTheGesture (const PresetTraits& t, size_t c, int strikes)
    {
        const auto g = gestureFor (t);
        const auto check = peakChecksFor (t)[c / (size_t) strikes];
        return c % (size_t) strikes == 0 && check.kind == g.kind && check.pressure == g.pressure;
    }

    /** Measures every job: processors are built and loaded on this (message) thread in
        small batches, and the batches play on `threads` threads side by side. With
        `strikes` above one each peak check is played that many times, struck at
        `strikeDelayBlocks` after the load (the later strikes `restrike`), and keeps the loudest. */
    inline void renderAll (std::vector<Job>& jobs, int threads, int strikes = 1)
    {
        threads = std::max (1, threads);
        strikes = std::max (1, strikes);
        for (size_t first = 0; first < jobs.size(); first += (size_t) threads)
        {
            const auto count = std::min ((size_t) threads, jobs.size() - first);
            std::vector<std::unique_ptr<Player>> players, bigPlayers;
            std::vector<std::vector<std::unique_ptr<Player>>> checkPlayers (count);
            for (size_t i = 0; i < count; ++i)
            {
                auto& job = jobs[first + i];
                if (auto document = juce::parseXML (job.file))
                    job.traits = traitsOf (*document, job.relativePath);
                players.push_back (std::make_unique<Player> (job.file));
                bigPlayers.push_back (wantsBigChord (job.traits) ? std::make_unique<Player> (job.file) : nullptr);
                for (size_t c = 0; c < peakChecksFor (job.traits).size() * (size_t) strikes; ++c)
                    checkPlayers[i].push_back (checkIsTheGesture (job.traits, c, strikes) ? nullptr
                                                                                           : std::make_unique<Player> (job.file));
            }
            std::vector<std::thread> workers;
            for (size_t i = 0; i < count; ++i)
                workers.emplace_back ([&, i]
                                      {
                                          auto& job = jobs[first + i];
                                          const auto g = gestureFor (job.traits);
                                          const auto take = players[i]->play (g, strikeDelayBlocks (0));
                                          Take big;
                                          if (bigPlayers[i] != nullptr)
                                              big = bigPlayers[i]->play (makeGesture (GestureKind::bigChord, job.traits.mpe));
                                          std::vector<Take> checks;
                                          const auto checkGestures = peakChecksFor (job.traits);
                                          for (size_t c = 0; c < checkPlayers[i].size(); ++c)
                                          {
                                              const auto& check = checkGestures[c / (size_t) strikes];
                                              const int strike = (int) (c % (size_t) strikes);
                                              if (checkPlayers[i][c] == nullptr)
                                                  checks.push_back (take);
                                              else
                                                  checks.push_back (checkPlayers[i][c]->play (strike == 0 ? check : restrike (check),
                                                                                              strikeDelayBlocks (strike)));
                                          }
                                          job.measure = analyse (g, take, bigPlayers[i] != nullptr ? &big : nullptr, checks,
                                                                 strikes);
                                      });
            for (auto& w : workers)
                w.join();
        }
    }
}
