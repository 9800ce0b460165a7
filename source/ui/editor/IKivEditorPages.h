#pragma once

/** Which of the editor's pages are open, kept beside the engine so that the
    next editor of the same instance opens as this one was. Message thread
    only; no engine operation reads them. */
class IKivEditorPages
{
public:
    virtual ~IKivEditorPages() = default;

    virtual bool isFxPanelShown() const = 0;
    virtual void setFxPanelShown (bool shown) = 0;
    /** Follows the voice calibration dialog on screen. */
    virtual void setCalibrationOpen (bool open) = 0;
};
