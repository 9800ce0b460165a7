#include "KivEmbeddedFonts.h"

#include <BinaryData.h>

KivEmbeddedFonts::KivEmbeddedFonts()
    : robotoMedium (juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoMedium_ttf, BinaryData::RobotoMedium_ttfSize)),
      robotoBlack (juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoBlack_ttf, BinaryData::RobotoBlack_ttfSize)),
      oxaniumBold (juce::Typeface::createSystemTypefaceFor (BinaryData::OxaniumBold_ttf, BinaryData::OxaniumBold_ttfSize)),
      oxaniumExtraBold (juce::Typeface::createSystemTypefaceFor (BinaryData::OxaniumExtraBold_ttf, BinaryData::OxaniumExtraBold_ttfSize))
{
}
