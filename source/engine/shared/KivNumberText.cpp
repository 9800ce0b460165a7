#include "engine/shared/KivNumberText.h"

#include <algorithm>
#include <limits>

namespace
{
    // Exponent digits JUCE's reader can take without overflow, with room for
    // the digits a long mantissa adds.
    constexpr int maxExponentDigits = 6;

    // Whole digits past which a number without an exponent is out of a
    // double's range whatever it holds; JUCE would write their count as a
    // three-digit exponent.
    constexpr int maxWholeDigitsWithoutExponent = 400;
}

double KivNumberText::toDouble (const juce::String& text)
{
    // The same grammar JUCE's reader walks: sign, digits with one point, exponent.
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '+' || *p == '-')
        ++p;

    int wholeDigits = 0;
    bool point = false;

    for (;; ++p)
    {
        if (p.isDigit())
        {
            if (! point && (wholeDigits > 0 || *p != '0'))
                ++wholeDigits;
        }
        else if (*p == '.' && ! point)
        {
            point = true;
        }
        else
        {
            break;
        }
    }

    const auto mantissaEnd = p;
    const auto begin = text.getCharPointer();

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        while (*p == '0')
            ++p;

        const auto digitsStart = p;
        int digits = 0;
        while (p.isDigit())
        {
            ++p;
            ++digits;
        }

        // Far beyond a double's range either way; six nines keep its direction.
        if (digits > maxExponentDigits)
            return (juce::String (begin, digitsStart) + "999999").getDoubleValue();
    }
    else if (wholeDigits > maxWholeDigitsWithoutExponent)
    {
        // An explicit exponent sends the digit count through JUCE's range check.
        return (juce::String (begin, mantissaEnd) + "e0").getDoubleValue();
    }

    return text.getDoubleValue();
}

int KivNumberText::toInt (const juce::String& text)
{
    constexpr auto limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (value * 10 + (juce::int64) (*p - '0'), limit);

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               negative ? -value : value);
}
