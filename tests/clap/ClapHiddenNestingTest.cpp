// Documents whose nesting hides from a scan of start tags, met by the built
// CLAP module with the host's main thread held to a worker's small stack: as
// the state a host restores, as a "default" preset in a sub-folder and as the
// settings file. JUCE's recursive XML reader must never see them; a document
// at the nesting limit still loads.

#include "ClapTestHost.h"
#include "../HiddenNesting.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace claptest;
using namespace kivtest;

namespace
{
    std::filesystem::path home() { return std::filesystem::path (getenv ("HOME")); }
    std::filesystem::path settingsFile() { return home() / ".wembrook/KIV-Q5R.xml"; }

    void writeFile (const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories (path.parent_path());
        std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
    }

    std::string readFile (const std::filesystem::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    double volumeOf (const Instance& p)
    {
        auto* params = p.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        for (uint32_t i = 0; params != nullptr && i < params->count (p.plugin); ++i)
        {
            clap_param_info_t info {};
            double value = -1.0;
            if (params->get_info (p.plugin, i, &info) && std::string (info.name) == "Volume"
                && params->get_value (p.plugin, info.id, &value))
                return value;
        }
        return -1.0;
    }

    bool loadState (const Instance& p, const std::vector<uint8_t>& bytes)
    {
        struct Reader
        {
            const std::vector<uint8_t>& bytes;
            size_t position = 0;
        } reader { bytes };
        clap_istream_t stream {};
        stream.ctx = &reader;
        stream.read = [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
        {
            auto& r = *static_cast<Reader*> (s->ctx);
            const auto n = std::min<uint64_t> (size, r.bytes.size() - r.position);
            std::memcpy (data, r.bytes.data() + r.position, n);
            r.position += n;
            return (int64_t) n;
        };
        auto* state = p.extension<clap_plugin_state_t> (CLAP_EXT_STATE);
        return state != nullptr && state->load (p.plugin, &stream);
    }

    void removeKeptSettings()
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator (settingsFile().parent_path(), error))
            if (entry.path().extension() == ".invalid")
                std::filesystem::remove (entry.path(), error);
    }
}

TEST (ClapHiddenNesting, AsHostStateOnASmallStack)
{
    Host host;
    Instance p (sharedModule(), host);
    ASSERT_TRUE (p.initialised);
    ASSERT_NEAR (volumeOf (p), 0.5, 1.0e-6);

    const SmallStack stack;
    ASSERT_TRUE (stack.isLimited());
    for (const auto& form : hiddenForms())
    {
        loadState (p, stateContainer (presetDocument (form, hiddenLevels, "0.9")));
        EXPECT_NEAR (volumeOf (p), 0.5, 1.0e-6) << form.what;
    }

    EXPECT_TRUE (loadState (p, stateContainer (presetAtTheLimit ("0.7"))));
    EXPECT_NEAR (volumeOf (p), 0.7, 1.0e-6);
}

TEST (ClapHiddenNesting, AsADefaultPresetInASubFolderOnASmallStack)
{
    const auto folder = home() / ".wembrook/KIV-Q5R/presets/Downloads";
    const auto file = folder / "Some Bank/Pads/default.kivq5r";
    for (const auto& form : hiddenForms())
    {
        const auto text = presetDocument (form, hiddenLevels, "0.9");
        writeFile (file, text);
        {
            const SmallStack stack;
            Host host;
            Instance p (sharedModule(), host);
            ASSERT_TRUE (p.initialised) << form.what;
            EXPECT_NEAR (volumeOf (p), 0.5, 1.0e-6) << form.what;
        }
        EXPECT_EQ (readFile (file), text) << "left as it was";
    }

    writeFile (file, presetAtTheLimit ("0.7"));
    {
        const SmallStack stack;
        Host host;
        Instance p (sharedModule(), host);
        ASSERT_TRUE (p.initialised);
        EXPECT_NEAR (volumeOf (p), 0.7, 1.0e-6);
    }
    std::error_code error;
    std::filesystem::remove_all (folder, error);
}

TEST (ClapHiddenNesting, AsTheSettingsFileOnASmallStack)
{
    std::string escapedValue;
    for (int i = 0; i < escapedLevels; ++i)
        escapedValue += "&lt;a&gt;";

    for (const auto& [what, text] : hiddenSettingsFiles())
    {
        writeFile (settingsFile(), text);
        {
            const SmallStack stack;
            Host host;
            Instance p (sharedModule(), host);
            ASSERT_TRUE (p.initialised) << what;
            EXPECT_NEAR (volumeOf (p), 0.5, 1.0e-6) << what;
        }

        // Nothing is lost: what the module cannot read is kept aside under a
        // name of its own, a value it cannot parse stays a value.
        bool kept = readFile (settingsFile()).find ("val=\"" + escapedValue + "\"") != std::string::npos;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator (settingsFile().parent_path(), error))
            kept = kept || (entry.path().extension() == ".invalid" && readFile (entry.path()) == text);
        EXPECT_TRUE (kept) << what;
        removeKeptSettings();
    }
    std::filesystem::remove (settingsFile());
}
