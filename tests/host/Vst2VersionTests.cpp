// The version the VST2 module reports, read as VST2 hosts read what plug-ins
// built on JUCE report: one byte a part (0x010203 is 1.2.3), the same in the
// effect record and from the vendor-version call.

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

    /** "1.2.3" for 0x010203. */
    juce::String bytesAsVersion (VstIntPtr value)
    {
        return juce::String ((value >> 16) & 0xff) + "." + juce::String ((value >> 8) & 0xff) + "." + juce::String (value & 0xff);
    }
}

TEST (Vst2Version, EffectRecordAndVendorCallGiveTheProjectVersionOneByteAPart)
{
    void* module = dlopen (KIV_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    auto entry = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (module, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);
    auto* effect = entry (answerVersion);
    ASSERT_NE (effect, nullptr);

    const juce::String expected (KIV_PROJECT_VERSION);
    EXPECT_EQ (bytesAsVersion (effect->version), expected) << effect->version;
    EXPECT_LT (effect->version, 0x1000000) << "nothing above the major's byte";
    EXPECT_EQ (effect->dispatcher (effect, effGetVendorVersion, 0, 0, nullptr, 0.0f), effect->version);

    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    dlclose (module);
}
