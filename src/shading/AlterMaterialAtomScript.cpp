// The script class QOR.AlterMaterialAtom: the alter source of each target, the AT_ and AS_
// constants, and the constructor QOR.AlterMaterialAtom(name, imagename). Targets are
// AT_SPECULAR and AT_SHININESS (SetAlterSource without a target, or with one that is not a
// number, sets both); any other target or source value is refused.
#include "math/script/ScriptBinding.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/ShadingScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int GetAlterSource(AlterMaterialAtom& atom, lua_State* L) {
    const int target = IsScriptNumber(L, 1) ? ScriptToInt(L, 1) : -1;
    if (target != AlterMaterialAtom::AT_SPECULAR && target != AlterMaterialAtom::AT_SHININESS)
        return RefuseProperty(L, atom, "GetAlterSource", "number");
    return PushInteger(L, atom.GetAlterSource(target));
}

int SetAlterSource(AlterMaterialAtom& atom, lua_State* L) {
    if (!IsScriptNumber(L, 1) || !AlterMaterialAtom::IsValidSource(ScriptToInt(L, 1)))
        return RefuseProperty(L, atom, "SetAlterSource", "number");
    const int target = IsScriptNumber(L, 2) ? ScriptToInt(L, 2) : AlterMaterialAtom::AT_BOTH;
    if (!atom.SetAlterSource(ScriptToInt(L, 1), target)) {
        return ScriptErrorf(L, "%s:SetAlterSource does not receive a valid number (%s)",
                            ScriptAtomName(atom).c_str(), ScriptTypeName(L, 2));
    }
    return 0;
}

// QOR.AlterMaterialAtom(name, imagename): argument 1 is the class table.
int Construct(lua_State* L) {
    const int arguments = lua_gettop(L) - 1;
    std::string name;
    std::string image;
    if (arguments != 2 || !ScriptToText(L, 2, name) || !ScriptToText(L, 3, image)) {
        return ScriptErrorf(L,
                            "Invalid call to AlterMaterialAtom(%d parameters): expected "
                            "AlterMaterialAtom(name,imagename)",
                            arguments);
    }
    return PushObject(L, new AlterMaterialAtom(name, image), true);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(AlterMaterialAtom),
    ObjectMethodOf<&GetAlterSource>("GetAlterSource"),
    ObjectMethodOf<&SetAlterSource>("SetAlterSource"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ObjectConstant CONSTANTS[] = {
    {"AT_SPECULAR", AlterMaterialAtom::AT_SPECULAR},
    {"AT_SHININESS", AlterMaterialAtom::AT_SHININESS},
    {"AS_NONE", AlterMaterialAtom::AS_NONE},
    {"AS_R", AlterMaterialAtom::AS_R},
    {"AS_G", AlterMaterialAtom::AS_G},
    {"AS_B", AlterMaterialAtom::AS_B},
    {"AS_A", AlterMaterialAtom::AS_A},
    {"AS_RGB", AlterMaterialAtom::AS_RGB},
    {"", -2},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(AlterMaterialAtom, TextureAtom::SCRIPT_CLASS, METHODS, CONSTANTS,
                           FUNCTIONS)

}  // namespace QOR
