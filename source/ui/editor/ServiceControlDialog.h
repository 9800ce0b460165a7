#pragma once

#include "ui/editor/ServiceControlEntry.h"
#include "ui/kit/KivKnobComponent.h"
#include "ui/kit/KivTextButtonComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>

class IKivEditorPages;
class IKivEditorProcessor;
class IKivVoiceCalibration;

/** The voice calibration dialog: one row of seven knobs per voice-calibration
    record, RANDOM to scatter the records around the centre and OK to close.
    The surface gives it (0, 41, surface width, 857) and adds it as the
    top-most child only while it is shown. Message thread only. */
class ServiceControlDialog : public juce::Component,
                             private juce::Timer
{
public:
    ServiceControlDialog (juce::Component& parent, IKivEditorProcessor& core);
    ~ServiceControlDialog() override;

    /** Refreshes every row from its record (the surface calls it on each VT click). */
    void refreshEntries();

    /** Called after OK has closed the dialog, so the button that opened it goes off. */
    std::function<void()> onClosed;

    /** Restarts RANDOM's number source, so that a seed gives the same records. */
    void setRandomSeed (std::uint32_t seed);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    /** The engine's "calibration open" flag follows the dialog on screen. */
    void writeOpenFlag (bool open);

    void timerCallback() override;
    void randomise();

    juce::Component& parent;
    IKivVoiceCalibration& calibration;
    IKivEditorPages& pages;
    juce::Label label;
    std::array<std::unique_ptr<ServiceControlEntry>, 12> entries;
    int entryCount = 0;
    KivKnobComponent amountKnob { false };
    KivTextButtonComponent randomButton { "RANDOM", true };
    KivTextButtonComponent okButton { "OK", true };
    std::mt19937 randomSource; // RANDOM's numbers, seedable for repeatable records

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServiceControlDialog)
};
