// Renders the played voice scenes (envelopes, dynamics curves, aftertouch,
// MPE, portamento, hold, idle skip, moving settings, three rates) and stores
// or compares the whole output, sample for sample.
//
//   VoiceFingerprint write DIR   stores every scene as raw floats in DIR
//   VoiceFingerprint check DIR   compares with DIR: identical, or how many
//                                samples differ and by how much
// Not a test: a tool for refactoring the voices without changing their sound.

#include "../tests/unit/VoiceScenesProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
    uint64_t hash (const voicescenes::Render& r)
    {
        uint64_t h = 1469598103934665603ull;
        for (const auto* channel : { &r.left, &r.right })
            for (float v : *channel)
            {
                uint32_t bits;
                std::memcpy (&bits, &v, sizeof (bits));
                for (int b = 0; b < 4; ++b)
                {
                    h ^= (bits >> (8 * b)) & 0xffu;
                    h *= 1099511628211ull;
                }
            }
        return h;
    }

    std::string path (const std::string& dir, const std::string& name) { return dir + "/" + name + ".f32"; }

    bool writeScene (const std::string& dir, const std::string& name, const voicescenes::Render& r)
    {
        FILE* f = std::fopen (path (dir, name).c_str(), "wb");
        if (f == nullptr)
            return false;
        std::fwrite (r.left.data(), sizeof (float), r.left.size(), f);
        std::fwrite (r.right.data(), sizeof (float), r.right.size(), f);
        std::fclose (f);
        return true;
    }

    bool readScene (const std::string& dir, const std::string& name, const voicescenes::Render& like, voicescenes::Render& stored)
    {
        FILE* f = std::fopen (path (dir, name).c_str(), "rb");
        if (f == nullptr)
            return false;
        stored.left.resize (like.left.size());
        stored.right.resize (like.right.size());
        const size_t read = std::fread (stored.left.data(), sizeof (float), stored.left.size(), f)
                          + std::fread (stored.right.data(), sizeof (float), stored.right.size(), f);
        const bool atEnd = std::fgetc (f) == EOF;
        std::fclose (f);
        return read == stored.left.size() + stored.right.size() && atEnd;
    }
}

int main (int argc, char** argv)
{
    if (argc != 3 || (std::strcmp (argv[1], "write") != 0 && std::strcmp (argv[1], "check") != 0))
    {
        std::fprintf (stderr, "usage: VoiceFingerprint write|check DIR\n");
        return 2;
    }
    const bool write = std::strcmp (argv[1], "write") == 0;
    const std::string dir = argv[2];

    // Processors write settings and presets under HOME: use an empty one whose
    // preset folder keeps the factory bank out, so every scene starts from the defaults.
    const auto home = juce::File::createTempFile ("kiv-fingerprint-home");
    home.getChildFile (".wembrook/KIV-Q5R/presets/Fingerprint").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int failures = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        if (write)
            juce::File (dir).createDirectory();

        for (const auto& scene : voicescenes::scenes())
        {
            const auto r = voicescenes::render<voicescenes::ProcessorPlayer> (scene);
            const char* name = scene.name.c_str();
            if (write)
            {
                if (! writeScene (dir, scene.name, r))
                    ++failures;
                std::printf ("%-44s %016llx\n", name, (unsigned long long) hash (r));
                continue;
            }

            voicescenes::Render stored;
            if (! readScene (dir, scene.name, r, stored))
            {
                std::printf ("%-44s missing or of another length\n", name);
                ++failures;
                continue;
            }
            double peak = 0.0, worst = 0.0;
            size_t differing = 0, first = 0;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& a = ch == 0 ? r.left : r.right;
                const auto& b = ch == 0 ? stored.left : stored.right;
                for (size_t i = 0; i < a.size(); ++i)
                {
                    peak = std::max (peak, (double) std::abs (b[i]));
                    if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
                    {
                        if (differing++ == 0 || i < first)
                            first = i;
                        worst = std::max (worst, std::abs ((double) a[i] - (double) b[i]));
                    }
                }
            }
            if (differing == 0)
                std::printf ("%-44s identical (peak %.3f)\n", name, peak);
            else
            {
                std::printf ("%-44s %zu samples differ from sample %zu, largest difference %.3g (peak %.3f)\n", name,
                             differing, first, worst, peak);
                ++failures;
            }
        }
    }
    home.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
