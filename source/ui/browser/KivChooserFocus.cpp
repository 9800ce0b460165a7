#include "ui/browser/KivChooserFocus.h"

#include "platform/focus/KivHostKeyboardFocus.h"

namespace
{
    juce::TextEditor* findTextEditor (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* text = dynamic_cast<juce::TextEditor*> (child))
                return text;
            if (auto* inner = findTextEditor (*child))
                return inner;
        }
        return nullptr;
    }

    /** The X server gives the focus only to a mapped window, and JUCE asks for
        it once, as the dialog opens: when the window manager maps the window
        later (a loaded machine), the dialog stayed without the keys. Asks again
        for a second at most, until its window holds them or the user clicks. */
    void focusOnceMapped (juce::Component::SafePointer<juce::TextEditor> box, int clicks, int triesLeft)
    {
        auto* peer = box != nullptr && box->isShowing() ? box->getPeer() : nullptr;
        if (peer == nullptr || peer->isFocused() || triesLeft <= 0
            || juce::Desktop::getInstance().getMouseButtonClickCounter() != clicks)
            return;
        peer->grabFocus();
        if (peer->isFocused())
        {
            KivHostKeyboardFocus::holdFocus (*box);
            return;
        }
        juce::Timer::callAfterDelay (25, [box, clicks, triesLeft] { focusOnceMapped (box, clicks, triesLeft - 1); });
    }
}

void KivChooserFocus::focusNameBox()
{
    // The chooser launches synchronously and is the topmost modal component then.
    if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
        if (juce::Component::SafePointer<juce::TextEditor> nameBox = findTextEditor (*dialog);
            nameBox != nullptr && nameBox->isShowing())
        {
            // Taken first: holding the focus hands JUCE the events already read, a click among them.
            const auto clicks = juce::Desktop::getInstance().getMouseButtonClickCounter();
            KivHostKeyboardFocus::holdFocus (*nameBox);
            focusOnceMapped (nameBox, clicks, 40);
        }
}
