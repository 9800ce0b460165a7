// Forwards JUCE's VST2 includes to Debian's free fst headers (see aeffect.h).
#pragma once
#include "aeffect.h"
