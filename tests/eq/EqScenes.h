#pragma once

// Band sets for the EQ editor's tests and screenshots, loaded as presets.

#include "processor/KivCore.h"
#include "engine/SynthEngine.h"
#include "ui/eq/EqComponent.h"

#include <juce_core/juce_core.h>

namespace eqscenes
{
    struct Band
    {
        int type;
        float hz, gain, q;
        int slope, mode;
        bool enabled = true;
        bool dynamics = false;
    };

    inline juce::String presetText (std::initializer_list<Band> bands, float visibleRange, bool eqOn = true)
    {
        juce::String xml;
        xml << "<kiv curprogram=\"0\" version=\"9\"><programs><program eqOn=\"" << (eqOn ? 1 : 0) << "\">"
            << "<parametriceq visibledecibelrange=\"" << visibleRange << "\">";
        for (const auto& b : bands)
            xml << "<eq type=\"" << b.type << "\" frequency=\"" << b.hz << "\" gain=\"" << b.gain << "\" q=\"" << b.q
                << "\" dboctave=\"" << b.slope << "\" mode=\"" << b.mode << "\" on=\"1\" enabled=\"" << (b.enabled ? 1 : 0)
                << "\" DynamicEnabled=\"" << (b.dynamics ? 1 : 0) << "\" DynamicRange=\"-6\"/>";
        xml << "</parametriceq></program></programs></kiv>";
        return xml;
    }

    // bell, low shelf, low pass, high shelf, high pass, notch: the six types the type strip offers.
    inline juce::String mainTypes()
    {
        return presetText ({ { EqSetting::HighPass, 35.0f, 0.0f, 0.7071f, 2, 0 },
                             { EqSetting::LowShelf, 140.0f, 6.0f, 0.7071f, 0, 0 },
                             { EqSetting::Bell, 700.0f, -9.0f, 1.4f, 0, 0 },
                             { EqSetting::Notch, 2200.0f, 0.0f, 4.0f, 0, 0 },
                             { EqSetting::HighShelf, 6500.0f, 4.0f, 0.7071f, 0, 0 },
                             { EqSetting::LowPass, 16000.0f, 0.0f, 0.7071f, 1, 0 } }, 24.0f);
    }

    // The other three types, a wide (flat-top) bell, a band with dynamics and a band switched out.
    inline juce::String otherTypes()
    {
        return presetText ({ { EqSetting::BandPass, 90.0f, 0.0f, 1.0f, 0, 0 },
                             { EqSetting::Tilt, 400.0f, 5.0f, 0.7071f, 0, 0 },
                             { EqSetting::AllPass, 1200.0f, 0.0f, 0.7071f, 0, 0 },
                             { EqSetting::Bell, 3000.0f, 8.0f, 1.0f, 3, 0 },
                             { EqSetting::Bell, 9000.0f, 6.0f, 1.0f, 0, 0, true, true },
                             { EqSetting::Bell, 15000.0f, -10.0f, 2.0f, 0, 0, false } }, 24.0f);
    }

    // One bell per placement (stereo, left, right, mid, side) and a switched-out one.
    inline juce::String placements()
    {
        return presetText ({ { EqSetting::Bell, 80.0f, 8.0f, 1.0f, 0, 0 },
                             { EqSetting::Bell, 250.0f, -8.0f, 1.0f, 0, 1 },
                             { EqSetting::Bell, 800.0f, 10.0f, 1.0f, 0, 2 },
                             { EqSetting::Bell, 2500.0f, -6.0f, 1.0f, 0, 3 },
                             { EqSetting::Bell, 7000.0f, 7.0f, 1.0f, 0, 4 },
                             { EqSetting::LowShelf, 40.0f, -12.0f, 0.7071f, 0, 1, false } }, 18.0f);
    }

    inline void load (KivCore& core, const juce::String& text)
    {
        core.loadPresetByString (text, {}, "EQ scene");
    }
}
