// Renders the widget gallery to a PNG and runs the region checks on it:
//   kivq5r_gallery --png FILE      off-screen, through a component snapshot
//   kivq5r_gallery --window FILE   in a real window (needs an X display with a
//                                  window manager), captured with ImageMagick
// Exits non-zero when a check fails.

#include "../TestHome.h"
#include "GalleryChecks.h"
#include "GalleryComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    juce::Image captureWindow (GalleryComponent& gallery, const juce::File& file)
    {
        gallery.setTopLeftPosition (0, 0);
        gallery.addToDesktop (0);
        gallery.setVisible (true);
        gallery.toFront (false);

        // Let the window map and paint, then settle the scene and wait until
        // it has been painted again (bounded: a loaded machine may be slow).
        const auto paintedAfter = [&gallery] (int count, int minimumMs)
        {
            const auto start = juce::Time::getMillisecondCounter();
            while (juce::Time::getMillisecondCounter() - start < 10000)
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                if (gallery.paintCount > count && (int) (juce::Time::getMillisecondCounter() - start) >= minimumMs)
                    return true;
            }
            return false;
        };

        paintedAfter (0, 300);
        gallery.prepareScene();
        const int before = gallery.paintCount;
        gallery.repaint();
        if (! paintedAfter (before, 300))
            std::cerr << "the window was not repainted\n";

        auto* peer = gallery.getPeer();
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
}

int main (int argc, char** argv)
{
    if (argc != 3 || (juce::String (argv[1]) != "--png" && juce::String (argv[1]) != "--window"))
    {
        std::cerr << "usage: kivq5r_gallery --png|--window FILE\n";
        return 2;
    }

    // The processor writes its settings under HOME: keep the real one untouched.
    kivtest::TemporaryHome home ("kiv-gallery-home");
    if (! home.isValid())
        return 1;

    const bool inWindow = juce::String (argv[1]) == "--window";

    // Off-screen rendering needs no X server; keep away from any that runs on ":0".
    if (! inWindow)
        setenv ("DISPLAY", ":kiv-headless", 1);
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        GalleryComponent gallery;
        gallery.prepareScene();

        juce::Image shot;
        if (inWindow)
        {
            shot = captureWindow (gallery, file);
        }
        else
        {
            shot = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);
            if (! writePng (shot, file))
                std::cerr << "could not write " << file.getFullPathName() << "\n";
        }

        if (! shot.isValid())
        {
            std::cerr << "no image was captured\n";
            result = 1;
        }
        else
        {
            const auto failures = GalleryChecks::run (shot, gallery);
            for (const auto& failure : failures)
                std::cerr << "FAILED: " << failure << "\n";
            std::cout << (failures.isEmpty() ? "gallery checks passed" : "gallery checks failed")
                      << " (" << file.getFullPathName() << ")\n";
            result = failures.isEmpty() ? 0 : 1;
        }

        gallery.removeFromDesktop();
    }

    return result;
}
