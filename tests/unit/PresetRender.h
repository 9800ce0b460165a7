#pragma once

// Plays one preset file through a fresh processor with the gesture it is made
// for (one low note for a bass, one note for a lead or a one-voice patch, one
// key for a chord-memory patch, a chord for pads, keys and chord instruments)
// at velocity 100, MPE patches at a moderate pressure, and measures what is
// heard: short-term loudness, true peak, brightness, width, attack and decay.
// The words a description may use are measured as a keyboard player meets them:
// velocity 100, no pressure, the mod wheel down.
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
    lowNote,   // one low key (C2) held: a bass
    oneNote,   // middle C held: a lead or a one-voice patch
    heldChord, // a four-note chord held: pads, strings, organs, plucks, textures, arpeggios
    chordHits, // two four-note chords struck in turn: keys, brass and other chord instruments
    oneKey,    // one key struck twice: chord memory plays the chord
    bigChord   // twelve notes over four octaves: the start-up patch, played with both hands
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
    bool pressure = false;         // MPE: every note on its own channel, pressed
    int velocity = 100;
    int pressureLevel = 127;       // how far a pressed note is pressed
    std::vector<NoteEvent> events; // sorted by time
    double heldUntil = 0;          // the last note-off
    double firstRelease = 0;       // the end of the first key's stroke
    double length = 0;             // render length including the tail
};

struct PresetMeasure
{
    bool finite = true;
    float loudness = -200;    // LUFS: loudest 3 s window (K-weighted, both channels)
    float truePeakDb = -200;  // dBFS, 4x oversampled: the gesture at both velocities (and the start-up patch's twelve keys)
    float bigChordPeakDb = -200;
    float hardPeakDb = -200;  // the gesture struck at velocity 127 (at full pressure for MPE), loudest strike
    float strikeSpreadDb = 0; // how far that peak moves with the moment the checks are struck
    // What a keyboard player hears (velocity 100, no pressure): the words are held to these.
    float keyboardLoudness = -200;
    float centroidHz = 0;     // of the mid signal while keys are held
    float sideDb = -200;      // side energy against mid energy while keys are held
    float attackSeconds = 0;  // until the level first comes within 3 dB of the first stroke's loudest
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

    /** The gesture a preset is made for. */
    inline GestureKind kindFor (const PresetTraits& t)
    {
        if (t.chordMemory)
            return GestureKind::oneKey;
        if (t.category == "Bass")
            return GestureKind::lowNote;
        if (t.mono || t.category == "Lead")
            return GestureKind::oneNote;
        if (t.category == "Keys" || t.category == "Brass" || t.category == "Chord" || t.category == "Sync"
            || t.category == "Unison" || t.category == "Templates" || t.category == "(top)")
            return GestureKind::chordHits;
        return GestureKind::heldChord; // pads, strings, organs, plucks, textures, arpeggios, MPE pads
    }

    /** The start-up patch is what everyone plays first, with both hands: its twelve keys
        stay under the ceiling too. */
    inline bool wantsBigChord (const PresetTraits& t) { return t.category == "(top)"; }

    constexpr int playedVelocity = 100;
    constexpr int hardVelocity = 127;
    constexpr int moderatePressure = 64; // MPE patches are levelled half pressed

    inline Gesture makeGesture (GestureKind kind, bool pressure, int velocity = playedVelocity,
                                int pressureLevel = moderatePressure)
    {
        Gesture g;
        g.kind = kind;
        g.pressure = pressure;
        g.velocity = velocity;
        g.pressureLevel = pressureLevel;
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
            case GestureKind::lowNote:
                strike ({ 36 }, 0.0, 2.6);
                g.length = 3.0;
                break;
            case GestureKind::oneNote:
                strike ({ 60 }, 0.0, 2.6);
                g.length = 3.0;
                break;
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
                        midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) g.velocity)
                                            : juce::MidiMessage::noteOff (1, e.note),
                                       at);
                        continue;
                    }
                    // MPE: each note on its own member channel, pressed right after it lands.
                    if (e.on)
                    {
                        channelOf[e.note] = 2 + (nextChannel++ % 15);
                        midi.addEvent (juce::MidiMessage::noteOn (channelOf[e.note], e.note, (juce::uint8) g.velocity), at);
                        midi.addEvent (juce::MidiMessage::channelPressureChange (channelOf[e.note], g.pressureLevel), at);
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

    /** The gesture a preset is levelled by: velocity 100, MPE patches half pressed. */
    inline Gesture gestureFor (const PresetTraits& t) { return makeGesture (kindFor (t), t.mpe); }

    /** The same gesture as a keyboard player plays it: velocity 100, no pressure. */
    inline Gesture keyboardGestureFor (const PresetTraits& t) { return makeGesture (kindFor (t), false); }

    /** The same gesture struck hard (and fully pressed): its peak must stay under the ceiling. */
    inline Gesture hardGestureFor (const PresetTraits& t)
    {
        return makeGesture (kindFor (t), t.mpe, hardVelocity, 127);
    }

    /** Everything the bank test and report need from one preset: `take` is the levelling
        gesture `g`, `keyboard` the same gesture without pressure (the same take but for
        MPE patches), `bigChordStrikes` the start-up patch's twelve keys and `hardStrikes`
        the gesture struck hard, each struck at several moments. Any thread may call it;
        `renderAll` below spreads the work. */
    inline PresetMeasure analyse (const Gesture& g, const Take& take, const Take& keyboard,
                                  const std::vector<Take>& bigChordStrikes, const std::vector<Take>& hardStrikes = {})
    {
        PresetMeasure m;
        m.kind = g.kind;
        m.finite = take.finite && keyboard.finite;
        m.loudness = shortTermLoudness (take);
        m.keyboardLoudness = shortTermLoudness (keyboard);
        m.truePeakDb = std::max (truePeaksDb (take).whole, truePeaksDb (keyboard).whole);
        for (auto& big : bigChordStrikes)
        {
            m.finite = m.finite && big.finite;
            m.bigChordPeakDb = std::max (m.bigChordPeakDb, truePeaksDb (big).whole);
            m.truePeakDb = std::max (m.truePeakDb, m.bigChordPeakDb);
        }
        // The loudest strike counts; the spread between the strikes' peaks over what each
        // of them plays shows how much the moment matters.
        const auto played = (size_t) std::lround (restrikeSeconds * sampleRate);
        std::vector<float> byStrike;
        for (auto& strike : hardStrikes)
        {
            m.finite = m.finite && strike.finite;
            const auto peaks = truePeaksDb (strike, played);
            m.hardPeakDb = std::max (m.hardPeakDb, peaks.whole);
            byStrike.push_back (peaks.opening);
        }
        if (! byStrike.empty())
        {
            const auto [quietest, loudest] = std::minmax_element (byStrike.begin(), byStrike.end());
            m.strikeSpreadDb = *loudest - *quietest;
        }
        m.truePeakDb = std::max (m.truePeakDb, m.hardPeakDb);

        // The character, as a keyboard player hears it.
        const auto& k = keyboard;
        const auto held = std::min (k.left.size(), (size_t) (g.heldUntil * sampleRate));
        m.centroidHz = centroid (k, 0, held);

        std::vector<float> power, slope, side;
        double mid = 0, sideSum = 0;
        float previous = 0;
        for (size_t start = 0; start + blockSize <= k.left.size(); start += blockSize)
        {
            double p = 0, s = 0, d = 0;
            for (size_t i = start; i < start + blockSize; ++i)
            {
                const float l = k.left[i], r = k.right[i];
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

        // The rise of the first stroke: a second chord that lands louder is no slow attack.
        const auto strokeBlocks = std::min (power.size(), (size_t) (g.firstRelease * sampleRate / blockSize));
        const auto loudest = strokeBlocks > 0 ? *std::max_element (power.begin(), power.begin() + (long) strokeBlocks) : 0.0f;
        for (size_t b = 0; b < strokeBlocks; ++b)
            if (toDb (power[b]) >= toDb (loudest) - 3.0f)
            {
                m.attackSeconds = (float) (b * blockSize / sampleRate);
                break;
            }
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

    /** A gesture struck again at a later moment: the phases matter where the notes land
        together, so its first half second is played (the first strike plays it whole). */
    inline Gesture restrike (Gesture g)
    {
        g.length = std::min (g.length, restrikeSeconds);
        return g;
    }

    /** Measures every job: processors are built and loaded on this (message) thread in
        small batches, and the batches play on `threads` threads side by side. The hard
        gesture is struck `strikes` times, at `strikeDelayBlocks` after the load (the later
        strikes `restrike`), and keeps the loudest. */
    inline void renderAll (std::vector<Job>& jobs, int threads, int strikes = 1)
    {
        threads = std::max (1, threads);
        strikes = std::max (1, strikes);
        for (size_t first = 0; first < jobs.size(); first += (size_t) threads)
        {
            const auto count = std::min ((size_t) threads, jobs.size() - first);
            std::vector<std::unique_ptr<Player>> players, keyboardPlayers;
            std::vector<std::vector<std::unique_ptr<Player>>> strikePlayers (count), bigPlayers (count);
            for (size_t i = 0; i < count; ++i)
            {
                auto& job = jobs[first + i];
                if (auto document = juce::parseXML (job.file))
                    job.traits = traitsOf (*document, job.relativePath);
                players.push_back (std::make_unique<Player> (job.file));
                keyboardPlayers.push_back (job.traits.mpe ? std::make_unique<Player> (job.file) : nullptr);
                for (int strike = 0; strike < strikes; ++strike)
                {
                    strikePlayers[i].push_back (std::make_unique<Player> (job.file));
                    if (wantsBigChord (job.traits))
                        bigPlayers[i].push_back (std::make_unique<Player> (job.file));
                }
            }
            std::vector<std::thread> workers;
            for (size_t i = 0; i < count; ++i)
                workers.emplace_back ([&, i]
                                      {
                                          auto& job = jobs[first + i];
                                          const auto g = gestureFor (job.traits);
                                          const auto take = players[i]->play (g, strikeDelayBlocks (0));
                                          Take keyboard;
                                          if (keyboardPlayers[i] != nullptr)
                                              keyboard = keyboardPlayers[i]->play (keyboardGestureFor (job.traits),
                                                                                   strikeDelayBlocks (0));
                                          std::vector<Take> big;
                                          const auto bigChord = makeGesture (GestureKind::bigChord, job.traits.mpe);
                                          for (size_t strike = 0; strike < bigPlayers[i].size(); ++strike)
                                              big.push_back (bigPlayers[i][strike]->play (bigChord, strikeDelayBlocks ((int) strike)));
                                          std::vector<Take> hard;
                                          const auto hardGesture = hardGestureFor (job.traits);
                                          for (int strike = 0; strike < strikes; ++strike)
                                              hard.push_back (strikePlayers[i][(size_t) strike]->play (
                                                  strike == 0 ? hardGesture : restrike (hardGesture), strikeDelayBlocks (strike)));
                                          job.measure = analyse (g, take, keyboardPlayers[i] != nullptr ? keyboard : take, big, hard);
                                      });
            for (auto& w : workers)
                w.join();
        }
    }
}
