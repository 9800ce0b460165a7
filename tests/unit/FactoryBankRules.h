#pragma once

// The bars the factory bank is held to: loudness targets per category, the
// true-peak ceiling, the near-duplicate rules and the descriptive words that
// must match what a preset measures. Read by the bank test, the bank report
// and the bank generator (tools/make_factory_bank.py parses the target table).

#include "PresetRender.h"

#include <cmath>
#include <map>
#include <vector>

namespace FactoryBankRules
{
    // Short-term loudness of each category's own gesture, LUFS: one level for the
    // bank, low enough that a twelve-note chord on a poly patch, and a four-note
    // chord held hard on any patch, keep their true peak under the ceiling; struck
    // and swelling chord instruments (pads, brass, keys), whose big chords peak
    // highest against their level, sit a dB lower, chord-memory patches (four held
    // keys play four chords) two, and basses, whose poly plucks take a held chord
    // too, half a dB.
    struct Target
    {
        const char* category;
        float lufs;
    };
    inline constexpr Target targets[] = {
        { "Bass", -21.5f },    { "Lead", -21.0f },    { "Pad", -22.0f },     { "Strings", -21.0f },
        { "Brass", -22.0f },   { "Keys", -22.0f },    { "Organ", -21.0f },   { "Pluck", -21.0f },
        { "Arp", -21.0f },     { "Chord", -23.0f },   { "Sync", -21.0f },    { "Unison", -21.0f },
        { "Texture", -21.0f }, { "MPE", -21.0f },     { "Templates", -21.0f }, { "(top)", -21.0f },
    };
    inline constexpr float loudnessTolerance = 2.0f; // dB either side of the target
    inline constexpr float peakCeilingDb = -1.0f;    // true peak, every gesture
    inline constexpr float alikeDb = 0.3f;           // mean signature difference of presets that sound the same
    inline constexpr int closeFields = 3;            // presets must differ in more fields than this
    inline constexpr float defaultBigChordCeilingDb = 0.0f; // the start-up patch's twelve-note chord

    // Words a browser shows: a last word that ends this many names is a template suffix,
    // and only a small share of names may end in one; a description sentence may stand in
    // a few presets; a tag on more than this share of the bank tells nothing apart.
    inline constexpr int commonSuffixNames = 8;
    inline constexpr float maxCommonSuffixShare = 0.1f;
    inline constexpr int maxSentenceRepeats = 3;
    inline constexpr float maxTagShare = 0.4f;

    inline float targetLoudness (const juce::String& category)
    {
        for (auto& t : targets)
            if (category == t.category)
                return t.lufs;
        return -21.0f;
    }

    /** Every sound-making value of a preset document by name: the program's parameters
        (volume aside), the chord memory, the MPE settings and the EQ bands. */
    inline std::map<juce::String, juce::String> fieldsOf (const juce::XmlElement& document)
    {
        std::map<juce::String, juce::String> fields;
        auto* program = PresetRender::programOf (document);
        if (program == nullptr)
            return fields;
        for (int i = 0; i < program->getNumAttributes(); ++i)
        {
            const auto name = program->getAttributeName (i);
            if (name != "Volume" && name != "programname" && name != "sysexMidiChannel")
                fields[name] = program->getAttributeValue (i);
        }
        if (auto* chord = program->getChildByName ("Chord"))
            for (int i = 0; i < chord->getNumAttributes(); ++i)
                fields["Chord." + chord->getAttributeName (i)] = chord->getAttributeValue (i);
        if (auto* mpe = program->getChildByName ("MpeSettings"))
            for (int i = 0; i < mpe->getNumAttributes(); ++i)
                fields["Mpe." + mpe->getAttributeName (i)] = mpe->getAttributeValue (i);
        if (auto* eq = program->getChildByName ("parametriceq"))
        {
            int band = 0;
            for (auto* b : eq->getChildIterator())
            {
                for (int i = 0; i < b->getNumAttributes(); ++i)
                    fields["Eq" + juce::String (band) + "." + b->getAttributeName (i)] = b->getAttributeValue (i);
                ++band;
            }
        }
        return fields;
    }

    /** Pairs of presets that differ in no more than `closeFields` fields, as "a ~ b (n)". */
    inline juce::StringArray closePairs (const juce::Array<juce::File>& files, const juce::File& folder)
    {
        std::map<juce::String, int> index;
        std::vector<std::vector<int>> rows; // field values as small integers, -1 when absent
        std::map<juce::String, int> valueIds;
        std::vector<std::map<juce::String, juce::String>> all;
        for (auto& file : files)
        {
            auto document = juce::parseXML (file);
            all.push_back (document != nullptr ? fieldsOf (*document) : std::map<juce::String, juce::String> {});
            for (auto& [name, value] : all.back())
                index.emplace (name, (int) index.size());
        }
        for (auto& fields : all)
        {
            std::vector<int> row (index.size(), -1);
            for (auto& [name, value] : fields)
                row[(size_t) index[name]] = valueIds.emplace (value, (int) valueIds.size()).first->second;
            rows.push_back (std::move (row));
        }
        juce::StringArray pairs;
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t j = i + 1; j < rows.size(); ++j)
            {
                int differ = 0;
                for (size_t k = 0; k < rows[i].size() && differ <= closeFields; ++k)
                    differ += rows[i][k] != rows[j][k] ? 1 : 0;
                if (differ <= closeFields)
                    pairs.add (files[(int) i].getRelativePathFrom (folder) + " ~ "
                               + files[(int) j].getRelativePathFrom (folder) + " (" + juce::String (differ) + ")");
            }
        return pairs;
    }

    /** The share of names whose last word ends at least `commonSuffixNames` names, and the
        most frequent last word with its count. */
    struct SuffixFigure
    {
        float share = 0;
        juce::String word;
        int count = 0;
    };
    inline SuffixFigure commonSuffixes (const juce::StringArray& names)
    {
        std::map<juce::String, int> last;
        for (auto& name : names)
            ++last[name.trim().fromLastOccurrenceOf (" ", false, false).toLowerCase()];
        SuffixFigure figure;
        int inCommon = 0;
        for (auto& [word, count] : last)
        {
            inCommon += count >= commonSuffixNames ? count : 0;
            if (count > figure.count)
                figure = { 0, word, count };
        }
        figure.share = names.isEmpty() ? 0.0f : (float) inCommon / (float) names.size();
        return figure;
    }

    /** The sentences of a description: each ends in '.', '!' or '?' before a space or the end. */
    inline juce::StringArray sentencesOf (const juce::String& description)
    {
        juce::StringArray sentences;
        juce::String current;
        for (auto p = description.getCharPointer(); ! p.isEmpty(); ++p)
        {
            current += *p;
            const auto c = *p;
            const auto next = *(p + 1);
            if ((c == '.' || c == '!' || c == '?') && (next == 0 || next == ' '))
            {
                if (current.trim().isNotEmpty())
                    sentences.add (current.trim());
                current.clear();
            }
        }
        if (current.trim().isNotEmpty())
            sentences.add (current.trim());
        return sentences;
    }

    struct Repeat
    {
        juce::String text;
        int count = 0;
        float share = 0; // of the presets counted
    };

    /** The sentence that stands in the most descriptions, and in how many. */
    inline Repeat mostRepeatedSentence (const juce::StringArray& descriptions)
    {
        std::map<juce::String, int> counts;
        for (auto& description : descriptions)
        {
            juce::StringArray seen;
            for (auto& sentence : sentencesOf (description))
                if (seen.addIfNotAlreadyThere (sentence.toLowerCase()))
                    ++counts[sentence.toLowerCase()];
        }
        Repeat top;
        for (auto& [text, count] : counts)
            if (count > top.count)
                top = { text, count, 0 };
        top.share = descriptions.isEmpty() ? 0.0f : (float) top.count / (float) descriptions.size();
        return top;
    }

    /** The tag on the most presets (each preset's tags as one space-separated string). */
    inline Repeat mostCommonTag (const juce::StringArray& tagLists)
    {
        std::map<juce::String, int> counts;
        for (auto& list : tagLists)
        {
            juce::StringArray seen;
            for (auto& tag : juce::StringArray::fromTokens (list.toLowerCase(), " ", {}))
                if (tag.isNotEmpty() && seen.addIfNotAlreadyThere (tag))
                    ++counts[tag];
        }
        Repeat top;
        for (auto& [tag, count] : counts)
            if (count > top.count)
                top = { tag, count, 0 };
        top.share = tagLists.isEmpty() ? 0.0f : (float) top.count / (float) tagLists.size();
        return top;
    }

    /** A descriptive word in a preset's name, tags or description and whether the
        measures bear it out; an empty result means every word holds. */
    inline juce::StringArray wrongWords (const juce::XmlElement& document, const PresetMeasure& m)
    {
        const auto text = (document.getStringAttribute ("presetName") + " " + document.getStringAttribute ("tags") + " "
                           + document.getStringAttribute ("description"))
                              .toLowerCase();
        const auto words = juce::StringArray::fromTokens (text, " ,.;:-'\"()", {});
        const auto has = [&words] (std::initializer_list<const char*> list)
        {
            for (auto* w : list)
                if (words.contains (w))
                    return true;
            return false;
        };
        // Brightness relative to the register each gesture plays in.
        const float reference = m.kind == GestureKind::bassLine ? 700.0f : 1800.0f;
        juce::StringArray wrong;
        if (has ({ "bright", "brilliant" }) && m.centroidHz < reference)
            wrong.add ("bright at " + juce::String (m.centroidHz, 0) + " Hz");
        if (has ({ "dark", "muted", "dull" }) && m.centroidHz > reference)
            wrong.add ("dark at " + juce::String (m.centroidHz, 0) + " Hz");
        if (has ({ "swelling", "swell", "swells" }) && m.attackSeconds < 0.25f)
            wrong.add ("swelling with a " + juce::String (m.attackSeconds, 2) + " s rise");
        if (has ({ "percussive" }) && m.decayDb < 6.0f)
            wrong.add ("percussive with a " + juce::String (m.decayDb, 1) + " dB fall");
        if (has ({ "wide", "stereo" }) && m.sideDb < -18.0f)
            wrong.add ("wide with side " + juce::String (m.sideDb, 1) + " dB");
        if (auto* program = PresetRender::programOf (document); program != nullptr && has ({ "synced", "tempo" }))
        {
            const bool synced = (program->getDoubleAttribute ("arpsyncmode") >= 0.5 && program->getDoubleAttribute ("arpmode") >= 0.5)
                                || (program->getDoubleAttribute ("delaySync") >= 0.5 && program->getDoubleAttribute ("delayOn") >= 0.5)
                                || (program->getDoubleAttribute ("LfoSync") >= 0.5);
            if (! synced)
                wrong.add ("synced without tempo sync");
        }
        return wrong;
    }
}
