/*
 * Holds the chips of one kind. initializeAllComponents() rebuilds them, and a chip whose filter
 * string comes back keeps its on/off state. showComponents() flows the chips into rows no wider
 * than layoutWidth, sizes the list to fit, and re-adds the listener to each chip and each chip as
 * a child. getFilterStrings() collects the selection and then detaches and re-lays out every chip.
 */
#include "ui/browser/KivFilterViewList.h"

#include <map>

KivFilterViewList::KivFilterViewList (juce::ChangeListener& changeListener, float initialScale)
    : listener (changeListener), scale (initialScale)
{
}

KivFilterViewList::~KivFilterViewList()
{
    detachChips();
}

void KivFilterViewList::detachChips()
{
    for (auto* chip : chips)
    {
        // showComponents() adds the listener back on every pass; a ChangeBroadcaster ignores a
        // listener that is already registered, so repeated passes do not add it twice.
        chip->removeChangeListener (&listener);
        removeChildComponent (chip);
    }
}

void KivFilterViewList::initializeAllComponents (const juce::StringArray& filterStrings, const juce::StringArray& names)
{
    // The map is keyed by filter string; if two old chips share a string, the later chip's state
    // is the one kept.
    std::map<juce::String, bool> wasSelected;
    for (auto* chip : chips)
        wasSelected[chip->filterString] = chip->selected;

    detachChips();
    // clear() deletes the old chips, which were detached just before.
    chips.clear();

    for (int i = 0; i < filterStrings.size(); ++i)
    {
        // names is read at the same index as filterStrings; a juce::StringArray returns an empty
        // string for an index out of range.
        auto* chip = chips.add (new FilterComponent (filterStrings[i], names[i], scale));
        const auto known = wasSelected.find (filterStrings[i]);
        // A filter string that is new starts deselected.
        chip->selected = known != wasSelected.end() && known->second;
    }

    showComponents();
}

juce::StringArray KivFilterViewList::getFilterStrings()
{
    juce::StringArray selected;
    for (auto* chip : chips)
        if (chip->selected)
            selected.add (chip->filterString);

    detachChips();
    showComponents();
    return selected;
}

void KivFilterViewList::setScale (float newScale)
{
    scale = newScale;
    for (auto* chip : chips)
        chip->setScale (scale);
    showComponents();
}

void KivFilterViewList::showComponents()
{
    const float s = scale;
    // The gap is at least 1 px and rows are 32 px times the scale apart, plus the gap: at scale
    // 1.1 the gap is 2 and the row step is int(2 + 35.2) = 37.
    const int gap = juce::jmax (1, (int) (2.0f * s));
    const int rowStep = (int) ((float) gap + 32.0f * s);

    int x = 0, y = 0;
    for (auto* chip : chips)
    {
        // A chip goes to the next row when its right edge, plus 20 px times the scale kept free
        // for the scroll bar, would pass layoutWidth.
        if (20.0f * s + (float) x + (float) chip->getWidth() > (float) layoutWidth)
        {
            x = 0;
            y += rowStep;
        }

        chip->setTopLeftPosition (x, y);
        chip->addChangeListener (&listener);
        addAndMakeVisible (chip);
        x += gap + chip->getWidth();
    }

    // The height is the last row's top plus one row step, so a list with no chips is still one row
    // tall.
    setSize (layoutWidth, rowStep + y);
}

void KivFilterViewList::resized()
{
    // showComponents() sets the size it computes; JUCE calls back only when
    // that size changed, so this ends after one more pass at most.
    showComponents();
}
