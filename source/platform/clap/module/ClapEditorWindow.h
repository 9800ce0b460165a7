#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Holds the processor's editor and embeds it in the host's X11 window.
    Message (= host main) thread only. */
class ClapEditorWindow : public juce::Component
{
public:
    /** `requestResize` asks the host to follow a size the editor chose. */
    ClapEditorWindow (juce::AudioProcessor& processor, std::function<bool (int, int)> requestResize);
    ~ClapEditorWindow() override;

    bool isValid() const noexcept { return editor != nullptr; }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    void attachTo (unsigned long x11Parent);
    bool canResize() const;
    /** Nearest size (host pixels, after the host's scale) the editor accepts. */
    juce::Rectangle<int> adjust (int width, int height) const;
    bool setSizeFromHost (int width, int height);
    /** The host's scale: the editor is drawn that much larger, through the
        same fixed-aspect sizes. False for a scale that is not positive. */
    bool setScale (double scale);

    void childBoundsChanged (juce::Component* child) override;

private:
    juce::AudioProcessor& processor;
    std::function<bool (int, int)> requestResize;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingFromHost = false;
    double hostScale = 1.0;
    unsigned long hostWindow = 0;
};
