// Shows the EQ panel with bands loaded from presets and checks regions of the
// image, once per scene:
//   kivq5r_eq_window --png FILE      off-screen, through a component snapshot
//   kivq5r_eq_window --window FILE   in a real window (needs an X display with
//                                    a window manager), captured with ImageMagick
// FILE names the first scene; the others get "-other", "-placements" and
// "-multi" before the extension. Exits non-zero when a check fails.

#include "../TestHome.h"
#include "EqScenes.h"
#include "ui/kit/KivLookAndFeel.h"
#include "engine/shared/ParamIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

namespace
{
    /** The EQ panel at the size of the FX panel's EQ section, in the default scheme. */
    struct EqWindow : juce::Component
    {
        EqWindow()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
            setLookAndFeel (&lookAndFeel);
            lookAndFeel.setColour (KivLookAndFeelBase::backgroundColourId, juce::Colour (0xff191919));
            lookAndFeel.setColour (KivLookAndFeelBase::textColourId, juce::Colour (0xffcccccc));
            core = std::make_unique<KivCore>();
            panel = std::make_unique<EqComponent> (core->getEqBands(), *core->getParams().treeState);
            addAndMakeVisible (*panel);
            setSize (600, 300);
        }

        ~EqWindow() override
        {
            panel.reset();
            setLookAndFeel (nullptr);
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        void resized() override { panel->setBounds (getLocalBounds()); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff191919)); }
        void paintOverChildren (juce::Graphics&) override { ++paintCount; }

        KivLookAndFeel lookAndFeel;
        std::unique_ptr<KivCore> core;
        std::unique_ptr<EqComponent> panel;
        int paintCount = 0;
    };

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    bool waitForPaint (EqWindow& window, int count)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (juce::Time::getMillisecondCounter() - start < 10000)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            if (window.paintCount > count)
                return true;
        }
        return false;
    }

    juce::Image capture (EqWindow& window, const juce::File& file, bool inWindow)
    {
        if (! inWindow)
        {
            auto shot = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
            if (! writePng (shot, file))
                std::cerr << "could not write " << file.getFullPathName() << "\n";
            return shot;
        }

        const int before = window.paintCount;
        window.repaint();
        if (! waitForPaint (window, before))
            std::cerr << "the window was not repainted\n";

        auto* peer = window.getPeer();
        if (peer == nullptr)
            return {};
        const auto windowId = (juce::pointer_sized_uint) peer->getNativeHandle();
        juce::ChildProcess import;
        juce::StringArray command { "import", "-window", "0x" + juce::String::toHexString ((juce::int64) windowId),
                                    file.getFullPathName() };
        if (! import.start (command) || ! import.waitForProcessToFinish (20000) || import.getExitCode() != 0)
        {
            std::cerr << "import failed: " << import.readAllProcessOutput() << "\n";
            return {};
        }
        return juce::ImageFileFormat::loadFrom (file);
    }

    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
    }

    /** Region checks that hold for every scene: the handles in their band
        colours where the geometry puts them, the sum curve, the switch. */
    juce::StringArray check (const juce::Image& shot, EqWindow& window, const juce::String& scene)
    {
        juce::StringArray failures;
        auto& graph = *window.panel->graph;
        const auto geo = graph.geometry();
        const auto origin = graph.getPosition();
        auto& bands = window.core->getEngine().getEqBands();

        if (shot.getWidth() < window.getWidth() || shot.getHeight() < window.getHeight())
            return { scene + ": the image is smaller than the panel" };

        // The graph is fully opaque while "eqOn" is on.
        const auto background = shot.getPixelAt (origin.x + (int) geo.width - 12, origin.y + 4);
        if (channelDistance (background, juce::Colour (0xff202020)) > 6)
            failures.add (scene + ": graph background " + background.toDisplayString (true));

        for (int i = 0; i < bands.size(); ++i)
        {
            const auto& band = bands.getReference (i);
            if (! band.on || ! band.enabled)
                continue;
            const int x = origin.x + juce::roundToInt (geo.xOfBand (band));
            const int y = origin.y + juce::roundToInt (geo.yOfBand (band));
            if (x < origin.x + 60 || x > origin.x + geo.width - 10)
                continue; // under the switch or the dB labels
            if (graph.bandEditor->isVisible() && graph.bandEditor->getBounds().expanded (8).contains (x - origin.x, y - origin.y))
                continue; // under the band editor
            // Grid lines cross the disc: some pixel of its middle must show the band colour.
            bool shown = false;
            for (int dy = -3; dy <= 3 && ! shown; ++dy)
                for (int dx = -3; dx <= 3 && ! shown; ++dx)
                    shown = channelDistance (shot.getPixelAt (x + dx, y + dy), graph.bandColours[i]) <= 0x18;
            if (! shown)
                failures.add (scene + ": handle " + juce::String (i) + " not in its colour");
        }

        // The stereo sum curve: a bright grey pixel near the computed height in some columns.
        int found = 0, tried = 0;
        for (int x = 80; x < (int) geo.width - 50; x += 37)
        {
            const float y = geo.yOfGain (graph.curves.sumColumns[0][(size_t) x]);
            if (y < 6.0f || y > geo.height - 40.0f)
                continue;
            ++tried;
            for (int dy = -3; dy <= 3; ++dy)
                if (channelDistance (shot.getPixelAt (origin.x + x, origin.y + juce::roundToInt (y) + dy), juce::Colour (0xffb8b8b8)) <= 0x30)
                {
                    ++found;
                    break;
                }
        }
        if (tried > 0 && found * 10 < tried * 8)
            failures.add (scene + ": the sum curve was found in " + juce::String (found) + " of " + juce::String (tried) + " columns");

        // The band editor, when shown: its translucent face and the selected band's frequency.
        if (graph.bandEditor->isVisible())
        {
            const auto& editor = *graph.bandEditor;
            const auto face = shot.getPixelAt (origin.x + editor.getX() + 3, origin.y + editor.getBottom() - 3);
            if (face.getBrightness() < 0.12f || face.getBrightness() > 0.45f)
                failures.add (scene + ": band editor face " + face.toDisplayString (true));
            if (editor.typeBox->hasKeyboardFocus (true) || editor.isTyping())
                failures.add (scene + ": showing the band editor took the keyboard focus or left text pending");
            if (editor.frequencyEditor.getText() != juce::String ((int) bands.getReference (graph.selectedBand).frequency))
                failures.add (scene + ": the band editor shows " + editor.frequencyEditor.getText());
        }

        // The ON switch is on: its face is the text colour at half alpha over the graph.
        const auto onFace = shot.getPixelAt (origin.x + 4, origin.y + 4);
        if (onFace.getBrightness() < 0.25f)
            failures.add (scene + ": the ON switch looks off " + onFace.toDisplayString (true));
        return failures;
    }

    juce::File sceneFile (const juce::File& first, const juce::String& suffix)
    {
        return suffix.isEmpty() ? first : first.getSiblingFile (first.getFileNameWithoutExtension() + suffix + first.getFileExtension());
    }
}

int main (int argc, char** argv)
{
    if (argc != 3 || (juce::String (argv[1]) != "--png" && juce::String (argv[1]) != "--window"))
    {
        std::cerr << "usage: kivq5r_eq_window --png|--window FILE\n";
        return 2;
    }

    kivtest::TemporaryHome home ("kiv-eq-home");
    if (! home.isValid() || ! home.keepFactoryBankOut())
        return 1;

    const bool inWindow = juce::String (argv[1]) == "--window";
    if (! inWindow)
        setenv ("DISPLAY", ":kiv-headless", 1);
    const juce::File first = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    juce::StringArray failures;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        EqWindow window;
        if (inWindow)
        {
            window.setTopLeftPosition (0, 0);
            window.addToDesktop (0);
            window.setVisible (true);
            window.toFront (false);
            waitForPaint (window, 0);
        }

        struct Scene { juce::String suffix, preset; bool multi; };
        const Scene scenes[] = { { "", eqscenes::mainTypes(), false },
                                 { "-other", eqscenes::otherTypes(), false },
                                 { "-placements", eqscenes::placements(), false },
                                 { "-multi", eqscenes::mainTypes(), true } };

        for (const auto& scene : scenes)
        {
            eqscenes::load (*window.core, scene.preset);
            auto& graph = *window.panel->graph;
            graph.selectEqWhenPossible (scene.multi ? 2 : 0);
            if (scene.multi)
            {
                for (int band : { 1, 2, 4 })
                    graph.multiSelection.toggle (band);
                graph.pointerX = graph.geometry().xOfFrequency (1000.0f);
                graph.showDisplay();
                graph.showDisplay(); // again, as hovering does while it is open
            }
            else
            {
                graph.pointerX = -1.0f;
                graph.bandEditor->setVisible (false);
            }

            const auto file = sceneFile (first, scene.suffix);
            const auto sceneName = scene.suffix.isEmpty() ? juce::String ("types") : scene.suffix.substring (1);

            // The X server may show the new frame a little after JUCE painted
            // it: capture again until the checks pass (bounded).
            juce::StringArray sceneFailures;
            const auto start = juce::Time::getMillisecondCounter();
            do
            {
                const auto shot = capture (window, file, inWindow);
                sceneFailures = shot.isValid() ? check (shot, window, sceneName) : juce::StringArray { sceneName + ": no image was captured" };
                if (sceneFailures.isEmpty() || ! inWindow)
                    break;
                juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            } while (juce::Time::getMillisecondCounter() - start < 15000);
            failures.addArray (sceneFailures);
            std::cout << "scene " << sceneName << ": " << file.getFullPathName() << "\n";
        }

        window.removeFromDesktop();
    }

    for (const auto& failure : failures)
        std::cerr << "FAILED: " << failure << "\n";
    std::cout << (failures.isEmpty() ? "EQ window checks passed" : "EQ window checks failed") << "\n";
    return failures.isEmpty() ? 0 : 1;
}
