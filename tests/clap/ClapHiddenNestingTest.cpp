// Documents whose nesting hides from a scan of start tags, met by the built
// CLAP module with the host's main thread held to a worker's small stack: as
// the state a host restores, as a "default" preset in a sub-folder and as the
// settings file. JUCE's recursive XML reader must never see them; a document
// at the nesting limit still loads. The same three ways, documents full of '&'
// are refused in linear time.

#include "ClapTestHost.h"
#include "../HiddenNesting.h"

#include <chrono>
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

    // JUCE 7's reader took 15 s and more for each '&' document of 100 KB (its
    // time grew with the square of the size); ours reads one in a millisecond.
    // The bound only tells the two apart, with room for a loaded machine.
    constexpr double quickly = 5.0;

    template <typename Work>
    double secondsFor (Work&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    // Seconds to create and initialise an instance, which reads the settings
    // file and the first "default" preset in the preset folder.
    double secondsToStart (double* volume = nullptr)
    {
        const SmallStack stack;
        Host host;
        std::unique_ptr<Instance> p;
        const auto seconds = secondsFor ([&] { p = std::make_unique<Instance> (sharedModule(), host); });
        if (volume != nullptr)
            *volume = p->initialised ? volumeOf (*p) : -1.0;
        return seconds;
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

TEST (ClapHiddenNesting, AmpersandsAreRefusedQuicklyOnASmallStack)
{
    {
        Host host;
        Instance p (sharedModule(), host);
        ASSERT_TRUE (p.initialised);
        const SmallStack stack;
        for (const auto& [what, text] : ampersandPresets())
        {
            const auto state = stateContainer (text);
            EXPECT_LT (secondsFor ([&] { loadState (p, state); }), quickly) << what;
            EXPECT_NEAR (volumeOf (p), 0.5, 1.0e-6) << what;
        }
    }

    const auto withoutThem = secondsToStart();
    const auto folder = home() / ".wembrook/KIV-Q5R/presets/Downloads";
    for (const auto& [what, text] : ampersandPresets())
    {
        writeFile (folder / "Some Bank/Pads/default.kivq5r", text);
        double volume = -1.0;
        EXPECT_LT (secondsToStart (&volume), withoutThem + quickly) << what;
        EXPECT_NEAR (volume, 0.5, 1.0e-6) << what;
    }
    std::error_code error;
    std::filesystem::remove_all (folder, error);

    for (const auto& [what, text] : ampersandSettingsFiles())
    {
        writeFile (settingsFile(), text);
        double volume = -1.0;
        EXPECT_LT (secondsToStart (&volume), withoutThem + quickly) << what;
        EXPECT_NEAR (volume, 0.5, 1.0e-6) << what;
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator (settingsFile().parent_path(), error))
            kept = kept || (entry.path().extension() == ".invalid" && readFile (entry.path()) == text);
        EXPECT_TRUE (kept) << what;
        removeKeptSettings();
    }
    std::filesystem::remove (settingsFile());
}
