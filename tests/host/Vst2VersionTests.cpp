// The version the VST2 module reports, read as a VST2 host reads it: the SDK's
// decimal digits (1100 is 1.1.0.0), the same in the effect record and from
// the vendor-version call.

#include "pluginterfaces/vst2.x/aeffectx.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace
{
    VstIntPtr answerVersion (AEffect*, int opcode, int, VstIntPtr, void*, float)
    {
        return opcode == audioMasterVersion ? 2400 : 0;
    }

    /** "1.0.0.0" for 1000: one part per decimal digit. */
    juce::String digitsAsVersion (VstIntPtr value)
    {
        juce::StringArray parts;
        for (auto digit : juce::String ((juce::int64) value))
            parts.add (juce::String::charToString (digit));
        return parts.joinIntoString (".");
    }
}

TEST (Vst2Version, EffectRecordAndVendorCallGiveTheProjectVersionInDecimalDigits)
{
    void* module = dlopen (KIV_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    auto entry = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (module, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);
    auto* effect = entry (answerVersion);
    ASSERT_NE (effect, nullptr);

    const juce::String expected = juce::String (KIV_PROJECT_VERSION) + ".0";
    EXPECT_EQ (digitsAsVersion (effect->version), expected) << effect->version;
    EXPECT_EQ (digitsAsVersion (effect->dispatcher (effect, effGetVendorVersion, 0, 0, nullptr, 0.0f)), expected);

    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    dlclose (module);
}
