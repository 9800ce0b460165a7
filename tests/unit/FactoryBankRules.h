#pragma once

// The bars the factory bank is held to: loudness targets per category, the
// true-peak ceiling, the near-duplicate rules and the descriptive words that
// must match what a preset measures. Read by the bank test, the bank report
// and the bank generator (tools/make_factory_bank.py parses the target table).

#include "PresetRender.h"
#include "core/AudioUtils.h"
#include "engine/shared/TempoDivisions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace FactoryBankRules
{
    // Short-term loudness of the gesture each preset is made for (PresetRender::kindFor),
    // at velocity 100, LUFS: low enough that the same gesture struck at velocity 127 keeps
    // its true peak under the ceiling on most presets of a category, and the rest within
    // maxFromCategoryMedianDb of its median. Keys (toy pianos among them) and chord-memory
    // patches, whose hard chords peak highest against their level, sit lower; plucks lower
    // still, since a held chord that dies away fills little of the 3 s window for the peak
    // it strikes.
    struct Target
    {
        const char* category;
        float lufs;
    };
    inline constexpr Target targets[] = {
        { "Bass", -24.5f },    { "Lead", -23.5f },    { "Pad", -24.5f },     { "Strings", -23.5f },
        { "Brass", -24.5f },   { "Keys", -26.5f },    { "Organ", -23.5f },   { "Pluck", -32.5f },
        { "Arp", -23.5f },     { "Chord", -25.5f },   { "Sync", -23.5f },    { "Unison", -23.5f },
        { "Texture", -23.5f }, { "MPE", -23.5f },     { "Templates", -23.5f }, { "(top)", -23.5f },
    };
    inline constexpr float loudnessTolerance = 2.0f; // dB either side of the target
    // No preset lies further than this from its category's median on its own gesture. A
    // preset under its band (its hard-struck peak holds it down) stays within
    // maxFromCategoryMedianDb - loudnessTolerance of the target: with most of a category
    // in its band, the median is too, and every preset within this of it.
    inline constexpr float maxFromCategoryMedianDb = 6.0f;
    inline constexpr float peakCeilingDb = -1.0f;    // true peak of the preset's own gesture, at any velocity
    // The bank generator levels no preset's loudest peak above this (a margin under the
    // ceiling). A preset whose gesture, struck hard at its loudest moment, would pass it
    // at its category's loudness sits as far under that loudness as it must.
    inline constexpr float levelledPeakDb = -1.6f;
    inline constexpr float levelledPeakTolerance = 0.5f; // dB the test's peak may fall short of it
    inline constexpr int strikes = 4; // moments after the load at which the hard gesture strikes
    inline constexpr float alikeDb = 0.3f;           // mean signature difference of presets that sound the same
    inline constexpr int closeFields = 3;            // presets must differ in more fields than this
    inline constexpr float defaultBigChordCeilingDb = -1.0f; // the start-up patch's twelve-note chord at velocity 100

    // Words a browser shows: a last word that ends this many names is a template suffix,
    // and only a small share of names may end in one; a description sentence may stand in
    // a few presets; a tag on more than this share of the bank tells nothing apart.
    inline constexpr int commonSuffixNames = 8;
    inline constexpr float maxCommonSuffixShare = 0.1f;
    inline constexpr int maxSentenceRepeats = 5;   // a sentence or a clause (after ';' or ':')
    inline constexpr float maxOpeningShare = 0.1f; // of descriptions opening, or closing, with the same two words
    inline constexpr float quickOnsetSeconds = 0.25f; // a stab speaks sooner than this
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

    /** The sentences of a description, clause by clause as a reader meets a repeat: each
        ends in '.', '!', '?', ';' or ':' before a space or the end. */
    inline juce::StringArray sentencesOf (const juce::String& description)
    {
        juce::StringArray sentences;
        juce::String current;
        for (auto p = description.getCharPointer(); ! p.isEmpty(); ++p)
        {
            current += *p;
            const auto c = *p;
            const auto next = *(p + 1);
            if ((c == '.' || c == '!' || c == '?' || c == ';' || c == ':') && (next == 0 || next == ' '))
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

    /** The two words that open (or, with `closing`, open the last sentence of) the most
        descriptions, "is" and "are" alike. */
    inline Repeat mostCommonOpening (const juce::StringArray& descriptions, bool closing)
    {
        std::map<juce::String, int> counts;
        for (auto& description : descriptions)
        {
            const auto sentences = sentencesOf (description);
            if (sentences.isEmpty())
                continue;
            auto words = juce::StringArray::fromTokens ((closing ? sentences[sentences.size() - 1] : sentences[0]).toLowerCase(),
                                                        " ,.;:!?", {});
            words.removeEmptyStrings();
            for (auto& w : words)
                if (w == "are")
                    w = "is";
            words.removeRange (2, words.size());
            ++counts[words.joinIntoString (" ")];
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
        const float reference = m.kind == GestureKind::lowNote ? 700.0f : 1800.0f;
        juce::StringArray wrong;
        if (has ({ "bright", "brilliant" }) && m.centroidHz < reference)
            wrong.add ("bright at " + juce::String (m.centroidHz, 0) + " Hz");
        if (has ({ "dark", "muted", "dull" }) && m.centroidHz > reference)
            wrong.add ("dark at " + juce::String (m.centroidHz, 0) + " Hz");
        if (has ({ "swelling", "swell", "swells" }) && m.attackSeconds < 0.25f)
            wrong.add ("swelling with a " + juce::String (m.attackSeconds, 2) + " s rise");
        if (has ({ "percussive" }) && m.decayDb < 6.0f)
            wrong.add ("percussive with a " + juce::String (m.decayDb, 1) + " dB fall");
        // A stab or a percussive sound is near its loudest at once.
        if (has ({ "percussive", "stab", "stabs" }) && m.attackSeconds >= quickOnsetSeconds)
            wrong.add ("a stab or percussive with a " + juce::String (m.attackSeconds, 2) + " s rise");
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

    /** One thing a description says the preset does, and whether its settings do it. */
    struct Claim
    {
        juce::String kind;   // "range", "rate", "voices" or "effects"
        juce::String phrase; // as the description words it
        bool holds = false;
        juce::String setting; // what the preset sets instead, when it does not hold
        int position = 0;     // in the description
    };

    /** The claims of a preset's description about its arpeggio range, its
        tempo-synced rates, its voices and its effects, each checked against the
        program's settings. Phrases are matched whole, longest first, so
        "dotted-eighth" is not also an "eighth". */
    inline std::vector<Claim> descriptionClaims (const juce::XmlElement& document)
    {
        std::vector<Claim> claims;
        const auto* program = PresetRender::programOf (document);
        if (program == nullptr)
            return claims;

        const auto value = [program] (const char* id) { return program->getDoubleAttribute (id); };
        const auto on = [&value] (const char* id) { return value (id) >= 0.5; };
        const auto index = [&value] (const char* id, int steps) { return (int) std::floor ((double) steps * value (id) + 0.5); };

        // Events per beat of everything that runs on the host's tempo: the arpeggio's
        // steps, the LFO's cycles (a sample-and-hold steps four times a cycle) and the echo.
        struct Clock { const char* what; double perBeat; };
        std::vector<Clock> clocks;
        const bool arpeggio = on ("arpmode");
        if (arpeggio && on ("arpsyncmode"))
            clocks.push_back ({ "arpeggio", 4.0 * TempoDivisions::arpFactor (index ("arprate", TempoDivisions::numArp - 1)) });
        if (on ("LfoSync"))
        {
            const auto cycles = 4.0 * TempoDivisions::lfoFactor (index ("LfoRate", TempoDivisions::numLfo - 1));
            clocks.push_back ({ "LFO", value ("LfoWaveform") < 0.5 ? 4.0 * cycles : cycles });
        }
        if (on ("delayOn") && on ("delaySync"))
            clocks.push_back ({ "echo", 15.0 / (double) AudioUtils::getDelaySyncTime ((float) value ("delayTime")) });
        const auto clocksText = [&clocks]
        {
            juce::StringArray texts;
            for (auto& c : clocks)
                texts.add (juce::String (c.what) + " " + juce::String (c.perBeat, 2) + " a beat");
            return texts.isEmpty() ? juce::String ("nothing on the tempo") : texts.joinIntoString (", ");
        };

        const int voices = (int) value ("NumberOfVoices") + 1;
        const int assign = (int) value ("AssignModeSelect");
        const bool mono = voices == 1 || assign == 2 || assign == 5;
        const bool unison = assign == 1 || assign == 4 || assign == 5;

        struct Band { int type; double frequency, gain; };
        std::vector<Band> bands;
        if (on ("eqOn"))
            if (auto* eq = program->getChildByName ("parametriceq"))
                for (auto* band : eq->getChildWithTagNameIterator ("eq"))
                    if (band->getBoolAttribute ("on") && band->getBoolAttribute ("enabled"))
                        bands.push_back ({ band->getIntAttribute ("type"), band->getDoubleAttribute ("frequency"),
                                           band->getDoubleAttribute ("gain") });
        const auto hasBand = [&bands] (std::function<bool (const Band&)> is)
        { return std::any_of (bands.begin(), bands.end(), is); };
        enum { bell = 0, lowShelf = 1, lowPass = 2, highShelf = 3, highPass = 4 };
        // The unsynced delay's time, seconds (the parameter's own sweep of 0.04 s to 4 s).
        const double delaySeconds = 0.20842105 * std::exp (2.9957323 * value ("delayTime")) - 0.16842106;

        using Check = std::function<std::pair<bool, juce::String>()>;
        struct Rule { juce::String phrase; const char* kind; Check check; };
        std::vector<Rule> rules;

        const char* numbers[] = { "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve" };
        for (int n = 1; n <= 4; ++n)
        {
            const Check range = [n, arpeggio, &value]
            {
                const int octaves = (int) std::floor (value ("arprange") + 0.5) + 1;
                return std::pair<bool, juce::String> (arpeggio && octaves == n,
                                                      arpeggio ? "arpeggio over " + juce::String (octaves) + " octave(s)" : "arpeggiator off");
            };
            for (auto* form : { " octave", " octaves", "-octave" })
                rules.push_back ({ juce::String (numbers[n - 1]) + form, "range", range });
        }

        const auto rate = [&clocks, clocksText] (double perBeat) -> Check
        {
            return [&clocks, clocksText, perBeat]
            {
                const bool found = std::any_of (clocks.begin(), clocks.end(), [perBeat] (const Clock& c) { return std::abs (c.perBeat - perBeat) < 1.0e-3; });
                return std::pair<bool, juce::String> (found, clocksText());
            };
        };
        for (auto [phrase, perBeat] : std::initializer_list<std::pair<const char*, double>> {
                 { "sixteenth triplets", 6.0 }, { "eighth triplets", 3.0 }, { "dotted-eighth", 4.0 / 3.0 },
                 { "dotted eighth", 4.0 / 3.0 }, { "sixteenths", 4.0 }, { "sixteenth notes", 4.0 }, { "sixteenth note", 4.0 },
                 { "sixteenth-note", 4.0 }, { "eighths", 2.0 }, { "eighth notes", 2.0 }, { "eighth note", 2.0 },
                 { "eighth-note", 2.0 }, { "four times a beat", 4.0 }, { "every beat", 1.0 }, { "per beat", 1.0 },
                 { "each beat", 1.0 }, { "two beats", 0.5 }, { "half note", 0.5 }, { "half notes", 0.5 } })
            rules.push_back ({ phrase, "rate", rate (perBeat) });

        const auto flag = [] (bool holds, juce::String otherwise) -> std::pair<bool, juce::String> { return { holds, holds ? juce::String() : otherwise }; };
        const auto voicesText = juce::String (voices) + " voice(s), assign mode " + juce::String (assign);
        rules.push_back ({ "one voice", "voices", [=] { return flag (mono, voicesText); } });
        rules.push_back ({ "mono", "voices", [=] { return flag (mono, voicesText); } });
        rules.push_back ({ "polyphonic", "voices", [=] { return flag (! mono, voicesText); } });
        for (int n = 2; n <= 12; ++n)
            for (auto* form : { " voices", "-voice" })
                rules.push_back ({ juce::String (numbers[n - 1]) + form, "voices",
                                   [=] { return flag (voices == n, voicesText); } });
        for (auto* phrase : { "unison", "stacked voices", "voices stacked", "detuned voices" })
            rules.push_back ({ phrase, "voices", [=] { return flag (unison, voicesText); } });
        for (auto* phrase : { "glide", "glides", "gliding", "portamento" })
            rules.push_back ({ phrase, "voices", [=] { return flag (on ("PortamentoOn"), "portamento off"); } });

        const bool reverb = on ("reverbOn"), delay = on ("delayOn");
        const auto reverbText = reverb ? "reverb size " + juce::String (value ("reverbSize"), 2) : juce::String ("reverb off");
        rules.push_back ({ "reverb", "effects", [=] { return flag (reverb, reverbText); } });
        rules.push_back ({ "hall", "effects", [=] { return flag (reverb && value ("reverbSize") >= 0.6, reverbText); } });
        rules.push_back ({ "room", "effects", [=] { return flag (reverb && value ("reverbSize") <= 0.5, reverbText); } });
        for (auto* phrase : { "echo", "echoes", "echoing", "delay", "repeats" })
            rules.push_back ({ phrase, "effects", [=] { return flag (delay, "delay off"); } });
        for (auto* phrase : { "slapback", "slap" })
            rules.push_back ({ phrase, "effects", [=] {
                return flag (delay && ! on ("delaySync") && delaySeconds <= 0.2,
                             delay ? "delay " + juce::String (delaySeconds, 2) + " s" + (on ("delaySync") ? " synced" : "") : juce::String ("delay off")); } });
        for (auto* phrase : { "chorus", "chorused" })
            rules.push_back ({ phrase, "effects", [=] { return flag (value ("ChorusMode") >= 0.5, "chorus off"); } });
        const auto bandsText = juce::String ((int) bands.size()) + " EQ band(s)";
        rules.push_back ({ "eq", "effects", [=] { return flag (! bands.empty(), bandsText); } });
        rules.push_back ({ "presence", "effects", [=] {
            return flag (hasBand ([] (const Band& b) { return b.type == bell && b.gain > 0 && b.frequency >= 1500 && b.frequency <= 5000; }), bandsText); } });
        rules.push_back ({ "low-pass eq", "effects", [=] { return flag (hasBand ([] (const Band& b) { return b.type == lowPass; }), bandsText); } });
        for (auto* phrase : { "high-shelf", "high shelf" })
            rules.push_back ({ phrase, "effects", [=] { return flag (hasBand ([] (const Band& b) { return b.type == highShelf && b.gain > 0; }), bandsText); } });
        for (auto* phrase : { "low mids", "low-mid" })
            rules.push_back ({ phrase, "effects", [=] {
                return flag (hasBand ([] (const Band& b) { return b.type == bell && b.gain < 0 && b.frequency >= 150 && b.frequency <= 800; }), bandsText); } });
        rules.push_back ({ "high-pass", "effects", [=] {
            return flag (value ("HpfCutoff") >= 1.5 || hasBand ([] (const Band& b) { return b.type == highPass; }), "high-pass stage off, no high-pass band"); } });

        // Longest phrases first; a place in the text counts for one claim.
        std::stable_sort (rules.begin(), rules.end(), [] (const Rule& a, const Rule& b) { return a.phrase.length() > b.phrase.length(); });
        const auto text = document.getStringAttribute ("description").toLowerCase();
        std::vector<bool> taken ((size_t) text.length() + 1, false);
        const auto isWordChar = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit (c); };
        for (auto& rule : rules)
        {
            const auto& phrase = rule.phrase;
            for (int at = text.indexOf (phrase); at >= 0; at = text.indexOf (at + 1, phrase))
            {
                const int end = at + phrase.length();
                if ((at > 0 && isWordChar (text[at - 1])) || (end < text.length() && isWordChar (text[end])))
                    continue;
                if (std::any_of (taken.begin() + at, taken.begin() + end, [] (bool t) { return t; }))
                    continue;
                std::fill (taken.begin() + at, taken.begin() + end, true);
                const auto [holds, setting] = rule.check();
                claims.push_back ({ rule.kind, phrase, holds, holds ? juce::String() : setting, at });
            }
        }
        std::sort (claims.begin(), claims.end(), [] (const Claim& a, const Claim& b) { return a.position < b.position; });
        return claims;
    }
}
