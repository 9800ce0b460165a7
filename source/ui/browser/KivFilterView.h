#pragma once

#include "ui/browser/KivFilterViewList.h"

/** Scrolling holder of one chip list: vertical scroll bar when needed. */
class KivFilterView : public juce::Component
{
public:
    KivFilterView (juce::ChangeListener& listener, float scale);
    ~KivFilterView() override;

    void setScaling (float scale);
    void resized() override;

    KivFilterViewList& getList() noexcept { return *list; }

    juce::Viewport viewport;
    std::unique_ptr<KivFilterViewList> list;
};
