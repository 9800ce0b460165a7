// Documents from outside whose nesting hides from a scan of start tags (a stray
// quote, a comment between attributes), met by the built modules on a host
// thread's small stack: as the state a host restores, as a "default" preset in
// a downloaded bank's sub-folder, and as the settings file. JUCE's recursive
// XML reader must never see them; a document at the nesting limit still loads.
// The same three ways, documents full of '&' are refused in linear time.

#include "../HiddenNesting.h"
#include "../HostStateDocument.h"
#include "PluginHost.h"

using namespace kivtest;

namespace
{
    juce::MemoryBlock container (const std::string& text)
    {
        const auto bytes = stateContainer (text);
        return { bytes.data(), bytes.size() };
    }

    /** The Volume the module's own document holds. */
    double volumeOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        const auto document = innerDocument (state);
        auto* program = document != nullptr ? findTag (*document, "program") : nullptr;
        return program != nullptr ? program->getDoubleAttribute ("Volume", -1.0) : -1.0;
    }

    // JUCE 7's reader took 15 s and more for each '&' document of 100 KB (its
    // time grew with the square of the size); ours reads one in a millisecond.
    // The bound only tells the two apart, with room for a loaded machine.
    constexpr double quickly = 5.0;

    template <typename Work>
    double secondsFor (Work&& work)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        work();
        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }

    juce::File settingsFile() { return juce::File ("~/.wembrook/KIV-Q5R.xml"); }

    bool writeFile (const juce::File& file, const std::string& text)
    {
        return file.getParentDirectory().createDirectory() && file.replaceWithData (text.data(), text.size());
    }

    class HiddenNesting : public BothFormats
    {
    protected:
        void TearDown() override
        {
            presetFolder().getChildFile ("Downloads").deleteRecursively();
            for (auto& kept : settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.invalid"))
                kept.deleteFile();
            settingsFile().deleteFile();
        }
    };
}

TEST_P (HiddenNesting, AsHostStateOnASmallStack)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto before = volumeOf (*plugin);
    ASSERT_NEAR (before, 0.5, 1.0e-6);

    const SmallStack stack;
    ASSERT_TRUE (stack.isLimited());
    for (const auto& form : hiddenForms())
    {
        const auto state = hostStateHolding (GetParam(), saved, container (presetDocument (form, hiddenLevels, "0.9")));
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (volumeOf (*plugin), before, 1.0e-6) << form.what;
    }
    for (const auto& [what, text] : ampersandPresets())
    {
        const auto state = hostStateHolding (GetParam(), saved, container (text));
        EXPECT_LT (secondsFor ([&] { plugin->setStateInformation (state.getData(), (int) state.getSize()); }), quickly) << what;
        EXPECT_NEAR (volumeOf (*plugin), before, 1.0e-6) << what;
    }

    // At the limit the document loads, on the same stack.
    const auto state = hostStateHolding (GetParam(), saved, container (presetAtTheLimit ("0.7")));
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (volumeOf (*plugin), 0.7, 1.0e-6);
}

TEST_P (HiddenNesting, AsADefaultPresetInASubFolderOnASmallStack)
{
    const auto file = presetFolder().getChildFile ("Downloads/Some Bank/Pads/default.kivq5r");
    for (const auto& form : hiddenForms())
    {
        const auto text = presetDocument (form, hiddenLevels, "0.9");
        ASSERT_TRUE (writeFile (file, text));
        {
            const SmallStack stack;
            auto plugin = load (GetParam());
            ASSERT_NE (plugin, nullptr) << form.what;
            EXPECT_NEAR (volumeOf (*plugin), 0.5, 1.0e-6) << form.what;
        }
        EXPECT_EQ (file.loadFileAsString().toStdString(), text) << "left as it was";
    }

    ASSERT_TRUE (writeFile (file, presetAtTheLimit ("0.7")));
    const SmallStack stack;
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    EXPECT_NEAR (volumeOf (*plugin), 0.7, 1.0e-6);
}

TEST_P (HiddenNesting, AsTheSettingsFileOnASmallStack)
{
    for (const auto& [what, text] : hiddenSettingsFiles())
    {
        ASSERT_TRUE (writeFile (settingsFile(), text));
        {
            const SmallStack stack;
            auto plugin = load (GetParam());
            ASSERT_NE (plugin, nullptr) << what;
            EXPECT_NEAR (volumeOf (*plugin), 0.5, 1.0e-6) << what;
            plugin->setStateInformation (nullptr, 0);
        }

        // Nothing is lost: what the module cannot read is kept aside under a
        // name of its own, a value it cannot parse stays a value.
        bool kept = false;
        if (const auto current = juce::parseXML (settingsFile()))
            for (auto* value : current->getChildWithTagNameIterator ("VALUE"))
                kept = kept || (value->getStringAttribute ("name") == "x" && value->getStringAttribute ("val").length() == 3 * escapedLevels);
        for (auto& aside : settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.invalid"))
        {
            kept = kept || aside.loadFileAsString().toStdString() == text;
            aside.deleteFile();
        }
        EXPECT_TRUE (kept) << what;
    }
}


TEST_P (HiddenNesting, AmpersandsAsADefaultPresetAreRefusedQuicklyOnASmallStack)
{
    const auto file = presetFolder().getChildFile ("Downloads/Some Bank/Pads/default.kivq5r");
    double withoutIt = 0.0;
    {
        const SmallStack stack;
        withoutIt = secondsFor ([&] { ASSERT_NE (load (GetParam()), nullptr); });
    }
    for (const auto& [what, text] : ampersandPresets())
    {
        ASSERT_TRUE (writeFile (file, text));
        const SmallStack stack;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        EXPECT_LT (secondsFor ([&] { plugin = load (GetParam()); }), withoutIt + quickly) << what;
        ASSERT_NE (plugin, nullptr) << what;
        EXPECT_NEAR (volumeOf (*plugin), 0.5, 1.0e-6) << what;
    }
}

TEST_P (HiddenNesting, AmpersandsAsTheSettingsFileAreRefusedQuicklyOnASmallStack)
{
    double withoutIt = 0.0;
    {
        const SmallStack stack;
        withoutIt = secondsFor ([&] { ASSERT_NE (load (GetParam()), nullptr); });
    }
    for (const auto& [what, text] : ampersandSettingsFiles())
    {
        ASSERT_TRUE (writeFile (settingsFile(), text));
        {
            const SmallStack stack;
            std::unique_ptr<juce::AudioPluginInstance> plugin;
            EXPECT_LT (secondsFor ([&] { plugin = load (GetParam()); }), withoutIt + quickly) << what;
            ASSERT_NE (plugin, nullptr) << what;
        }

        // Kept aside whole, and a settings file of the defaults in its place.
        bool kept = false;
        for (auto& aside : settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.invalid"))
        {
            kept = kept || aside.loadFileAsString().toStdString() == text;
            aside.deleteFile();
        }
        EXPECT_TRUE (kept) << what;
        EXPECT_FALSE (settingsFile().loadFileAsString().contains ("&")) << what;
    }
}

KIV_BOTH_FORMATS (HiddenNesting);
