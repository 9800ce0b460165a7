#pragma once

class VoiceTuning;

/** The voice calibration records and their lock, as the calibration dialog
    and the top bar's LOCK use them on the message thread. */
class IKivVoiceCalibration
{
public:
    virtual ~IKivVoiceCalibration() = default;

    /** The records there are; voice i plays record i mod this count. */
    virtual int getCalibrationRecordCount() const = 0;
    /** Record `index` (0 ... count - 1). A record is loaded and stored whole,
        so a voice reading it on the audio thread never mixes two writes. */
    virtual VoiceTuning& getCalibrationRecord (int index) = 0;

    /** LOCK: while set, loading a state keeps the records. */
    virtual bool isCalibrationLocked() const = 0;
    virtual void setCalibrationLocked (bool locked) = 0;
};
