#pragma once

/** A voice's one-pole smoother (the same arithmetic as OnePoleSmoother) whose
    value and coefficients can live in lane storage: value, a and b sit
    `stride` floats apart from `home`, so twelve voices' smoothers form three
    rows the lanes load whole. The stride is fixed, so reaching a and b costs
    no more than a field. Audio thread only. */
class ControlSmoother
{
public:
    /** Reads and writes the smoother's value wherever it lives. */
    class Value
    {
    public:
        explicit Value (ControlSmoother& s) noexcept : owner (s) {}
        operator float() const noexcept { return owner.home[0]; }
        Value& operator= (float x) noexcept
        {
            owner.home[0] = x;
            return *this;
        }
        Value& operator= (const Value& other) noexcept { return *this = (float) other; }

    private:
        ControlSmoother& owner;
    };

    explicit ControlSmoother (float timeToUse) noexcept : time (timeToUse) { setSampleRate (44100.0f); }
    ControlSmoother (const ControlSmoother&) = delete;
    ControlSmoother& operator= (const ControlSmoother&) = delete;

    void setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        a() = time * rate / 44100.0f;
        b() = 1.0f / (1.0f + a());
        home[0] = 0.0f;
    }

    void setTime (float newTime) noexcept
    {
        time = newTime;
        setSampleRate (sampleRate);
    }

    float process (float target) noexcept
    {
        home[0] = (home[0] * a() + target) * b();
        return home[0];
    }

    void jump (float target) noexcept { home[0] = target; }

    static constexpr int stride = 12; // one row of twelve voices

    /** Moves value and coefficients to `slot` (value), slot[stride] (a) and slot[2 * stride] (b). */
    void moveTo (float* slot) noexcept
    {
        slot[0] = home[0];
        slot[stride] = a();
        slot[2 * stride] = b();
        home = slot;
    }

    bool livesAt (const float* slot) const noexcept { return home == slot; }

    float time;
    float sampleRate = 44100.0f;
    Value value { *this };

private:
    float& a() noexcept { return home[stride]; }
    float& b() noexcept { return home[2 * stride]; }

    float own[2 * stride + 1] {};
    float* home = own;
};
