// The script class QOR.Light: every field as a property, the angle setters, SetDirection,
// the LT_ constants and the constructor QOR.Light([type]). In the messages the first "%s" is
// the light's qualified name and the last "(%s)" the script type of the refused value.
#include <cmath>

#include "math/Math.h"
#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"
#include "math/script/ValueTypeBinding.h"
#include "math/script/Vector3Script.h"
#include "object/QualifiedName.h"
#include "scene/Light.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Returns a temporary string, so its c_str() must be used within the same call expression, as the
// error calls below do.
std::string Who(const Light& light) { return light.GetQualifiedName(QN_LOG); }

// Gives messages such as "name.Intensity does not receive a valid number (string)". The type
// reported is that of argument 1, the one value a property write passes.
int RefuseField(lua_State* L, const Light& light, const char* field, const char* kind) {
    return ScriptErrorf(L, "%s.%s does not receive a valid %s (%s)", Who(light).c_str(), field,
                        kind, ScriptTypeName(L, 1));
}

// The pattern of the field helpers: no argument reads and returns one result, an argument of the
// right type is stored with no result, and anything else is refused with the field left unchanged.
// No range is applied, so the fields that need one, Type, Angle and AngleDegrees, have functions
// of their own.
int FloatField(lua_State* L, Light& light, const char* field, float& value) {
    if (lua_gettop(L) == 0) {
        lua_pushnumber(L, value);
        return 1;
    }
    if (!IsScriptNumber(L, 1)) return RefuseField(L, light, field, "number");
    // Lua numbers are normally doubles, so the value is rounded to float: 0.1 reads back as about
    // 0.100000001.
    value = static_cast<float>(lua_tonumber(L, 1));
    return 0;
}

int BoolField(lua_State* L, Light& light, const char* field, bool& value) {
    if (lua_gettop(L) == 0) {
        lua_pushboolean(L, value);
        return 1;
    }
    // Tested by type because lua_toboolean accepts any value; without this, On = 0 would switch
    // the light on and On = nil would switch it off.
    if (lua_type(L, 1) != LUA_TBOOLEAN) return RefuseField(L, light, field, "boolean");
    value = lua_toboolean(L, 1) != 0;
    return 0;
}

int ColorField(lua_State* L, Light& light, const char* field, ColorRGB& value) {
    // If nothing could be pushed, the script gets no result instead of a stray stack value.
    if (lua_gettop(L) == 0) return ScriptValue<ColorRGB>::PushToLua(L, value) ? 1 : 0;
    const ColorRGB* color = ScriptValue<ColorRGB>::FromLua(L, 1);
    if (!color) return RefuseField(L, light, field, "ColorRGB");
    // The colour is copied, so later changes to the script's own object do not reach the light.
    value = *color;
    return 0;
}

// Stored unchanged (no normalisation, the other axes untouched); reading answers a copy.
int VectorField(lua_State* L, Light& light, const char* field, Vector3f& value) {
    if (lua_gettop(L) == 0) return ScriptValue<Vector3f>::PushToLua(L, value) ? 1 : 0;
    const Vector3f* vector = ScriptValue<Vector3f>::FromLua(L, 1);
    if (!vector) return RefuseField(L, light, field, "Vector3f");
    value = *vector;
    return 0;
}

int Type(Light& light, lua_State* L) {
    if (lua_gettop(L) == 0) {
        lua_pushinteger(L, light.Type);
        return 1;
    }
    if (!IsScriptNumber(L, 1)) return RefuseField(L, light, "Type", "number");
    const int type = ScriptToInt(L, 1);
    // Every reader of a light knows only the four kinds.
    if (!Light::IsValidType(type)) {
        return ScriptErrorf(L, "%s.Type: value has to be between LT_AMBIENT and LT_SPOT (%d)",
                            Who(light).c_str(), type);
    }
    light.Type = type;
    return 0;
}

// In these one-line properties the string serves just for the refusal message, while the reference
// decides which field is read or written. Both have to be changed together when a line is copied.
int Ambient(Light& l, lua_State* L) { return ColorField(L, l, "Ambient", l.Ambient); }
int Diffuse(Light& l, lua_State* L) { return ColorField(L, l, "Diffuse", l.Diffuse); }
int Specular(Light& l, lua_State* L) { return ColorField(L, l, "Specular", l.Specular); }
int Constant(Light& l, lua_State* L) { return FloatField(L, l, "Constant", l.Constant); }
int Linear(Light& l, lua_State* L) { return FloatField(L, l, "Linear", l.Linear); }
int Quadratic(Light& l, lua_State* L) { return FloatField(L, l, "Quadratic", l.Quadratic); }
int Intensity(Light& l, lua_State* L) { return FloatField(L, l, "Intensity", l.Intensity); }
int AmbientIntensity(Light& l, lua_State* L) {
    return FloatField(L, l, "AmbientIntensity", l.AmbientIntensity);
}
int DiffuseIntensity(Light& l, lua_State* L) {
    return FloatField(L, l, "DiffuseIntensity", l.DiffuseIntensity);
}
int SpecularIntensity(Light& l, lua_State* L) {
    return FloatField(L, l, "SpecularIntensity", l.SpecularIntensity);
}
int Exponent(Light& l, lua_State* L) { return FloatField(L, l, "Exponent", l.Exponent); }
int DoubleSpot(Light& l, lua_State* L) { return BoolField(L, l, "DoubleSpot", l.DoubleSpot); }
int On(Light& l, lua_State* L) { return BoolField(L, l, "On", l.On); }
// While a LightNode with UpdateEnabled holds the light, its next UpdateWorldData overwrites
// Position and the three axes. Values set here last for a light outside such a node; otherwise the
// node has to be moved.
int Position(Light& l, lua_State* L) { return VectorField(L, l, "Position", l.Position); }
int DVector(Light& l, lua_State* L) { return VectorField(L, l, "DVector", l.DVector); }
int UVector(Light& l, lua_State* L) { return VectorField(L, l, "UVector", l.UVector); }
int RVector(Light& l, lua_State* L) { return VectorField(L, l, "RVector", l.RVector); }

int Angle(Light& light, lua_State* L) {
    if (lua_gettop(L) == 0) {
        lua_pushnumber(L, light.Angle);
        return 1;
    }
    if (!IsScriptNumber(L, 1)) return RefuseField(L, light, "Angle", "number");
    const float angle = static_cast<float>(lua_tonumber(L, 1));
    // Zero is refused and HALF_PI itself is accepted, so 1.0 passes and 1.6 does not. The negated
    // form refuses NaN too, which a pair of opposite comparisons would let through.
    if (!(angle > 0.0f && angle <= Math<float>::HALF_PI)) {
        return ScriptErrorf(L, "%s.Angle: value has to be between 0 and Math.HALF_PI (%f)",
                            Who(light).c_str(), double(angle));
    }
    // Goes through the setter and not the field, because the degrees, the cosine and sine and the
    // soft edge all depend on the angle.
    light.SetAngle(angle);
    return 0;
}

int AngleDegrees(Light& light, lua_State* L) {
    if (lua_gettop(L) == 0) {
        lua_pushnumber(L, light.AngleDegrees);
        return 1;
    }
    if (!IsScriptNumber(L, 1)) return RefuseField(L, light, "AngleDegrees", "number");
    const float degrees = static_cast<float>(lua_tonumber(L, 1));
    if (!(degrees > 0.0f && degrees <= 90.0f)) {
        return ScriptErrorf(
            L, "%s.AngleDegrees: value has to be between 0 and less than 90 degrees (%f)",
            Who(light).c_str(), double(degrees));
    }
    // 45 is passed on as about 0.7854. SetAngle then works AngleDegrees out again from the
    // radians, so the value read back may differ from the one written in its last digits.
    light.SetAngle(degrees * Math<float>::DEG_TO_RAD);
    return 0;
}

int SoftRange(Light& light, lua_State* L) {
    if (lua_gettop(L) == 0) {
        lua_pushnumber(L, light.SoftRange);
        return 1;
    }
    if (!IsScriptNumber(L, 1)) return RefuseField(L, light, "SoftRange", "number");
    // The inner cone follows at once from the current angle: with Angle 0.5, a range of 0.2 gives
    // an InnerAngle of 0.3. A later change of the angle recomputes it, so a script may set the two
    // in either order.
    light.SetSoftRange(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
}

// The method form of the Angle property, with the same range. It has no reading form, so a call
// without an argument is refused.
int SetAngle(Light& light, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:SetAngle does not receive a valid number (%s)",
                            Who(light).c_str(), ScriptTypeName(L, 1));
    }
    const float angle = static_cast<float>(lua_tonumber(L, 1));
    if (!(angle > 0.0f && angle <= Math<float>::HALF_PI)) {
        return ScriptErrorf(
            L, "%s:SetAngle(angle): angle value has to be between 0 and Math.HALF_PI (%f)",
            Who(light).c_str(), double(angle));
    }
    light.SetAngle(angle);
    return 0;
}

// Does the same as writing the SoftRange property, but a call without an argument is an error and
// not a read.
int SetSoftRange(Light& light, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:SetSoftRange does not receive a valid number (%s)",
                            Who(light).c_str(), ScriptTypeName(L, 1));
    }
    light.SetSoftRange(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
}

int SetDirection(Light& light, lua_State* L) {
    const Vector3f* direction = ScriptValue<Vector3f>::FromLua(L, 1);
    if (!direction) {
        return ScriptErrorf(L, "%s.SetDirection does not receive a valid Vector3f (%s)",
                            Who(light).c_str(), ScriptTypeName(L, 1));
    }
    // Unlike a write to the DVector property, this normalises the vector and rebuilds the other
    // two axes, so the frame stays consistent.
    light.SetDirection(*direction);
    return 0;
}

// QOR.Light([type]): argument 1 is the class table.
int Construct(lua_State* L) {
    // For QOR.Light(3) the stack holds the class table and the 3, so lua_gettop is 2, arguments is
    // 1 and the type is at index 2.
    const int arguments = lua_gettop(L) - 1;
    if (arguments > 1) {
        return ScriptErrorf(
            L, "Invalid call to Light(%d parameters): wrong number or type of parameters",
            arguments);
    }
    int type = Light::LT_AMBIENT;
    if (arguments == 1) {
        // An explicit nil counts as an argument and is refused here; to get the ambient default a
        // script leaves the argument out.
        if (!IsScriptNumber(L, 2)) {
            return ScriptErrorf(L, "Invalid call to Light(type): type is not a number (%s)",
                                ScriptTypeName(L, 2));
        }
        type = ScriptToInt(L, 2);
        if (!Light::IsValidType(type)) {
            return ScriptErrorf(L, "Invalid call to Light(type): type is not a light type (%d)",
                                type);
        }
    }
    // Reached after all the checks, so a refused call creates no light.
    return PushObject(L, new Light(type), true);
}

// Both "_Angle" and "SetAngle" end in Light::SetAngle. CosAngle, SinAngle, InnerAngle and
// CosInnerAngle have no entry, so scripts change them through the angle and the soft range.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Light),
    ObjectMethodOf<&Type>("_Type"),
    ObjectMethodOf<&Ambient>("_Ambient"),
    ObjectMethodOf<&Diffuse>("_Diffuse"),
    ObjectMethodOf<&Specular>("_Specular"),
    ObjectMethodOf<&Constant>("_Constant"),
    ObjectMethodOf<&Linear>("_Linear"),
    ObjectMethodOf<&Quadratic>("_Quadratic"),
    ObjectMethodOf<&Intensity>("_Intensity"),
    ObjectMethodOf<&AmbientIntensity>("_AmbientIntensity"),
    ObjectMethodOf<&DiffuseIntensity>("_DiffuseIntensity"),
    ObjectMethodOf<&SpecularIntensity>("_SpecularIntensity"),
    ObjectMethodOf<&Angle>("_Angle"),
    ObjectMethodOf<&Exponent>("_Exponent"),
    ObjectMethodOf<&AngleDegrees>("_AngleDegrees"),
    ObjectMethodOf<&SoftRange>("_SoftRange"),
    ObjectMethodOf<&DoubleSpot>("_DoubleSpot"),
    ObjectMethodOf<&On>("_On"),
    ObjectMethodOf<&Position>("_Position"),
    ObjectMethodOf<&DVector>("_DVector"),
    ObjectMethodOf<&UVector>("_UVector"),
    ObjectMethodOf<&RVector>("_RVector"),
    ObjectMethodOf<&SetAngle>("SetAngle"),
    ObjectMethodOf<&SetSoftRange>("SetSoftRange"),
    ObjectMethodOf<&SetDirection>("SetDirection"),
    ObjectMethod{nullptr, nullptr},
};

// LT_QUANTITY is left out because it is the number of types and not a type a light may have.
constexpr ObjectConstant CONSTANTS[] = {
    {"LT_AMBIENT", Light::LT_AMBIENT},
    {"LT_DIRECTIONAL", Light::LT_DIRECTIONAL},
    {"LT_POINT", Light::LT_POINT},
    {"LT_SPOT", Light::LT_SPOT},
    {"", -2},
};

// Lua runs "__call" when a table is called like a function and passes that table first, which is
// why Construct starts counting at argument 2.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Light, ObjectScript::OBJECT, METHODS, CONSTANTS, FUNCTIONS)

}  // namespace QOR
