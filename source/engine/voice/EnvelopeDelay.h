#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

/** Delays the gate, envelope 1 and envelope 2 outputs by two fixed lengths
    (amplifier and mixer; filter), each as a ring of (int)(rate × 0.001 × ms)
    samples would: the output is the value written length − 1 samples
    earlier, 0 before that. The outputs change only at control ticks, so the
    changes are kept with their sample times instead of every sample, and a
    sample costs two comparisons. Audio thread only; setSampleRate allocates. */
class EnvelopeDelay
{
public:
    struct Values
    {
        float gate = 0.0f, env1 = 0.0f, env2 = 0.0f;
    };

    EnvelopeDelay (float longMs, float shortMs) : longDelayMs (longMs), shortDelayMs (shortMs) {}

    /** Rebuilds both delays for the rate: their contents become 0, `current` is what is written next. */
    void setSampleRate (float rate, const Values& current)
    {
        longLength = lagOf (static_cast<int> (rate * 0.001f * longDelayMs));
        shortLength = lagOf (static_cast<int> (rate * 0.001f * shortDelayMs));
        // Changes can come at every sample: the ring holds a whole delay of
        // them, the value being read and the newest.
        changes.assign ((size_t) (std::max (longLength, shortLength) + 3), Change {});
        changes[0].time = -1; // the zeros before the first sample
        newest = 0;
        now = 0;
        longRead = shortRead = Reader {};
        longOut = shortOut = Values {};
        write (current);
    }

    /** Values that hold from this sample on (call before `step` in the sample they change). */
    void write (const Values& v) noexcept
    {
        if (changes[(size_t) newest].time != now)
        {
            newest = next (newest);
            changes[(size_t) newest].time = now;
            if (longRead.due == noChange)
                longRead.due = now + longLength;
            if (shortRead.due == noChange)
                shortRead.due = now + shortLength;
        }
        changes[(size_t) newest].values = v;
    }

    /** Ends a sample: the delayed outputs for it are in longOut and shortOut;
        true when one of them may have changed. */
    bool step() noexcept
    {
        const int64_t t = now++;
        if (t < longRead.due && t < shortRead.due)
            return false;
        if (t >= longRead.due)
            advance (longRead, longLength, longOut);
        if (t >= shortRead.due)
            advance (shortRead, shortLength, shortOut);
        return true;
    }

    /** How many steps from now on return false (no output changes); INT64_MAX - now when no change waits. */
    int64_t quietSteps() const noexcept { return std::min (longRead.due, shortRead.due) - now; }

    /** `n` steps that each return false (at most quietSteps()). */
    void skip (int n) noexcept { now += n; }

    Values longOut, shortOut; // the amplifier and mixer values, the filter values

private:
    static constexpr int64_t noChange = INT64_MAX;

    struct Change
    {
        int64_t time = 0;
        Values values;
    };

    struct Reader
    {
        int at = 0;              // change being output
        int64_t due = noChange;  // sample at which the next change comes out
    };

    // A ring of n samples gives back what was written n − 1 samples ago (0 and 1: the sample itself).
    static int lagOf (int length) noexcept { return length > 1 ? length - 1 : 0; }

    int next (int i) const noexcept { return i + 1 < (int) changes.size() ? i + 1 : 0; }

    void advance (Reader& r, int lag, Values& out) noexcept
    {
        r.at = next (r.at);
        out = changes[(size_t) r.at].values;
        r.due = r.at != newest ? changes[(size_t) next (r.at)].time + lag : noChange;
    }

    std::vector<Change> changes { 1 };
    int newest = 0;
    int64_t now = 0;
    Reader longRead, shortRead;
    int longLength = 0, shortLength = 0;
    float longDelayMs, shortDelayMs;
};
