/*
 * Reads the colour scheme text stored under the settings key and turns it into exactly 17 colours,
 * or the defaults. It then hands them to the colour target. The scheme can also be written back as
 * text, and the parser reads that form.
 */
#include "KivColourDialog.h"

#include "core/KivPropertiesBase.h"
#include "ui/editor/IColourChanged.h"

// There are seventeen entries, the exact count that textToActualColours needs before it accepts
// stored text.
const juce::Array<juce::Colour> KivColourDialog::DefaultColours {
    juce::Colour (0xff191919), juce::Colour (0xffcccccc), juce::Colour (0xffb18100), juce::Colour (0xff772815),
    juce::Colour (0xff772815), juce::Colour (0xff1e6985), juce::Colour (0xff00795f), juce::Colour (0xffb18100),
    juce::Colour (0xff772815), juce::Colour (0xff772815), juce::Colour (0xff1e6985), juce::Colour (0xffb18100),
    juce::Colour (0xff00795f), juce::Colour (0xff1e6985), juce::Colour (0x01454545), juce::Colour (0xff181818),
    juce::Colour (0xffaaffff)
};

KivColourDialog::KivColourDialog (KivPropertiesBase& settingsObject, juce::Component& surface, IColourChanged& target)
    : settings (settingsObject), parent (surface), colourTarget (target)
{
    // A missing setting gives empty text, which yields no tokens and so the default colours.
    textToActualColours (settings.getProperty (settingsKey, {}));
    colourTarget.updateColours (colours);
}

KivColourDialog::~KivColourDialog() = default;

juce::String KivColourDialog::getActualColoursAsString() const
{
    juce::String text;
    for (const auto& colour : colours)
        text << juce::String::toHexString ((juce::int64) colour.getARGB()) << ";";
    return text;
}

void KivColourDialog::textToActualColours (const juce::String& text)
{
    juce::StringArray tokens;
    juce::String token;
    bool quoted = false;

    for (auto c : text)
    {
        // A "/" only switches quoting and stays in the token. Being non-hex, it is later skipped
        // when digits are read.
        if (c == '/')
            quoted = ! quoted;
        if (c == ';' && ! quoted)
        {
            tokens.add (token);
            token.clear();
        }
        else
        {
            token += juce::String::charToString (c);
        }
    }
    tokens.add (token);
    // Empty tokens are dropped, so a trailing ";" doesn't add an entry: "a;b;" counts as 2 tokens.
    tokens.removeEmptyStrings (true);

    if (tokens.size() != 17)
    {
        colours = DefaultColours;
        return;
    }

    colours.clearQuick();
    for (const auto& t : tokens)
    {
        juce::uint32 argb = 0;
        // Each hex digit shifts in 4 bits and other characters are skipped. "ff00ff00" becomes
        // 0xff00ff00, and with more than 8 digits only the last 8 survive in the 32-bit value.
        for (auto c : t)
            if (juce::CharacterFunctions::getHexDigitValue (c) >= 0)
                argb = (argb << 4) | (juce::uint32) juce::CharacterFunctions::getHexDigitValue (c);
        colours.add (juce::Colour (argb));
    }
}
