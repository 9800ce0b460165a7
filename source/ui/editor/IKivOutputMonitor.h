#pragma once

class ScopeFifo;

/** The engine's output as the meter and the scope show it: read on the
    message thread while the audio thread writes. */
class IKivOutputMonitor
{
public:
    virtual ~IKivOutputMonitor() = default;

    /** Each channel's decaying peak, 0 ... 1: atomics the audio thread writes. */
    virtual float getPeakLeft() const = 0;
    virtual float getPeakRight() const = 0;
    /** The left output's samples; the scope is its only reader. */
    virtual ScopeFifo& getScopeFifo() = 0;
};
