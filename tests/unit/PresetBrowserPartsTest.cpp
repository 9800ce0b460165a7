// The browser's small parts seen from outside: the table header's sort
// triangle, the timed text buttons, the delete dialog's geometry and answers,
// the chips' names, flow and kept selection, the info panel's columns and
// edit marks, and the table's sizes, sort and stars.

#include "PresetTree.h"

#include "ui/browser/KivBrowserLookAndFeel.h"
#include "ui/browser/KivDialogComponent.h"
#include "ui/browser/KivFileBrowserTextButtonComponent.h"
#include "ui/browser/KivFilterView.h"
#include "ui/browser/KivPresetListBox.h"
#include "ui/browser/PresetInfoComponent.h"

#include <gtest/gtest.h>

namespace
{
    struct NullListener : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    };

    /** Pixels of `colour` (within a small tolerance) in `area`. */
    int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                n += std::abs (c.getRed() - colour.getRed()) < 40 && std::abs (c.getGreen() - colour.getGreen()) < 40
                             && std::abs (c.getBlue() - colour.getBlue()) < 40 ? 1 : 0;
            }
        return n;
    }

    /** The table over a catalogue of `tree`, scanned. */
    struct ScannedTable
    {
        KivPresetCatalogue presets;
        KivPresetListBox box;

        ScannedTable (PresetTree& tree, float scale) : presets (tree.rootPath()), box (presets, scale)
        {
            box.rescan();
            EXPECT_TRUE (waitFor ([this] { return box.loaded; })) << "the scan never handed over";
        }

        juce::String rowNames() const
        {
            juce::StringArray names;
            for (auto& row : box.visiblePresets)
                names.add (row.name);
            return names.joinIntoString ("|");
        }
    };
}

TEST (BrowserLookAndFeel, HeaderCellShowsItsSortDirection)
{
    KivBrowserLookAndFeel lookAndFeel;
    juce::TableHeaderComponent header;
    header.setLookAndFeel (&lookAndFeel);
    const juce::Colour text (0xffcccccc);

    const auto draw = [&] (int width, int flags)
    {
        juce::Image image (juce::Image::RGB, width, 50, true);
        juce::Graphics g (image);
        lookAndFeel.drawTableHeaderColumn (g, header, "", 1, width, 50, false, false, flags);
        return image;
    };

    // The triangle sits in the strip at the right end of the text area (x 155 .. 180).
    const juce::Rectangle<int> strip (155, 0, 25, 50);
    const auto upper = [&] (const juce::Image& image) { return countColour (image, strip.withHeight (25), text); };
    const auto lower = [&] (const juce::Image& image) { return countColour (image, strip.withTrimmedTop (25), text); };

    const auto forwards = draw (200, juce::TableHeaderComponent::sortedForwards);
    const auto backwards = draw (200, juce::TableHeaderComponent::sortedBackwards);
    EXPECT_GT (countColour (forwards, strip, text), 40);
    EXPECT_GT (lower (forwards), upper (forwards)) << "pointing up: its base is below";
    EXPECT_GT (upper (backwards), lower (backwards)) << "pointing down";
    EXPECT_EQ (countColour (draw (200, 0), strip, text), 0) << "an unsorted column has none";
    EXPECT_EQ (countColour (draw (200, 0), { 180, 0, 20, 50 }, text), 0) << "nothing in the right margin";

    // The cell itself keeps the header's background.
    EXPECT_EQ (forwards.getPixelAt (5, 5), juce::Colour (0xff181818));

    // A cell narrower than 40 pixels has no room for text.
    juce::Image narrow (juce::Image::RGB, 38, 50, true);
    {
        juce::Graphics g (narrow);
        lookAndFeel.drawTableHeaderColumn (g, header, "NAME", 2, 38, 50, false, false, 0);
    }
    EXPECT_EQ (countColour (narrow, narrow.getBounds(), text), 0);
    header.setLookAndFeel (nullptr);
}

TEST (BrowserTextButton, EachClickHoldsTheToggleOnFor200ms)
{
    KivFileBrowserTextButtonComponent button;
    EXPECT_EQ (button.getName(), "no name");
    EXPECT_FALSE (button.isActive());

    juce::Array<bool> seen;
    button.onClick = [&] { seen.add (button.getToggleState()); };

    button.setText ("RELOAD", 1.5f);
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (button.isActive());
    EXPECT_FALSE (button.getWantsKeyboardFocus());

    // The state is read as each click is reported: the 200 ms hold may well be over
    // by the time a loaded machine lets the test look again.
    button.triggerClick();
    ASSERT_TRUE (waitFor ([&] { return seen.size() == 1; }));
    // Clicked again (held or released by now): reported with the toggle on again.
    button.triggerClick();
    ASSERT_TRUE (waitFor ([&] { return seen.size() == 2; }));
    EXPECT_EQ (seen, juce::Array<bool> ({ true, true }));
    EXPECT_TRUE (waitFor ([&] { return ! button.getToggleState(); })) << "released by its timer";
}

TEST (BrowserDialog, CentredBoxWithAnswersAlongItsBottomEdge)
{
    juce::Component browser;
    browser.setSize (1000, 800);
    const float zoom = 1.1f;
    auto dialog = std::make_unique<KivDialogComponent> (browser, "Delete the Preset \"Pad\" ?", juce::StringArray { "CANCEL", "YES" },
                                                        (int) (600.0f * zoom), (int) (300.0f * zoom), 19.0f * zoom);
    dialog->setBounds (browser.getLocalBounds());
    browser.addAndMakeVisible (*dialog);

    EXPECT_EQ (dialog->getBoxBounds(), juce::Rectangle<int> (170, 235, 660, 330));
    const int buttonHeight = (int) (2.4f * 19.0f * zoom);
    EXPECT_EQ (dialog->getButton (0)->getBounds(), juce::Rectangle<int> (170, 565 - buttonHeight, 329, buttonHeight));
    EXPECT_EQ (dialog->getButton (1)->getBounds(), juce::Rectangle<int> (500, 565 - buttonHeight, 329, buttonHeight));
    EXPECT_EQ (dialog->getButton (0)->getCaption(), "CANCEL");

    juce::Array<int> results;
    dialog->onResult = [&] (int r) { results.add (r); };

    // At the press the answer is reported and the dialog leaves; the release adds nothing.
    dialog->getButton (1)->setToggleState (true, juce::sendNotification);
    EXPECT_EQ (results, juce::Array<int> ({ 1 }));
    EXPECT_EQ (dialog->getParentComponent(), nullptr);
    dialog->getButton (1)->setToggleState (false, juce::sendNotification);
    EXPECT_EQ (results.size(), 1);

    browser.addAndMakeVisible (*dialog);
    dialog->getButton (0)->setToggleState (true, juce::sendNotification);
    EXPECT_EQ (results, juce::Array<int> ({ 1, 0 }));

    // An answer whose handler replaces the dialog leaves nothing dangling.
    browser.addAndMakeVisible (*dialog);
    dialog->onResult = [&] (int) { dialog.reset(); };
    dialog->getButton (1)->setToggleState (true, juce::sendNotification);
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (browser.getNumChildComponents(), 0);
}

TEST (FilterChips, NamesFlowAndKeptSelection)
{
    EXPECT_EQ (FilterComponent::shortenName (juce::String::repeatedString ("a", 28)), juce::String::repeatedString ("a", 28));
    EXPECT_EQ (FilterComponent::shortenName ("b" + juce::String::repeatedString ("a", 28)), "..." + juce::String::repeatedString ("a", 28));

    NullListener listener;
    KivFilterView view (listener, 1.0f);
    view.setSize (300, 400);
    auto& list = view.getList();
    list.initializeAllComponents ({ "A", "B", "C", "D", "E" }, { "one", "two", "three", "four", "five" });
    ASSERT_EQ (list.chips.size(), 5);

    // Sized to their text, 32 high; placed in rows that wrap before 20 + x + width passes 300.
    for (auto* chip : list.chips)
    {
        EXPECT_EQ (chip->getHeight(), 32);
        EXPECT_EQ (chip->getWidth(), (int) (chip->font.getStringWidthFloat (chip->displayName) + 40.0f));
    }
    int x = 0, y = 0;
    for (auto* chip : list.chips)
    {
        if (20 + x + chip->getWidth() > 300)
        {
            x = 0;
            y += 34;
        }
        EXPECT_EQ (chip->getPosition(), juce::Point<int> (x, y)) << chip->displayName;
        x += 2 + chip->getWidth();
    }
    EXPECT_GT (y, 0) << "five chips need more than one row at 300 pixels";

    // A click toggles a chip and tells the browser; the selected strings come in chip order.
    list.chips[3]->mouseUp ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              list.chips[3], list.chips[3], {}, {}, {}, 1, false });
    list.chips[1]->selected = true;
    EXPECT_EQ (list.getFilterStrings(), juce::StringArray ({ "B", "D" }));
    EXPECT_TRUE (waitFor ([&] { return listener.calls == 1; }));

    // A rebuild keeps the state of chips whose string survives exactly.
    list.initializeAllComponents ({ "b", "D", "F" }, { "b", "D", "F" });
    EXPECT_EQ (list.getFilterStrings(), juce::StringArray ({ "D" }));
}

TEST (PresetInfo, ColumnsAndEditMarks)
{
    PresetTree tree;
    tree.add ("A/B/C/P.kivq5r", document ("author=\"Ann\""));
    ScannedTable table (tree, 1.0f);
    auto& box = table.box;

    juce::TextButton save;
    juce::Component browser;
    PresetInfoComponent info (box, juce::Font (14.0f), 1.0f, save, browser);

    // Typing while no row is selected marks nothing.
    info.authorEditor.setText ("x", true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FALSE (info.authorEdited);

    box.table.selectRow (0);
    info.updateData();
    EXPECT_EQ (info.soundbankEditor.getText(), "A B") << "the bank path, not the shown bank";
    EXPECT_EQ (info.tagsEditor.getText(), "C");
    EXPECT_EQ (info.authorEditor.getText(), "Ann");
    EXPECT_NEAR (save.getAlpha(), 0.5f, 0.01f);
    info.tagsEditor.setText ("new", true);
    ASSERT_TRUE (waitFor ([&] { return info.tagsEdited; }));
    EXPECT_FALSE (info.authorEdited || info.soundbankEdited || info.descriptionEdited);
    EXPECT_NEAR (save.getAlpha(), 1.0f, 0.01f);

    info.setSize (350, 200);
    EXPECT_EQ (info.descriptionEditor.getY(), 3 * 34) << "one column at 350";
    info.setSize (351, 200);
    EXPECT_EQ (info.authorLabel.getY(), 0) << "two columns at 351";
    EXPECT_EQ (info.authorLabel.getX(), info.soundbankEditor.getRight() + 16) << "a clear gap before the second column";
    // Tags and the description take the whole width below them, the description three rows.
    EXPECT_EQ (info.tagsEditor.getY(), 34);
    EXPECT_EQ (info.descriptionEditor.getY(), 2 * 34);
    EXPECT_EQ (info.descriptionEditor.getRight(), 351);
    EXPECT_EQ (info.descriptionEditor.getHeight(), 3 * 32 + 2 * 2);
}

TEST (PresetTable, SizesFollowTheZoom)
{
    PresetTree tree;
    KivPresetCatalogue presets (tree.rootPath());
    KivPresetListBox box (presets, 0.5f);
    box.setSize (200, 300);
    EXPECT_EQ (box.table.getRowHeight(), 16);
    EXPECT_EQ (box.table.getHeaderHeight(), 25);
    auto& header = box.table.getHeader();
    EXPECT_EQ (header.getColumnWidth (1), 20);
    // Narrower than 600 x zoom: widths from 300 (star 20, name 130, tags 75, bank 150).
    EXPECT_EQ (header.getColumnWidth (2), 130);
    EXPECT_EQ (header.getColumnWidth (3), 75);
    EXPECT_EQ (header.getColumnWidth (4), 150);
    EXPECT_EQ (header.getColumnName (4), "SOUNDBANK");
}

TEST (PresetTable, SortOrderAndStars)
{
    PresetTree tree;
    tree.add ("A/X/pad 10.kivq5r", document());
    tree.add ("A/X/Pad 2.kivq5r", document());
    tree.add ("A/B/C/alpha.kivq5r", document());
    tree.add ("A/X/Beta.kivq5r", document());
    tree.favourites().replaceWithText ("A X pad 10", false, false, nullptr);
    ScannedTable table (tree, 1.0f);
    auto& box = table.box;

    box.sortOrderChanged (2, true);
    EXPECT_EQ (table.rowNames(), "alpha|Beta|Pad 2|pad 10");
    box.sortOrderChanged (2, false);
    EXPECT_EQ (table.rowNames(), "pad 10|Pad 2|Beta|alpha");

    for (bool forwards : { true, false })
    {
        box.sortOrderChanged (1, forwards);
        EXPECT_EQ (box.visiblePresets[0].name, "pad 10") << "favourites first in both directions";
    }

    // The sound bank column orders by bank path: "A B" (shown as B) after "A".
    box.sortOrderChanged (4, true);
    EXPECT_EQ (box.visiblePresets.getLast().name, "alpha");
    EXPECT_EQ (box.visiblePresets.getLast().soundbank, "B");

    // Rebuilding the rows brings back catalogue order.
    box.searchFor ({});
    EXPECT_EQ (table.rowNames(), "alpha|Beta|Pad 2|pad 10");

    // A star unstarred with only favourites shown: the row stays until the
    // rows are rebuilt, and the row, the catalogue and the file agree.
    box.showFavoritesOnly = true;
    box.searchFor ({});
    ASSERT_EQ (table.rowNames(), "pad 10");
    box.toggleFavorite (0);
    EXPECT_EQ (table.rowNames(), "pad 10");
    EXPECT_FALSE (box.visiblePresets[0].favorite);
    EXPECT_FALSE (table.presets.getRecord (box.visiblePresets[0].index)->favorite);
    EXPECT_EQ (tree.favourites().getSize(), 0);
    box.searchFor ({});
    EXPECT_EQ (table.rowNames(), "");
}
