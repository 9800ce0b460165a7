#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KivCore;

/** The voice calibration dialog: one row of knobs per voice-calibration
    record. The surface gives it (0, 41, surface width, 857) and adds it as the
    top-most child only while VT is on. For now an opaque empty dialog. */
class ServiceControlDialog : public juce::Component
{
public:
    ServiceControlDialog (juce::Component& parent, KivCore& core);
    ~ServiceControlDialog() override;

    /** Refreshes every row from its record (the surface calls it on each VT click). */
    void refreshEntries();

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServiceControlDialog)
};
