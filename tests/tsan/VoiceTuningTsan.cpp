// A calibration record written on one thread (as the dialog and the state
// loader do) and copied on another (as the voices do), built with
// ThreadSanitizer: any data race aborts the run, and every copy must be one
// whole write.

#include "engine/VoiceTuning.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
    VoiceTuning::Values allFields (float x)
    {
        VoiceTuning::Values v;
        float* f = &v.cutoff;
        for (size_t i = 0; i < sizeof (v) / sizeof (float); ++i)
            f[i] = x;
        return v;
    }

    bool whole (const VoiceTuning::Values& v)
    {
        const VoiceTuning::Values centre;
        if (std::memcmp (&v, &centre, sizeof v) == 0)
            return true; // the untouched record
        const float* f = &v.cutoff;
        for (size_t i = 1; i < sizeof (v) / sizeof (float); ++i)
            if (f[i] != f[0])
                return false;
        return true;
    }
}

int main()
{
    VoiceTuning record;
    constexpr int writes = 100000;
    std::atomic<bool> done { false };

    // Two writers take turns on the record (dialog and state loader), one reads it.
    std::thread first ([&] {
        for (int k = 1; k <= writes; k += 2)
            record.store (allFields ((float) k));
    });
    std::thread second ([&] {
        for (int k = 2; k <= writes; k += 2)
            record.update ([k] (VoiceTuning::Values& v) { v = allFields ((float) k); });
    });
    std::thread gate ([&] {
        while (! done.load())
            record.flag.store (! record.flag.load (std::memory_order_relaxed), std::memory_order_relaxed);
    });

    VoiceTuning::Values copy;
    std::uint32_t seen = VoiceTuning::unread;
    long copies = 0, torn = 0;
    std::thread reader ([&] {
        while (! done.load())
            if (record.refresh (copy, seen))
            {
                ++copies;
                torn += whole (copy) ? 0 : 1;
            }
    });

    first.join();
    second.join();
    done.store (true);
    reader.join();
    gate.join();

    const auto last = record.load();
    const bool ok = torn == 0 && whole (last) && (last.cutoff == (float) writes || last.cutoff == (float) (writes - 1));
    std::printf ("%ld copies, %ld torn, last %g: %s\n", copies, torn, (double) last.cutoff, ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
