#pragma once

// Readable gtest messages for JUCE texts.

#include <juce_core/juce_core.h>
#include <ostream>

namespace juce
{
    inline void PrintTo (const String& s, std::ostream* os) { *os << '"' << s << '"'; }
    inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "[" << a.joinIntoString (" | ") << "]"; }
}
