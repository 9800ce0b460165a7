#pragma once

#include "ui/kit/KivButtonAttachment.h"
#include "ui/kit/KivComboBoxAttachment.h"
#include "ui/kit/KivDisplayParemterChangedCallback.h"
#include "ui/kit/KivSliderAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>

/** What every panel does with its controls: hold each with its parameter
    attachment, and make, name, show and bind it in one line. */
namespace PanelControls
{
    using Tree = juce::AudioProcessorValueTreeState;

    /** A control and the attachment that binds it to its parameter. Reads as
        the control itself (`fader->setBounds`, `*fader`); the attachment is
        declared last, so it goes first. */
    template <typename Widget, typename Attachment>
    struct Bound
    {
        std::unique_ptr<Widget> widget;
        std::unique_ptr<Attachment> attachment;

        Widget* operator->() const noexcept { return widget.get(); }
        Widget& operator*() const noexcept { return *widget; }
        Widget* get() const noexcept { return widget.get(); }
    };

    template <typename Widget>
    using Slider = Bound<Widget, KivSliderAttachment>;
    template <typename Widget>
    using Button = Bound<Widget, KivButtonAttachment>;
    template <typename Widget>
    using Combo = Bound<Widget, KivComboBoxAttachment>;

    /** Makes a panel's controls: each new control takes its parameter ID as
        component ID (tests find it by it), is shown in the panel in the order
        made, and is bound to its parameter; sliders also report to the value
        display. Lives while the panel's constructor runs. */
    class Binder
    {
    public:
        Binder (juce::Component& panel, Tree& parameters, KivDisplayParemterChangedCallback& valueDisplay)
            : owner (panel), tree (parameters), display (valueDisplay)
        {
        }

        /** A slider of type Widget, made from `args`. */
        template <typename Widget, typename... Args>
        Widget& slider (Slider<Widget>& control, const juce::String& id, Args&&... args)
        {
            auto& widget = make (control, id, std::forward<Args> (args)...);
            control.attachment = std::make_unique<KivSliderAttachment> (display, tree, id, widget);
            return widget;
        }

        /** A button of type Widget, made from `args`. */
        template <typename Widget, typename... Args>
        Widget& button (Button<Widget>& control, const juce::String& id, Args&&... args)
        {
            auto& widget = make (control, id, std::forward<Args> (args)...);
            control.attachment = std::make_unique<KivButtonAttachment> (tree, id, widget);
            return widget;
        }

        /** A combo box listing `items` (item IDs from 1), filled before it is bound. */
        template <typename Widget>
        Widget& combo (Combo<Widget>& control, const juce::String& id, const juce::StringArray& items)
        {
            auto& widget = make (control, id);
            widget.addItemList (items, 1);
            control.attachment = std::make_unique<KivComboBoxAttachment> (tree, id, widget);
            return widget;
        }

    private:
        template <typename Widget, typename Attachment, typename... Args>
        Widget& make (Bound<Widget, Attachment>& control, const juce::String& id, Args&&... args)
        {
            control.widget = std::make_unique<Widget> (std::forward<Args> (args)...);
            control.widget->setComponentID (id);
            owner.addAndMakeVisible (*control.widget);
            return *control.widget;
        }

        juce::Component& owner;
        Tree& tree;
        KivDisplayParemterChangedCallback& display;
    };
}
