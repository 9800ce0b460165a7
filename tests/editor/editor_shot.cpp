// Opens the editor of the built module in a window and writes a PNG:
//   tests/editor/run_with_x.sh build/tests/editor/kivq5r_editor_shot [--vst2]
//       [--first-run] [--scale S] [--keyboard] [--click X,Y]... [--double-click X,Y]...
//       [--drag FROM:TO]... [--click-id ID]... [--wait MS] [--hover X,Y] OUT.png
// X,Y are logical surface coordinates (1610 wide), or ID@FX,FY a point given
// as fractions of a component's bounds; a drag is FROM:TO. Settings and presets live
// in a temporary home; --scale and --keyboard seed its settings file.
// Without --first-run the preset folder is created first (with a sub-folder),
// which keeps the factory bank out; --first-run shows the editor as a user
// meets it on a fresh install: the bank installed and its default preset loaded.

#include "EditorHarness.h"

#include <cstdlib>
#include <iostream>

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.isEmpty() || args[args.size() - 1].startsWith ("--"))
    {
        std::cerr << "usage: kivq5r_editor_shot [--vst2] [--first-run] [--scale S] [--keyboard] [--click X,Y]... [--double-click X,Y]... [--drag FROM:TO]... [--click-id ID]... [--wait MS] [--hover X,Y] OUT.png\n";
        return 2;
    }

    auto home = juce::File::createTempFile ("kiv-shot-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    if (! args.contains ("--first-run"))
        home.getChildFile (".wembrook/KIV-Q5R/presets/Tests").createDirectory();

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        juce::String settings;
        for (int i = 0; i < args.size() - 1; ++i)
        {
            if (args[i] == "--scale")
                settings << "  <VALUE name=\"scale\" val=\"" << args[i + 1] << "\"/>\n";
            if (args[i] == "--keyboard")
                settings << "  <VALUE name=\"keyboardvisible\" val=\"1\"/>\n";
        }
        if (settings.isNotEmpty())
            home.getChildFile (".wembrook/KIV-Q5R.xml")
                .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + settings + "</PROPERTIES>\n");

        {
            kivtest::EditorSession session (args.contains ("--vst2") ? kivtest::ModuleFormat::vst2 : kivtest::ModuleFormat::vst3);
            if (! session.isOpen())
            {
                std::cerr << "the editor did not open (no X display?)\n";
            }
            else
            {
                for (int i = 0; i < args.size() - 1; ++i)
                {
                    // "X,Y" in the surface, or "ID@FX,FY" as fractions of a component's bounds.
                    const auto toPoint = [&] (const juce::String& text) {
                        const auto xy = text.fromLastOccurrenceOf ("@", false, false);
                        const juce::Point<float> p (xy.upToFirstOccurrenceOf (",", false, false).getFloatValue(),
                                                    xy.fromFirstOccurrenceOf (",", false, false).getFloatValue());
                        if (! text.contains ("@"))
                            return p;
                        const auto c = session.find (text.upToLastOccurrenceOf ("@", false, false));
                        return c ? c->logical.getRelativePoint (p.x, p.y) : p;
                    };
                    const auto point = [&] { return toPoint (args[i + 1]); };
                    if (args[i] == "--click")
                        session.click (point());
                    else if (args[i] == "--double-click")
                        session.doubleClick (point());
                    else if (args[i] == "--drag")
                    {
                        const auto from = args[i + 1].upToFirstOccurrenceOf (":", false, false);
                        const auto to = args[i + 1].fromFirstOccurrenceOf (":", false, false);
                        session.drag (toPoint (from), toPoint (to));
                    }
                    else if (args[i] == "--click-id")
                        session.clickComponent (args[i + 1]);
                    else if (args[i] == "--wait")
                        session.pump (args[i + 1].getIntValue());
                    else if (args[i] == "--hover")
                        session.hover (point());
                }
                session.settle();
                const auto size = session.windowSize();
                if (session.writePng (juce::File::getCurrentWorkingDirectory().getChildFile (args[args.size() - 1])))
                {
                    std::cout << "window " << size.getWidth() << " x " << size.getHeight() << ", scale " << session.scale()
                              << "\n";
                    result = 0;
                }
            }
        }
    }
    home.deleteRecursively();
    return result;
}
