/*
 * Once a file chooser has opened, this finds the first text editor inside the modal chooser dialog
 * and has the host focus helper hold keyboard focus on it, so typing goes into the name box.
 */
#include "KivChooserFocus.h"

#include "platform/focus/KivHostKeyboardFocus.h"

namespace
{
    juce::TextEditor* findTextEditor (juce::Component& parent)
    {
        // The search is depth-first in child order, so an earlier subtree's editor wins. It
        // returns nullptr when there is none.
        for (auto* child : parent.getChildren())
        {
            if (auto* text = dynamic_cast<juce::TextEditor*> (child))
                return text;
            if (auto* inner = findTextEditor (*child))
                return inner;
        }
        return nullptr;
    }
}

void KivChooserFocus::focusNameBox()
{
    // The chooser launches synchronously and is the topmost modal component then.
    if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
        if (auto* nameBox = findTextEditor (*dialog); nameBox != nullptr && nameBox->isShowing())
            KivHostKeyboardFocus::holdFocus (*nameBox);
}
