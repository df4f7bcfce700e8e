// Controller: the base of every animation controller. A controller is attached to one object
// (its controlled object, held as a plain pointer: the object holds the reference) and runs in
// the geometric update, where Spatial::UpdateWorldData calls Object::UpdateControllers with the
// application time.
//
// Update runs at most once per application time and never while inactive; -DBL_MAX always
// runs. GetControlTime maps the application time into [MinTime, MaxTime]:
// t = (time - Offset) * Frequency + Phase, then RT_CLAMP clamps, RT_WRAP repeats the interval
// and RT_CYCLE runs it forward and backward alternately (an empty or inverted interval gives
// MinTime for the two repeating types).
//
// Record (after the Object record): Repeat (int32), MinTime, MaxTime, Phase, Frequency
// (doubles), Active (1 byte), Offset (double, from version 4.10 on), the controlled object's
// link ID. LastUpdateTime is not stored. Script class QOR.Controller: ControllerScript.cpp.
// Starting up installs the hooks through which Object and Spatial reach controllers.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "object/Object.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Controller : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Controller)

public:
    enum RepeatType : int32_t {
        RT_CLAMP = 0,
        RT_WRAP = 1,
        RT_CYCLE = 2,
        RT_QUANTITY = 3
    };
    // The repeat types' names, for the string tree and the script constants.
    static constexpr const char* REPEAT_NAMES[RT_QUANTITY] = {"RT_CLAMP", "RT_WRAP", "RT_CYCLE"};
    static constexpr double NO_TIME = -DBL_MAX;

    ~Controller() override;

    QOR_DECLARE_STREAM_OVERRIDES
    void CloneData(Object* clone, CloneMap* map) const override;

    // True when the controller runs for this time (see above); derived controllers call it
    // first and stop when it answers false.
    virtual bool Update(double applicationTime) {
        if (!Active) return false;
        if (applicationTime != NO_TIME && applicationTime == m_lastUpdateTime) return false;
        m_lastUpdateTime = applicationTime;
        return true;
    }
    virtual void SetObject(Object* object);
    // Puts the controlled object back in its rest state when the controller is switched off
    // (Spatial::ActivateControllers); the base has no rest state and answers false.
    virtual bool Rewind() { return false; }

    Object* GetObject() const { return m_object; }
    double GetControlTime(double applicationTime) const {
        const double t = (applicationTime - Offset) * Frequency + Phase;
        if (Repeat == RT_CLAMP) {
            if (t < MinTime) return MinTime;
            if (t > MaxTime) return MaxTime;
            return t;
        }
        const double range = MaxTime - MinTime;
        if (!(range > 0.0)) return MinTime;
        const double c = (t - MinTime) / range;
        const double k = Floor(c);
        const double f = c - k;
        // A time too far out for the division to keep a fraction lands on the interval start.
        if (!std::isfinite(f)) return MinTime;
        if (Repeat == RT_WRAP) return MinTime + f * range;
        const bool odd = std::fmod(k, 2.0) != 0.0;
        return odd ? MaxTime - f * range : MinTime + f * range;
    }

    // What an update reads comes first, packed, so that a derived controller's own frame
    // fields follow in the same cache lines.
    int32_t Repeat = RT_CLAMP;
    bool Active = true;
    double MinTime = 0.0;
    double MaxTime = 0.0;
    double Phase = 0.0;
    double Frequency = 1.0;
    double Offset = 0.0;

    double GetLastUpdateTime() const { return m_lastUpdateTime; }

protected:
    Controller();
    // The next update runs whatever its time.
    void ForgetLastUpdate() { m_lastUpdateTime = NO_TIME; }

private:
    // std::floor, without a library call where a cast gives it (|c| < 2^52).
    static double Floor(double c) {
        if (!(std::fabs(c) < 0x1p52)) return std::floor(c);
        const double k = double(int64_t(c));
        // The cast truncates toward zero; the sign keeps floor(-0) = -0.
        return std::copysign(k > c ? k - 1.0 : k, c);
    }

    double m_lastUpdateTime = NO_TIME;
    Object* m_object = nullptr;
};

}  // namespace QOR
