/*
 * Builds alert windows from the default look-and-feel and moves each over the editor's screen.
 * Each window then runs modally and asynchronously and deletes itself when dismissed. The chosen
 * button's result goes to the caller's callback, if there is one.
 */
#include "ui/kit/KivNotice.h"

#include "platform/screen/KivWindowOnScreen.h"

namespace
{
    void present (juce::AlertWindow* window, juce::Component* over, std::function<void (int)> done)
    {
        // Placed before it goes modal, so it opens where placeOver put it.
        KivNotice::placeOver (*window, over);
        // The final true deletes the window on dismissal, so no caller owns it.
        window->enterModalState (true, juce::ModalCallbackFunction::create ([done = std::move (done)] (int result)
        {
            if (done != nullptr)
                done (result);
        }), true);
    }
}

void KivNotice::show (Kind kind, const juce::String& title, const juce::String& message, juce::Component* over)
{
    const auto icon = kind == Kind::information ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon;
    // Drawn at the desktop's own scale, not the editor's: a notice is read at full size.
    auto* window = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (title, message, "OK", {}, {}, icon, 1, nullptr);
    // A notice reports nothing back; its one button's result is dropped.
    present (window, over, {});
}

void KivNotice::ask (const juce::String& title, const juce::String& message, const juce::String& yes,
                     const juce::String& no, juce::Component* over, std::function<void (bool)> answer)
{
    auto* window = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (title, message, yes, no, {},
                                                                                 juce::MessageBoxIconType::QuestionIcon, 2, nullptr);
    // The first button returns 1, the second 0, as JUCE's two-button boxes do.
    present (window, over, [answer = std::move (answer)] (int result)
    {
        if (answer != nullptr)
            answer (result == 1);
    });
}

void KivNotice::placeOver (juce::Component& window, juce::Component* over)
{
    if (over == nullptr)
        return;

    // If no on-screen area or no display is found, the window stays where JUCE created it.
    const auto editor = KivWindowOnScreen::areaOf (*over->getTopLevelComponent());
    if (! editor.has_value())
        return;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (*editor);
    if (display == nullptr)
        return;

    // A title bar above and a border around, which the window manager adds.
    const auto room = display->userArea.reduced (12).withTrimmedTop (32);
    // Centred on the editor, then pushed inside the display less the frame room. For example, an
    // editor at a screen's left edge gets its notice shifted until it starts 12 px in.
    window.setBounds (window.getBounds().withCentre (editor->getCentre()).constrainedWithin (room));
}
