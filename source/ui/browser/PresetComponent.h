#pragma once

#include "platform/screen/KivTimerWhileShowing.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include "ui/kit/KivButtonAttachment.h"

#include <memory>

class IKivLookAndFeel;
class IKivPresetPopupMenu;
class IKivProcessorInterface;
class KivArrowButtonComponent;

/** The preset bar: the current program's name between two arrows that step
    to the previous and next preset (through the internal "presetdown" and
    "presetup" controls, so the engine does the stepping), and a press
    anywhere else opens the options menu. The name is polled every 10 ms.
    Message thread. */
class PresetComponent : public juce::Component,
                        private juce::Timer
{
public:
    PresetComponent (IKivPresetPopupMenu* optionsMenu, IKivLookAndFeel& lookAndFeel, IKivProcessorInterface& processor);
    ~PresetComponent() override;

    /** Binds the arrows to "presetdown" and "presetup" of the internal tree. */
    void attachArrows (juce::AudioProcessorValueTreeState& internalTree);

    const juce::String& getShownName() const noexcept { return shownName; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    static void optionsMenuStaticCallback (int result, PresetComponent* bar);

private:
    void timerCallback() override;

    std::unique_ptr<KivArrowButtonComponent> leftArrow, rightArrow;
    using ButtonAttachment = KivButtonAttachment;
    std::unique_ptr<ButtonAttachment> leftAttachment, rightAttachment;
    IKivPresetPopupMenu* optionsMenu;
    IKivLookAndFeel& lookAndFeel;
    IKivProcessorInterface& processor;
    juce::String shownName { "Default" };

    KivTimerWhileShowing ticking { *this, *this, 10 };   // last: stops before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComponent)
};
