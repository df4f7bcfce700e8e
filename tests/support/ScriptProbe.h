// ScriptProbe: small engine classes with script classes, for the tests of the script machine
// and the binding. ScriptProbe (base Object) has one property of each helper kind, two
// properties whose names share a hash ("_AB" and the unlisted "KA"), a method that answers
// its argument count, and a script field that Script::SetOwnerField reaches, saved as a link.
// ScriptProbeChild adds a property, constants and class functions ("Make", and "__call"
// constructing a child owned by its box).
#pragma once

#include <string>

#include "math/ColorRGB.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "scripting/ObjectScript.h"
#include "scripting/Script.h"

namespace QOR::Test {

class ScriptProbe : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(ScriptProbe)
public:
    ScriptProbe() = default;
    explicit ScriptProbe(const std::string& name) { SetName(name); }

    bool Flag = false;
    int32_t Count = 0;
    float Weight = 0.0f;
    std::string Label;
    ColorRGB Tint;
    int32_t AB = 0;
    ObjectPointer<Script> AttachedScript;

    void Load(Stream& stream, StreamLink* link) override;
    void Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
};

class ScriptProbeChild : public ScriptProbe {
    QOR_DECLARE_RTTI
    QOR_DECLARE_SCRIPT_CLASS(ScriptProbeChild)
public:
    int32_t Level = 0;
};

// The external loader of the tests' machines: registers both classes; nonzero on success.
int LoadProbeClasses(lua_State* state);

}  // namespace QOR::Test
