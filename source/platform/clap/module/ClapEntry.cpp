// The module's only export, clap_entry: one plug-in, created through our
// adapter around the processor that createPluginFilter makes.

#include "platform/clap/module/ClapPluginAdapter.h"

#include <cstring>
#include <mutex>

namespace
{
    // Hosts store this id in their projects: never change it.
    constexpr const char* pluginId = "com.wembrook.kivq5r";

    const char* const features[] = { "instrument", "synthesizer", "stereo", nullptr };

    const clap_plugin_descriptor_t descriptor = {
        CLAP_VERSION,
        pluginId,
        JucePlugin_Name,
        JucePlugin_Manufacturer,
        JucePlugin_ManufacturerWebsite,
        "",
        "",
        JucePlugin_VersionString,
        JucePlugin_Desc,
        features,
    };

    // init may be called repeatedly before deinit; only the first and the
    // last call count. Nothing heavy happens here: hosts scan with it.
    std::mutex entryLock;
    int initCount = 0;

    bool entryInit (const char* path)
    {
        if (path == nullptr)
            return false;
        const std::lock_guard<std::mutex> lock (entryLock);
        ++initCount;
        return true;
    }

    void entryDeinit()
    {
        const std::lock_guard<std::mutex> lock (entryLock);
        if (initCount > 0)
            --initCount;
    }

    uint32_t factoryCount (const clap_plugin_factory_t*) { return 1; }

    const clap_plugin_descriptor_t* factoryDescriptor (const clap_plugin_factory_t*, uint32_t index)
    {
        return index == 0 ? &descriptor : nullptr;
    }

    const clap_plugin_t* factoryCreate (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
    {
        if (host == nullptr || id == nullptr || std::strcmp (id, pluginId) != 0
            || ! clap_version_is_compatible (host->clap_version))
            return nullptr;

        {
            const std::lock_guard<std::mutex> lock (entryLock);
            if (initCount == 0)
                return nullptr;
        }

        // No host calls here: the processor is built in init().
        return (new ClapPluginAdapter (host, &descriptor))->getPlugin();
    }

    const clap_plugin_factory_t factory = { factoryCount, factoryDescriptor, factoryCreate };

    const void* entryGetFactory (const char* id)
    {
        return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    }
}

extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION,
    entryInit,
    entryDeinit,
    entryGetFactory,
};
