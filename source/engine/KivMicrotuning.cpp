#include "engine/KivMicrotuning.h"

#include "engine/shared/KivNumberText.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

KivMicrotuning::KivMicrotuning()
{
    resetToEqualTemperament();
}

void KivMicrotuning::resetToEqualTemperament() noexcept
{
    for (int n = 0; n < numNotes; ++n)
        noteTable[(size_t) n].store ((float) n, std::memory_order_relaxed);
}

void KivMicrotuning::reset()
{
    resetToEqualTemperament();
    setTuningName ({});
}

void KivMicrotuning::setTuningName (const juce::String& name)
{
    const juce::ScopedLock lock (tuningNameLock);
    tuningName.set (name);
}

int KivMicrotuning::importScalaFile (juce::String fileText, juce::String name)
{
    tuningLock = false;
    resetToEqualTemperament();
    setTuningName ({});

    // Text that is not valid UTF-8 (a Latin-1 comment, a damaged file, an
    // overlong form that JUCE's own check lets through) makes JUCE's string
    // functions read past the end; everything the format means is ASCII, so
    // keep only that, always.
    {
        std::string ascii;
        for (const auto* c = fileText.toRawUTF8(); *c != 0; ++c)
            if ((unsigned char) *c < 0x80)
                ascii.push_back (*c);
        fileText = juce::String (ascii.c_str());
    }

    // The exact section wins wherever it stands in the file.
    auto heading = juce::String ("[Exact Tuning]");
    auto at = fileText.indexOfIgnoreCase (heading);

    if (at < 0)
    {
        heading = "[Tuning]";
        at = fileText.indexOfIgnoreCase (heading);
    }

    if (at < 0)
        return 0;

    // The next section heading ends this one.
    const auto body = fileText.substring (at + heading.length()).upToFirstOccurrenceOf ("[", false, false);

    juce::StringArray lines;
    lines.addTokens (body, "\n", "");

    int stored = 0;
    for (auto line : lines)
    {
        line = line.trim();

        if (line.startsWith (";") || ! line.startsWith ("note"))
            continue;

        line = line.replace ("note", "").trim();

        juce::StringArray pieces;
        pieces.addTokens (line, "=", "");

        if (pieces.size() < 2)
            continue;

        const auto note = std::strtol (pieces[0].toRawUTF8(), nullptr, 10);
        const auto semitones = (float) KivNumberText::toDouble (pieces[1]) * 0.01f;

        // "inf" parses as a number; an infinite pitch would poison the voice.
        if (note < 0 || note >= numNotes || ! std::isfinite (semitones) || semitones < lowestPitch)
            continue;

        noteTable[(size_t) note].store (juce::jmin (semitones, highestPitch), std::memory_order_relaxed);
        ++stored;
    }

    if (stored > 0)
        setTuningName (name);
    return stored;
}
