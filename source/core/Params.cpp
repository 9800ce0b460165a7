/*
 * Builds the plug-in's two parameter sets from row tables: host rows go into a tree state the host
 * sees, internal rows into one bound to a dummy processor. Each parameter gets text functions
 * chosen by its row's text kind: valueText shows a value and textValue reads typed text back. Each
 * is registered in parameterMap, interned in KivMidiMap and numbered for sysex in order of
 * creation. Lookups go through parameterMap, or pick the tree by whether the id is among the
 * internal rows.
 */
#include "core/Params.h"
#include "engine/shared/KivNumberText.h"

#include "core/AudioUtils.h"
#include "engine/shared/TempoDivisions.h"

#include <cmath>
#include <optional>

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    juce::String twoDecimals (float v) { return juce::String (v, 2); }

    using Text = ParameterText;

    // Returns the label at index `k`, or `otherwise` for any index outside the list, negative ones
    // included.
    juce::String pick (int k, std::initializer_list<const char*> texts, const char* otherwise)
    {
        if (k >= 0 && k < (int) texts.size())
            return texts.begin()[k];
        return otherwise;
    }

    // `v` is the parameter's real value, not 0 to 1. Choice kinds use the truncated value and the
    // arpeggiator kinds the rounded one: 1.5 truncates to 1 but rounds to 2.
    juce::String valueText (Text kind, float v)
    {
        const int i = (int) v; // truncation toward zero
        const int rounded = (int) std::floor (v + 0.5f);

        switch (kind)
        {
            // 0.53 shows "5.30".
            case Text::tenths:        return twoDecimals (v * 10.0f);
            // The value is truncated first: 0.57 shows "0.00" and 3.9 shows "30.00".
            case Text::wholeTens:     return twoDecimals ((float) (i * 10));
            case Text::centredHalf:   return twoDecimals (v - 0.5f);
            case Text::plain:         return twoDecimals (v);
            // 0.7 shows "2.00" and 0 shows "-5.00".
            case Text::centredTenths: return twoDecimals (v * 10.0f - 5.0f);
            case Text::integer:       return juce::String (i);
            case Text::onOff:         return v < 0.5f ? "OFF" : "ON";
            case Text::range:         return i == 1 ? "8'" : i == 2 ? "4'" : i == 3 ? "2'" : "16'";
            case Text::dcoWave:       return pick (i, { "Noise", "SQUARE", "PULSE", "SAW" }, "SAW");
            case Text::crossMod:      return i == 1 ? "SYNC" : i == 2 ? "X MOD SYNC" : i == 3 ? "X MOD" : "OFF'";
            case Text::dynamics:      return i == 1 ? "SOFT" : i == 2 ? "LINEAR" : i == 3 ? "STRONG" : "OFF'";
            case Text::envMode:       return pick (i, { "ENV 2 INVERTED", "ENV 2", "ENV 1 INVERTED", "ENV 1" }, "Unknown");
            case Text::hpf:           return i == 1 ? "OFF" : i == 2 ? "HP 1" : i == 3 ? "HP 2" : "BASS BOOST";
            case Text::lfoWave:       return pick (i, { "S & H", "SQUARE", "TRIANGLE" }, "TRIANGLE");
            case Text::vcaEnv:        return v > 0.0f ? "ENV 2" : "GATE";
            // 0.5 gives 126.5, shown as 126; 0 gives 63.
            case Text::fineTune:      return juce::String ((unsigned) (uint8_t) (int) (v * 127.0f + 63.0f));
            case Text::arpRange:      return pick (rounded, { "1 Octave", "2 Octave", "3 Octave" }, "4 Octave");
            case Text::arpMode:       return pick (rounded, { "OFF", "UP", "DOWN", "U&D", "RANDOM" }, "U&D II");
            case Text::arpSync:       return pick (rounded, { "NO SYNC", "SYNC" }, "SYNC HOST");
            // Only exactly 0 shows OFF; 0.75 shows "0.50".
            case Text::wet:           return v == 0.0f ? juce::String ("OFF") : twoDecimals (2.0f * v - 1.0f);
            // 0.5 gives 0.25 * 1000, shown as "250 ms".
            case Text::milliseconds:  return juce::String ((int) std::floor (v * v * 1000.0f)) + " ms";
            // Rates and delay time read other parameters and are formatted in makeTextFunction;
            // none has no text.
            case Text::none:
            case Text::lfoRate:
            case Text::arpRate:
            case Text::delayTime:
                break;
        }
        return {};
    }

    // Typed text back to a real value: the inverse of valueText, accepting what
    // a person types (any case, spaces or none, with or without the unit) and
    // falling back to a number. Without it the framework reads "8'" as 8.

    // Upper case without spaces or apostrophes: "x mod sync" and "X MOD SYNC",
    // "OFF" and "OFF'", "8" and "8'" meet.
    juce::String labelKey (const juce::String& text)
    {
        return text.toUpperCase().removeCharacters (" \t'\u2019");
    }

    // Returns the position of the first label whose key matches, so the position is the value that
    // label stands for.
    std::optional<int> findLabel (const juce::String& text, std::initializer_list<const char*> labels)
    {
        const auto key = labelKey (text);
        int index = 0;
        for (auto* label : labels)
        {
            if (key == labelKey (label))
                return index;
            ++index;
        }
        return std::nullopt;
    }

    // A leading number, or nullopt when the text does not start with one.
    std::optional<double> leadingNumber (const juce::String& text)
    {
        // An optional sign and a leading point may come before the first digit, so ".5" and "-.5"
        // count as numbers but "ON" does not.
        const auto t = text.trim();
        auto p = t.getCharPointer();
        if (*p == '+' || *p == '-')
            ++p;
        if (*p == '.')
            ++p;
        if (! juce::CharacterFunctions::isDigit (*p))
            return std::nullopt;
        const auto value = KivNumberText::toDouble (t);
        // A parse that is not finite is treated as no number.
        return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
    }

    // The unit a number ends with, upper case and trimmed ("MS", "S", "HZ", ...).
    juce::String unitOf (const juce::String& text)
    {
        // Takes what follows the leading number: "250 ms" gives "MS" and "0.25 s" gives "S".
        return text.trim().trimCharactersAtStart ("+-.0123456789eE").trim().toUpperCase();
    }

    float labelOrNumber (const juce::String& text, std::initializer_list<const char*> labels, float otherwise = 0.0f)
    {
        if (auto index = findLabel (text, labels))
            return (float) *index;
        // With no matching label and no number, the result is `otherwise`.
        return (float) leadingNumber (text).value_or (otherwise);
    }

    // A synced division label ("1/16", "1/8T", "1/4.") among `count` of them.
    template <typename NameOf>
    std::optional<int> findDivision (const juce::String& text, int count, NameOf&& nameOf)
    {
        const auto key = labelKey (text);
        for (int i = 0; i < count; ++i)
            if (key == labelKey (nameOf (i)))
                return i;
        return std::nullopt;
    }

    // The number is in seconds unless the unit is MS: "40 ms" gives 0.04.
    float seconds (const juce::String& text, double number)
    {
        return (float) (unitOf (text) == "MS" ? number / 1000.0 : number);
    }

    float textValue (Text kind, const juce::String& text)
    {
        // `n` is 0 when the text has no leading number; the kinds that take labels look for them
        // separately.
        const auto number = leadingNumber (text);
        float n = (float) number.value_or (0.0);
        // Two decimals show "-0.00" for values just below zero: keep that side.
        if (n == 0.0f && text.trim().startsWithChar ('-'))
            n = -0.004f;

        switch (kind)
        {
            // This inverts valueText: "5.30" gives 0.53.
            case Text::tenths:        return n / 10.0f;
            // "30.00" gives 3, which valueText truncates and shows as 30.00 again.
            case Text::wholeTens:     return n / 10.0f;
            case Text::centredHalf:   return n + 0.5f;
            case Text::plain:         return n;
            // "2.00" gives 0.7.
            case Text::centredTenths: return (n + 5.0f) / 10.0f;
            case Text::integer:       return n;
            case Text::onOff:
                if (auto index = findLabel (text, { "OFF", "ON" }))
                    return (float) *index;
                // A number rounds to the nearer of off and on.
                return n >= 0.5f ? 1.0f : 0.0f;
            // Labels are listed in value order, so index 0 is 16', the text valueText shows for
            // anything but 1 to 3.
            case Text::range:         return labelOrNumber (text, { "16'", "8'", "4'", "2'" });
            case Text::dcoWave:       return labelOrNumber (text, { "Noise", "SQUARE", "PULSE", "SAW" });
            case Text::crossMod:      return labelOrNumber (text, { "OFF'", "SYNC", "X MOD SYNC", "X MOD" });
            case Text::dynamics:      return labelOrNumber (text, { "OFF'", "SOFT", "LINEAR", "STRONG" });
            case Text::envMode:       return labelOrNumber (text, { "ENV 2 INVERTED", "ENV 2", "ENV 1 INVERTED", "ENV 1" });
            // Index 0 is BASS BOOST, the text valueText shows for anything but 1 to 3.
            case Text::hpf:           return labelOrNumber (text, { "BASS BOOST", "OFF", "HP 1", "HP 2" });
            case Text::lfoWave:       return labelOrNumber (text, { "S & H", "SQUARE", "TRIANGLE" });
            case Text::vcaEnv:        return labelOrNumber (text, { "GATE", "ENV 2" });
            case Text::fineTune:
                // The text truncates v * 127 + 63; aim inside the step, not at its edge.
                return (n - 63.0f) / 127.0f + 1.0e-4f;
            case Text::arpRange:      return n - 1.0f; // "3 Octave", "3 octaves" or "3": three octaves
            // U&D II takes index 5, the text valueText shows for anything past RANDOM.
            case Text::arpMode:       return labelOrNumber (text, { "OFF", "UP", "DOWN", "U&D", "RANDOM", "U&D II" });
            case Text::arpSync:       return labelOrNumber (text, { "NO SYNC", "SYNC", "SYNC HOST" });
            case Text::wet:
                // Text with no number and no OFF label also reads as OFF.
                if (findLabel (text, { "OFF" }) || ! number)
                    return 0.0f;
                // Only 0 shows "OFF"; "-1.00" is the smallest value above it.
                return juce::jmax (1.0e-6f, (n + 1.0f) / 2.0f);
            case Text::milliseconds:
            {
                // floor (v * v * 1000) ms: aim at the middle of the millisecond.
                const float ms = unitOf (text) == "S" ? n * 1000.0f : n;
                // "250 ms" or "0.25 s" gives sqrt (250.5 / 1000) ≈ 0.5005, which shows floor
                // (250.5) = 250 ms. Negative times clamp to 0.
                return std::sqrt (juce::jmax (0.0f, ms + 0.5f) / 1000.0f);
            }
            case Text::delayTime:
            {
                // Divisions are tried first, since a text such as "1/16" would otherwise read as
                // the number 1. The 21 division labels sit at steps of 0.05.
                if (auto index = findDivision (text, 21, [] (int i) { float v = (float) i / 20.0f; return AudioUtils::getDelaySyncTimeAndText (v); }))
                    return (float) *index / 20.0f;
                // Inverse of the seconds sweep 0.04 s to 4 s.
                const float s = juce::jlimit (0.04f, 4.0f, seconds (text, n));
                // 0.04 s gives 0 and 4 s gives 1, matching the seconds text built in
                // makeTextFunction.
                return std::log ((s + 0.16842106f) / 0.20842105f) / 2.9957323f;
            }
            case Text::lfoRate:
            {
                if (auto index = findDivision (text, TempoDivisions::numLfo, TempoDivisions::lfoName))
                    return (float) *index / (float) (TempoDivisions::numLfo - 1);
                // The number is taken as hertz and any unit is ignored: 24 Hz gives 1, 24 / 2048
                // Hz gives 0 and 12 Hz gives 10 / 11.
                const float hz = juce::jlimit (24.0f / 2048.0f, 24.0f, n);
                return (std::log2 (hz / 24.0f) + 11.0f) / 11.0f;
            }
            case Text::arpRate:
            {
                if (auto index = findDivision (text, TempoDivisions::numArp, TempoDivisions::arpName))
                    return (float) *index / (float) (TempoDivisions::numArp - 1);
                const float hz = juce::jlimit (TempoDivisions::arpMinRate, TempoDivisions::arpMaxRate, n);
                // Takes the cube root of the rate's place between the arpeggiator limits.
                return std::cbrt ((hz - TempoDivisions::arpMinRate) / (TempoDivisions::arpMaxRate - TempoDivisions::arpMinRate));
            }
            case Text::none:
                break;
        }
        // Reached only for Text::none.
        return n;
    }

    // Hosts can send anything through automation. A non-finite value would
    // reach every listener and stick in the filters, so the previous value is
    // kept instead; listeners read the stored value, which is corrected before
    // they are told.
    class KivParameterFloat final : public juce::AudioParameterFloat
    {
    public:
        // lastGood starts at the initial value, so a non-finite first change falls back to it.
        KivParameterFloat (const juce::ParameterID& id, const juce::String& parameterName,
                           juce::NormalisableRange<float> valueRange, float initialValue,
                           const juce::AudioParameterFloatAttributes& attributes)
            : juce::AudioParameterFloat (id, parameterName, valueRange, initialValue, attributes), lastGood (initialValue) {}

    private:
        // Called after each change of the stored value. A finite value is kept as the fallback; a
        // non-finite one is overwritten by assigning the last finite value through the base class.
        void valueChanged (float newValue) override
        {
            // Relaxed order is enough, as only the value itself passes between threads.
            if (std::isfinite (newValue))
                lastGood.store (newValue, std::memory_order_relaxed);
            else
                juce::AudioParameterFloat::operator= (lastGood.load (std::memory_order_relaxed));
        }

        std::atomic<float> lastGood;
    };

    class KivParameterInt final : public juce::AudioParameterInt
    {
    public:
        KivParameterInt (const juce::ParameterID& id, const juce::String& parameterName, int minimum, int maximum,
                         int initialValue, const juce::AudioParameterIntAttributes& attributes)
            : juce::AudioParameterInt (id, parameterName, minimum, maximum, initialValue, attributes), lastGood (initialValue) {}

    private:
        // An int cannot be NaN, so the test here is the range: a value outside it is replaced by
        // the last one inside.
        void valueChanged (int newValue) override
        {
            const auto& r = getNormalisableRange();
            if ((float) newValue >= r.start && (float) newValue <= r.end)
                lastGood.store (newValue, std::memory_order_relaxed);
            else
                juce::AudioParameterInt::operator= (lastGood.load (std::memory_order_relaxed));
        }

        std::atomic<int> lastGood;
    };
}

Params::Params (juce::AudioProcessor& p)
    : processor (p)
{
    // Keeps up to 100 units of undo, but never fewer than 100 transactions.
    undoManager.setMaxNumberOfStoredUnits (100, 100);

    // createParameterLayout fills parameterMap and the sysex tables as it goes; running it first
    // gives the host parameters the first counts in updateSysexTables.
    treeState = std::make_unique<juce::AudioProcessorValueTreeState> (processor, &undoManager, "KIV-Q5R", createParameterLayout());
    dummyProcessor = std::make_unique<AudioProcessorDummy>();
    // The internal parameters get their own tree state on a dummy processor with no undo manager,
    // so the host does not see them and their changes are not recorded for undo.
    treeStateNoHost = std::make_unique<juce::AudioProcessorValueTreeState> (*dummyProcessor, nullptr, "KIV-Q5R No Host", createParameterLayoutNoHost());

    setProgramName ("Startup");
    programFullPath = {};
}

Params::~Params() = default;

void Params::clearUndoHistory()
{
    // On the message thread the reset runs at once; from any other thread it is posted to run
    // there later.
    if (juce::MessageManager::existsAndIsCurrentThread())
        undoReset.handleAsyncUpdate();
    else
        undoReset.triggerAsyncUpdate();
}

void Params::closeUndoStep()
{
    // copyState flushes the current parameter values into the tree, so the changes made so far
    // join the transaction being closed.
    treeState->copyState();
    undoManager.beginNewTransaction();
}

bool Params::isInternalParameter (const juce::String& id)
{
    // A linear search of the internal rows, made on every call.
    for (const auto& row : internalParameterRows)
        if (row.id == id)
            return true;
    return false;
}

float Params::getValue (juce::String id) const
{
    // A missing id maps to nullptr and gives 0; otherwise the 0-to-1 value is converted to the
    // parameter's own range.
    if (auto* parameter = parameterMap[id])
        return parameter->convertFrom0to1 (parameter->getValue());
    return 0.0f;
}

std::atomic<float>* Params::getRawValue (const juce::String& id) const
{
    // Any id not among the internal rows is looked up in the host tree.
    auto& tree = isInternalParameter (id) ? *treeStateNoHost : *treeState;
    return tree.getRawParameterValue (id);
}

juce::RangedAudioParameter* Params::getParameter (juce::String id)
{
    return parameterMap[id];
}

void Params::removeListeners (juce::AudioProcessorValueTreeState::Listener* listener)
{
    // Every registered id is removed from both trees, since the listener may be attached in either
    // one.
    for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (parameterMap); it.next();)
    {
        treeState->removeParameterListener (it.getKey(), listener);
        treeStateNoHost->removeParameterListener (it.getKey(), listener);
    }
}

static Params::TextFunction makeTextFunction (Params& params, Text kind)
{
    // Most kinds format the value alone; these few read other parameters.
    if (kind == Text::none)
        return {};
    // These texts come from Params itself. `params` is captured by reference, so Params must
    // outlive the parameters, as it does by owning both trees.
    if (kind == Text::lfoRate)
        return [&params] (float, int) { return params.getLfoRateText(); };
    if (kind == Text::arpRate)
        return [&params] (float, int) { return params.getArpRateText(); };
    if (kind == Text::delayTime)
        return [&params] (float v, int)
        {
            // The delay shows a division while delay sync is on and seconds otherwise: 0 gives
            // 0.04 s and 1 gives 4 s.
            if (params.getValue (paramDelaySync) > 0.5f)
                return AudioUtils::getDelaySyncTimeAndText (v);
            return juce::String (std::exp (v * 2.9957323f) * 0.20842105f - 0.16842106f, 2) + " s";
        };
    return [kind] (float v, int) { return valueText (kind, v); };
}

static Params::ValueFunction makeValueFunction (Text kind)
{
    if (kind == Text::none)
        return {};
    return [kind] (const juce::String& text) { return textValue (kind, text); };
}

juce::AudioProcessorValueTreeState::ParameterLayout Params::createParameterLayout()
{
    Layout layout;
    for (const auto& row : hostParameterRows)
    {
        // Host parameters are not meta and are automatable.
        if (row.isFloat)
            setupParamFloat (layout, row.id, row.name, row.minimum, row.maximum, row.defaultValue,
                             makeTextFunction (*this, row.text), false, true, makeValueFunction (row.text));
        else
            setupParamInt (layout, row.id, row.name, (int) row.minimum, (int) row.maximum, (int) row.defaultValue,
                           makeTextFunction (*this, row.text), false, true, makeValueFunction (row.text));
    }
    return layout;
}

juce::AudioProcessorValueTreeState::ParameterLayout Params::createParameterLayoutNoHost()
{
    Layout layout;
    for (const auto& row : internalParameterRows)
    {
        // The FX lock can be automated; the other internal controls are meta.
        const bool isFxLock = row.id == paramFxLock;

        // Internal parameters other than the FX lock are marked meta and not automatable.
        if (row.isFloat)
            setupParamFloat (layout, row.id, row.name, row.minimum, row.maximum, row.defaultValue,
                             makeTextFunction (*this, row.text), ! isFxLock, isFxLock, makeValueFunction (row.text));
        else
            setupParamInt (layout, row.id, row.name, (int) row.minimum, (int) row.maximum, (int) row.defaultValue,
                           makeTextFunction (*this, row.text), ! isFxLock, isFxLock, makeValueFunction (row.text));
    }
    return layout;
}

void Params::setupParamFloat (Layout& layout, const juce::String& id, const juce::String& name,
                              float minimum, float maximum, float defaultValue,
                              TextFunction text, bool meta, bool automatable, ValueFunction value)
{
    auto attributes = juce::AudioParameterFloatAttributes().withMeta (meta).withAutomatable (automatable);
    // A parameter without a text kind keeps the framework's own formatting.
    if (text)
        attributes = attributes.withStringFromValueFunction (std::move (text));
    if (value)
        attributes = attributes.withValueFromStringFunction ([value] (const juce::String& t)
        {
            const float v = value (t);
            // A non-finite result from typed text becomes 0.
            return std::isfinite (v) ? v : 0.0f;
        });
    else
        attributes = attributes.withValueFromStringFunction ([] (const juce::String& t)
        {
            // Without a value function, the text is read as a plain number.
            const auto v = (float) KivNumberText::toDouble (t);
            return std::isfinite (v) ? v : 0.0f;
        });

    // The ParameterID has version 1, and the range has no step or skew.
    auto parameter = std::make_unique<KivParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                          juce::NormalisableRange<float> (minimum, maximum),
                                                          defaultValue, attributes);
    // The map keeps a raw pointer; ownership moves to the layout and then to the tree state.
    parameterMap.set (id, parameter.get());
    KivMidiMap::intern (id);
    // The count is raised before the sysex tables are updated, so the first parameter has count 1.
    ++parameterCount;
    updateSysexTables (id);
    layout.add (std::move (parameter));
}

void Params::setupParamInt (Layout& layout, const juce::String& id, const juce::String& name,
                            int minimum, int maximum, int defaultValue,
                            TextFunction text, bool meta, bool automatable, ValueFunction value)
{
    auto attributes = juce::AudioParameterIntAttributes().withMeta (meta).withAutomatable (automatable);
    // The int value is passed to the shared text function as a float.
    if (text)
        attributes = attributes.withStringFromValueFunction ([text] (int v, int length) { return text ((float) v, length); });
    if (value)
        attributes = attributes.withValueFromStringFunction ([value, minimum, maximum] (const juce::String& t)
        {
            const float v = value (t);
            // The value is clamped to ±1e6 before rounding so that lround stays within int range,
            // then clamped to the parameter's range; a non-finite value gives the minimum. "2.6"
            // on a range of 0 to 3 gives 3.
            return std::isfinite (v) ? juce::jlimit (minimum, maximum, (int) std::lround (juce::jlimit (-1.0e6f, 1.0e6f, v))) : minimum;
        });
    else
        attributes = attributes.withValueFromStringFunction ([] (const juce::String& t) { return KivNumberText::toInt (t); });

    auto parameter = std::make_unique<KivParameterInt> (juce::ParameterID { id, 1 }, name,
                                                        minimum, maximum, defaultValue, attributes);
    parameterMap.set (id, parameter.get());
    KivMidiMap::intern (id);
    ++parameterCount;
    updateSysexTables (id);
    layout.add (std::move (parameter));
}

void Params::updateSysexTables (const juce::String& id)
{
    // parameterCount runs across both layouts, so the internal parameters are numbered after the
    // host ones.
    const int n = parameterCount;

    // The first five parameters get no sysex number.
    if (n < 6)
        return;

    // Counts 6 to 53 go to the first tables as count + sysexOffset1 and later ones to the second
    // tables with sysexOffset2, so the sixth parameter maps to 6 + sysexOffset1.
    if (n < 54)
    {
        idToSysex1.set (id, n + sysexOffset1);
        sysexToId1.set (n + sysexOffset1, id);
    }
    else
    {
        idToSysex2.set (id, n + sysexOffset2);
        sysexToId2.set (n + sysexOffset2, id);
    }
}
