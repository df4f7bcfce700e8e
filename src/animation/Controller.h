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
    virtual bool Update(double applicationTime);
    virtual void SetObject(Object* object);
    // Puts the controlled object back in its rest state when the controller is switched off
    // (Spatial::ActivateControllers); the base has no rest state and answers false.
    virtual bool Rewind() { return false; }

    Object* GetObject() const { return m_object; }
    double GetControlTime(double applicationTime) const;

    int32_t Repeat = RT_CLAMP;
    double MinTime = 0.0;
    double MaxTime = 0.0;
    double Phase = 0.0;
    double Frequency = 1.0;
    bool Active = true;
    double Offset = 0.0;

    double GetLastUpdateTime() const { return m_lastUpdateTime; }

protected:
    Controller();
    // The next update runs whatever its time.
    void ForgetLastUpdate() { m_lastUpdateTime = NO_TIME; }

private:
    Object* m_object = nullptr;
    double m_lastUpdateTime = NO_TIME;
};

}  // namespace QOR
