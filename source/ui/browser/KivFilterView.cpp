/*
 * Puts one chip list in a viewport that scrolls only vertically. Every resize scrolls back to the
 * top and lays the list out again at the holder's width.
 */
#include "ui/browser/KivFilterView.h"

KivFilterView::KivFilterView (juce::ChangeListener& listener, float scale)
    : list (std::make_unique<KivFilterViewList> (listener, scale))
{
    addAndMakeVisible (*list);
    // The viewport does not own the list; the unique_ptr does, and the destructor unhooks the list
    // before the unique_ptr frees it.
    viewport.setViewedComponent (list.get(), false);
    addAndMakeVisible (viewport);
    viewport.setScrollBarsShown (true, false, false, false);
    setScaling (scale);
}

KivFilterView::~KivFilterView()
{
    viewport.setViewedComponent (nullptr, false);
}

void KivFilterView::setScaling (float scale)
{
    // The scroll bar is 20 px times the scale thick.
    viewport.setScrollBarThickness ((int) (20.0f * scale));
    list->setScale (scale);
}

void KivFilterView::resized()
{
    viewport.setBounds (getLocalBounds());
    viewport.setViewPosition (0, 0);
    list->setTopLeftPosition (0, 0);
    // layoutWidth has to be set before showComponents(), which wraps the rows at that width and
    // gives the list its height.
    list->layoutWidth = getWidth();
    list->showComponents();
}
