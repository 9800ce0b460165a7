// The preset browser on its own, over the installed factory bank and a real
// processor, rendered to a PNG:
//   kivq5r_browser_shot --png FILE [--zoom Z] [--size WxH]      off-screen snapshot
//   kivq5r_browser_shot --window FILE [--zoom Z] [--size WxH]   real window (X display
//                                                               with a window manager), captured with ImageMagick
// It scans the bank, stars two presets, selects a bank chip and the current
// preset, then checks regions of the image. Exits non-zero when a check fails.

#include "../TestHome.h"
#include "ui/browser/KivPresetBrowserComponent.h"
#include "processor/KivCore.h"
#include "core/KivProperties.h"

#include <cstdlib>
#include <iostream>

namespace
{
    // Deletes any existing file first, because a juce::FileOutputStream opened on an existing file
    // writes from its end rather than truncating it. Returns false when the stream fails to open
    // or the PNG encoder fails.
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    // Pumps the message loop in 20 ms slices until the condition holds or ms milliseconds pass,
    // then evaluates it once more so the result reflects the final state. The unsigned counter
    // difference stays correct across wrap-around. A condition that is always false turns it into
    // a delay that still dispatches messages.
    template <typename Condition>
    bool waitFor (Condition condition, int ms = 60000)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (! condition() && (int) (juce::Time::getMillisecondCounter() - start) < ms)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return condition();
    }

    juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Clipping to the image first means off-image parts contribute nothing. An area wholly
        // outside leaves n at 0 and returns a default Colour instead of dividing by zero.
        area = area.getIntersection (image.getBounds());
        double r = 0, g = 0, b = 0;
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Sums are doubles so large areas cannot overflow, and alpha is ignored.
                r += c.getRed(); g += c.getGreen(); b += c.getBlue();
                ++n;
            }
        if (n == 0)
            return {};
        return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
    }

    bool isNear (juce::Colour a, juce::Colour b, int tolerance)
    {
        // Every one of the three channels must be within tolerance. For example, 0x1a1a1a and
        // 0x1f1f1f differ by 5 per channel, so a tolerance of 3 keeps the two row stripes apart.
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        // Counts matching pixels instead of averaging, so text or icons mixed into the region do
        // not spoil the result.
        int n = 0;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += isNear (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
        return n;
    }

    /** Region checks: tolerant of text, they look at the browser's fills. */
    juce::StringArray check (const juce::Image& shot, KivPresetBrowserComponent& browser)
    {
        juce::StringArray failures;
        // Records each failed check's description and carries on, so a single run reports every
        // failing region.
        const auto expect = [&] (bool ok, const juce::String& what) { if (! ok) failures.add (what); };
        auto& box = *browser.listBox;
        const auto boxTop = box.getBoundsInParent();
        const int rowHeight = box.table.getRowHeight();
        const int header = box.table.getHeaderHeight();
        const int rowsX = boxTop.getX() + (int) (60 * browser.getScaling());

        // The left column's panels and the dark surround.
        expect (isNear (averageColour (shot, { 2, header + 4, 6, 6 }), juce::Colour (0xff202020), 6), "info panel band");
        expect (isNear (averageColour (shot, { 2, shot.getHeight() - 10, 6, 6 }), juce::Colour (0xff181818), 6), "left column");
        // The header row, then unselected rows alternating.
        expect (isNear (averageColour (shot, { boxTop.getRight() - 30, boxTop.getY() + 2, 10, header / 3 }), juce::Colour (0xff181818), 8), "table header");
        // Counts unselected rows among the first eight whose fill matches the stripe colour for
        // their parity: odd rows 0x1a1a1a, even rows 0x1f1f1f. The sample is inset 2 px at the top
        // and bottom of each row, and 40 px in from the box's right edge. At least 6 matches are
        // needed.
        int stripes = 0;
        for (int row = 0; row < 8; ++row)
        {
            if (box.table.isRowSelected (row))
                continue;
            const auto c = averageColour (shot, { boxTop.getRight() - 40, boxTop.getY() + header + row * rowHeight + 2, 10, rowHeight - 4 });
            stripes += isNear (c, juce::Colour (row % 2 != 0 ? 0xff1a1a1a : 0xff1f1f1f), 3) ? 1 : 0;
        }
        expect (stripes >= 6, "alternating rows (" + juce::String (stripes) + " of 8)");
        // The selected row (the current preset) and the blue stars of the favourites.
        const int selected = box.table.getSelectedRow();
        // Only checked when a row is selected and its index is below 10, so the sample falls
        // inside the first rows of the table.
        if (selected >= 0 && selected < 10)
            expect (isNear (averageColour (shot, { boxTop.getRight() - 40, boxTop.getY() + header + selected * rowHeight + 2, 10, rowHeight - 4 }),
                            juce::Colour (0xff3b3f40), 4), "selected row");
        // Looks in the first 45 scaled pixels of the first ten rows for the star colour. The loose
        // tolerance of 40 admits anti-aliased edges, and more than 20 matching pixels count as
        // stars being drawn.
        expect (countNear (shot, { boxTop.getX(), boxTop.getY() + header, (int) (45 * browser.getScaling()), 10 * rowHeight },
                           juce::Colour (0xff0ba9e3), 40) > 20, "favourite stars");
        // Chips: the selected bank chip in the light label colour, others dimmer.
        auto& chips = browser.bankChips->getList().chips;
        expect (chips.size() > 3, "bank chips");
        if (chips.size() > 0)
        {
            // Converts the chip's screen bounds into the browser's coordinates. A selected chip
            // must then have over a third of its area near 0xcccccc; a 60 x 20 chip, for example,
            // needs more than 400 such pixels.
            const auto chip = chips[0]->getScreenBounds().translated (-browser.getScreenX(), -browser.getScreenY());
            expect (countNear (shot, chip, juce::Colour (0xffcccccc), 10) > chip.getWidth() * chip.getHeight() / 3, "selected chip fill");
        }
        // The bottom bar's buttons.
        expect (isNear (averageColour (shot, browser.reloadButton.getBounds().removeFromLeft (6).reduced (0, 4).translated (3, 0)), juce::Colour (0xff303030), 6), "text button");
        juce::ignoreUnused (rowsX);
        return failures;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // Reading args[0] on an empty StringArray yields an empty string, so the usage check below
    // still catches a missing mode flag.
    const bool inWindow = args[0] == "--window";
    if (args.size() < 2 || (args[0] != "--png" && ! inWindow))
    {
        std::cerr << "usage: kivq5r_browser_shot --png|--window FILE [--zoom Z] [--size WxH]\n";
        return 2;
    }
    const auto zoomAt = args.indexOf ("--zoom");
    // Searching for indices greater than 0 means the mode flag at index 0 is never mistaken for an
    // option. Absent options fall back to the defaults.
    const float zoom = zoomAt > 0 ? args[zoomAt + 1].getFloatValue() : 1.0f;
    const auto sizeAt = args.indexOf ("--size");
    // A window fits the test display's 1280 x 800 screen with its title bar.
    const int width = sizeAt > 0 ? args[sizeAt + 1].upToFirstOccurrenceOf ("x", false, false).getIntValue() : (inWindow ? 1240 : 1400);
    const int height = sizeAt > 0 ? args[sizeAt + 1].fromFirstOccurrenceOf ("x", false, false).getIntValue() : (inWindow ? 740 : 860);

    kivtest::TemporaryHome home ("kiv-browser-home");
    if (! home.isValid())
        return 1;
    // DISPLAY is set before the GUI initialiser below runs, so it is already in place when JUCE
    // starts.
    if (! inWindow)
        setenv ("DISPLAY", ":kiv-headless", 1);
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    int result = 0;

    {
        // Scoping keeps the core and all components inside the initialiser's lifetime; they are
        // destroyed before JUCE shuts down.
        juce::ScopedJuceInitialiser_GUI juce;
        {
            KivCore core; // installs the factory bank and loads its default preset
            // Stored before the browser is constructed, so the browser picks up the zoom. The
            // checks scale their column widths by getScaling() accordingly.
            core.getProperties().setProperty (browserScaleProperty, juce::String (zoom));

            juce::Component parent;
            parent.setSize (width, height);
            KivPresetBrowserComponent browser (parent, core, core.getProperties(), core.getDefaultPresetDirectory().getFullPathName());
            parent.addAndMakeVisible (browser);
            if (inWindow)
            {
                // Only window mode creates a native peer; the off-screen path renders the
                // component tree without one.
                parent.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
                parent.setVisible (true);
                parent.toFront (false);
            }
            // Forces a layout before the scan so the list box and chips have real bounds.
            browser.resized();
            browser.readAllPresets (false);
            // In a window the browser's own timer takes the result over.
            if (! waitFor ([&] { return ! browser.listBox->isScanning(); }))
                std::cerr << "the scan did not finish\n";
            // Called directly so the off-screen run does not depend on the browser's timer picking
            // up the finished scan.
            browser.handleScanResult();
            waitFor ([&] { return ! browser.isBusy(); });

            // Two favourites, one bank chip, and the first preset of that bank loaded.
            browser.listBox->toggleFavorite (1);
            browser.listBox->toggleFavorite (3);
            auto& chips = browser.bankChips->getList().chips;
            if (! chips.isEmpty())
            {
                // Setting the flag directly does not refilter, so filterChanged() follows. The
                // wait then lasts up to 10 s, until the core's loaded program is the preset on row
                // 0, so the selected row really is the current preset.
                chips[0]->selected = true;
                browser.filterChanged();
                browser.listBox->table.selectRow (0);
                waitFor ([&] { return core.getProgramFullPath() == browser.listBox->getSelectedPreset().filePath; }, 10000);
            }
            browser.searchEditor->grabKeyboardFocus();

            juce::Image shot;
            if (inWindow)
            {
                parent.repaint();
                waitFor ([] { return false; }, 600); // lets the window map and paint
                if (auto* peer = parent.getPeer())
                {
                    juce::ChildProcess import;
                    // ImageMagick's import captures the window by its native handle written in hex
                    // and saves straight to the output file, which is then loaded back for the
                    // checks.
                    const juce::StringArray command { "import", "-window", "0x" + juce::String::toHexString ((juce::int64) (juce::pointer_sized_uint) peer->getNativeHandle()),
                                                      file.getFullPathName() };
                    if (import.start (command) && import.waitForProcessToFinish (20000) && import.getExitCode() == 0)
                        shot = juce::ImageFileFormat::loadFrom (file);
                    else
                        std::cerr << "import failed\n";
                }
            }
            else
            {
                // Captures the parent and all its children at scale 1.0, so pixel coordinates
                // match component coordinates.
                shot = parent.createComponentSnapshot (parent.getLocalBounds(), true, 1.0f);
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
                const auto failures = check (shot, browser);
                for (auto& failure : failures)
                    std::cerr << "FAILED: " << failure << "\n";
                std::cout << browser.catalogue->getAllPresets().size() << " presets; "
                          << (failures.isEmpty() ? "browser checks passed" : "browser checks failed") << " ("
                          << file.getFullPathName() << ")\n";
                // Success needs every region check to pass and a catalogue of exactly 710 presets.
                result = failures.isEmpty() && browser.catalogue->getAllPresets().size() == 710 ? 0 : 1;
            }
            // Detaches any native window before parent and browser go out of scope.
            parent.removeFromDesktop();
        }
    }

    return result;
}
